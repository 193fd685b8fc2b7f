#include "velmora_gui/core/file_io.h"

#include "velmora_gui/core/regular_file.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora_gui::core {
namespace {

namespace fs = std::filesystem;

constexpr const char *WRITE_FAILED = "cannot write the file";

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Straight through the C library: a failure then reports the system's own errno,
// where QFile and QSaveFile keep only a description.
#ifdef Q_OS_WIN
// Windows files have no mode beyond read-only, no links in our way and no advisory
// locks; a pipe or device opens without waiting.
constexpr int O_NONBLOCK = 0;
constexpr int O_NOFOLLOW = 0;
int open_file(const fs::path &path, int flags, int)
{
    return ::_wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int sync_file(int fd) { return ::_commit(fd); }
int resize_file(int fd, qint64 size) { return ::_chsize_s(fd, size) == 0 ? 0 : -1; }
int set_mode(int, fs::perms) { return 0; }
int lock_file(int) { return 0; }
bool may_write(const fs::path &path) { return ::_waccess(path.c_str(), 2) == 0; }
bool may_follow(const fs::path &) { return true; }
bool may_replace(const fs::path &) { return true; }
int set_owner(int, const fs::path &) { return 0; }
#else
int open_file(const fs::path &path, int flags, int mode) { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }
int sync_file(int fd) { return ::fsync(fd); }
int resize_file(int fd, qint64 size) { return ::ftruncate(fd, off_t(size)); }
int set_mode(int fd, fs::perms mode) { return ::fchmod(fd, mode_t(mode)); }
// Only one save at a time writes a file in place; a second one is refused, not
// made to wait for a lock that another program may hold for ever.
int lock_file(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK ? 0 : -1; }
bool may_write(const fs::path &path) { return ::access(path.c_str(), W_OK) == 0; }
// The kernel's rule for links where links are protected (fs.protected_symlinks),
// kept whatever the system's setting: in a sticky folder that everyone may write, a
// link is followed only when it is the user's own or the folder owner's, so that
// another user's link cannot lead a save further than a plain open would go.
bool may_follow(const fs::path &link)
{
    struct stat folder, entry;
    if (::stat(link.parent_path().c_str(), &folder) != 0 || ::lstat(link.c_str(), &entry) != 0)
        return false;
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || entry.st_uid == ::geteuid() || entry.st_uid == folder.st_uid;
}
// In a sticky folder only root, the file's owner and the folder's owner may rename
// onto the file; anyone else who may write it has it written in place.
bool may_replace(const fs::path &file)
{
    struct stat folder, entry;
    const uid_t user = ::geteuid();
    if (user == 0 || ::stat(file.parent_path().c_str(), &folder) != 0 || ::stat(file.c_str(), &entry) != 0)
        return true;
    return !(folder.st_mode & S_ISVTX) || entry.st_uid == user || folder.st_uid == user;
}
// The owner and group of `file`, as far as the user may give them: only root may
// give a file away.
int set_owner(int fd, const fs::path &file)
{
    struct stat info;
    return ::stat(file.c_str(), &info) == 0 ? ::fchown(fd, info.st_uid, info.st_gid) : -1;
}
#endif

// An open regular file as the unbuffered device that the writers fill through
// write_all; anything else that the name leads to is closed again at once.
// error() says why the last call failed.
class OutputFile final : public QIODevice {
public:
    // Never waits: a named pipe without a reader or a device is refused, not opened.
    OutputFile(const fs::path &path, int flags, int mode) : _fd(open_file(path, flags | O_NONBLOCK, mode))
    {
        if (_fd < 0) {
            _error = last_error();
            return;
        }
        const fs::file_type type = type_of(_fd, _error);
        if (!_error)
            _error = kind_error(type);
        if (_error) {
            ::close(_fd);
            _fd = -1;
            return;
        }
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    ~OutputFile() override
    {
        if (_fd >= 0)
            ::close(_fd);
    }

    std::error_code error() const { return _error; }

    bool lock() { return check(lock_file(_fd)); }
    // One that cannot be set leaves the file private.
    void set_permissions(fs::perms mode) { set_mode(_fd, mode); }
    // One that cannot be kept leaves the file the user's.
    void set_owner_of(const fs::path &file) { set_owner(_fd, file); }
    bool truncate(qint64 size) { return check(resize_file(_fd, size)); }

    // Puts the content on the disk and closes the file; false with error() set.
    bool finish()
    {
        check(sync_file(_fd));
        if (::close(_fd) != 0 && !_error)
            _error = last_error();
        _fd = -1;
        close();
        return !_error;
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
                _error = last_error();
                return -1;
            }
        }
    }

private:
    bool check(int result)
    {
        if (result != 0 && !_error)
            _error = last_error();
        return result == 0;
    }

    int _fd;
    std::error_code _error;
};

// Past a file size limit a write then fails with EFBIG, as on a full disk, instead
// of the signal ending the process and leaving the temporary file behind.
class FileSizeSignalIgnored {
#ifdef SIGXFSZ
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &_saved);
    }
    ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &_saved, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored &) = delete;
    FileSizeSignalIgnored &operator=(const FileSizeSignalIgnored &) = delete;

private:
    struct sigaction _saved {};
#endif
};

[[noreturn]] void fail(const QString &path, std::error_code code)
{
    // A writer that stops on its own leaves no system error to pass on.
    if (!code)
        throw std::runtime_error(std::string(WRITE_FAILED) + " [" + fs_path(path).string() + "]");
    throw fs::filesystem_error(WRITE_FAILED, fs_path(path), code);
}

// What `file` is; a missing file is no error.
fs::file_status status_of(const fs::path &file, std::error_code &code)
{
    const fs::file_status status = fs::symlink_status(file, code);
    if (status.type() == fs::file_type::not_found)
        code.clear();
    return status;
}

// The file that saving `path` writes: links are followed from the absolute path,
// a relative link text from the link's own folder, and only where the kernel would
// follow them. The link itself stays.
fs::path link_target(const QString &path, std::error_code &code)
{
    fs::path file = fs::absolute(fs_path(path), code);
    for (int depth = 0; !code && fs::is_symlink(status_of(file, code)); ++depth) {
        if (depth == 40) {
            code = std::make_error_code(std::errc::too_many_symbolic_link_levels);
            break;
        }
        if (!may_follow(file)) {
            code = std::make_error_code(std::errc::permission_denied);
            break;
        }
        file = file.parent_path() / fs::read_symlink(file, code);
    }
    return file;
}

// In the file's folder, so that the rename stays on one file system; new, so that
// no other file is written into; a short name of its own, so that a file whose
// name is as long as the folder allows can still be replaced.
std::unique_ptr<OutputFile> new_temporary(const fs::path &file, int mode, fs::path &name)
{
    std::unique_ptr<OutputFile> out;
    for (int attempt = 0; attempt < 8 && (!out || out->error() == std::errc::file_exists); ++attempt) {
        name = file.parent_path() / (".vm" + QString::number(QRandomGenerator::global()->generate64(), 16).toStdString());
        out = std::make_unique<OutputFile>(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    }
    return out;
}

// A folder that takes no new files, or a sticky one that lets the user write the
// file but not rename onto it: the file is written over in place. Its content
// is made in full first, so that a writer that fails leaves the file as it was; a
// write that fails part-way can leave it partly written.
void write_in_place(const QString &path, const fs::path &file, const std::function<bool(QIODevice &)> &write)
{
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    if (!write(content))
        fail(path, {});
    OutputFile out(file, O_WRONLY | O_NOFOLLOW, 0);
    if (!out.isOpen() || !out.lock() || !write_all(out, content.data()) || !out.truncate(content.size())
        || !out.finish())
        fail(path, out.error());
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

    const fs::path file = link_target(path, code);
    const fs::file_status existing = code ? fs::file_status() : status_of(file, code);
    if (!code)
        code = kind_error(existing.type());
    if (code)
        fail(path, code);
    const bool exists = existing.type() == fs::file_type::regular;
    // Replacing a file must not get round its being read-only.
    if (exists && !may_write(file))
        fail(path, last_error());

    const FileSizeSignalIgnored signal_ignored;
    if (exists && !may_replace(file)) {
        write_in_place(path, file, write);
        return;
    }
    // Private until it has the old file's mode.
    fs::path temporary;
    std::unique_ptr<OutputFile> out = new_temporary(file, exists ? 0600 : 0666, temporary);
    if (!out->isOpen()) {
        if (out->error() != std::errc::permission_denied || !exists)
            fail(path, out->error());
        write_in_place(path, file, write);
        return;
    }
    try {
        if (!write(*out))
            fail(path, out->error());
        // On the descriptor: the name could lead elsewhere by now. The owner first:
        // a change of owner clears the set-user-ID bit of the mode.
        if (exists) {
            out->set_owner_of(file);
            out->set_permissions(existing.permissions());
        }
        if (!out->finish())
            fail(path, out->error());
        fs::rename(temporary, file, code);
        if (code)
            fail(path, code);
    } catch (...) {
        out.reset(); // closed first: Windows removes no open file
        fs::remove(temporary, code);
        throw;
    }
}

} // namespace velmora_gui::core
