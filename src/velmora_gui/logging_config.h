// The logging.ini reader and the line formats of the program logger.
#pragma once

#include "velmora_gui/logging_utils.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace velmora_gui::logging_detail {

// One %-placeholder: %[(name)][flags][width][.precision]conversion.
struct PercentSpec {
    bool left = false;  // '-'
    bool zero = false;  // '0'
    char sign = 0;      // '+' or ' ', for numbers
    int width = 0;
    int precision = -1; // none
    char conversion = 's'; // s r d i f
};

// Reads the flags, width, precision and conversion starting at `pos`; returns the
// position after the conversion, or -1 (with `error` set) when malformed.
qsizetype parse_spec(QStringView text, qsizetype pos, PercentSpec &conv, QString &error);

// Append a value as `conv` converts it; false when the conversion does not suit the
// value (a text for %d or %f).
bool append_text(QString &out, const PercentSpec &conv, QStringView value);
bool append_integer(QString &out, const PercentSpec &conv, qint64 value);
bool append_float(QString &out, const PercentSpec &conv, double value);
// A text the way a %r placeholder shows it: quoted, control characters escaped.
void append_repr(QString &out, QStringView value);

// What a line format can show of one record.
struct RecordFields {
    int levelno = 0;
    QStringView levelname;
    QStringView name;
    QStringView message;
    double created = 0;  // seconds since the epoch
    qint64 process = 0;
    quint64 thread = 0;
};

// A compiled formatter: the line format and the date format of %(asctime)s.
// Without a date format, times are "%Y-%m-%d %H:%M:%S" followed by "," and the
// milliseconds as three digits.
class LineFormat {
public:
    // Throws std::invalid_argument with the reason; `datefmt` of nullopt means none.
    LineFormat(const QString &format, const std::optional<QString> &datefmt);

    // Appends the formatted record, without a line end.
    void render(QString &out, const RecordFields &record) const;

private:
    enum class Field : std::uint8_t { Literal, AscTime, LevelName, Name, Message, LevelNo,
                                      Created, Msecs, Process, Thread };
    struct Segment {
        Field field;
        PercentSpec conv;
        QString literal;
    };
    enum class DatePart : std::uint8_t { Literal, Year, Month, Day, Hour, Minute, Second };
    struct DateSegment {
        DatePart part;
        QString literal;
    };

    void _append_asctime(QString &out, double created) const;

    std::vector<Segment> _segments;
    std::vector<DateSegment> _date;
    bool _date_msecs = false;
    // The time text of the last second shown: records come many per second.
    mutable qint64 _cached_second = -1;
    mutable QString _cached_time;
};

enum class StreamTarget { Stderr, Stdout };

struct HandlerConfig {
    QString name;
    bool to_file = false;
    StreamTarget stream = StreamTarget::Stderr;
    QString filename; // absolute
    bool truncate = false; // mode "w"
    int level = 0;
    QString formatter; // empty: "%(message)s"
};

struct LoggerConfig {
    int level = 0; // 0: not set
    QStringList handlers;
    bool propagate = true;
};

struct FormatterConfig {
    QString name;
    QString format;
    std::optional<QString> datefmt;
};

// A checked configuration: every handler and formatter that a logger names exists,
// every format compiles, every args tuple suits its class.
struct LoggingConfig {
    std::vector<FormatterConfig> formatters;
    std::vector<HandlerConfig> handlers;
    LoggerConfig root;
    // The [logger_X] whose qualname is velmora_gui, if any.
    std::optional<LoggerConfig> program_logger;
};

// The level a name stands for (DEBUG 10 ... CRITICAL 50, NOTSET 0), or nullopt.
std::optional<int> level_of_name(QStringView name);

// Parses `text` (the content of `file`, which only names it in messages) in the
// classic logging configuration layout. `defaults` are offered as literal values
// under [DEFAULT]; the file's own [DEFAULT] entries take precedence. Inside a quoted
// text of args an offered value stays exactly as offered: no character of it ends
// the text or begins an escape. Throws
// LoggingConfigError naming the file, section and key.
LoggingConfig parse_logging_config(QStringView text, const QString &file,
                                   const QHash<QString, QString> &defaults);

// The start of a long value, for a message: its first 80 characters and "...".
QString excerpt(QStringView value);

enum class FileUse {
    Read,
    Append, // creating nothing: null for a missing file whose folder would take it
    Create, // for appending, created when missing
};

// Opens `path` without ever blocking: what it names is checked before the open and
// again on the opened file, and the open itself cannot wait for a FIFO put in its
// place meanwhile. Only a regular file passes, and for writing the null device too.
// Throws std::invalid_argument with the reason.
std::unique_ptr<QFile> open_checked(const QString &path, FileUse use);

// Reads `path` as UTF-8 (a leading byte-order mark is dropped) and parses it.
LoggingConfig read_logging_config(const QString &path, const QHash<QString, QString> &defaults);

} // namespace velmora_gui::logging_detail
