// Runs part of a test in a child process: one that may block, or one that runs as the
// user nobody, so that file and folder modes refuse what they refuse the program's
// users (the tests run as root in CI, and root passes them).
#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>

namespace velmora_gui::testing {

constexpr uid_t NOBODY = 65534;

// Only root can become another user.
inline bool can_run_as_nobody() { return geteuid() == 0; }

// Makes the folder `path` and every folder above it passable for nobody. Folders
// that are already passable are left alone: a rewritten mode would lose the sticky
// bit of /tmp.
inline bool open_up_for_nobody(const QString &path)
{
    for (QString folder = path; folder.size() > 1; folder = QFileInfo(folder).absolutePath()) {
        const QFile::Permissions mode = QFile::permissions(folder);
        if (!mode.testFlag(QFile::ExeOther) && !QFile::setPermissions(folder, mode | QFile::ExeOther | QFile::ReadOther))
            return false;
    }
    return true;
}

enum class RunAs { Self, Nobody };

// Runs `action` in a forked child process, as nobody when asked. Returns what() of the
// exception it threw, "" when it returned, or a text in <> that says why the child
// could not run it; nullopt when it had not finished after `timeout_ms` (it is then
// killed), so that a call that blocks fails the test instead of hanging it.
inline std::optional<QString> outcome_in_child(const std::function<void()> &action, RunAs as = RunAs::Self,
                                               int timeout_ms = 10000)
{
    int fds[2];
    if (pipe(fds) != 0)
        return QStringLiteral("<no pipe>");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        QByteArray text;
        if (as == RunAs::Nobody && (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
            text = "<cannot become nobody>";
        } else {
            try {
                action();
            } catch (const std::exception &error) {
                text = error.what();
            } catch (...) {
                text = "<not a std::exception>";
            }
        }
        for (qsizetype done = 0; done < text.size();) {
            const ssize_t count = write(fds[1], text.constData() + done, size_t(text.size() - done));
            if (count <= 0)
                break;
            done += count;
        }
        // No exit handlers: the parent's leak check and temporary folders are its own.
        _exit(0);
    }
    close(fds[1]);
    QByteArray text;
    bool finished = child < 0;
    const QDeadlineTimer deadline(timeout_ms);
    while (!finished && !deadline.hasExpired()) {
        pollfd ready{fds[0], POLLIN, 0};
        if (poll(&ready, 1, int(deadline.remainingTime())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = read(fds[0], buffer, sizeof buffer);
        finished = count <= 0;
        if (count > 0)
            text.append(buffer, count);
    }
    close(fds[0]);
    if (child < 0)
        return QStringLiteral("<no fork>");
    if (!finished)
        kill(child, SIGKILL);
    int status = 0;
    const bool exited = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!finished)
        return std::nullopt;
    return exited ? QString::fromUtf8(text) : QStringLiteral("<the child failed>");
}

// outcome_in_child as nobody, for actions that cannot block.
inline QString failure_as_nobody(const std::function<void()> &action)
{
    return outcome_in_child(action, RunAs::Nobody).value_or(QStringLiteral("<the child did not finish>"));
}

} // namespace velmora_gui::testing
#endif
