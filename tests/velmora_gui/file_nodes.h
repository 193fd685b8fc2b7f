// Entries that are not regular files (named pipes, sockets, devices), for tests of
// what a save does when one stands where it writes.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace velmora_gui::testing {

enum class Node { Fifo, Socket, CharacterDevice };

// Makes the node at `path`, open to everyone (mode 666); false when it cannot (a
// device needs root).
inline bool make_node(const QString &path, Node node)
{
    const QByteArray name = QFile::encodeName(path);
    switch (node) {
    case Node::Fifo:
        if (mkfifo(name.constData(), 0666) != 0)
            return false;
        break;
    case Node::CharacterDevice: // the system's null device
        if (mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            return false;
        break;
    case Node::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            close(fd);
        if (!bound)
            return false;
        break;
    }
    }
    return chmod(name.constData(), 0666) == 0; // past the umask
}

// What `path` itself names (a link is not followed) and its mode, e.g. "fifo 666".
inline QString node_state(const QString &path)
{
    struct stat info;
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    const mode_t mode = info.st_mode;
    const char *kind = S_ISREG(mode)    ? "file"
                       : S_ISDIR(mode)  ? "folder"
                       : S_ISLNK(mode)  ? "link"
                       : S_ISFIFO(mode) ? "fifo"
                       : S_ISCHR(mode)  ? "character device"
                       : S_ISSOCK(mode) ? "socket"
                                        : "other";
    return QString::asprintf("%s %o", kind, unsigned(mode & 07777));
}

} // namespace velmora_gui::testing
#endif
