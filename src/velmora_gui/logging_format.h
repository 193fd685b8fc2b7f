// The line formats of the program logger: the record fields in the %, { and $ styles.
#pragma once

#include "velmora_gui/logging_date.h"
#include "velmora_gui/logging_conversion.h"

#include <QString>
#include <QStringView>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include "velmora_gui/source_location.h"
#include <vector>

namespace velmora_gui::logging_detail {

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

// The longest line a record renders to, in UTF-16 units; with the widths of one
// format bounded too, a line costs no more than a few MiB however it is written.
constexpr qsizetype kMaxLineLength = qsizetype(1) << 20;

// A compiled formatter: the line format and the date format of asctime.
// Construction and rendering take time linear in the formats' length.
class LineFormat {
public:
    // Throws std::invalid_argument with the reason; `datefmt` of nullopt means the
    // default date format (see DateFormat). An empty format shows the message alone.
    // With `validate`, a format must name at least one field of its style. Formats
    // that could not be rendered (an unknown field, a conversion that does not suit
    // the field) are refused either way.
    LineFormat(const QString &format, const std::optional<QString> &datefmt,
               FormatStyle style = FormatStyle::Percent, bool validate = true);

    // Appends the formatted record, without a line end: at most kMaxLineLength
    // characters of it, a longer one cut there and marked " [cut at N characters]".
    void render(QString &out, const RecordFields &record) const;

    enum class Field : std::uint8_t { Literal, AscTime, LevelName, Name, Message, LevelNo, Created, Msecs,
                                      RelativeCreated, Process, ProcessName, Thread, ThreadName, Module,
                                      LineNo, FuncName, FileName, PathName };

private:
    struct Segment {
        Field field = Field::Literal;
        bool brace = false; // shown by `brace`, else by `percent`
        PercentSpec percent;
        BraceSpec brace_spec;
        QString literal;
    };

    void _add_literal(QStringView literal);
    // Adds the text up to the next single marker, a doubled marker as one; returns
    // the marker's position or the end.
    qsizetype _literal_until(const QString &format, qsizetype pos, QStringView markers);
    void _compile_percent(const QString &format);
    void _compile_brace(const QString &format);
    void _compile_dollar(const QString &format);

    DateFormat _date;
    std::vector<Segment> _segments;
};

// The function's own name in a signature that std::source_location gives:
// "void ns::Window::_append_status(const QString&)" gives "_append_status", a lambda
// "<lambda>", an operator "operator()".
QString function_name_of(const char *signature);
// The last component of a path, with / or \ as separators.
QStringView file_name_of(QStringView path);
// A file name without its last extension; leading dots start no extension.
QStringView module_of(QStringView file_name);

// `message % args`; a message whose placeholders do not suit `args` is kept as it
// stands, followed by the values, so that nothing of the record is lost.
QString fill_message(const QString &message, const QVariantList &args);

// The start of a long value, for a message: its first 80 characters and "...".
QString excerpt(QStringView value);

} // namespace velmora_gui::logging_detail
