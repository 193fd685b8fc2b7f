/*
 * Turns the args and kwargs values of an ini section into named handler arguments, read as
 * literals in Python syntax and never evaluated. HandlerArguments expands both keys, has
 * parse_tuple and parse_kwargs split them, then maps positional items to parameter names; its
 * typed getters check each value when it is asked for. Both parsers walk the text through one
 * shared index, with parse_sequence handling brackets and commas and parse_item the single values.
 * Offered spans mark stretches of the expanded text that quoted texts copy verbatim. Syntax errors
 * travel as std::invalid_argument and are reported again under the key they came from.
 */
#include "velmora_gui/logging_args.h"

#include "velmora_gui/logging_format.h"
#include "velmora_gui/logging_text.h"
#include "velmora_gui/logging_utils.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <stdexcept>

namespace velmora_gui::logging_detail {

namespace {

// Reasons for a malformed args tuple.
const char *const kNotTuple = "not a literal tuple of quoted texts and numbers: %1";
// The %1 here takes a whole detail message, itself built from one of the templates below, so a
// syntax error reads as a general reason followed by the exact spot.
const char *const kNotDict = "not a literal dict of quoted names and values: %1";
const char *const kSequenceStart = "it must start with \"%1\"";
const char *const kSequenceEnd = "\"%1\" is missing at the end";
// Positions in these messages count from 1, while the parsers index from 0; hence the i + 1 and
// begin + 1 at the places that fill them.
const char *const kTupleTrailing = "text after the closing \"%1\" at position %2";
const char *const kTupleSingle = "a single value needs a comma after it, as in ('app.log',)";
const char *const kTupleSeparator = "\",\" or \"%1\" expected at position %2";
const char *const kTupleItem = "\"%1\" at position %2 is neither a quoted text, a number, True, False, None, "
                               "sys.stderr nor sys.stdout";
const char *const kDictKey = "the name at position %1 is not a quoted text";
// This message and those down to kArgFlag judge arguments that were already parsed, so
// HandlerArguments reports them directly instead of inside kNotTuple or kNotDict.
const char *const kTooManyArgs = "%1 takes at most %2 arguments, %3 given";
const char *const kUnknownKeyword = "%1 takes no argument named \"%2\"";
const char *const kGivenTwice = "the argument %1 is given both in args and in kwargs";
const char *const kArgText = "the argument %1 must be a quoted text or None";
const char *const kArgInteger = "the argument %1 must be a whole number of at least %2";
const char *const kArgTooLarge = "the argument %1 must be at most %2";
const char *const kArgFlag = "the argument %1 must be True, False, None or a number";
const char *const kDictColon = "\":\" expected at position %1";
const char *const kTupleUnclosed = "the text starting at position %1 has no closing quote";
const char *const kTupleEscape = "bad escape \\%1 at position %2";

// The dot keeps sys.stderr and 1.5 in one piece. Signs are left to parse_item, which adds them in
// its own scan.
bool is_word_char(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }

// Returns -1 for anything but an ASCII hex digit. integer_literal uses it for every base and
// rejects results of base or more, so the "e" of 1e5 gives 14 and fails as a decimal digit.
int hex_value(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The length of the offered value that starts at `at`, or 0.
qsizetype offered_at(const Spans &offered, qsizetype at)
{
    // The binary search needs the spans sorted by start. Length 0 in the key sorts before any real
    // span at the same start, so a span beginning exactly at `at` is the one found.
    const auto it = std::lower_bound(offered.begin(), offered.end(), std::pair<qsizetype, qsizetype>(at, 0));
    return it != offered.end() && it->first == at ? it->second : 0;
}

// The double is always set, if only approximately, so that a caller can tell an integer that is
// too large from a word that is no integer at all.
struct IntegerLiteral {
    std::optional<qint64> exact; // none beyond 64 bits
    double value;
};

// `word` as a Python integer literal, nullopt for anything else: a sign, then
// decimal digits or 0x, 0o or 0b and digits of that base, with single underscores
// between digits (and after the prefix).
std::optional<IntegerLiteral> integer_literal(QStringView word)
{
    qsizetype i = !word.isEmpty() && (word[0] == u'-' || word[0] == u'+') ? 1 : 0;
    const bool negative = i == 1 && word[0] == u'-';
    int base = 10;
    // More than two characters must remain, so a bare "0x" stays in base 10 and then fails on its
    // "x".
    if (word.size() - i > 2 && word[i] == u'0') {
        const QChar prefix = word[i + 1].toLower();
        base = prefix == u'x' ? 16 : prefix == u'o' ? 8 : prefix == u'b' ? 2 : 10;
        if (base != 10)
            i += 2;
    }
    const qsizetype first = i;
    quint64 magnitude = 0;
    bool fits = true;
    double value = 0;
    // True only where an underscore may come next: after a digit, or straight after a base prefix.
    // So 0x_1F and 1_000 pass, while _1 and 1__0 do not.
    bool underscore_allowed = base != 10;
    qsizetype digits = 0;
    for (; i < word.size(); ++i) {
        if (word[i] == u'_') {
            if (!underscore_allowed)
                return std::nullopt;
            underscore_allowed = false;
            continue;
        }
        const int digit = hex_value(word[i]);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        underscore_allowed = true;
        ++digits;
        value = value * base + digit;
        // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently.
        // Once false it stays false, and only the approximate value goes on growing.
        fits = fits && magnitude <= (std::numeric_limits<quint64>::max() - quint64(digit)) / quint64(base);
        if (fits)
            magnitude = magnitude * quint64(base) + quint64(digit);
    }
    // Python has no decimal 01, and no underscore at the end.
    if (digits == 0 || word.endsWith(u'_') || (base == 10 && word[first] == u'0' && value != 0))
        return std::nullopt;
    // Negative numbers reach one further than positive ones: -9223372036854775808 is still exact,
    // 9223372036854775808 is not. Negating in unsigned arithmetic avoids overflow at that lowest
    // value.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    IntegerLiteral literal{std::nullopt, negative ? -value : value};
    if (fits && magnitude <= limit)
        literal.exact = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return literal;
}

// A quoted text at s[i] (a prefix r/R/u/U allowed), with the escapes of a Python text.
// An offered value is copied as it stands, and a backslash before one is a backslash.
QString parse_quoted(QStringView s, qsizetype &i, const Spans &offered, const QString &(*fail_text)())
{
    // Kept for the unclosed-quote message, which points at the start of the text, prefix included.
    // On success i ends just past the closing quote.
    const qsizetype begin = i;
    bool raw = false;
    if (s[i] == u'r' || s[i] == u'R')
        raw = true;
    if (s[i] != u'\'' && s[i] != u'"')
        ++i;
    const QChar quote = s[i++];
    QString out;
    // Both helpers rely on invalid() throwing: the code after each call reads s[i] or goes on
    // decoding as if the check had passed.
    const auto unclosed = [&] { invalid(fail_text().arg(text(kTupleUnclosed).arg(begin + 1))); };
    const auto bad_escape = [&](QChar e, qsizetype at) {
        invalid(fail_text().arg(text(kTupleEscape).arg(QString(e), QString::number(at))));
    };
    for (;;) {
        // Must come before the tests for quote, newline and backslash, so that an offered value
        // containing any of these neither ends the text nor is decoded.
        if (const qsizetype length = offered_at(offered, i)) {
            out.append(s.mid(i, length));
            i += length;
            continue;
        }
        if (i >= s.size() || s[i] == u'\n')
            unclosed();
        const QChar c = s[i];
        if (c == quote) {
            ++i;
            return out;
        }
        // The second test leaves the backslash alone when an offered value follows; otherwise the
        // first character of that value would be swallowed as an escape.
        if (c != u'\\' || offered_at(offered, i + 1)) {
            out.append(c);
            ++i;
            continue;
        }
        if (i + 1 >= s.size())
            unclosed();
        const QChar e = s[i + 1];
        // The index of the character after the backslash equals the position of the backslash
        // itself when counted from 1, which is what the message shows.
        const qsizetype escape_at = i + 1;
        i += 2;
        // A raw text keeps both characters, yet the pair is still consumed together, so r'a\'b'
        // does not end at the middle quote and yields a\'b.
        if (raw) {
            out.append(c).append(e);
            continue;
        }
        // Demands exactly `count` digits: \x41 gives "A", \x4 followed by the closing quote is a
        // bad escape. Eight digits just fit char32_t, so the range check afterwards sees the true
        // value.
        const auto hex_digits = [&](int count) {
            char32_t code = 0;
            for (int k = 0; k < count; ++k) {
                const int digit = i < s.size() ? hex_value(s[i]) : -1;
                if (digit < 0)
                    bad_escape(e, escape_at);
                code = code * 16 + char32_t(digit);
                ++i;
            }
            if (code > 0x10FFFF)
                bad_escape(e, escape_at);
            out.append(QString::fromUcs4(&code, 1));
        };
        switch (e.unicode()) {
        // A backslash at the end of a line joins it to the next one: neither character is kept.
        case u'\n': break;
        case u'\\': out.append(u'\\'); break;
        case u'\'': out.append(u'\''); break;
        case u'"': out.append(u'"'); break;
        case u'a': out.append(u'\a'); break;
        case u'b': out.append(u'\b'); break;
        case u'f': out.append(u'\f'); break;
        case u'n': out.append(u'\n'); break;
        case u'r': out.append(u'\r'); break;
        case u't': out.append(u'\t'); break;
        case u'v': out.append(u'\v'); break;
        case u'x': hex_digits(2); break;
        case u'u': hex_digits(4); break;
        case u'U': hex_digits(8); break;
        case u'N': bad_escape(e, escape_at); break;
        default:
            if (e >= u'0' && e <= u'7') {
                // Up to three octal digits in all, the first already read: \101 is 1*64 + 0*8 + 1
                // = 65, "A".
                char32_t code = e.unicode() - u'0';
                for (int k = 0; k < 2 && i < s.size() && s[i] >= u'0' && s[i] <= u'7'; ++k)
                    code = code * 8 + char32_t(s[i++].unicode() - u'0');
                out.append(QString::fromUcs4(&code, 1));
            } else {
                out.append(c).append(e);  // an unknown escape keeps its backslash
            }
        }
    }
}

// One value of a tuple or a dict at s[i]: a quoted text, a number, True, False, None,
// sys.stderr or sys.stdout.
TupleItem parse_item(QStringView s, qsizetype &i, const Spans &offered, const QString &(*fail_text)())
{
    // The caller must make sure that i is inside s; both parse_sequence and parse_kwargs check
    // this before they call.
    const QChar c = s[i];
    const bool prefixed = (c == u'r' || c == u'R' || c == u'u' || c == u'U') && i + 1 < s.size()
                          && (s[i + 1] == u'\'' || s[i + 1] == u'"');
    TupleItem item{TupleItem::Kind::Text, {}, 0, StreamTarget::Stderr, std::nullopt};
    if (c == u'\'' || c == u'"' || prefixed) {
        item.text = parse_quoted(s, i, offered, fail_text);
        return item;
    }
    const qsizetype begin = i;
    // Signs are taken anywhere in the word so that 1e-5 stays whole. It also makes 1-2 a single
    // word, which then fails as a number.
    while (i < s.size() && (is_word_char(s[i]) || s[i] == u'+' || s[i] == u'-'))
        ++i;
    const QStringView word = s.mid(begin, i - begin);
    bool number = false;
    const double value = word.toDouble(&number);
    if (word == u"sys.stderr" || word == u"sys.stdout") {
        item.kind = TupleItem::Kind::Stream;
        item.stream = word == u"sys.stdout" ? StreamTarget::Stdout : StreamTarget::Stderr;
    } else if (word == u"True" || word == u"False") {
        item.kind = TupleItem::Kind::Bool;
        item.number = word == u"True" ? 1 : 0;
    } else if (word == u"None") {
        item.kind = TupleItem::Kind::None;
    } else if (const std::optional<IntegerLiteral> integer = integer_literal(word)) {
        item.kind = TupleItem::Kind::Number;
        item.number = integer->value;
        item.integer = integer->exact;
    } else if (number && !word.contains(u'_') && std::isfinite(value)) {
        item.kind = TupleItem::Kind::Number;
        item.number = value;
    } else {
        const QString shown = word.isEmpty() ? QString(c) : excerpt(word);
        invalid(fail_text().arg(text(kTupleItem).arg(shown, QString::number(begin + 1))));
    }
    return item;
}

// Passed as a function so that the message is only fetched when a parse fails; the static then
// keeps it for later failures.
const QString &tuple_text()
{
    static const QString message = text(kNotTuple);
    return message;
}

const QString &dict_text()
{
    static const QString message = text(kNotDict);
    return message;
}

void skip_space(QStringView s, qsizetype &i)
{
    while (i < s.size() && s[i].isSpace())
        ++i;
}

// The items between `open` and `close`, each read by `read_one`, separated by commas;
// returns whether a comma followed the last one.
template <typename ReadOne>
bool parse_sequence(QStringView s, qsizetype &i, QChar open, QChar close, const QString &(*fail_text)(),
                    ReadOne read_one)
{
    // Must not return, as the lines after each call index s on the strength of the check.
    const auto fail = [&](const QString &detail) { invalid(fail_text().arg(detail)); };
    skip_space(s, i);
    if (i >= s.size() || s[i] != open)
        fail(text(kSequenceStart).arg(open));
    ++i;
    bool comma_after_last = false;
    for (qsizetype count = 0;; ++count) {
        skip_space(s, i);
        if (i >= s.size())
            fail(text(kSequenceEnd).arg(close));
        if (s[i] == close) {
            ++i;
            break;
        }
        // Checked when the next item is about to start, so that a trailing comma before `close` is
        // allowed. In "(1 2)" the 2 is reached without a comma and position 4 is reported.
        if (count > 0 && !comma_after_last)
            fail(text(kTupleSeparator).arg(close).arg(i + 1));
        // read_one has to advance the same i past its item. A doubled comma reaches it as an item
        // and is rejected there.
        read_one();
        skip_space(s, i);
        comma_after_last = i < s.size() && s[i] == u',';
        if (comma_after_last)
            ++i;
    }
    skip_space(s, i);
    if (i < s.size())
        fail(text(kTupleTrailing).arg(close).arg(i + 1));
    return comma_after_last;
}

} // namespace

std::vector<TupleItem> parse_tuple(QStringView s, const Spans &offered)
{
    std::vector<TupleItem> items;
    qsizetype i = 0;
    const bool comma_after_last = parse_sequence(s, i, u'(', u')', tuple_text, [&] {
        items.push_back(parse_item(s, i, offered, tuple_text));
    });
    // As in Python, (5) is merely a value in brackets and (5,) a tuple. An empty "()" passes.
    if (items.size() == 1 && !comma_after_last)
        invalid(text(kNotTuple).arg(text(kTupleSingle)));
    return items;
}

std::vector<std::pair<QString, TupleItem>> parse_kwargs(QStringView s, const Spans &offered)
{
    std::vector<std::pair<QString, TupleItem>> items;
    qsizetype i = 0;
    parse_sequence(s, i, u'{', u'}', dict_text, [&] {
        // Remembered because parse_item moves i past the key before its kind can be checked.
        const qsizetype key_at = i;
        const TupleItem key = parse_item(s, i, offered, dict_text);
        if (key.kind != TupleItem::Kind::Text)
            invalid(text(kNotDict).arg(text(kDictKey).arg(key_at + 1)));
        skip_space(s, i);
        if (i >= s.size() || s[i] != u':')
            invalid(text(kNotDict).arg(text(kDictColon).arg(i + 1)));
        ++i;
        skip_space(s, i);
        if (i >= s.size())
            invalid(text(kNotDict).arg(text(kSequenceEnd).arg(u'}')));
        // Pairs are kept in written order, repeats included; the constructor decides which of them
        // counts.
        items.emplace_back(key.text, parse_item(s, i, offered, dict_text));
    });
    return items;
}

HandlerArguments::HandlerArguments(const IniDocument &ini, const QString &section, const QString &class_name,
                                   const std::initializer_list<const char16_t *> &parameters)
    : _ini(ini), _section(section)
{
    const QString args_key = QStringLiteral("args");
    const QString kwargs_key = QStringLiteral("kwargs");
    std::vector<TupleItem> positional;
    std::vector<std::pair<QString, TupleItem>> named;
    try {
        // A section without args is treated as having an empty tuple, whereas a missing kwargs
        // simply leaves `named` empty.
        const Expansion value = ini.expanded(section, args_key).value_or(Expansion{QStringLiteral("()"), {}, 0});
        positional = parse_tuple(value.text, value.offered);
    } catch (const std::invalid_argument &error) {
        ini.bad_value(section, args_key, reason_of(error));
    }
    try {
        if (const std::optional<Expansion> value = ini.expanded(section, kwargs_key))
            named = parse_kwargs(value->text, value->offered);
    } catch (const std::invalid_argument &error) {
        ini.bad_value(section, kwargs_key, reason_of(error));
    }
    QStringList names;
    for (const char16_t *parameter : parameters)
        names.append(QString::fromUtf16(parameter));
    // Has to stop construction here: the loop below uses the position of each item as an index
    // into names.
    if (positional.size() > size_t(names.size()))
        ini.bad_value(section, args_key,
                      text(kTooManyArgs).arg(class_name).arg(names.size()).arg(positional.size()));
    for (size_t n = 0; n < positional.size(); ++n)
        _values.insert(names[qsizetype(n)], positional[n]);
    for (auto &[name, item] : named) {
        // The two-argument arg() fills both places in one pass, so a name that itself contains
        // "%1" is shown as typed.
        if (!names.contains(name))
            ini.bad_value(section, kwargs_key, text(kUnknownKeyword).arg(class_name, excerpt(name)));
        // A value already present clashes only if it came from args. With parameters a and b, args
        // (1,) and kwargs {'a': 2} is an error, while {'b': 2, 'b': 3} gives b = 3.
        if (_values.contains(name) && !_from_kwargs.contains(name))
            ini.bad_value(section, kwargs_key, text(kGivenTwice).arg(name));
        _values.insert(name, std::move(item));  // a name repeated in kwargs: the last one counts
        _from_kwargs.insert(name);
    }
}

// Lets a value that fails a later check be reported under the key it was written in.
QString HandlerArguments::key_of(const QString &name) const
{
    return _from_kwargs.contains(name) ? QStringLiteral("kwargs") : QStringLiteral("args");
}

void HandlerArguments::bad(const QString &name, const QString &reason) const
{
    _ini.bad_value(_section, key_of(name), reason);
}

// The pointer leads into _values and is null when the argument was not given, which the getters
// keep apart from an explicit None.
const TupleItem *HandlerArguments::find(const QString &name) const
{
    const auto it = _values.constFind(name);
    return it == _values.cend() ? nullptr : &*it;
}

// An absent argument and None both give nullopt; an empty quoted text is returned as an empty
// string.
std::optional<QString> HandlerArguments::text_of(const QString &name) const
{
    const TupleItem *item = find(name);
    if (!item || item->kind == TupleItem::Kind::None)
        return std::nullopt;
    if (item->kind != TupleItem::Kind::Text)
        bad(name, text(kArgText).arg(name));
    return item->text;
}

// Accepts whole floats and booleans too: 3.0 gives 3 and True gives 1, while 2.5, a text and None
// are errors. `fallback` is returned without being compared with `least`.
qint64 HandlerArguments::integer(const QString &name, qint64 fallback, qint64 least) const
{
    const TupleItem *item = find(name);
    if (!item)
        return fallback;
    constexpr double k2To63 = 9223372036854775808.0;
    const bool numeric = item->kind == TupleItem::Kind::Number || item->kind == TupleItem::Kind::Bool;
    const bool whole = numeric && item->number == std::floor(item->number);
    std::optional<qint64> value = item->integer;
    // The bound keeps the cast within the range of qint64; converting a double outside it is
    // undefined.
    if (!value && whole && std::fabs(item->number) < k2To63)
        value = qint64(item->number);
    // Comes before the general check so that 1e19 is called too large instead of being told to be
    // at least `least`.
    if (!value && whole && item->number >= k2To63)
        bad(name, text(kArgTooLarge).arg(name).arg(std::numeric_limits<qint64>::max()));
    if (!value || *value < least)
        bad(name, text(kArgInteger).arg(name).arg(least));
    return *value;
}

// Follows Python truth for numbers: 0 and 0.0 are false, any other number is true. Texts are
// refused, so 'False' in quotes is an error and not true.
bool HandlerArguments::flag(const QString &name) const
{
    const TupleItem *item = find(name);
    if (!item || item->kind == TupleItem::Kind::None)
        return false;
    if (item->kind != TupleItem::Kind::Bool && item->kind != TupleItem::Kind::Number)
        bad(name, text(kArgFlag).arg(name));
    return item->number != 0;
}

} // namespace velmora_gui::logging_detail
