// Test support for the main window: access to its state and widgets, a window built
// with scripted prompts, the test's own application folder, and a capture of the
// program log (the standard error stream of the built-in configuration).
#pragma once

#include "scripted_prompts.h"

#include "velmora_gui/gui/main_window.h"
#include "velmora_gui/logging_utils.h"

#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QString>
#include <QTextEdit>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace velmora_gui::gui {

// The window's private state and widgets, by reference.
class MainWindowTestAccess {
public:
    explicit MainWindowTestAccess(MainWindow &window) : _w(window) {}

    core::DataFrame &source_frame() { return _w._source_frame; }
    std::vector<core::TransformRule> &rules() { return _w._rules; }
    AppSettings &settings() { return _w._settings; }
    std::optional<QString> &input_dir() { return _w._input_dir; }
    QStringList &target_files() { return _w._target_files; }
    std::vector<TransformJobResult> &job_results() { return _w._job_results; }
    bool &preset_loading() { return _w._preset_loading; }
    std::optional<QString> &current_log_path() { return _w._current_log_path; }

    QLineEdit *path_edit() { return _w._path_edit; }
    QPushButton *browse_button() { return _w._browse_button; }
    QLineEdit *output_path_edit() { return _w._output_path_edit; }
    QPushButton *output_browse_button() { return _w._output_browse_button; }
    QComboBox *encoding_combo() { return _w._encoding_combo; }
    QPushButton *load_button() { return _w._load_button; }
    QComboBox *preset_combo() { return _w._preset_combo; }
    QPushButton *save_preset_button() { return _w._save_preset_button; }
    QSplitter *main_splitter() { return _w._main_splitter; }
    QListWidget *target_list() { return _w._target_list; }
    QListWidget *rule_list() { return _w._rule_list; }
    QPushButton *add_rule_button() { return _w._add_rule_button; }
    QPushButton *edit_rule_button() { return _w._edit_rule_button; }
    QPushButton *move_up_button() { return _w._move_up_button; }
    QPushButton *move_down_button() { return _w._move_down_button; }
    QPushButton *remove_rule_button() { return _w._remove_rule_button; }
    QPushButton *run_button() { return _w._run_button; }
    QPushButton *save_button() { return _w._save_button; }
    QTextEdit *status_log() { return _w._status_log; }

    // Runs `handler` as the window runs its connected handlers.
    void guarded(const std::function<void()> &handler) { _w._guarded(handler); }

private:
    MainWindow &_w;
};

namespace testing {

// A window whose boxes are answered by `prompts`; `script` fills in answers before
// construction, since construction may already ask.
struct TestWindow {
    explicit TestWindow(const std::function<void(ScriptedPrompts &)> &script = {})
    {
        auto scripted = std::make_unique<ScriptedPrompts>();
        if (script)
            script(*scripted);
        prompts = scripted.get();
        window = std::make_unique<MainWindow>(std::move(scripted));
    }

    MainWindowTestAccess access() { return MainWindowTestAccess(*window); }

    ScriptedPrompts *prompts = nullptr;
    std::unique_ptr<MainWindow> window;
};

inline QString app_path(const QString &relative) { return resolve_app_dir() + u'/' + relative; }

// Removes data/ and log/ of the test's application folder.
inline void reset_app_dir()
{
    QDir(app_path(QStringLiteral("data"))).removeRecursively();
    QDir(app_path(QStringLiteral("log"))).removeRecursively();
    QFile::remove(app_path(QStringLiteral("data")));
    QFile::remove(app_path(QStringLiteral("log")));
}

// Writes `bytes` to the file at `relative` under the application folder, creating its folder.
inline void write_app_file(const QString &relative, const QByteArray &bytes)
{
    const QString path = app_path(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The bytes of the file at `relative`, or a null QByteArray when it cannot be read.
inline QByteArray read_app_file(const QString &relative)
{
    QFile file(app_path(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Sends the standard error stream into a temporary file while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        _file = std::tmpfile();
        _saved = ::dup(STDERR_FILENO);
        ::dup2(::fileno(_file), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        ::dup2(_saved, STDERR_FILENO);
        ::close(_saved);
        std::fclose(_file);
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Everything written so far, as UTF-8.
    QString text() const
    {
        std::fflush(stderr);
        struct stat info {};
        ::fstat(::fileno(_file), &info);
        QByteArray bytes(qsizetype(info.st_size), '\0');
        const ssize_t read = ::pread(::fileno(_file), bytes.data(), size_t(bytes.size()), 0);
        bytes.truncate(read < 0 ? 0 : qsizetype(read));
        return QString::fromUtf8(bytes);
    }

private:
    std::FILE *_file = nullptr;
    int _saved = -1;
};

} // namespace testing
} // namespace velmora_gui::gui
