// Opening the files of logging.ini and its handlers.
#pragma once

#include <QFile>
#include <QString>

#include <memory>

namespace velmora_gui::logging_detail {

enum class FileUse {
    Read,
    Append, // creating nothing: null for a missing file whose folder would take it
    Create, // for appending, created here: null when the path exists
};

// Opens `path` without ever blocking: what it names is checked before the open and
// again on the opened file, and the open itself cannot wait for a FIFO put in its
// place meanwhile. Only a regular file passes, and for writing the null device too;
// never one of a pseudo file system such as /proc or /sys.
// Throws std::invalid_argument with the reason.
std::unique_ptr<QFile> open_checked(const QString &path, FileUse use);

// How a handler opens its file: 'a' or 'at', 'w' or 'wt', 'x' or 'xt'.
enum class FileMode { Append, Truncate, Exclusive };

// The file of a handler. A configuration checks every file (check), then opens
// each (open), removing what it created when a later one fails (remove_created),
// and empties those of mode 'w' last (truncate). Rotating and watching handlers
// move and reopen it. A failed write is dropped: logging must never stop the
// program.
class LogFile {
public:
    LogFile(const QString &path, FileMode mode);
    ~LogFile();

    // Opens the file when it exists, else checks that its folder takes a new one;
    // creates nothing. Throws std::invalid_argument with the reason.
    void check();
    // Opens it, creating it when missing. Throws std::invalid_argument.
    void open();
    void remove_created();
    void truncate();
    void close();

    bool is_open() const { return _file != nullptr; }
    // The bytes in the file now, whoever wrote them; 0 for the null device.
    qint64 size() const;
    bool is_regular() const;
    // Writes the bytes of one record: all of them, or none in a regular file.
    void write(const char *bytes, qsizetype size);

    // Whether the path no longer names the open file: moved, removed or replaced.
    bool replaced() const;
    // Opens the path anew for appending; stays closed when that fails.
    void reopen();
    // Moves the file to `target` (replacing a file there) and opens a new one.
    void rotate_to(const QString &target);

    const QString &path() const { return _path; }
    FileMode mode() const { return _mode; }

private:
    QString _path;
    FileMode _mode;
    std::unique_ptr<QFile> _file;
    bool _created = false; // by open(): removed when the configuration fails
};

// Renames the regular file `from` to `to`, replacing a file there; nothing when
// `from` is no regular file. Returns whether it was moved.
bool move_file(const QString &from, const QString &to);

} // namespace velmora_gui::logging_detail
