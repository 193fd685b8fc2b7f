#include "velmora_gui/core/file_io.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velmora_gui::core {
namespace {

namespace fs = std::filesystem;

constexpr const char *WRITE_FAILED = "cannot write the file";

// Straight through the C library: a failure then reports the system's own errno,
// where QFile and QSaveFile keep only a description.
#ifdef Q_OS_WIN
// Windows files have no mode beyond read-only.
int open_file(const QString &path, int flags, int)
{
    return ::_wopen(reinterpret_cast<const wchar_t *>(path.utf16()), flags | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}
int sync_file(int fd) { return ::_commit(fd); }
bool may_write(const QString &path) { return ::_waccess(reinterpret_cast<const wchar_t *>(path.utf16()), 2) == 0; }
#else
int open_file(const QString &path, int flags, int mode)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode);
}
int sync_file(int fd) { return ::fsync(fd); }
bool may_write(const QString &path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; }
#endif

// An open file as the unbuffered device that the writers fill through write_all;
// error() is the errno of the call that failed.
class OutputFile final : public QIODevice {
public:
    OutputFile(const QString &path, int flags, int mode) : _fd(open_file(path, flags, mode))
    {
        if (_fd < 0)
            _error = errno;
        else
            open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    ~OutputFile() override
    {
        if (_fd >= 0)
            ::close(_fd);
    }

    int error() const { return _error; }

    // Puts the content on the disk and closes the file; false with error() set.
    bool finish()
    {
        if (sync_file(_fd) != 0)
            _error = errno;
        if (::close(_fd) != 0 && _error == 0)
            _error = errno;
        _fd = -1;
        close();
        return _error == 0;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // Windows counts in an unsigned int; write_all goes on with the rest.
        const auto count = unsigned(std::min<qint64>(size, 1 << 30));
        for (;;) {
            const auto written = ::write(_fd, data, count);
            if (written >= 0)
                return written;
            if (errno != EINTR) {
                _error = errno;
                return -1;
            }
        }
    }

private:
    int _fd;
    int _error = 0;
};

[[noreturn]] void fail(const char *what, const QString &path, int error)
{
    // A writer that stops on its own leaves no system error to pass on.
    if (error == 0)
        throw std::runtime_error(std::string(what) + " [" + fs_path(path).string() + "]");
    throw fs::filesystem_error(what, fs_path(path), std::error_code(error, std::generic_category()));
}

// Saving through a link replaces the file it leads to, and the link stays.
QString link_target(QString path)
{
    for (int depth = 0; depth < 40 && QFileInfo(path).isSymLink(); ++depth)
        path = QFileInfo(path).symLinkTarget();
    return path;
}

// Beside the file, so that the rename stays on one file system; new, so that no
// other file is written into.
std::unique_ptr<OutputFile> new_temporary(const QString &file, int mode, QString &name)
{
    std::unique_ptr<OutputFile> out;
    for (int attempt = 0; attempt < 8 && (!out || out->error() == EEXIST); ++attempt) {
        name = file + u'.' + QString::number(QRandomGenerator::global()->generate(), 16);
        out = std::make_unique<OutputFile>(name, O_WRONLY | O_CREAT | O_EXCL, mode);
    }
    return out;
}

} // namespace

std::filesystem::path fs_path(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool write_all(QIODevice &device, QByteArrayView bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 count = device.write(bytes.data() + done, bytes.size() - done);
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

void replace_file(const QString &path, QByteArrayView bytes)
{
    replace_file(path, [bytes](QIODevice &device) { return write_all(device, bytes); });
}

void replace_file(const QString &path, const std::function<bool(QIODevice &)> &write)
{
    const QString folder = QFileInfo(path).absolutePath();
    std::error_code code;
    fs::create_directories(fs_path(folder), code);
    if (code)
        throw fs::filesystem_error("cannot create the folder", fs_path(folder), code);

    const QString file = link_target(path);
    const fs::file_status existing = fs::status(fs_path(file), code);
    if (fs::is_directory(existing))
        fail(WRITE_FAILED, path, EISDIR);
    // Replacing a file must not get round its being read-only.
    if (fs::exists(existing) && !may_write(file))
        fail(WRITE_FAILED, path, errno);

    // Private until it has the old file's mode; one that cannot be set leaves it so.
    QString temporary;
    std::unique_ptr<OutputFile> out = new_temporary(file, fs::exists(existing) ? 0600 : 0666, temporary);
    if (!out->isOpen()) {
        // A folder that takes no new files: the file is written over in place, which
        // a failure can leave partly written.
        if (out->error() != EACCES || !fs::exists(existing))
            fail(WRITE_FAILED, path, out->error());
        temporary.clear();
        out = std::make_unique<OutputFile>(file, O_WRONLY | O_TRUNC, 0);
        if (!out->isOpen())
            fail(WRITE_FAILED, path, out->error());
    } else if (fs::exists(existing)) {
        fs::permissions(fs_path(temporary), existing.permissions(), code);
    }
    try {
        if (!write(*out) || !out->finish())
            fail(WRITE_FAILED, path, out->error());
        if (!temporary.isEmpty()) {
            fs::rename(fs_path(temporary), fs_path(file), code);
            if (code)
                throw fs::filesystem_error(WRITE_FAILED, fs_path(path), code);
        }
    } catch (...) {
        out.reset(); // closed first: Windows removes no open file
        if (!temporary.isEmpty())
            QFile::remove(temporary);
        throw;
    }
}

} // namespace velmora_gui::core
