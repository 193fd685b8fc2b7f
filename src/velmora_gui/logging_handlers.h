// The handlers of the program logger: where formatted records go.
#pragma once

#include "velmora_gui/logging_file.h"
#include "velmora_gui/logging_format.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <cstdio>
#include <memory>

namespace velmora_gui::logging_detail {

// What a file handler writes for a character that its encoding cannot represent.
enum class EncodingErrors {
    Strict,           // nothing: the record is dropped
    Ignore,           // the character is left out
    Replace,          // "?"
    BackslashReplace, // \xNN, \uNNNN or \UNNNNNNNN
    XmlCharRefReplace // &#N;
};

class Handler {
public:
    Handler(int level, std::shared_ptr<const LineFormat> format) : level(level), format(std::move(format)) {}
    virtual ~Handler() = default;

    // Writes one formatted record, its line end included; `created` is the record's
    // time in seconds since the epoch. A failed write is dropped: logging must never
    // stop the program.
    virtual void write_record(QStringView line, double created) = 0;
    // Whether write_record throws every record away, so that none need be formatted.
    virtual bool discards() const { return false; }
    // The file it writes, for the checks and opens of a configuration.
    virtual LogFile *file() { return nullptr; }
    // Whether the file is opened only for the first record.
    virtual bool delayed() const { return false; }

    const int level;
    const std::shared_ptr<const LineFormat> format;
};

class StreamHandler final : public Handler {
public:
    StreamHandler(int level, std::shared_ptr<const LineFormat> format, std::FILE *stream)
        : Handler(level, std::move(format)), _stream(stream) {}
    void write_record(QStringView line, double created) override;

private:
    std::FILE *_stream;
    QByteArray _bytes; // reused: a record costs no allocation once it has grown
};

class NullHandler final : public Handler {
public:
    explicit NullHandler(int level) : Handler(level, nullptr) {}
    void write_record(QStringView, double) override {}
    bool discards() const override { return true; }
};

// How a file handler turns a line into bytes: "utf-8", "utf-8-sig" (a byte-order
// mark starts an empty file), "cp932" or "shift_jis".
struct FileEncoding {
    QString name = QStringLiteral("utf-8");
    EncodingErrors errors = EncodingErrors::Strict;
};

class FileHandler : public Handler {
public:
    FileHandler(int level, std::shared_ptr<const LineFormat> format, const QString &path, FileMode mode,
                FileEncoding encoding, bool delay);
    void write_record(QStringView line, double created) final;
    LogFile *file() final { return &_file; }
    bool delayed() const final { return _delay; }

protected:
    // Called before each record of `size` bytes is written to the open file.
    virtual void _before_write(qsizetype size, double created);

    LogFile _file;

private:
    bool _encode(QStringView line);

    FileEncoding _encoding;
    bool _delay;
    bool _empty_when_opened; // mode 'w' with delay: emptied at the first record
    QByteArray _bytes;
};

// Moves app.log to app.log.1 (and .1 to .2, up to backupCount) before the record that
// would bring the file to maxBytes; with either of them 0 the file only grows, and so
// it does while a backup cannot be moved out of the way.
class RotatingFileHandler final : public FileHandler {
public:
    RotatingFileHandler(int level, std::shared_ptr<const LineFormat> format, const QString &path, FileMode mode,
                        FileEncoding encoding, bool delay, qint64 max_bytes, qint64 backup_count);

private:
    void _before_write(qsizetype size, double created) override;

    qint64 _max_bytes;
    qint64 _backup_count;
};

// Moves app.log to app.log.<time> once its interval has passed, and keeps the newest
// backupCount of those files (all of them for 0). Local midnight and names follow
// daylight-saving changes; while the name is taken the file grows on instead.
class TimedRotatingFileHandler final : public FileHandler {
public:
    // `when` is S, M, H, D, MIDNIGHT or W0 to W6 (Monday to Sunday), upper case;
    // `now` is the time of the configuration.
    TimedRotatingFileHandler(int level, std::shared_ptr<const LineFormat> format, const QString &path,
                             FileEncoding encoding, bool delay, const QString &when, qint64 interval, qint64 backup_count,
                             bool utc, double now);

private:
    void _before_write(qsizetype size, double created) override;
    double _next_rollover(double from) const;
    void _remove_old_backups() const;

    QString _when;
    qint64 _interval; // seconds
    qint64 _backup_count;
    bool _utc;
    QString _suffix;  // strftime format of the backups' suffix
    double _rollover_at;
};

// Reopens the file when it was moved, removed or replaced since it was opened.
class WatchedFileHandler final : public FileHandler {
public:
    using FileHandler::FileHandler;

private:
    void _before_write(qsizetype size, double created) override;
};

} // namespace velmora_gui::logging_detail
