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
using Stat = struct _stat64;
int open_for_reading(const QString &path)
{
    return ::_wopen(reinterpret_cast<const wchar_t *>(path.utf16()), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int stat_of(int fd, Stat &info) { return ::_fstat64(fd, &info); }
bool is_regular(const Stat &info) { return (info.st_mode & _S_IFMT) == _S_IFREG; }
bool is_folder(const Stat &info) { return (info.st_mode & _S_IFMT) == _S_IFDIR; }
// Windows counts in an unsigned int.
long long read_some(int fd, char *data, qint64 size) { return ::_read(fd, data, unsigned(std::min<qint64>(size, 1 << 30))); }
int close_file(int fd) { return ::_close(fd); }
#else
using Stat = struct stat;
// Opening a FIFO without O_NONBLOCK waits for a writer; O_NONBLOCK changes nothing
// for a regular file.
int open_for_reading(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
int stat_of(int fd, Stat &info) { return ::fstat(fd, &info); }
bool is_regular(const Stat &info) { return S_ISREG(info.st_mode); }
bool is_folder(const Stat &info) { return S_ISDIR(info.st_mode); }
long long read_some(int fd, char *data, qint64 size) { return ::read(fd, data, size_t(size)); }
int close_file(int fd) { return ::close(fd); }
#endif

[[noreturn]] void fail(const std::string &what, const QString &path, int error)
{
    throw std::filesystem::filesystem_error(what, fs_path(path), std::error_code(error, std::generic_category()));
}

std::string size_text(qint64 bytes)
{
    return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor()
    {
        if (_fd >= 0)
            close_file(_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

} // namespace

QByteArray read_regular_file(const QString &path, qint64 max_bytes)
{
    const Descriptor file(open_for_reading(path));
    if (file.get() < 0)
        fail(READ_FAILED, path, errno);
    Stat info{};
    if (stat_of(file.get(), info) != 0)
        fail(READ_FAILED, path, errno);
    if (is_folder(info))
        fail(READ_FAILED, path, EISDIR);
    if (!is_regular(info))
        fail(std::string(READ_FAILED) + " (not a regular file)", path, ENOTSUP);
    const std::string too_large = std::string(READ_FAILED) + " (larger than " + size_text(max_bytes) + ")";
    if (info.st_size > max_bytes)
        fail(too_large, path, EFBIG);

    // The size told is only a hint: /proc files tell 0, and a file can grow meanwhile.
    QByteArray bytes(qsizetype(std::max<qint64>(info.st_size, 0)) + 1, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > max_bytes)
                fail(too_large, path, EFBIG);
            bytes.resize(qsizetype(std::min<qint64>(2 * done, max_bytes + 1)));
        }
        const long long count = read_some(file.get(), bytes.data() + done, bytes.size() - done);
        if (count == 0)
            break;
        if (count > 0)
            done += count;
        else if (errno != EINTR)
            fail(READ_FAILED, path, errno);
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

} // namespace velmora_gui::core
