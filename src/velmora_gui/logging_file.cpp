#include "velmora_gui/logging_file.h"

#include "velmora_gui/logging_text.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace velmora_gui::logging_detail {

namespace {
// Reasons for a file that open_checked refuses.
const char *const kNotRegularFile = "it is not a regular file";
const char *const kNotLogFile = "it is neither a regular file nor the null device";
const char *const kDanglingLink = "it is a link to a file that does not exist";
const char *const kPseudoFile = "it lies on a pseudo file system such as /proc or /sys";

#ifndef Q_OS_WIN
bool is_null_device(const struct stat &info)
{
    struct stat null_device {};
    return S_ISCHR(info.st_mode) && ::stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode)
           && info.st_rdev == null_device.st_rdev;
}
#endif

#ifdef Q_OS_LINUX
// Their files look regular, yet reading one can block or never end, and writing one
// changes the system.
bool is_pseudo(const struct statfs &info)
{
    switch (info.f_type) {
    case PROC_SUPER_MAGIC: case SYSFS_MAGIC: case DEBUGFS_MAGIC: case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC: case CGROUP_SUPER_MAGIC: case CGROUP2_SUPER_MAGIC: case BPF_FS_MAGIC:
        return true;
    default:
        return false;
    }
}
#endif

} // namespace

std::unique_ptr<QFile> open_checked(const QString &path, FileUse use)
{
    const bool writing = use != FileUse::Read;
    // The descriptor appends by itself: Append would have QFile seek.
    const QIODevice::OpenMode mode = writing ? QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered
                                             : QIODevice::OpenMode(QIODevice::ReadOnly);
    auto file = std::make_unique<QFile>(path);
#ifdef Q_OS_WIN
    // Nothing here holds an open the way a FIFO does; a missing file's folder is
    // only found out when the file is created.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        invalid(text(writing ? kNotLogFile : kNotRegularFile));
    if (!info.exists() && use == FileUse::Append)
        return nullptr;
    if (info.exists() && use == FileUse::Create)
        return nullptr;
    if (!file->open(mode | (writing ? QIODevice::Append : QIODevice::NotOpen)))
        invalid(file->errorString());
#else
    const QByteArray native = QFile::encodeName(path);
    const auto fail = [](int error) { invalid(QString::fromLocal8Bit(std::strerror(error))); };
    // Opening a device can act on it, and opening a FIFO waits for its other end.
    const auto check = [writing](const struct stat &info) {
        if (!S_ISREG(info.st_mode) && !(writing && is_null_device(info)))
            invalid(text(writing ? kNotLogFile : kNotRegularFile));
    };
    struct stat info {};
    if (::stat(native.constData(), &info) == 0) {
        check(info);
#ifdef Q_OS_LINUX
        struct statfs system {};
        if (::statfs(native.constData(), &system) == 0 && is_pseudo(system))
            invalid(text(kPseudoFile));
#endif
        if (use == FileUse::Create)
            return nullptr;
    } else if (errno != ENOENT || use == FileUse::Read) {
        fail(errno);
    } else if (::lstat(native.constData(), &info) == 0) {
        invalid(text(kDanglingLink));
    } else if (use == FileUse::Append) {
        if (::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK | X_OK) != 0)
            fail(errno);
        return nullptr;
    }
    const int flags = (writing ? O_WRONLY | O_APPEND : O_RDONLY) | (use == FileUse::Create ? O_CREAT | O_EXCL : 0);
    const int fd = ::open(native.constData(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && use == FileUse::Create)
        return nullptr;
    if (fd < 0)
        fail(errno);
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        invalid(file->errorString());
    }
    if (::fstat(fd, &info) != 0)
        fail(errno);
    check(info);
#ifdef Q_OS_LINUX
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0)
        fail(errno);
    if (is_pseudo(system))
        invalid(text(kPseudoFile));
#endif
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    return file;
}

LogFile::LogFile(const QString &path, FileMode mode) : _path(path), _mode(mode) {}

LogFile::~LogFile() = default;

void LogFile::check()
{
    _file = open_checked(_path, FileUse::Append);
    if (_file && _mode == FileMode::Exclusive)
        invalid(QString::fromLocal8Bit(std::strerror(EEXIST)));
}

void LogFile::open()
{
    // Another writer may create or remove the file in between: try each way twice.
    for (int attempt = 0; attempt < 2 && !_file; ++attempt) {
        if (_mode != FileMode::Exclusive)
            _file = open_checked(_path, FileUse::Append);
        if (!_file) {
            _file = open_checked(_path, FileUse::Create);
            _created = _file != nullptr;
            if (!_file && _mode == FileMode::Exclusive)
                invalid(QString::fromLocal8Bit(std::strerror(EEXIST)));
        }
    }
    if (!_file)
        invalid(QString::fromLocal8Bit(std::strerror(ENOENT)));
}

void LogFile::remove_created()
{
    if (!_created)
        return;
    close();
    QFile::remove(_path);
    _created = false;
}

void LogFile::truncate()
{
    // The null device has nothing to empty.
    if (_mode == FileMode::Truncate && _file && size() > 0)
        _file->resize(0);
}

void LogFile::close() { _file.reset(); }

qint64 LogFile::size() const
{
#ifdef Q_OS_WIN
    return _file ? _file->size() : 0;
#else
    struct stat info {};
    return _file && ::fstat(_file->handle(), &info) == 0 && S_ISREG(info.st_mode) ? qint64(info.st_size) : 0;
#endif
}

bool LogFile::is_regular() const
{
#ifdef Q_OS_WIN
    return true;
#else
    struct stat info {};
    return _file && ::fstat(_file->handle(), &info) == 0 && S_ISREG(info.st_mode);
#endif
}

void LogFile::write(const char *bytes, qsizetype size)
{
    if (!_file)
        return;
#ifdef Q_OS_WIN
    _file->write(bytes, size);
#else
    // A record goes in whole or not at all: the part of one that a full disk cut
    // short is taken back, so that no later record continues its line.
    struct stat before {};
    const bool regular = ::fstat(_file->handle(), &before) == 0 && S_ISREG(before.st_mode);
    if (_file->write(bytes, size) != size && regular)
        static_cast<void>(::ftruncate(_file->handle(), before.st_size));
#endif
}

bool LogFile::replaced() const
{
#ifdef Q_OS_WIN
    return !QFileInfo::exists(_path);
#else
    if (!_file)
        return true;
    struct stat named {};
    struct stat open {};
    if (::stat(QFile::encodeName(_path).constData(), &named) != 0 || ::fstat(_file->handle(), &open) != 0)
        return true;
    return named.st_dev != open.st_dev || named.st_ino != open.st_ino;
#endif
}

void LogFile::reopen()
{
    close();
    try {
        _file = open_checked(_path, FileUse::Append);
        if (!_file)
            _file = open_checked(_path, FileUse::Create);
    } catch (const std::invalid_argument &) {
        // Records wait for the next try.
    }
}

void LogFile::rotate_to(const QString &target)
{
    close();
    move_file(_path, target);
    reopen();
}

bool move_file(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    if (!QFileInfo(from).isFile())
        return false;
#ifdef Q_OS_WIN
    QFile::remove(to);
    return QFile::rename(from, to);
#else
    // rename replaces a file in the way in one step, and moves a link, never what
    // it points to.
    return ::rename(source.constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

} // namespace velmora_gui::logging_detail
