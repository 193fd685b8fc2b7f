#include "velmora_gui/logging_args.h"

#include "velmora_gui/logging_format.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora_gui::logging_detail {

namespace {

// Reasons for a malformed args tuple.
const char *const kNotTuple = "not a literal tuple of quoted texts and numbers: %1";
const char *const kTupleStart = "it must start with \"(\"";
const char *const kTupleEnd = "\")\" is missing at the end";
const char *const kTupleTrailing = "text after the closing \")\" at position %1";
const char *const kTupleSingle = "a single value needs a comma after it, as in ('app.log',)";
const char *const kTupleSeparator = "\",\" or \")\" expected at position %1";
const char *const kTupleItem = "\"%1\" at position %2 is neither a quoted text, a number, sys.stderr nor sys.stdout";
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
QString parse_quoted(QStringView s, qsizetype &i, const Spans &offered)
{
    const qsizetype begin = i;
    bool raw = false;
    if (s[i] == u'r' || s[i] == u'R')
        raw = true;
    if (s[i] != u'\'' && s[i] != u'"')
        ++i;
    const QChar quote = s[i++];
    QString out;
    const auto unclosed = [&] { invalid(text(kNotTuple).arg(text(kTupleUnclosed).arg(begin + 1))); };
    const auto bad_escape = [&](QChar e, qsizetype at) {
        invalid(text(kNotTuple).arg(text(kTupleEscape).arg(QString(e), QString::number(at))));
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

} // namespace

// `args` as a literal tuple; nothing is ever evaluated.
std::vector<TupleItem> parse_tuple(QStringView s, const Spans &offered)
{
    const auto not_tuple = [](const QString &detail) { invalid(text(kNotTuple).arg(detail)); };
    qsizetype i = 0;
    const auto skip_space = [&] {
        while (i < s.size() && s[i].isSpace())
            ++i;
    };
    skip_space();
    if (i >= s.size() || s[i] != u'(')
        not_tuple(text(kTupleStart));
    ++i;
    std::vector<TupleItem> items;
    bool comma_after_last = false;
    for (;;) {
        skip_space();
        if (i >= s.size())
            not_tuple(text(kTupleEnd));
        if (s[i] == u')') {
            ++i;
            break;
        }
        if (!items.empty() && !comma_after_last)
            not_tuple(text(kTupleSeparator).arg(i + 1));
        const QChar c = s[i];
        const bool prefixed = (c == u'r' || c == u'R' || c == u'u' || c == u'U') && i + 1 < s.size()
                              && (s[i + 1] == u'\'' || s[i + 1] == u'"');
        TupleItem item{TupleItem::Kind::Text, {}, 0, StreamTarget::Stderr};
        if (c == u'\'' || c == u'"' || prefixed) {
            item.text = parse_quoted(s, i, offered);
        } else {
            const qsizetype begin = i;
            while (i < s.size() && (is_word_char(s[i]) || s[i] == u'+' || s[i] == u'-'))
                ++i;
            const QStringView word = s.mid(begin, i - begin);
            bool number = false;
            const double value = word.toDouble(&number);
            if (word == u"sys.stderr" || word == u"sys.stdout") {
                item.kind = TupleItem::Kind::Stream;
                item.stream = word == u"sys.stdout" ? StreamTarget::Stdout : StreamTarget::Stderr;
            } else if (number && !word.contains(u'_') && std::isfinite(value)) {
                item.kind = TupleItem::Kind::Number;
                item.number = value;
            } else {
                const QString shown = word.isEmpty() ? QString(c) : excerpt(word);
                not_tuple(text(kTupleItem).arg(shown, QString::number(begin + 1)));
            }
        }
        items.push_back(std::move(item));
        skip_space();
        comma_after_last = i < s.size() && s[i] == u',';
        if (comma_after_last)
            ++i;
    }
    if (items.size() == 1 && !comma_after_last)
        not_tuple(text(kTupleSingle));
    skip_space();
    if (i < s.size())
        not_tuple(text(kTupleTrailing).arg(i + 1));
    return items;
}

} // namespace velmora_gui::logging_detail
