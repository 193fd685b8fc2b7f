#include "velmora_gui/logging_args.h"

#include "velmora_gui/logging_format.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora_gui::logging_detail {

namespace {

// Reasons for a malformed args tuple.
const char *const kNotTuple = "not a literal tuple of quoted texts and numbers: %1";
const char *const kNotDict = "not a literal dict of quoted names and values: %1";
const char *const kSequenceStart = "it must start with \"%1\"";
const char *const kSequenceEnd = "\"%1\" is missing at the end";
const char *const kTupleTrailing = "text after the closing \"%1\" at position %2";
const char *const kTupleSingle = "a single value needs a comma after it, as in ('app.log',)";
const char *const kTupleSeparator = "\",\" or \"%1\" expected at position %2";
const char *const kTupleItem = "\"%1\" at position %2 is neither a quoted text, a number, True, False, None, "
                               "sys.stderr nor sys.stdout";
const char *const kDictKey = "the name at position %1 is not a quoted text";
const char *const kDictColon = "\":\" expected at position %1";
const char *const kTupleUnclosed = "the text starting at position %1 has no closing quote";
const char *const kTupleEscape = "bad escape \\%1 at position %2";

QString text(const char *latin1) { return QString::fromLatin1(latin1); }

[[noreturn]] void invalid(const QString &reason) { throw std::invalid_argument(reason.toStdString()); }

bool is_word_char(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }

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
    const auto it = std::lower_bound(offered.begin(), offered.end(), std::pair<qsizetype, qsizetype>(at, 0));
    return it != offered.end() && it->first == at ? it->second : 0;
}

// A quoted text at s[i] (a prefix r/R/u/U allowed), with the escapes of a Python text.
// An offered value is copied as it stands, and a backslash before one is a backslash.
QString parse_quoted(QStringView s, qsizetype &i, const Spans &offered, const QString &(*fail_text)())
{
    const qsizetype begin = i;
    bool raw = false;
    if (s[i] == u'r' || s[i] == u'R')
        raw = true;
    if (s[i] != u'\'' && s[i] != u'"')
        ++i;
    const QChar quote = s[i++];
    QString out;
    const auto unclosed = [&] { invalid(fail_text().arg(text(kTupleUnclosed).arg(begin + 1))); };
    const auto bad_escape = [&](QChar e, qsizetype at) {
        invalid(fail_text().arg(text(kTupleEscape).arg(QString(e), QString::number(at))));
    };
    for (;;) {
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
        if (c != u'\\' || offered_at(offered, i + 1)) {
            out.append(c);
            ++i;
            continue;
        }
        if (i + 1 >= s.size())
            unclosed();
        const QChar e = s[i + 1];
        const qsizetype escape_at = i + 1;
        i += 2;
        if (raw) {
            out.append(c).append(e);
            continue;
        }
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
    const QChar c = s[i];
    const bool prefixed = (c == u'r' || c == u'R' || c == u'u' || c == u'U') && i + 1 < s.size()
                          && (s[i + 1] == u'\'' || s[i + 1] == u'"');
    TupleItem item{TupleItem::Kind::Text, {}, 0, StreamTarget::Stderr};
    if (c == u'\'' || c == u'"' || prefixed) {
        item.text = parse_quoted(s, i, offered, fail_text);
        return item;
    }
    const qsizetype begin = i;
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
    } else if (number && !word.contains(u'_') && std::isfinite(value)) {
        item.kind = TupleItem::Kind::Number;
        item.number = value;
    } else {
        const QString shown = word.isEmpty() ? QString(c) : excerpt(word);
        invalid(fail_text().arg(text(kTupleItem).arg(shown, QString::number(begin + 1))));
    }
    return item;
}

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
        if (count > 0 && !comma_after_last)
            fail(text(kTupleSeparator).arg(close).arg(i + 1));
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
    if (items.size() == 1 && !comma_after_last)
        invalid(text(kNotTuple).arg(text(kTupleSingle)));
    return items;
}

std::vector<std::pair<QString, TupleItem>> parse_kwargs(QStringView s, const Spans &offered)
{
    std::vector<std::pair<QString, TupleItem>> items;
    qsizetype i = 0;
    parse_sequence(s, i, u'{', u'}', dict_text, [&] {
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
        items.emplace_back(key.text, parse_item(s, i, offered, dict_text));
    });
    return items;
}

} // namespace velmora_gui::logging_detail
