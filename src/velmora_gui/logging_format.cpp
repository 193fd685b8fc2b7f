/*
 * Compiles a format string in percent, brace or dollar style into a list of segments, renders log
 * records through that list, and fills positional arguments into messages. The LineFormat
 * constructor picks one compile method by style; each walks the string with _literal_until, which
 * collects plain text and stops at the next placeholder, and a format it refuses throws there
 * instead of at some later record. render walks the finished segments and takes field values from
 * a RecordValues that lives for that one call. fill_message stands apart: it parses its
 * placeholders on each call, and a mismatch yields the unfilled message with the arguments listed
 * after it.
 */
#include "velmora_gui/logging_format.h"

#include "velmora_gui/logging_text.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace velmora_gui::logging_detail {

namespace {

// Reasons for a format. %1 of kUnknownField and kFieldKind is the placeholder as
// written in its style.
const char *const kUnknownField =
    "unknown placeholder %1 (asctime, created, filename, funcName, levelname, levelno, lineno, message, module, "
    "msecs, name, pathname, process, processName, relativeCreated, thread, threadName)";
// QString::arg has no escape for a percent sign, so the first % of %%3 stays as text and the
// conversion letter follows it, as in "%d".
const char *const kFieldKind = "%1 is %2 and cannot be shown with %%3";
const char *const kLonePercent = "a % at position %1 must begin a %(name)s placeholder or be doubled as %%";
const char *const kUnclosedName = "the placeholder at position %1 has no closing \")\"";
const char *const kNoPercentField = "no %(name)s placeholder";
const char *const kWidthsTooLarge = "the widths and precisions of the format add up to more than %1";
const char *const kNoBraceField = "no {name} placeholder";
const char *const kNoDollarField = "no $name placeholder";
const char *const kLoneClose = "a } at position %1 must close a {name} placeholder or be doubled as }}";
const char *const kUnclosedBrace = "the placeholder at position %1 has no closing }";
const char *const kNoName = "the placeholder at position %1 names no field";
const char *const kNotPlainName = "%1: attributes and indexes of fields are not supported";
const char *const kBadConversion = "%1: the conversion must be !r, !s or !a";
const char *const kNestedField = "%1: a placeholder inside a format specifier is not supported";
const char *const kSpecProblem = "%1: %2";
const char *const kLoneDollar = "a $ at position %1 must begin $name or ${name}, or be doubled as $$";
const char *const kUnfilled = " [arguments not filled in: %1]";

// Counted in UTF-16 units, without the three dots that excerpt adds.
constexpr qsizetype kExcerptLength = 80;

using Field = LineFormat::Field;
using Kind = FieldValue::Kind;

// The kind decides at compile time which conversions a placeholder may use, so it has to match the
// kind that RecordValues::value returns for the same field.
struct FieldInfo {
    const char16_t *name;
    Field field;
    Kind kind;
};
// Field::Literal has no entry, so no placeholder can name it. A field added here needs a case in
// RecordValues::value and its name in kUnknownField.
constexpr FieldInfo kFields[] = {
    {u"asctime", Field::AscTime, Kind::Text},           {u"levelname", Field::LevelName, Kind::Text},
    {u"name", Field::Name, Kind::Text},                 {u"message", Field::Message, Kind::Text},
    {u"levelno", Field::LevelNo, Kind::Integer},        {u"created", Field::Created, Kind::Real},
    {u"msecs", Field::Msecs, Kind::Real},               {u"relativeCreated", Field::RelativeCreated, Kind::Real},
    {u"process", Field::Process, Kind::Integer},        {u"processName", Field::ProcessName, Kind::Text},
    {u"thread", Field::Thread, Kind::Integer},          {u"threadName", Field::ThreadName, Kind::Text},
    {u"module", Field::Module, Kind::Text},             {u"lineno", Field::LineNo, Kind::Integer},
    {u"funcName", Field::FuncName, Kind::Text},         {u"filename", Field::FileName, Kind::Text},
    {u"pathname", Field::PathName, Kind::Text}};

// The field that `name` names; `written` is the placeholder as a message shows it.
const FieldInfo &field_named(QStringView name, QStringView written)
{
    for (const FieldInfo &info : kFields) {
        // The comparison is exact, case included: "levelName" is an unknown placeholder.
        if (name == QStringView(info.name))
            return info;
    }
    // invalid leaves by throwing, which is why no return follows.
    invalid(text(kUnknownField).arg(written));
}

// The limit of 128 keeps names to ASCII: in "$nameé" the name ends before the é.
bool is_identifier_start(QChar c) { return c == u'_' || (c.unicode() < 128 && c.isLetter()); }
bool is_identifier_part(QChar c) { return is_identifier_start(c) || (c >= u'0' && c <= u'9'); }

// The values of one record that a format shows, worked out when first asked for.
class RecordValues {
public:
    // Keeps references only, so the record and the date format must outlive this object.
    RecordValues(const RecordFields &record, const DateFormat &date) : _record(record), _date(date) {}

    // Text values are views into the record or into the strings cached here, so they may be used
    // only while both exist. The caches are never reset, so a view taken earlier stays valid when
    // another field is asked for.
    FieldValue value(Field field)
    {
        const RecordFields &r = _record;
        switch (field) {
        case Field::Literal: break;
        case Field::AscTime:
            // A format that shows the time twice with a width formats it once.
            if (!_asctime) {
                _asctime.emplace();
                _date.append(*_asctime, r.created);
            }
            return FieldValue::of_text(*_asctime);
        case Field::LevelName: return FieldValue::of_text(r.levelname);
        case Field::Name: return FieldValue::of_text(r.name);
        case Field::Message: return FieldValue::of_text(r.message);
        case Field::LevelNo: return FieldValue::of_integer(r.levelno);
        case Field::Created: return FieldValue::of_real(r.created);
        case Field::Msecs: return FieldValue::of_real(msecs_of(r.created));
        case Field::RelativeCreated: return FieldValue::of_real(r.relative_created);
        case Field::Process: return FieldValue::of_integer(r.process);
        case Field::ProcessName: return FieldValue::of_text(r.process_name);
        case Field::Thread: return FieldValue::of_integer(qint64(r.thread));
        case Field::ThreadName: return FieldValue::of_text(r.thread_name);
        case Field::LineNo: return FieldValue::of_integer(r.where.line());
        case Field::FuncName:
            // Parsing a signature is comparatively slow, so it waits until a format asks for
            // funcName.
            if (!_function)
                _function = function_name_of(r.where.function_name());
            return FieldValue::of_text(*_function);
        case Field::PathName: return FieldValue::of_text(path());
        case Field::FileName: return FieldValue::of_text(file());
        case Field::Module: return FieldValue::of_text(module_of(file()));
        }
        // Reached for Literal only, whose text render takes from the segment itself.
        return {};
    }

private:
    QStringView path()
    {
        if (!_path) {
            const char *file = _record.where.file_name();
            _path = file && *file ? QString::fromUtf8(file) : QStringLiteral("(unknown file)");
        }
        return *_path;
    }
    QStringView file() { return file_name_of(path()); }

    const RecordFields &_record;
    const DateFormat &_date;
    std::optional<QString> _asctime;
    std::optional<QString> _path;
    std::optional<QString> _function;
};

} // namespace

// Shortens a text for use in an error message, so that a long faulty format does not flood it.
QString excerpt(QStringView value)
{
    if (value.size() <= kExcerptLength)
        return value.toString();
    // When unit 80 is the first half of a surrogate pair, the cut moves one unit back, since half
    // a pair is not a valid character.
    const qsizetype keep = value[kExcerptLength - 1].isHighSurrogate() ? kExcerptLength - 1 : kExcerptLength;
    return value.left(keep).toString().append(QStringLiteral("..."));
}

QStringView file_name_of(QStringView path)
{
    // Both separators count on every platform: "C:\src/a.cpp" gives "a.cpp". Without a separator
    // both searches return -1, and mid(0) is the whole path.
    return path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

QStringView module_of(QStringView file_name)
{
    // Leading dots belong to the name, not to a suffix: ".profile" stays whole, "..a.cpp" gives
    // "..a" and "a.tar.gz" gives "a.tar".
    qsizetype first = 0;
    while (first < file_name.size() && file_name[first] == u'.')
        ++first;
    const qsizetype dot = file_name.lastIndexOf(u'.');
    return dot > first ? file_name.left(dot) : file_name;
}

QString function_name_of(const char *signature)
{
    // Peels the signature from its end until the bare name is last. For "void A<T>::run(int) const
    // [with T = int]" the bracket goes first, then " const", then "(int)", and the trailing name
    // characters of "void A<T>::run" are "run". Each step expects the ones before it to have
    // cleared the end.
    std::string_view s = signature ? signature : "";
    if (s.empty())
        return QStringLiteral("(unknown function)");
    // Template arguments that the compiler lists after the signature.
    if (const size_t with = s.rfind(" [with "); with != std::string_view::npos && s.back() == ']')
        s = s.substr(0, with);
    // Repeats until a pass removes nothing, because qualifiers may stand in another order than the
    // list: "f() const & noexcept" loses " noexcept" in the first pass, " &" in the second and "
    // const" in the third.
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const std::string_view qualifier : {" const", " volatile", " &&", " &", " noexcept"}) {
            if (s.ends_with(qualifier)) {
                s.remove_suffix(qualifier.size());
                stripped = true;
            }
        }
    }
    // The parameter list.
    if (s.ends_with(')')) {
        // Counts brackets backwards to find the one that opens the list, since parameters can hold
        // brackets too: "f(void (*)(int))" is cut to "f". Only this last pair goes, so
        // "operator()(int)" keeps its own "()". Unbalanced brackets leave the text as it is.
        int depth = 0;
        for (size_t i = s.size(); i-- > 0;) {
            depth += s[i] == ')' ? 1 : s[i] == '(' ? -1 : 0;
            if (depth == 0) {
                s = s.substr(0, i);
                break;
            }
        }
    }
    const auto is_name_char = [](char c) {
        return c == '_' || c == '~' || c == '$' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')
               || (c >= 'A' && c <= 'Z');
    };
    // Runs before the template step, which would take the > of "operator>" for the end of an
    // argument list. The search goes from the last match backwards and stops after a match at 0,
    // where at - 1 would wrap around and find the same place again.
    for (size_t at = s.rfind("operator"); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : s.rfind("operator", at - 1)) {
        // Only the whole word counts, so "my_operator" and "operators" are passed over; 8 is the
        // length of "operator".
        const bool starts = at == 0 || !is_name_char(s[at - 1]);
        const bool ends = at + 8 == s.size() || !is_name_char(s[at + 8]);
        if (!starts || !ends)
            continue;
        // The call operator of a closure type is the lambda itself.
        const std::string_view scope = s.substr(0, at);
        if (scope.ends_with(">::") || scope.ends_with(")::"))
            return QStringLiteral("<lambda>");
        // Keeps all that follows the word, as in "operator<" or "operator bool".
        return QString::fromUtf8(s.substr(at));
    }
    // A name can end in template arguments: "void f<int>" is cut to "void f" here, and the last
    // step then finds "f".
    if (s.ends_with('>')) {
        int depth = 0;
        for (size_t i = s.size(); i-- > 0;) {
            depth += s[i] == '>' ? 1 : s[i] == '<' ? -1 : 0;
            if (depth == 0) {
                // Angle brackets with no name before them are not template arguments but name the
                // function themselves, as in "main()::<lambda(int)>".
                if (s.substr(i).starts_with("<lambda") || i == 0 || s[i - 1] == ':')
                    return QStringLiteral("<lambda>");
                s = s.substr(0, i);
                break;
            }
        }
    }
    // The name is the longest run of name characters at the end. The ~ among them keeps a
    // destructor's name whole; an empty run means that no name was found.
    size_t start = s.size();
    while (start > 0 && is_name_char(s[start - 1]))
        --start;
    return start < s.size() ? QString::fromUtf8(s.substr(start)) : QStringLiteral("(unknown function)");
}

// --- compiling ----------------------------------------------------------------------

void LineFormat::_add_literal(QStringView literal)
{
    // Text next to text joins one segment: "100%% sure" arrives as "100", "%" and " sure" and
    // becomes the single literal "100% sure".
    if (_segments.empty() || _segments.back().field != Field::Literal)
        _segments.push_back({});
    _segments.back().literal.append(literal);
}

// Adds the text from `i` on as a literal and returns the index of the first marker that is not
// doubled, or the end of `f`. With the markers {} and "a}}b{name}" it adds "a}b" and returns 4.
qsizetype LineFormat::_literal_until(const QString &f, qsizetype i, QStringView markers)
{
    while (i < f.size()) {
        if (!markers.contains(f[i])) {
            qsizetype end = i;
            while (end < f.size() && !markers.contains(f[end]))
                ++end;
            _add_literal(QStringView(f).mid(i, end - i));
            i = end;
        } else if (i + 1 < f.size() && f[i + 1] == f[i]) {
            // A doubled marker stands for one of itself.
            _add_literal(QStringView(f).mid(i, 1));
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

void LineFormat::_compile_percent(const QString &f)
{
    // _literal_until stops only at a single % or at the end, so f[i] is a % that must open a
    // placeholder. Positions in messages count from 1, hence i + 1.
    for (qsizetype i = _literal_until(f, 0, u"%"); i < f.size(); i = _literal_until(f, i, u"%")) {
        if (i + 1 >= f.size() || f[i + 1] != u'(')
            invalid(text(kLonePercent).arg(i + 1));
        const qsizetype close = f.indexOf(u')', i + 2);
        if (close < 0)
            invalid(text(kUnclosedName).arg(i + 1));
        const QStringView name = QStringView(f).mid(i + 2, close - i - 2);
        // Messages show the placeholder with a final s whatever its real conversion, which is not
        // parsed yet.
        const QString written = QStringLiteral("%(") + excerpt(name) + QStringLiteral(")s");
        const FieldInfo &info = field_named(name, written);
        Segment segment;
        segment.field = info.field;
        QString error;
        // Parsing starts after the closing bracket, and the result is where the text goes on: in
        // "%(levelno)05d|" the bracket is at 9, parsing starts at 10, and `end` is 13, the bar. A
        // negative result means that `error` holds the reason.
        const qsizetype end = parse_spec(f, close + 1, segment.percent, error);
        if (end < 0)
            invalid(error);
        const char conversion = segment.percent.conversion;
        // A text shows one character with %c only when it is one: refused here
        // rather than failing at some later record.
        if (!percent_suits(conversion, info.kind) || (conversion == 'c' && info.kind == Kind::Text))
            invalid(text(kFieldKind).arg(written, kind_name(info.kind), QChar(QLatin1Char(conversion))));
        _segments.push_back(segment);
        i = end;
    }
}

void LineFormat::_compile_brace(const QString &f)
{
    // Both braces are markers, so a single } in plain text stops the scan too and is refused
    // instead of being copied.
    for (qsizetype i = _literal_until(f, 0, u"{}"); i < f.size(); i = _literal_until(f, i, u"{}")) {
        if (f[i] == u'}')
            invalid(text(kLoneClose).arg(i + 1));
        // The first } closes the placeholder, so a specifier cannot contain one. With a nested
        // placeholder this is the inner }, and the { left in `inner` gives it away below.
        const qsizetype close = f.indexOf(u'}', i + 1);
        if (close < 0)
            invalid(text(kUnclosedBrace).arg(i + 1));
        const QStringView inner = QStringView(f).mid(i + 1, close - i - 1);
        const QString written = QLatin1Char('{') + excerpt(inner) + QLatin1Char('}');
        qsizetype name_end = 0;
        while (name_end < inner.size() && inner[name_end] != u'!' && inner[name_end] != u':')
            ++name_end;
        const QStringView name = inner.left(name_end);
        // Tested before the empty name, so that "{:{width}}" is reported as nested and not as
        // nameless.
        if (inner.contains(u'{'))
            invalid(text(kNestedField).arg(QLatin1Char('{') + excerpt(name) + QLatin1Char('}')));
        if (name.isEmpty())
            invalid(text(kNoName).arg(i + 1));
        if (name.contains(u'.') || name.contains(u'['))
            invalid(text(kNotPlainName).arg(written));
        const FieldInfo &info = field_named(name, QLatin1Char('{') + excerpt(name) + QLatin1Char('}'));
        Segment segment;
        segment.field = info.field;
        segment.brace = true;
        // `pos` moves over the optional parts. For "{levelname!s:>8}" it starts at 9, the
        // exclamation mark; the conversion takes it to 11, the colon, and the specifier is what
        // follows, ">8".
        qsizetype pos = name_end;
        if (pos < inner.size() && inner[pos] == u'!') {
            // When nothing follows the exclamation mark, the null character fails the test below
            // like any other wrong letter.
            const QChar conversion = pos + 1 < inner.size() ? inner[pos + 1] : QChar();
            if ((conversion != u'r' && conversion != u's' && conversion != u'a')
                || (pos + 2 < inner.size() && inner[pos + 2] != u':'))
                invalid(text(kBadConversion).arg(written));
            segment.brace_spec.conversion = char(conversion.unicode());
            pos += 2;
        }
        // Anything left begins with a colon: the name ends only at ! or :, and a conversion must
        // be last or have a colon after it.
        if (pos < inner.size()) {
            QString error;
            if (!parse_brace_spec(inner.mid(pos + 1), segment.brace_spec, error))
                invalid(text(kSpecProblem).arg(written, error));
            // Checks the specifier against the kind of the field, after the conversion has been
            // stored in it, so that a mismatch stops the configuration and not a record.
            const QString problem = brace_spec_error(segment.brace_spec, info.kind);
            if (!problem.isEmpty())
                invalid(text(kSpecProblem).arg(written, problem));
        }
        _segments.push_back(segment);
        i = close + 1;
    }
}

void LineFormat::_compile_dollar(const QString &f)
{
    for (qsizetype i = _literal_until(f, 0, u"$"); i < f.size(); i = _literal_until(f, i, u"$")) {
        const bool braced = i + 1 < f.size() && f[i + 1] == u'{';
        const qsizetype start = i + (braced ? 2 : 1);
        qsizetype end = start;
        if (end < f.size() && is_identifier_start(f[end])) {
            // Takes the longest possible name: "$message_x" asks for a field message_x and is
            // refused, while "${message}_x" shows the message followed by "_x".
            while (end < f.size() && is_identifier_part(f[end]))
                ++end;
        }
        // Refuses a $ at the end, one before a character that cannot start a name, as in "$5", and
        // an opened brace that does not close right after the name.
        if (end == start || (braced && (end >= f.size() || f[end] != u'}')))
            invalid(text(kLoneDollar).arg(i + 1));
        const QStringView name = QStringView(f).mid(start, end - start);
        const QString written = (braced ? QStringLiteral("${") : QStringLiteral("$")) + excerpt(name)
                                + (braced ? QStringLiteral("}") : QString());
        Segment segment;
        segment.field = field_named(name, written).field;
        // This style has no specifiers. Its fields become brace segments with the default one,
        // which render appends as plain text.
        segment.brace = true;
        _segments.push_back(segment);
        i = braced ? end + 1 : end;
    }
}

LineFormat::LineFormat(const QString &format, const std::optional<QString> &datefmt, FormatStyle style,
                       bool validate)
    : _date(datefmt)
{
    // Indexed by style, as is `reasons` below: both rely on FormatStyle counting Percent, Brace,
    // Dollar from 0. An empty format shows the message alone.
    const char16_t *const message_only[] = {u"%(message)s", u"{message}", u"${message}"};
    const QString effective = format.isEmpty() ? QString::fromUtf16(message_only[int(style)]) : format;
    switch (style) {
    case FormatStyle::Percent: _compile_percent(effective); break;
    case FormatStyle::Brace: _compile_brace(effective); break;
    case FormatStyle::Dollar: _compile_dollar(effective); break;
    }
    // Each width alone is bounded; so is what a format of many of them asks for.
    qint64 widths = 0;
    // Summed in 64 bits, so many large widths cannot overflow. An unset precision is negative and
    // counts as 0, lest it lower the sum.
    for (const Segment &segment : _segments) {
        const int width = segment.brace ? segment.brace_spec.width : segment.percent.width;
        const int precision = segment.brace ? segment.brace_spec.precision : segment.percent.precision;
        widths += std::max(width, 0) + std::max(precision, 0);
    }
    if (widths > kMaxWidth)
        invalid(text(kWidthsTooLarge).arg(kMaxWidth));
    const bool any_field = std::any_of(_segments.begin(), _segments.end(),
                                       [](const Segment &segment) { return segment.field != Field::Literal; });
    // `validate` governs only this test for a format of pure text; unknown fields and bad
    // specifiers have thrown by now in either case.
    if (validate && !any_field) {
        const char *const reasons[] = {kNoPercentField, kNoBraceField, kNoDollarField};
        invalid(text(reasons[int(style)]));
    }
}

// --- rendering ----------------------------------------------------------------------

void LineFormat::render(QString &out, const RecordFields &record) const
{
    // Made anew for each record, as its cached texts belong to one record only.
    RecordValues values(record, _date);
    // `out` may already hold text, so the limit applies to what this call adds.
    const qsizetype start = out.size();
    for (const Segment &segment : _segments) {
        // Stops building a line that will be cut anyway. The last segment can still exceed the
        // limit, so the length is tested again after the loop.
        if (out.size() - start > kMaxLineLength)
            break;
        // Whether the value goes out as it is, with no width, precision or other conversion to
        // apply.
        const bool plain = segment.brace ? segment.brace_spec.plain()
                                         : segment.percent.conversion == 's' && segment.percent.width == 0
                                               && segment.percent.precision < 0;
        if (segment.field == Field::Literal) {
            out.append(segment.literal);
        } else if (segment.field == Field::AscTime && plain) {
            // The usual time needs no padding, so it goes straight into `out` without the extra
            // string in RecordValues.
            _date.append(out, record.created);
        } else if (!segment.brace) {
            append_percent(out, segment.percent, values.value(segment.field));
        } else if (plain) {
            append_str(out, values.value(segment.field));
        } else {
            append_brace(out, segment.brace_spec, values.value(segment.field));
        }
    }
    if (out.size() - start > kMaxLineLength) {
        // Keeps kMaxLineLength units, or one fewer when the cut would split a surrogate pair. The
        // note comes on top of the limit.
        qsizetype end = start + kMaxLineLength;
        if (out[end - 1].isHighSurrogate())
            --end;
        out.truncate(end);
        out.append(QStringLiteral(" [cut at %1 characters]").arg(kMaxLineLength));
    }
}

// --- messages -----------------------------------------------------------------------

namespace {

// Declared ahead because lists nest: value_of calls this for a list, and this comes back to
// value_of for each item.
void append_list_repr(QString &out, const QVariantList &items);

// A message argument as a placeholder sees it; `storage` keeps its text.
FieldValue value_of(const QVariant &value, QString &storage)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType: return {Kind::Text, u"None", true, 0, 0};
    // Carries the word as its text and 1 or 0 as its number, so a truth value can be shown either
    // way.
    case QMetaType::Bool: return {Kind::Integer, value.toBool() ? u"True" : u"False", false, value.toBool() ? 1 : 0, 0};
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong: return FieldValue::of_integer(value.toLongLong());
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // Up to 9223372036854775807 the number is an ordinary integer. A larger one does not fit
        // qint64: its exact digits are kept as text, and the number beside them is a double, which
        // may be rounded.
        if (number <= qulonglong(std::numeric_limits<qint64>::max()))
            return FieldValue::of_integer(qint64(number));
        storage = QString::number(number);
        return {Kind::Real, storage, false, 0, double(number)};
    }
    case QMetaType::Double:
    case QMetaType::Float: return FieldValue::of_real(value.toDouble());
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        // The text must be in `storage` before the return, since the result only refers to it.
        append_list_repr(storage, value.toList());
        return {Kind::Text, storage, true, 0, 0};
    // Texts come here as well as other types; one that QVariant cannot convert gives an empty
    // text.
    default: storage = value.toString(); return FieldValue::of_text(storage);
    }
}

// A value as it appears inside a list: texts quoted.
void append_item_repr(QString &out, const QVariant &value)
{
    // Each item has its own storage, which must last until append_str has copied the text.
    QString storage;
    append_str(out, value_of(value, storage), 'r');
}

void append_list_repr(QString &out, const QVariantList &items)
{
    out.append(u'[');
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out.append(QStringLiteral(", "));
        append_item_repr(out, items[i]);
    }
    out.append(u']');
}

} // namespace

// Replaces the % placeholders of `message` by `args` in order. It is all or nothing: one bad
// placeholder, one value that does not suit or a wrong number of values drops the partial result,
// so "%d of %s" with only 3 gives "%d of %s [arguments not filled in: 3]".
QString fill_message(const QString &message, const QVariantList &args)
{
    QString out;
    // A guess of 16 characters for each value spares most regrowing; longer values still fit.
    out.reserve(message.size() + 16 * args.size());
    qsizetype next = 0;
    bool ok = true;
    for (qsizetype i = 0; i < message.size() && ok;) {
        const QChar c = message[i];
        if (c != u'%') {
            out.append(c);
            ++i;
            continue;
        }
        if (i + 1 < message.size() && message[i + 1] == u'%') {
            out.append(u'%');
            i += 2;
            continue;
        }
        // Named placeholders need a mapping, which positional values are not.
        PercentSpec fmt;
        QString error;
        const qsizetype end = i + 1 < message.size() && message[i + 1] == u'('
                                  ? -1
                                  : parse_spec(message, i + 1, fmt, error);
        QString storage;
        // The order of the tests matters: a value is taken only after the placeholder has parsed
        // and while one is left, so args[next++] stays in range.
        ok = end >= 0 && next < args.size() && append_percent(out, fmt, value_of(args[next++], storage));
        // `end` may be negative here, but then `ok` is false and the loop ends before `i` is used
        // as an index.
        i = end;
    }
    // Values left over count as a failure too: "done" with 1 gives "done [arguments not filled in:
    // 1]".
    if (ok && next == args.size())
        return out;
    QString values;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (i > 0)
            values.append(QStringLiteral(", "));
        append_item_repr(values, args[i]);
    }
    // Only the note goes through arg, so a "%1" in the message itself stays as written.
    return message + text(kUnfilled).arg(values);
}

} // namespace velmora_gui::logging_detail
