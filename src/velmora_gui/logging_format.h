// The line formats of the program logger: %-placeholders and the date format.
#pragma once

#include <QString>
#include <QStringView>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include "velmora_gui/source_location.h"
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
    double relative_created = 0; // milliseconds since the logger was set up
    qint64 process = 0;
    quint64 thread = 0;
    QStringView thread_name;  // "MainThread"
    QStringView process_name; // "MainProcess"
    // The call site of log_info, log_warning or log_error: pathname, filename,
    // module (the file name without its extension), funcName and lineno.
    SourceLocation where;
};

// How a format names the fields: %(name)s, {name} or $name.
enum class FormatStyle { Percent, Brace, Dollar };

// A compiled formatter: the line format and the date format of %(asctime)s.
// Without a date format, times are "%Y-%m-%d %H:%M:%S" followed by "," and the
// milliseconds as three digits.
class LineFormat {
public:
    // Throws std::invalid_argument with the reason; `datefmt` of nullopt means none.
    // With `validate`, a format must name at least one field.
    LineFormat(const QString &format, const std::optional<QString> &datefmt,
               FormatStyle style = FormatStyle::Percent, bool validate = true);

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

// `message % args`; a message whose placeholders do not suit `args` is kept as it
// stands, followed by the values, so that nothing of the record is lost.
QString fill_message(const QString &message, const QVariantList &args);

// The start of a long value, for a message: its first 80 characters and "...".
QString excerpt(QStringView value);

} // namespace velmora_gui::logging_detail
