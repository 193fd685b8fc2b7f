/*
 * Opens a path without waiting, checks through the open descriptor that it is a regular file, and
 * reads it whole up to a size limit. read_regular_file gets its descriptor from open_regular_file,
 * which uses type_of to learn the kind and kind_error to turn an unwanted kind into an error code.
 * Checking the descriptor and not the path means that the entry checked is the one read, even if
 * the path is replaced meanwhile. Small wrappers hide the differences between the Windows and
 * POSIX calls; errors travel as error codes up to read_regular_file, which throws them.
 */
#include "velmora_gui/core/regular_file.h"

#include "velmora_gui/core/file_io.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace velmora_gui::core {
namespace {

constexpr const char *READ_FAILED = "cannot read the file";

#ifdef Q_OS_WIN
// A failed query gives 0, which the reader can handle because it treats the size as a hint.
qint64 file_size(int fd)
{
    struct _stat64 info;
    return ::_fstat64(fd, &info) == 0 ? info.st_size : 0;
}
int open_for_reading(const QString &path)
{
    // Binary mode keeps the C runtime from translating CR LF and from taking Ctrl-Z as the end of
    // the file.
    return ::_wopen(reinterpret_cast<const wchar_t *>(path.utf16()), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
// Windows counts in an unsigned int.
long long read_some(int fd, char *data, qint64 size) { return ::_read(fd, data, unsigned(std::min<qint64>(size, 1 << 30))); }
int close_file(int fd) { return ::_close(fd); }
#else
qint64 file_size(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 ? info.st_size : 0;
}
// Opening a FIFO without O_NONBLOCK waits for a writer; O_NONBLOCK changes nothing
// for a regular file.
int open_for_reading(const QString &path)
{
    // O_CLOEXEC closes the descriptor in a program started by exec, so it does not leak into child
    // programs.
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
long long read_some(int fd, char *data, qint64 size) { return ::read(fd, data, size_t(size)); }
int close_file(int fd) { return ::close(fd); }
#endif

[[noreturn]] void fail(const std::string &what, const QString &path, std::error_code code)
{
    throw std::filesystem::filesystem_error(what, fs_path(path), code);
}

// Must be called directly after the failing call, since a later library call may overwrite errno.
std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Why an entry that is not a regular file is not used, worded as the system
// words "Is a directory".
class EntryKindCategory final : public std::error_category {
public:
    const char *name() const noexcept override { return "entry kind"; }
    std::string message(int type) const override
    {
        // The error value is the file_type itself, as kind_error stores it, so it can be cast back
        // here.
        switch (std::filesystem::file_type(type)) {
        case std::filesystem::file_type::fifo:
            return "Is a named pipe";
        case std::filesystem::file_type::character:
            return "Is a character device";
        case std::filesystem::file_type::block:
            return "Is a block device";
        case std::filesystem::file_type::socket:
            return "Is a socket";
        default:
            return "Not a regular file";
        }
    }
};

// Nothing for a regular file or none at all.


std::string size_text(qint64 bytes)
{
    // Whole mebibytes are shown as such: 5242880 gives "5 MiB", and 1000 gives "1000 bytes".
    return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

// Owns a descriptor and closes it on every way out, exceptions included. A negative value means
// nothing to close, so the result of a failed open can be wrapped before its error is looked at.
class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor()
    {
        if (_fd >= 0)
            close_file(_fd);
    }
    // A copy would close the same descriptor twice, the second time perhaps one that has been
    // reused.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

} // namespace

#ifdef Q_OS_WIN
std::filesystem::file_type type_of(int fd, std::error_code &code)
{
    struct _stat64 info;
    if (::_fstat64(fd, &info) != 0) {
        code = last_error();
        return std::filesystem::file_type::none;
    }
    const auto mode = info.st_mode & _S_IFMT;
    return mode == _S_IFREG ? std::filesystem::file_type::regular : mode == _S_IFDIR ? std::filesystem::file_type::directory
                                                   : mode == _S_IFCHR ? std::filesystem::file_type::character
                                                                      : std::filesystem::file_type::fifo;
}
#else
// The type none is returned only together with an error in `code`; on success `code` is left
// untouched.
std::filesystem::file_type type_of(int fd, std::error_code &code)
{
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        code = last_error();
        return std::filesystem::file_type::none;
    }
    const mode_t mode = info.st_mode;
    return S_ISREG(mode)    ? std::filesystem::file_type::regular
           : S_ISDIR(mode)  ? std::filesystem::file_type::directory
           : S_ISFIFO(mode) ? std::filesystem::file_type::fifo
           : S_ISCHR(mode)  ? std::filesystem::file_type::character
           : S_ISBLK(mode)  ? std::filesystem::file_type::block
           : S_ISSOCK(mode) ? std::filesystem::file_type::socket
                            : std::filesystem::file_type::unknown;
}
#endif

std::error_code kind_error(std::filesystem::file_type type)
{
    // An error_code keeps a pointer to its category, so the category has to outlive every code
    // handed out.
    static const EntryKindCategory category;
    switch (type) {
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::not_found:
        return {};
    case std::filesystem::file_type::directory:
        return std::make_error_code(std::errc::is_a_directory);
    default:
        return std::error_code(int(type), category);
    }
}


// `code` must be empty on entry: success does not clear it, and an old error left in it would make
// a good file be closed and refused.
int open_regular_file(const QString &path, std::error_code &code)
{
    const int fd = open_for_reading(path);
    if (fd < 0) {
        code = last_error();
        return -1;
    }
    const std::filesystem::file_type type = type_of(fd, code);
    // Keeps fstat's own error if there is one; the kind is judged only when it is known.
    if (!code)
        code = kind_error(type);
    if (code) {
        close_file(fd);
        return -1;
    }
    return fd;
}

QByteArray read_regular_file(const QString &path, qint64 max_bytes)
{
    std::error_code code;
    const Descriptor file(open_regular_file(path, code));
    if (code)
        fail(READ_FAILED, path, code);
    const std::string too_large = std::string(READ_FAILED) + " (larger than " + size_text(max_bytes) + ")";
    const std::error_code file_too_large = std::make_error_code(std::errc::file_too_large);
    // A file already known to be too large is refused before any memory is taken for it.
    const qint64 size = file_size(file.get());
    if (size > max_bytes)
        fail(too_large, path, file_too_large);

    // The size told is only a hint: /proc files tell 0, and a file can grow meanwhile.
    QByteArray bytes(qsizetype(std::max<qint64>(size, 0)) + 1, Qt::Uninitialized);
    // The buffer has one byte more than the told size, so that the read which finds the end needs
    // no growth: for 100 bytes, the first read may fill 100 of 101 and the next returns 0.
    qint64 done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > max_bytes)
                fail(too_large, path, file_too_large);
            // Doubles the buffer, but never beyond one byte over the limit; filling that byte
            // proves the file too large. With a limit of 10 and a told size of 0 the buffer grows
            // 1, 2, 4, 8, 11, and an eleventh byte is refused.
            bytes.resize(qsizetype(std::min<qint64>(2 * done, max_bytes + 1)));
        }
        const long long count = read_some(file.get(), bytes.data() + done, bytes.size() - done);
        if (count == 0)
            break;
        // A short read is normal and just advances `done`. A read interrupted by a signal is tried
        // again; other errors end the whole read.
        if (count > 0)
            done += count;
        else if (errno != EINTR)
            fail(READ_FAILED, path, last_error());
    }
    // Cuts off the uninitialized rest of the buffer.
    bytes.truncate(qsizetype(done));
    return bytes;
}

} // namespace velmora_gui::core
