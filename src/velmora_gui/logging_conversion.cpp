/*
 * Formats one field value in the manner of Python's % operator and of its {}-format specifiers.
 * For the first, parse_spec reads the options and append_percent writes the value; for the second,
 * parse_brace_spec reads them, brace_spec_error tells whether they suit the kind of value, and
 * append_brace writes it without testing again. Both writers append to the caller's string,
 * remember where they began, and cut and pad only that tail. The number helpers return digits
 * without a sign, which the writers add themselves. Bad options are reported through return
 * values, not exceptions.
 */
#include "velmora_gui/logging_conversion.h"

#include "velmora_gui/logging_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace velmora_gui::logging_detail {

namespace {

// parse_spec and parse_brace_spec hand these back through `error`, brace_spec_error as its result.
// %1 is the character or option refused, %2 the kind of value or the type it does not go with.
const char *const kIncomplete = "incomplete placeholder at the end";
const char *const kStarWidth = "a width or precision of * is not supported";
const char *const kTooWide = "a width or precision above 65536";
const char *const kUnsupportedConversion = "unsupported conversion %%1 (d i o u x X e E f F g G c r s a)";
const char *const kBadSpec = "invalid format specifier";
const char *const kMissingPrecision = "a precision must follow the \".\"";
const char *const kUnknownCode = "unknown format code '%1' for %2";
const char *const kForText = "%1 is not allowed for a text";
const char *const kForInteger = "%1 is not allowed for a whole number";
const char *const kWithType = "%1 is not allowed with '%2'";

// Widths and precisions count characters, while QString counts UTF-16 units. A surrogate pair
// counts once, so "a", U+1F600 and "b" are four units but three characters; an unpaired surrogate
// counts as one.
qsizetype code_points(QStringView value)
{
    qsizetype count = value.size();
    for (qsizetype i = 0; i + 1 < value.size(); ++i) {
        if (value[i].isHighSurrogate() && value[i + 1].isLowSurrogate()) {
            --count;
            ++i;
        }
    }
    return count;
}

// Keeps the first `limit` characters appended since `from`.
void truncate_to(QString &out, qsizetype from, int limit)
{
    // A negative limit means no precision was given, whereas 0 drops everything appended.
    if (limit < 0)
        return;
    qsizetype pos = from;
    // Steps over a surrogate pair as one character, so the cut never falls inside a pair.
    for (int kept = 0; kept < limit && pos < out.size(); ++kept)
        pos += out[pos].isHighSurrogate() && pos + 1 < out.size() && out[pos + 1].isLowSurrogate() ? 2 : 1;
    out.truncate(pos);
}

// Goes through UCS-4 because a fill may lie beyond the 16-bit range and then takes two units. A
// count of 0 occurs when '^' has a single character to share out.
QString repeated(char32_t fill, qsizetype count)
{
    const QString one = QString::fromUcs4(&fill, 1);
    return count > 0 ? one.repeated(count) : QString();
}

// Pads what was appended since `from` to `width` characters; `inner` is where '='
// puts the fill (after a sign and a prefix).
void pad(QString &out, qsizetype from, int width, char32_t fill, char align, qsizetype inner = 0)
{
    if (width <= 0)
        return;
    // Counts only the tail from `from`; text that was in `out` before does not use up the width.
    const qsizetype missing = width - code_points(QStringView(out).mid(from));
    if (missing <= 0)
        return;
    switch (align) {
    case '<': out.append(repeated(fill, missing)); break;
    // An odd remainder goes to the right: with 3 missing, 1 goes in front and 2 behind.
    case '^':
        out.insert(from, repeated(fill, missing / 2));
        out.append(repeated(fill, missing - missing / 2));
        break;
    case '=': out.insert(from + inner, repeated(fill, missing)); break;
    default: out.insert(from, repeated(fill, missing));
    }
}

// Shortest round trip when `precision` is negative.
std::string chars(double value, std::chars_format format, int precision)
{
    // The largest double has 309 digits before its point, so 340 and the precision leave room for
    // the point, the fraction or an exponent. That is why the error code of the result is not
    // consulted.
    std::string buffer(size_t(340 + std::max(precision, 0)), '\0');
    const std::to_chars_result result = precision < 0
                                            ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format)
                                            : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format,
                                                            precision);
    buffer.resize(size_t(result.ptr - buffer.data()));
    return buffer;
}

// Reads "1.5e-05" as -5 and "1e+16" as 16. Only for finite numbers in scientific notation, since
// the text after the 'e' must be a number.
int exponent_of(const std::string &scientific) { return std::stoi(scientific.substr(scientific.find('e') + 1)); }

// Without `alternate`, drops the zeros that end the fraction and a bare point;
// with it, makes sure there is a point.
void tidy_fraction(std::string &number, bool alternate)
{
    // Sets the exponent part apart, if there is one, so that only zeros of the mantissa are
    // dropped: "1.500e+10" becomes "1.5e+10".
    const size_t exponent = std::min(number.find('e'), number.size());
    std::string mantissa = number.substr(0, exponent);
    // The test for a point protects the zeros of a whole number: "100" stays, while "2.000"
    // becomes "2".
    if (!alternate && mantissa.find('.') != std::string::npos) {
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        if (mantissa.back() == '.')
            mantissa.pop_back();
    } else if (alternate && mantissa.find('.') == std::string::npos) {
        mantissa.push_back('.');
    }
    number = mantissa + number.substr(exponent);
}

// %g with `digits` significant digits: fixed while the exponent is at least -4 and
// below `limit`, scientific otherwise.
std::string general(double magnitude, int digits, int limit, bool alternate)
{
    // The exponent is taken from the rounded text, because rounding can raise it: 999.6 with 3
    // digits gives "1.00e+03", exponent 3, and so ends as "1e+03" and not as "1000".
    const std::string scientific = chars(magnitude, std::chars_format::scientific, digits - 1);
    const int exponent = exponent_of(scientific);
    // The precision turns significant digits into decimals: 0.00012345 with 6 digits has exponent
    // -4, so 9 decimals are asked for and "0.000123450" is tidied to "0.00012345".
    std::string number = exponent >= -4 && exponent < limit
                             ? chars(magnitude, std::chars_format::fixed, digits - 1 - exponent)
                             : scientific;
    tidy_fraction(number, alternate);
    return number;
}

// The digits of a non-negative float. Type 'r' is str(): the shortest round trip,
// or with a precision the {}-style's default presentation.
std::string real_body(double magnitude, char type, int precision, bool alternate)
{
    const bool upper = type == 'E' || type == 'F' || type == 'G';
    std::string number;
    if (std::isnan(magnitude) || std::isinf(magnitude)) {
        number = std::isnan(magnitude) ? "nan" : "inf";
    } else {
        // Six is the default precision of the e, f, g and % types; 'r' looks at `precision`
        // itself, since for it no precision means the shortest text.
        const int given = precision < 0 ? 6 : precision;
        switch (type) {
        case 'e':
        case 'E':
            number = chars(magnitude, std::chars_format::scientific, given);
            // With no decimals the mantissa is a single digit, so the point belongs at index 1:
            // "2e+05" becomes "2.e+05".
            if (alternate && given == 0)
                number.insert(1, 1, '.');
            break;
        case 'g':
        // A precision of 0 counts as 1, since there must be at least one significant digit.
        case 'G': number = general(magnitude, std::max(given, 1), std::max(given, 1), alternate); break;
        case '%':
            // 0.256 with precision 1 gives "25.6%".
            number = chars(magnitude * 100, std::chars_format::fixed, given);
            if (alternate && given == 0)
                number.push_back('.');
            number.push_back('%');
            break;
        case 'r': {
            if (precision >= 0) {
                // The limit is one lower than for 'g', which leaves room for the ".0" added below.
                // With precision 3, 12 has exponent 1, below 2, and becomes "12.0", while 123 has
                // exponent 2 and becomes "1.23e+02".
                number = general(magnitude, std::max(precision, 1), precision - 1, alternate);
            } else {
                // The scientific form is made first to learn the exponent. 100000 then becomes
                // "100000" and gets its ".0" below, while 1e16 stays "1e+16".
                number = chars(magnitude, std::chars_format::scientific, -1);
                const int exponent = exponent_of(number);
                if (exponent >= -4 && exponent < 16)
                    number = chars(magnitude, std::chars_format::fixed, -1);
                else if (alternate)
                    tidy_fraction(number, true);
            }
            // Fixed notation keeps one digit after the point.
            if (number.find('e') == std::string::npos && number.find('.') == std::string::npos)
                number.append(".0");
            else if (number.find('e') == std::string::npos && number.back() == '.' && !alternate)
                number.push_back('0');
            break;
        }
        default: // 'f', 'F'
            number = chars(magnitude, std::chars_format::fixed, given);
            if (alternate && given == 0)
                number.push_back('.');
        }
    }
    // Besides the exponent letter this also turns inf and nan into INF and NAN.
    if (upper)
        std::transform(number.begin(), number.end(), number.begin(), [](char c) { return char(std::toupper(c)); });
    return number;
}

QString integer_digits(quint64 magnitude, int base, bool upper)
{
    QString digits = QString::number(magnitude, base);
    return upper ? digits.toUpper() : digits;
}

// Negates after the conversion to unsigned, where wrapping is defined. The lowest qint64 has no
// positive counterpart, yet gives 9223372036854775808 here.
quint64 magnitude_of(qint64 value) { return value < 0 ? 0 - quint64(value) : quint64(value); }

// The digits of trunc(value), exactly; empty for nan and infinity.
QString truncated_digits(double value)
{
    // Working on the text instead of converting to an integer keeps values beyond 64 bits: 1e20
    // gives all 21 digits. The sign is left to the caller.
    if (!std::isfinite(value))
        return {};
    return QString::fromStdString(chars(std::fabs(std::trunc(value)), std::chars_format::fixed, 0));
}

char32_t character_of(qint64 code)
{
    // Surrogates and numbers outside Unicode become U+FFFD, so that the result can be passed to
    // fromUcs4.
    const bool valid = code >= 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    return valid ? char32_t(code) : U'\uFFFD';
}

// Digits with a separator every `interval` of them, and with zeros in front until
// the result is `min_width` long (the zero padding is grouped as well).
QString group_digits(QStringView digits, QChar separator, int interval, qsizetype min_width = 0)
{
    // Built from the last digit backwards, because groups are counted from the right. A separator
    // is added only together with a digit after it, so none ends up in front, and the result may
    // be one longer than asked: "1234" in threes with min_width 8 gives "0,001,234", 9 long.
    QString reversed;
    for (qsizetype i = 0; i < digits.size() || reversed.size() < min_width; ++i) {
        if (i > 0 && i % interval == 0)
            reversed.append(separator);
        reversed.append(i < digits.size() ? digits[digits.size() - 1 - i] : QChar(u'0'));
    }
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

// The decimal number at `pos`, which it passes; `too_wide` is set beyond kMaxWidth.
int read_width(QStringView s, qsizetype &pos, bool &too_wide)
{
    int value = 0;
    for (; pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9'; ++pos) {
        // Clamping just above kMaxWidth keeps a long row of digits from overflowing int while the
        // loop still passes them. `too_wide` stays set once it is, so one flag can serve a width
        // and a precision in turn. Without digits the result is 0 and `pos` does not move.
        value = std::min(value * 10 + (s[pos].unicode() - u'0'), kMaxWidth + 1);
        too_wide = too_wide || value > kMaxWidth;
    }
    return value;
}

// Type 0 means that none was given. 'n' is in this list and in the next: a whole number then keeps
// its plain digits, a float is written as with 'g'.
bool is_integer_type(char type) { return type == 0 || std::string_view("bcdoxXn").find(type) != std::string_view::npos; }

bool is_real_type(char type) { return type != 0 && std::string_view("eEfFgG%n").find(type) != std::string_view::npos; }

} // namespace

QString kind_name(FieldValue::Kind kind)
{
    switch (kind) {
    case FieldValue::Kind::Text: return QStringLiteral("a text");
    case FieldValue::Kind::Integer: return QStringLiteral("a whole number");
    case FieldValue::Kind::Real: return QStringLiteral("a float");
    }
    return {};
}

// Quotes and escapes a text as Python's repr does, or as its ascii when `ascii` is set.
void append_repr(QString &out, QStringView value, bool ascii)
{
    // Double quotes are used only when they spare an escape: it's becomes "it's", but a text with
    // both kinds is put in single quotes and its single quotes are escaped.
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
            // Of the separators only the ordinary space is shown as itself; a no-break space,
            // U+00A0, becomes \xa0.
            const bool printable = code == u' '
                                   || (QChar::isPrint(code) && category != QChar::Separator_Space
                                       && category != QChar::Separator_Line && category != QChar::Separator_Paragraph);
            if (printable && (!ascii || code < 0x80)) {
                out.append(QString::fromUcs4(&code, 1));
            } else if (code < 0x100) {
                // The length of the escape follows the size of the code: two, four or eight hex
                // digits, so U+1F600 in ascii is \U0001f600.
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

void append_str(QString &out, const FieldValue &value, char conversion)
{
    // Only a text that is not already its own repr gets quotes; with 's' it goes out unchanged
    // below.
    if (value.kind == FieldValue::Kind::Text && !value.text_is_repr && conversion != 's') {
        append_repr(out, value.text, conversion == 'a');
        return;
    }
    const qsizetype from = out.size();
    // A number that carries a text is written with that text; its own value is used only when the
    // text is empty. An empty Text value correctly appends nothing.
    if (!value.text.isEmpty() || value.kind == FieldValue::Kind::Text) {
        out.append(value.text);
    } else if (value.kind == FieldValue::Kind::Integer) {
        out.append(QString::number(value.integer));
    } else {
        // signbit also catches negative zero, which gives "-0.0", where a comparison with 0 would
        // miss it.
        if (std::signbit(value.real) && !std::isnan(value.real))
            out.append(u'-');
        out.append(QString::fromStdString(real_body(std::fabs(value.real), 'r', -1, false)));
    }
    if (conversion == 'a' && value.text_is_repr) {
        // ascii() of a value whose repr is its text: the characters beyond ASCII escaped.
        const QString shown = out.mid(from);
        out.truncate(from);
        QString escaped;
        append_repr(escaped, shown, true);
        out.append(QStringView(escaped).mid(1, escaped.size() - 2));
    }
}

// --- %-placeholders -------------------------------------------------------------------

qsizetype parse_spec(QStringView s, qsizetype pos, PercentSpec &fmt, QString &error)
{
    // Reads from `pos`, the first flag, and returns the index after the conversion letter, or -1
    // with the reason in `error`. Starting from a fresh PercentSpec keeps options of an earlier
    // placeholder out.
    fmt = PercentSpec{};
    for (; pos < s.size(); ++pos) {
        const QChar c = s[pos];
        if (c == u'-')
            fmt.left = true;
        else if (c == u'0')
            fmt.zero = true;
        else if (c == u'#')
            fmt.alternate = true;
        else if (c == u'+')
            fmt.sign = '+';
        else if (c == u' ') {
            // '+' wins over a space in whichever order the two are written.
            if (fmt.sign != '+')
                fmt.sign = ' ';
        } else
            break;
    }
    bool too_wide = false;
    // The flag loop has already taken leading zeros, so "08" is the zero flag and width 8.
    fmt.width = read_width(s, pos, too_wide);
    const bool star = pos < s.size() && s[pos] == u'*';
    if (!star && pos < s.size() && s[pos] == u'.') {
        ++pos;
        // A point without digits means precision 0, which the {}-style refuses.
        fmt.precision = read_width(s, pos, too_wide);
    }
    // Covers a star as the width, as in "%*d", and as the precision, as in "%.*f".
    if (star || (pos < s.size() && s[pos] == u'*')) {
        error = text(kStarWidth);
        return -1;
    }
    if (too_wide) {
        error = text(kTooWide);
        return -1;
    }
    // Length modifiers mean nothing here, as in the classic formatting.
    while (pos < s.size() && (s[pos] == u'h' || s[pos] == u'l' || s[pos] == u'L'))
        ++pos;
    if (pos >= s.size()) {
        error = text(kIncomplete);
        return -1;
    }
    const QChar conversion = s[pos];
    // The range is tested before the cast to char, which would keep only the low byte: U+0164
    // would pass for 'd', 0x64.
    if (conversion.unicode() >= 128
        || std::string_view("diouxXeEfFgGcrsa").find(char(conversion.unicode())) == std::string_view::npos) {
        error = text(kUnsupportedConversion).arg(conversion);
        return -1;
    }
    fmt.conversion = char(conversion.unicode());
    return pos + 1;
}

// Judges by kind alone; append_percent can still refuse a particular value. The default covers the
// decimal and float conversions, which take either kind of number, while o, x and X take whole
// numbers only.
bool percent_suits(char conversion, FieldValue::Kind kind)
{
    switch (conversion) {
    case 's':
    case 'r':
    case 'a': return true;
    case 'c': return kind != FieldValue::Kind::Real;
    case 'o':
    case 'x':
    case 'X': return kind == FieldValue::Kind::Integer;
    default: return kind != FieldValue::Kind::Text;
    }
}

// Returns false when the value does not suit the conversion, and does so before anything is
// appended, so `out` is then unchanged.
bool append_percent(QString &out, const PercentSpec &fmt, const FieldValue &value)
{
    if (!percent_suits(fmt.conversion, value.kind))
        return false;
    const qsizetype from = out.size();
    const char align = fmt.left ? '<' : '>';
    const char conversion = fmt.conversion;
    if (conversion == 's' || conversion == 'r' || conversion == 'a' || conversion == 'c') {
        if (conversion != 'c') {
            append_str(out, value, conversion);
            // Cut before padding: "%6.2s" of "abc" is "ab" behind four spaces.
            truncate_to(out, from, fmt.precision);
        } else if (value.kind == FieldValue::Kind::Text) {
            // %c takes a text only when it is exactly one character, which may be a surrogate
            // pair.
            if (value.text.isEmpty() || code_points(value.text) != 1)
                return false;
            out.append(value.text);
        } else {
            const char32_t code = character_of(value.integer);
            out.append(QString::fromUcs4(&code, 1));
        }
        pad(out, from, fmt.width, U' ', align);
        return true;
    }

    bool negative = false;
    QString prefix;
    QString digits;
    if (conversion == 'e' || conversion == 'E' || conversion == 'f' || conversion == 'F' || conversion == 'g'
        || conversion == 'G') {
        // A whole number beyond 2^53 may be rounded by this conversion.
        const double number = value.kind == FieldValue::Kind::Integer ? double(value.integer) : value.real;
        negative = std::signbit(number) && !std::isnan(number);
        digits = QString::fromStdString(real_body(std::fabs(number), conversion, fmt.precision, fmt.alternate));
    } else {
        if (value.kind == FieldValue::Kind::Real) {
            // Nan and infinity have no whole part and come back empty, which refuses the value.
            digits = truncated_digits(value.real);
            if (digits.isEmpty())
                return false;
            // Compared with -1 and not 0, because the fraction is cut off: -0.5 is written "0",
            // not "-0".
            negative = value.real <= -1;
        } else {
            const int base = conversion == 'o' ? 8 : conversion == 'x' || conversion == 'X' ? 16 : 10;
            digits = integer_digits(magnitude_of(value.integer), base, conversion == 'X');
            negative = value.integer < 0;
            if (fmt.alternate && base != 10)
                prefix = conversion == 'o' ? QStringLiteral("0o") : conversion == 'x' ? QStringLiteral("0x")
                                                                                       : QStringLiteral("0X");
        }
        // For whole numbers the precision is a least count of digits: 42 with "%.5d" gives
        // "00042". The sign and prefix are not counted.
        if (fmt.precision > digits.size())
            digits.prepend(QString(fmt.precision - digits.size(), u'0'));
    }
    if (negative)
        out.append(u'-');
    else if (fmt.sign)
        out.append(QLatin1Char(fmt.sign));
    out.append(prefix).append(digits);
    // Zeros go between the sign or prefix and the digits: 255 with "%#08x" is "0x0000ff" and -42
    // with "%08d" is "-0000042". The '-' flag overrides the zero flag, since zeros behind a number
    // would change it.
    if (fmt.zero && !fmt.left)
        pad(out, from, fmt.width, U'0', '=', out.size() - from - digits.size());
    else
        pad(out, from, fmt.width, U' ', align);
    return true;
}

// --- {}-format specifiers ----------------------------------------------------------------

bool BraceSpec::plain() const
{
    // Fill, alignment and the zero flag are not tested, because they have no effect while the
    // width is 0.
    return conversion == 0 && width == 0 && precision < 0 && type == 0 && sign == 0 && !alternate && !z
           && grouping == 0;
}

// Reads the parts in their one fixed order: fill and alignment, sign, z, #, 0, width, grouping,
// precision, type. What is out of place is left over and refused at the end. Whether the options
// suit a value is left to brace_spec_error.
bool parse_brace_spec(QStringView fmt, BraceSpec &out, QString &error)
{
    // The conversion is input, set by the caller before the call; everything else in `out` starts
    // afresh.
    const BraceSpec defaults_with_conversion{.conversion = out.conversion};
    out = defaults_with_conversion;
    const auto is_align = [](QChar c) { return c == u'<' || c == u'>' || c == u'^' || c == u'='; };
    qsizetype pos = 0;
    // Where an alignment would stand after a fill: index 2 when the fill takes two units. This
    // case is tried first, so in "<<5" the first "<" is the fill and the second the alignment, and
    // "*^10" centres in 10 with stars.
    const qsizetype first = !fmt.isEmpty() && fmt[0].isHighSurrogate() && fmt.size() > 1 ? 2 : 1;
    if (fmt.size() > first && is_align(fmt[first])) {
        out.fill = first == 2 ? QChar::surrogateToUcs4(fmt[0], fmt[1]) : fmt[0].unicode();
        out.fill_given = true;
        out.align = char(fmt[first].unicode());
        pos = first + 1;
    } else if (!fmt.isEmpty() && is_align(fmt[0])) {
        out.align = char(fmt[0].unicode());
        pos = 1;
    }
    if (pos < fmt.size() && (fmt[pos] == u'+' || fmt[pos] == u'-' || fmt[pos] == u' '))
        out.sign = char(fmt[pos++].unicode());
    if (pos < fmt.size() && fmt[pos] == u'z')
        out.z = (++pos, true);
    if (pos < fmt.size() && fmt[pos] == u'#')
        out.alternate = (++pos, true);
    // Only the first 0 is the flag; the digits after it are the width, so "010" is zero padding to
    // 10.
    if (pos < fmt.size() && fmt[pos] == u'0')
        out.zero = (++pos, true);
    bool too_wide = false;
    out.width = read_width(fmt, pos, too_wide);
    if (pos < fmt.size() && (fmt[pos] == u',' || fmt[pos] == u'_'))
        out.grouping = char(fmt[pos++].unicode());
    if (pos < fmt.size() && fmt[pos] == u'.') {
        ++pos;
        if (pos >= fmt.size() || fmt[pos] < u'0' || fmt[pos] > u'9') {
            error = text(kMissingPrecision);
            return false;
        }
        out.precision = read_width(fmt, pos, too_wide);
    }
    // A type is taken only as the very last character; in "5.2fx" two characters are left here, so
    // the specifier is refused below. Any ASCII letter passes, as brace_spec_error knows which
    // ones a kind accepts.
    if (pos + 1 == fmt.size() && fmt[pos].unicode() < 128 && fmt[pos].isLetter())
        out.type = char(fmt[pos++].unicode());
    else if (pos + 1 == fmt.size() && fmt[pos] == u'%')
        out.type = char(fmt[pos++].unicode());
    if (pos != fmt.size()) {
        error = text(kBadSpec);
        return false;
    }
    // One flag covers width and precision, so it is tested once, after both have been read.
    if (too_wide) {
        error = text(kTooWide);
        return false;
    }
    return true;
}

// Returns an empty string when the options suit the kind. Only the kind is needed, so a specifier
// can be judged before there is a value.
QString brace_spec_error(const BraceSpec &fmt, FieldValue::Kind kind)
{
    const QString type = QString(QLatin1Char(fmt.type ? fmt.type : 's'));
    // A conversion turns the value into text first, so the rules for text apply whatever the kind
    // was.
    if (fmt.conversion)
        kind = FieldValue::Kind::Text;
    switch (kind) {
    case FieldValue::Kind::Text:
        if (fmt.type != 0 && fmt.type != 's')
            return text(kUnknownCode).arg(type, kind_name(kind));
        if (fmt.sign)
            return text(kForText).arg(QStringLiteral("a sign"));
        if (fmt.z)
            return text(kForText).arg(QStringLiteral("z"));
        if (fmt.alternate)
            return text(kForText).arg(QStringLiteral("#"));
        if (fmt.align == '=')
            return text(kForText).arg(QStringLiteral("'=' alignment"));
        if (fmt.grouping)
            return text(kForText).arg(QStringLiteral("'%1'").arg(QLatin1Char(fmt.grouping)));
        return {};
    case FieldValue::Kind::Integer:
        if (!is_integer_type(fmt.type) && !is_real_type(fmt.type))
            return text(kUnknownCode).arg(type, kind_name(kind));
        // Float types write a whole number as a float and may have a precision and z, so the tests
        // below are skipped for them.
        if (is_real_type(fmt.type) && fmt.type != 'n')
            break;
        if (fmt.precision >= 0)
            return text(kForInteger).arg(QStringLiteral("a precision"));
        if (fmt.z)
            return text(kForInteger).arg(QStringLiteral("z"));
        if (fmt.type == 'c' && fmt.sign)
            return text(kWithType).arg(QStringLiteral("a sign"), type);
        if (fmt.type == 'c' && fmt.alternate)
            return text(kWithType).arg(QStringLiteral("#"), type);
        // A comma goes with decimal digits only, while "_" may also group b, o, x and X.
        if ((fmt.grouping == ',' && fmt.type != 0 && fmt.type != 'd')
            || (fmt.grouping == '_' && (fmt.type == 'c' || fmt.type == 'n')))
            return text(kWithType).arg(QStringLiteral("'%1'").arg(QLatin1Char(fmt.grouping)), type);
        return {};
    case FieldValue::Kind::Real:
        if (fmt.type != 0 && !is_real_type(fmt.type))
            return text(kUnknownCode).arg(type, kind_name(kind));
        break;
    }
    // Reached with type 'n' only for floats; whole numbers were dealt with above.
    if (fmt.type == 'n' && fmt.grouping)
        return text(kWithType).arg(QStringLiteral("'%1'").arg(QLatin1Char(fmt.grouping)), type);
    return {};
}

// Counts on brace_spec_error having found nothing wrong with this specifier for the kind of
// `value`.
void append_brace(QString &out, const BraceSpec &fmt, const FieldValue &value)
{
    const qsizetype from = out.size();
    // A fill that was written wins over the zero flag. For a text the flag changes only the fill,
    // not the side: "ab" with "05" becomes "ab000".
    const char32_t fill = fmt.fill_given ? fmt.fill : fmt.zero ? U'0' : U' ';
    if (fmt.conversion || value.kind == FieldValue::Kind::Text) {
        append_str(out, value, fmt.conversion ? fmt.conversion : 's');
        truncate_to(out, from, fmt.precision);
        pad(out, from, fmt.width, fill, fmt.align ? fmt.align : '<');
        return;
    }
    // The zero flag implies '=', but a written alignment wins: 5 with "<05" becomes "50000".
    const char align = fmt.align ? fmt.align : fmt.zero ? '=' : '>';
    bool negative = false;
    QString prefix;
    QString body;
    int interval = 3;
    if (value.kind == FieldValue::Kind::Integer && is_integer_type(fmt.type) && fmt.type != 'n'
        && fmt.type != 'c') {
        const int base = fmt.type == 'b' ? 2 : fmt.type == 'o' ? 8 : fmt.type == 'x' || fmt.type == 'X' ? 16 : 10;
        body = integer_digits(magnitude_of(value.integer), base, fmt.type == 'X');
        negative = value.integer < 0;
        // Decimal digits are grouped in threes, the other bases in fours: 305419896 with "_x" is
        // "1234_5678".
        interval = base == 10 ? 3 : 4;
        if (fmt.alternate && base != 10)
            prefix = QStringLiteral("0").append(QLatin1Char(fmt.type));
    } else if (value.kind == FieldValue::Kind::Integer && fmt.type == 'n') {
        body = QString::number(magnitude_of(value.integer));
        negative = value.integer < 0;
    } else if (value.kind == FieldValue::Kind::Integer && fmt.type == 'c') {
        const char32_t code = character_of(value.integer);
        body = QString::fromUcs4(&code, 1);
    } else {
        const double number = value.kind == FieldValue::Kind::Integer ? double(value.integer) : value.real;
        // Without a type a float is written as str() would, or by the default rule for a given
        // precision; 'n' means 'g'.
        const char type = fmt.type == 0 ? 'r' : fmt.type == 'n' ? 'g' : fmt.type;
        const std::string digits = real_body(std::fabs(number), type, fmt.precision, fmt.alternate);
        body = QString::fromStdString(digits);
        const bool zero = digits.find_first_of("123456789") >= std::min(digits.find_first_of("eE"), digits.size());
        negative = std::signbit(number) && !std::isnan(number) && !(fmt.z && zero);
    }
    // A '-' in the specifier is the default behaviour, so it adds nothing to a number that is not
    // negative.
    const QString sign = negative ? QStringLiteral("-") : fmt.sign == '+' ? QStringLiteral("+")
                                                        : fmt.sign == ' ' ? QStringLiteral(" ") : QString();
    // The digits that grouping separates: a whole number's, or a float's before its point.
    qsizetype int_end = 0;
    if (value.kind == FieldValue::Kind::Integer && is_integer_type(fmt.type))
        int_end = fmt.type == 'c' ? 0 : body.size();
    while (value.kind == FieldValue::Kind::Real && int_end < body.size() && body[int_end].isDigit())
        ++int_end;
    out.append(sign).append(prefix);
    if (fmt.grouping && int_end > 0) {
        const QStringView rest = QStringView(body).mid(int_end);
        // Zero padding has to be grouped as well, so group_digits does it and is given the width
        // that the sign, prefix and fraction leave. For -1234 with "08," that is 7, giving
        // "001,234" and in the end "-001,234".
        const qsizetype min_width = fill == U'0' && align == '=' ? fmt.width - sign.size() - prefix.size() - rest.size()
                                                                 : 0;
        out.append(group_digits(QStringView(body).left(int_end), QLatin1Char(fmt.grouping), interval, min_width))
            .append(rest);
    } else {
        out.append(body);
    }
    // For '=' the fill goes behind the sign and prefix: -255 with "#010x" becomes "-0x00000ff".
    // After grouped zero padding the width is already reached and nothing is added.
    pad(out, from, fmt.width, fill, align, sign.size() + prefix.size());
}

} // namespace velmora_gui::logging_detail
