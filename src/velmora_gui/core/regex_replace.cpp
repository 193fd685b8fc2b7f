/*
 * Parses a replacement template into pieces once and then applies it to the matches of a pattern.
 * ReplacementTemplate::parse resolves escapes and checks group references against the compiled
 * pattern, leaving one string of literal text and a list of pieces that point into it or name a
 * group. replace_all walks the matches, copies the text between them and lets expand append the
 * pieces for each match. The template must be used with matches of the pattern it was parsed
 * against, because only that pattern's groups were checked.
 */
#include "velmora_gui/core/regex_replace.h"

#include <QStringList>

#include <algorithm>

namespace velmora_gui::core {

namespace {

// ASCII digits only. QChar::isDigit would also accept other scripts' digits, for which the
// subtraction of '0' in parse gives wrong numbers.
bool is_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool is_octal(QChar c)
{
    return c >= u'0' && c <= u'7';
}

bool is_ascii_letter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Zero means that `c` is no control escape; this is unambiguous because parse handles \0 before it
// asks here.
char16_t control_escape(char16_t c)
{
    switch (c) {
    case u'a': return 0x07;
    case u'b': return 0x08;
    case u'f': return 0x0C;
    case u'n': return 0x0A;
    case u'r': return 0x0D;
    case u't': return 0x09;
    case u'v': return 0x0B;
    default: return 0;
    }
}

QString at_offset(QString what, qsizetype offset)
{
    return what.append(u" at offset ").append(QString::number(offset));
}

} // namespace

QRegularExpression compile_pattern(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

QString pattern_error(const QRegularExpression &regex)
{
    return at_offset(regex.errorString(), regex.patternErrorOffset());
}

std::optional<ReplacementTemplate> ReplacementTemplate::parse(QStringView text, const QRegularExpression &regex,
                                                              QString &error)
{
    ReplacementTemplate result;
    // Qt gives -1 for an invalid pattern, in which case even \g<0> is refused as a group
    // reference.
    const int groups = regex.captureCount();
    qsizetype literal_begin = 0;
    // Closes the literal run collected so far before adding the group, so pieces stay in template
    // order. For a\1b the pieces are literal (0, 1), group 1, literal (1, 1), with _literals
    // holding "ab".
    const auto add_group = [&](int group) {
        if (result._literals.size() > literal_begin)
            result._pieces.push_back({-1, literal_begin, result._literals.size() - literal_begin});
        result._pieces.push_back({group, 0, 0});
        literal_begin = result._literals.size();
    };
    const auto fail = [&](QString what, qsizetype offset) {
        error = at_offset(std::move(what), offset);
        return std::nullopt;
    };

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (text[i] != u'\\') {
            result._literals.append(text[i++]);
            continue;
        }
        // Errors report the position of the backslash, so it is kept before `i` moves past the
        // escape.
        const qsizetype at = i;
        if (i + 1 == n)
            return fail(QStringLiteral("bad escape (end of template)"), at);
        const QChar c = text[i + 1];
        i += 2;
        if (c == u'g') {
            if (i == n || text[i] != u'<')
                return fail(QStringLiteral("missing < after \\g"), at);
            const qsizetype close = text.indexOf(u'>', i + 1);
            if (close < 0)
                return fail(QStringLiteral("missing >, unterminated group name"), at);
            const QStringView name = text.sliced(i + 1, close - i - 1);
            i = close + 1;
            if (name.isEmpty())
                return fail(QStringLiteral("missing group name"), at);
            if (std::all_of(name.begin(), name.end(), is_digit)) {
                qint64 number = 0;
                // The cap keeps a long row of digits from overflowing, and 2^40 is still above any
                // int group count, so such a number is refused below.
                for (QChar d : name)
                    number = std::min<qint64>(number * 10 + (d.unicode() - u'0'), qint64(1) << 40);
                if (number > groups)
                    return fail(QStringLiteral("invalid group reference %1").arg(name), at);
                add_group(int(number));
            } else {
                // The list is indexed by group number, with empty names for unnamed groups and for
                // the whole match at index 0; an unknown name gives -1.
                const qsizetype group = regex.namedCaptureGroups().indexOf(name);
                if (group <= 0)
                    return fail(QStringLiteral("unknown group name '%1'").arg(name), at);
                add_group(int(group));
            }
        } else if (c == u'0') {
            // Takes at most two more octal digits: \012 is a line feed, while \08 is a NUL
            // followed by the character 8.
            int code = 0;
            for (int k = 0; k < 2 && i < n && is_octal(text[i]); ++k)
                code = code * 8 + (text[i++].unicode() - u'0');
            result._literals.append(QChar(char16_t(code)));
        } else if (is_digit(c)) {
            int number = c.unicode() - u'0';
            if (i < n && is_digit(text[i])) {
                // Three octal digits win over a group reference: \123 is 64 + 16 + 3 = 83, the
                // letter S. \400 would be 256 and is refused.
                if (is_octal(c) && is_octal(text[i]) && i + 1 < n && is_octal(text[i + 1])) {
                    const int code = number * 64 + (text[i].unicode() - u'0') * 8 + (text[i + 1].unicode() - u'0');
                    if (code > 0377)
                        return fail(QStringLiteral("octal escape %1 above \\377").arg(text.sliced(at, 4)), at);
                    result._literals.append(QChar(char16_t(code)));
                    i += 2;
                    continue;
                }
                // A second digit is always taken, whatever the group count: with one group, \10 is
                // an error and not group 1 followed by a 0.
                number = number * 10 + (text[i++].unicode() - u'0');
            }
            if (number > groups)
                return fail(QStringLiteral("invalid group reference %1").arg(number), at);
            add_group(number);
        } else if (const char16_t control = control_escape(c.unicode())) {
            result._literals.append(QChar(control));
        } else if (c == u'\\') {
            result._literals.append(c);
        } else if (is_ascii_letter(c.unicode())) {
            return fail(QStringLiteral("bad escape \\%1").arg(c), at);
        } else {
            result._literals.append(u'\\');
            result._literals.append(c);
        }
    }
    // Literal text after the last group has not been closed by add_group yet.
    if (result._literals.size() > literal_begin)
        result._pieces.push_back({-1, literal_begin, result._literals.size() - literal_begin});
    return result;
}

void ReplacementTemplate::expand(QString &out, const QRegularExpressionMatch &match) const
{
    for (const Piece &piece : _pieces) {
        if (piece.group < 0)
            out.append(QStringView(_literals).sliced(piece.begin, piece.length));
        else
            out.append(match.capturedView(piece.group));
    }
}

ReplaceOutcome replace_all(QString &out, QStringView text, const QRegularExpression &regex,
                           const ReplacementTemplate &replacement)
{
    // Qt's iterator already gives the wanted order of matches: after an empty match it
    // looks for a non-empty one at the same place before moving on one character.
    QRegularExpressionMatchIterator it = regex.globalMatch(text);
    // An iterator without any match is still valid when the search simply found nothing, and
    // invalid when the engine gave up.
    if (!it.hasNext())
        return it.isValid() ? ReplaceOutcome::NoMatch : ReplaceOutcome::Abandoned;
    // From here on `out` is rewritten while `text` is still being read, so `text` must not view
    // `out`. If matching is abandoned later, `out` is left with a partial result.
    out.resize(0);
    qsizetype done = 0;
    bool last_empty = false;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Copies the unmatched text since the previous match. For x* on abxd the gaps before the
        // five matches are "", "a", "b", "" and "d", which with - gives -a-b--d-.
        out.append(text.sliced(done, match.capturedStart() - done));
        replacement.expand(out, match);
        done = match.capturedEnd();
        last_empty = match.capturedLength() == 0;
    }
    // The iterator ends invalid both when matching fails and when, after an empty match
    // at the very end, it steps past the text; only the first is a failure.
    if (!it.isValid() && !(last_empty && done == text.size()))
        return ReplaceOutcome::Abandoned;
    out.append(text.sliced(done));
    return ReplaceOutcome::Replaced;
}

} // namespace velmora_gui::core
