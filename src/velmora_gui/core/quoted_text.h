// The quoted text form in which report lines show values.
#pragma once

#include <QString>
#include <QStringView>

namespace velmora_gui::core {

// Appends `text` enclosed in single quotes, or in double quotes when it holds a single
// quote and no double quote. Inside, a backslash is written \\, the enclosing single
// quote \', line feed, carriage return and tab \n \r \t, and every other character that
// is not printable as \xhh, \uhhhh or \Uhhhhhhhh (lower-case hex of its code point).
// Not printable: the categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs, except U+0020.
// Code points are judged whole: a surrogate pair is one character.
void append_quoted(QString &out, QStringView text);

// Room that the quoted form of `text` may take at most: two quotes and six units per
// unit of text (\uhhhh).
constexpr qsizetype quoted_size_bound(QStringView text) { return 6 * text.size() + 2; }

// append_quoted into raw memory of quoted_size_bound(text) units; returns the end.
char16_t *write_quoted(char16_t *out, QStringView text);

// The quoted form of `text` as a new string.
QString quoted_text(QStringView text);

} // namespace velmora_gui::core
