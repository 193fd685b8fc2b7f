// Regular-expression replacement: compiling the pattern, the replacement template and
// the replacement of every match in a text.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace velmora_gui::core {

// The pattern with Unicode-aware \w, \d and \s and no other option.
QRegularExpression compile_pattern(const QString &pattern);

// Why an invalid pattern does not compile: Qt's error string, " at offset " and the
// offset in UTF-16 units, e.g. "missing closing parenthesis at offset 3".
QString pattern_error(const QRegularExpression &regex);

// A replacement template parsed against its pattern:
//   \g<name>, \g<n>   the named or numbered group (\g<0> is the whole match)
//   \1 .. \99         the group, unless three octal digits follow the backslash
//   \ooo (up to 377)  the character of that octal code; \0, \0o and \0oo likewise
//   \a \b \f \n \r \t \v and \\   BEL BS FF LF CR TAB VT and one backslash
//   \ before any other character that is not an ASCII letter stays as written.
// A group that took no part in the match gives empty text.
class ReplacementTemplate {
public:
    // Null, with `error` set to the fault and its offset in `text`, when the template
    // refers to a group the pattern lacks, has \g without <...>, a backslash before
    // another ASCII letter or at the very end, or an octal code above 377.
    static std::optional<ReplacementTemplate> parse(QStringView text, const QRegularExpression &regex,
                                                    QString &error);

    void expand(QString &out, const QRegularExpressionMatch &match) const;

private:
    // A literal run of _literals when group < 0, else the group's text.
    struct Piece {
        int group;
        qsizetype begin;
        qsizetype length;
    };
    QString _literals;
    std::vector<Piece> _pieces;
};

enum class ReplaceOutcome { NoMatch, Replaced, Abandoned };

// Replaces every non-overlapping match of `regex` in `text` from left to right, empty
// matches included, also one right after a previous match (x* with - turns abxd into
// -a-b--d-). On Replaced `out` holds the new text, which may equal `text`; NoMatch leaves
// `out` alone; Abandoned means the regex engine gave up (match or depth limit) and is
// never to be taken as no match.
ReplaceOutcome replace_all(QString &out, QStringView text, const QRegularExpression &regex,
                           const ReplacementTemplate &replacement);

} // namespace velmora_gui::core
