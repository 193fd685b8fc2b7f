#include "velmora_gui/logging_format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <utility>

namespace velmora_gui::logging_detail {

namespace {

// Reasons for a format.
const char *const kLonePercent = "a % at position %1 must begin a %(name)s placeholder or be doubled as %%";
const char *const kUnclosedName = "the placeholder at position %1 has no closing \")\"";
const char *const kUnknownField = "unknown placeholder %(%1)s (asctime, levelname, name, message, levelno, created, msecs, process, thread)";
const char *const kTextField = "%(%1)s is a text and cannot be shown with %%2";
const char *const kNoField = "no %(name)s placeholder";
const char *const kIncomplete = "incomplete placeholder at the end";
const char *const kUnsupportedFlag = "the flag %1 is not supported";
const char *const kUnsupportedConversion = "unsupported conversion %%1 (s, r, d, i, f)";
const char *const kDateDirective = "unsupported directive %%1 (%Y, %m, %d, %H, %M, %S, %%)";
const char *const kDateLonePercent = "a lone % at the end";
const char *const kUnfilled = " [arguments not filled in: %1]";
const char *const kStyle = "only the % style is supported, found \"%1\"";

constexpr qsizetype kExcerptLength = 80;

QString text(const char *latin1) { return QString::fromLatin1(latin1); }

[[noreturn]] void invalid(const QString &reason) { throw std::invalid_argument(reason.toStdString()); }

QString two_digits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// Python's str() of a float: shortest round trip, an integral value ends in ".0".
QString float_text(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    QString result = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!result.contains(u'.') && !result.contains(u'e'))
        result.append(QStringLiteral(".0"));
    return result;
}

void pad(QString &out, qsizetype from, const PercentSpec &conv)
{
    const qsizetype length = out.size() - from;
    if (length >= conv.width)
        return;
    const QString fill(conv.width - length, u' ');
    if (conv.left)
        out.append(fill);
    else
        out.insert(from, fill);
}

// Sign and digits of a number, padded to the width with zeros or spaces.
void append_number(QString &out, const PercentSpec &conv, bool negative, QStringView digits)
{
    const qsizetype from = out.size();
    if (negative)
        out.append(u'-');
    else if (conv.sign)
        out.append(QLatin1Char(conv.sign));
    if (conv.zero && !conv.left) {
        const qsizetype length = out.size() - from + digits.size();
        if (length < conv.width)
            out.append(QString(conv.width - length, u'0'));
    }
    out.append(digits);
    pad(out, from, conv);
}

PercentSpec as_text_spec(const PercentSpec &conv)
{
    PercentSpec text_spec = conv;
    text_spec.conversion = 's';
    return text_spec;
}

} // namespace

QString excerpt(QStringView value)
{
    if (value.size() <= kExcerptLength)
        return value.toString();
    const qsizetype keep = value[kExcerptLength - 1].isHighSurrogate() ? kExcerptLength - 1 : kExcerptLength;
    return value.left(keep).toString().append(QStringLiteral("..."));
}

// --- placeholders -------------------------------------------------------------------

qsizetype parse_spec(QStringView s, qsizetype pos, PercentSpec &conv, QString &error)
{
    conv = PercentSpec{};
    for (; pos < s.size(); ++pos) {
        const QChar c = s[pos];
        if (c == u'-')
            conv.left = true;
        else if (c == u'0')
            conv.zero = true;
        else if (c == u'+')
            conv.sign = '+';
        else if (c == u' ') {
            if (conv.sign != '+')
                conv.sign = ' ';
        } else if (c == u'#' || c == u'*') {
            error = text(kUnsupportedFlag).arg(c);
            return -1;
        } else
            break;
    }
    const auto read_number = [&] {
        int value = 0;
        while (pos < s.size() && s[pos].isDigit() && s[pos].unicode() < 128) {
            value = std::min(value * 10 + (s[pos].unicode() - u'0'), 100000);
            ++pos;
        }
        return value;
    };
    conv.width = read_number();
    if (pos < s.size() && s[pos] == u'.') {
        ++pos;
        conv.precision = read_number();
    }
    if (pos < s.size() && s[pos] == u'*') {
        error = text(kUnsupportedFlag).arg(u'*');
        return -1;
    }
    if (pos >= s.size()) {
        error = text(kIncomplete);
        return -1;
    }
    const QChar conversion = s[pos];
    if (conversion != u's' && conversion != u'r' && conversion != u'd' && conversion != u'i'
        && conversion != u'f') {
        error = text(kUnsupportedConversion).arg(conversion);
        return -1;
    }
    conv.conversion = char(conversion.unicode());
    return pos + 1;
}

bool append_text(QString &out, const PercentSpec &conv, QStringView value)
{
    if (conv.conversion != 's' && conv.conversion != 'r')
        return false;
    const qsizetype from = out.size();
    if (conv.conversion == 'r')
        append_repr(out, value);
    else
        out.append(value);
    if (conv.precision >= 0 && out.size() - from > conv.precision)
        out.truncate(from + conv.precision);
    pad(out, from, conv);
    return true;
}

bool append_integer(QString &out, const PercentSpec &conv, qint64 value)
{
    if (conv.conversion == 'f')
        return append_float(out, conv, double(value));
    if (conv.conversion == 's' || conv.conversion == 'r')
        return append_text(out, as_text_spec(conv), QString::number(value));
    const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    QString digits = QString::number(magnitude);
    if (conv.precision > digits.size())
        digits.prepend(QString(conv.precision - digits.size(), u'0'));
    append_number(out, conv, value < 0, digits);
    return true;
}

bool append_float(QString &out, const PercentSpec &conv, double value)
{
    if (conv.conversion == 's' || conv.conversion == 'r')
        return append_text(out, as_text_spec(conv), float_text(value));
    if (conv.conversion == 'd' || conv.conversion == 'i') {
        const double whole = std::trunc(value);
        if (!std::isfinite(whole) || whole >= 9.2e18 || whole <= -9.2e18)
            return false;
        return append_integer(out, conv, qint64(whole));
    }
    const bool negative = std::signbit(value) && !std::isnan(value);
    const double magnitude = std::fabs(value);
    QString digits = std::isnan(value)   ? QStringLiteral("nan")
                     : std::isinf(value) ? QStringLiteral("inf")
                                         : QString::number(magnitude, 'f', conv.precision < 0 ? 6 : conv.precision);
    append_number(out, conv, negative, digits);
    return true;
}

void append_repr(QString &out, QStringView value)
{
    const QChar quote = value.contains(u'\'') && !value.contains(u'"') ? u'"' : u'\'';
    out.append(quote);
    for (qsizetype i = 0; i < value.size(); ++i) {
        char32_t code = value[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(value[i], value[i + 1]);
            ++i;
        }
        if (code == quote.unicode() || code == u'\\') {
            out.append(u'\\').append(QChar(code));
        } else if (code == u'\n') {
            out.append(QStringLiteral("\\n"));
        } else if (code == u'\r') {
            out.append(QStringLiteral("\\r"));
        } else if (code == u'\t') {
            out.append(QStringLiteral("\\t"));
        } else {
            const QChar::Category category = QChar::category(code);
            const bool printable = code == u' '
                                   || (QChar::isPrint(code) && category != QChar::Separator_Space
                                       && category != QChar::Separator_Line && category != QChar::Separator_Paragraph);
            if (printable) {
                out.append(QString::fromUcs4(&code, 1));
            } else if (code < 0x100) {
                out.append(QStringLiteral("\\x%1").arg(uint(code), 2, 16, QLatin1Char('0')));
            } else if (code < 0x10000) {
                out.append(QStringLiteral("\\u%1").arg(uint(code), 4, 16, QLatin1Char('0')));
            } else {
                out.append(QStringLiteral("\\U%1").arg(uint(code), 8, 16, QLatin1Char('0')));
            }
        }
    }
    out.append(quote);
}

// --- line formats -------------------------------------------------------------------

LineFormat::LineFormat(const QString &format, const std::optional<QString> &datefmt, FormatStyle style,
                       bool validate)
{
    if (style != FormatStyle::Percent)
        invalid(text(kStyle).arg(style == FormatStyle::Brace ? u'{' : u'$'));
    const QString effective = format.isEmpty() ? QStringLiteral("%(message)s") : format;
    QString literal;
    const auto flush = [&] {
        if (!literal.isEmpty())
            _segments.push_back({Field::Literal, {}, std::exchange(literal, QString())});
    };
    bool any_field = false;
    for (qsizetype i = 0; i < effective.size();) {
        if (effective[i] != u'%') {
            literal.append(effective[i++]);
            continue;
        }
        if (i + 1 < effective.size() && effective[i + 1] == u'%') {
            literal.append(u'%');
            i += 2;
            continue;
        }
        if (i + 1 >= effective.size() || effective[i + 1] != u'(')
            invalid(text(kLonePercent).arg(i + 1));
        const qsizetype close = effective.indexOf(u')', i + 2);
        if (close < 0)
            invalid(text(kUnclosedName).arg(i + 1));
        const QString name = effective.mid(i + 2, close - i - 2);
        static const std::pair<const char16_t *, Field> fields[] = {
            {u"asctime", Field::AscTime}, {u"levelname", Field::LevelName}, {u"name", Field::Name},
            {u"message", Field::Message}, {u"levelno", Field::LevelNo}, {u"created", Field::Created},
            {u"msecs", Field::Msecs}, {u"process", Field::Process}, {u"thread", Field::Thread}};
        std::optional<Field> field;
        for (const auto &[field_name, value] : fields) {
            if (name == QStringView(field_name))
                field = value;
        }
        if (!field)
            invalid(text(kUnknownField).arg(excerpt(name)));
        PercentSpec conv;
        QString error;
        const qsizetype end = parse_spec(effective, close + 1, conv, error);
        if (end < 0)
            invalid(error);
        const bool text_field = *field == Field::AscTime || *field == Field::LevelName || *field == Field::Name
                                || *field == Field::Message;
        if (text_field && conv.conversion != 's' && conv.conversion != 'r')
            invalid(text(kTextField).arg(name, QChar(QLatin1Char(conv.conversion))));
        flush();
        _segments.push_back({*field, conv, {}});
        any_field = true;
        i = end;
    }
    flush();
    if (validate && !any_field)
        invalid(text(kNoField));

    if (!datefmt) {
        _date = {{DatePart::Year, {}},   {DatePart::Literal, QStringLiteral("-")},
                 {DatePart::Month, {}},  {DatePart::Literal, QStringLiteral("-")},
                 {DatePart::Day, {}},    {DatePart::Literal, QStringLiteral(" ")},
                 {DatePart::Hour, {}},   {DatePart::Literal, QStringLiteral(":")},
                 {DatePart::Minute, {}}, {DatePart::Literal, QStringLiteral(":")},
                 {DatePart::Second, {}}};
        _date_msecs = true;
        return;
    }
    QString date_literal;
    const auto flush_date = [&] {
        if (!date_literal.isEmpty())
            _date.push_back({DatePart::Literal, std::exchange(date_literal, QString())});
    };
    const QString &date = *datefmt;
    for (qsizetype i = 0; i < date.size(); ++i) {
        if (date[i] != u'%') {
            date_literal.append(date[i]);
            continue;
        }
        if (++i >= date.size())
            invalid(text(kDateLonePercent));
        DatePart part;
        switch (date[i].unicode()) {
        case u'%': date_literal.append(u'%'); continue;
        case u'Y': part = DatePart::Year; break;
        case u'm': part = DatePart::Month; break;
        case u'd': part = DatePart::Day; break;
        case u'H': part = DatePart::Hour; break;
        case u'M': part = DatePart::Minute; break;
        case u'S': part = DatePart::Second; break;
        default: invalid(text(kDateDirective).arg(date[i]));
        }
        flush_date();
        _date.push_back({part, {}});
    }
    flush_date();
}

void LineFormat::_append_asctime(QString &out, double created) const
{
    const double whole = std::floor(created);
    const qint64 second = qint64(whole);
    if (second != _cached_second) {
        const std::time_t time = std::time_t(second);
        std::tm local{};
#ifdef Q_OS_WIN
        localtime_s(&local, &time);
#else
        localtime_r(&time, &local);
#endif
        _cached_time.truncate(0);
        for (const DateSegment &segment : _date) {
            switch (segment.part) {
            case DatePart::Literal: _cached_time.append(segment.literal); break;
            case DatePart::Year: _cached_time.append(QString::number(local.tm_year + 1900)); break;
            case DatePart::Month: _cached_time.append(two_digits(local.tm_mon + 1)); break;
            case DatePart::Day: _cached_time.append(two_digits(local.tm_mday)); break;
            case DatePart::Hour: _cached_time.append(two_digits(local.tm_hour)); break;
            case DatePart::Minute: _cached_time.append(two_digits(local.tm_min)); break;
            case DatePart::Second: _cached_time.append(two_digits(local.tm_sec)); break;
            }
        }
        _cached_second = second;
    }
    out.append(_cached_time);
    if (_date_msecs) {
        const int msecs = std::min(int((created - whole) * 1000), 999);
        out.append(u',').append(QChar(u'0' + msecs / 100)).append(QChar(u'0' + msecs / 10 % 10))
            .append(QChar(u'0' + msecs % 10));
    }
}

void LineFormat::render(QString &out, const RecordFields &record) const
{
    const double whole = std::floor(record.created);
    for (const Segment &segment : _segments) {
        const PercentSpec &conv = segment.conv;
        switch (segment.field) {
        case Field::Literal: out.append(segment.literal); break;
        case Field::AscTime:
            if (conv.width == 0 && conv.precision < 0 && conv.conversion == 's') {
                _append_asctime(out, record.created);
            } else {
                QString time;
                _append_asctime(time, record.created);
                append_text(out, conv, time);
            }
            break;
        case Field::LevelName: append_text(out, conv, record.levelname); break;
        case Field::Name: append_text(out, conv, record.name); break;
        case Field::Message: append_text(out, conv, record.message); break;
        case Field::LevelNo: append_integer(out, conv, record.levelno); break;
        case Field::Created: append_float(out, conv, record.created); break;
        case Field::Msecs:
            append_float(out, conv, std::min(std::floor((record.created - whole) * 1000), 999.0));
            break;
        case Field::Process: append_integer(out, conv, record.process); break;
        case Field::Thread: append_integer(out, conv, qint64(record.thread)); break;
        }
    }
}

namespace {

bool append_value(QString &out, const PercentSpec &conv, const QVariant &value);
void append_list_repr(QString &out, const QVariantList &items);

// A value as it appears inside a list: texts quoted.
void append_item_repr(QString &out, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: append_repr(out, value.toString()); break;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: append_list_repr(out, value.toList()); break;
    default: append_value(out, PercentSpec{}, value);
    }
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

bool append_value(QString &out, const PercentSpec &conv, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType: return append_text(out, conv, u"None");
    case QMetaType::Bool:
        if (conv.conversion == 's' || conv.conversion == 'r')
            return append_text(out, PercentSpec{conv.left, false, 0, conv.width, conv.precision, 's'},
                               value.toBool() ? u"True" : u"False");
        return append_integer(out, conv, value.toBool() ? 1 : 0);
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong: return append_integer(out, conv, value.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        if (number <= qulonglong(std::numeric_limits<qint64>::max()))
            return append_integer(out, conv, qint64(number));
        if (conv.conversion == 'f')
            return append_float(out, conv, double(number));
        PercentSpec text_spec = conv;
        text_spec.conversion = 's';
        return append_text(out, text_spec, QString::number(number));
    }
    case QMetaType::Double:
    case QMetaType::Float: return append_float(out, conv, value.toDouble());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QString list;
        append_list_repr(list, value.toList());
        PercentSpec text_spec = conv;
        if (conv.conversion == 'r')
            text_spec.conversion = 's';
        return append_text(out, text_spec, list);
    }
    default: return append_text(out, conv, value.toString());
    }
}

// `message % args` with the placeholders %s, %r, %d, %i, %f (flags, width and precision
// allowed) and %%. A mismatch keeps the message as it is and the values after it, so
// that nothing of the record is lost.
} // namespace

QString fill_message(const QString &message, const QVariantList &args)
{
    QString out;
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
        PercentSpec conv;
        QString error;
        const qsizetype end = i + 1 < message.size() && message[i + 1] == u'('
                                  ? -1
                                  : parse_spec(message, i + 1, conv, error);
        ok = end >= 0 && next < args.size() && append_value(out, conv, args[next++]);
        i = end;
    }
    if (ok && next == args.size())
        return out;
    QString values;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (i > 0)
            values.append(QStringLiteral(", "));
        append_item_repr(values, args[i]);
    }
    return message + text(kUnfilled).arg(values);
}


} // namespace velmora_gui::logging_detail
