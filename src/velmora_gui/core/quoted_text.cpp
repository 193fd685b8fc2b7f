/*
 * Writes text in a quoted, escaped form that stays readable on one line. write_quoted does the
 * work in one pass after choosing the quote sign, copying printable runs whole and breaking them
 * only where an escape is needed. append_quoted gives it worst-case room at the end of a string
 * and then cuts the string to the end pointer it returns; quoted_text does the same on a new
 * string. A lookup table built on first use and shared by later calls answers which BMP characters
 * are printable.
 */
#include "velmora_gui/core/quoted_text.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstdint>

#include <utility>

namespace velmora_gui::core {

namespace {

bool is_printable(char32_t c)
{
    // U+0020 belongs to Separator_Space, so it must be let through before the switch refuses that
    // category.
    if (c == U' ')
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Separator_Space:
        return false;
    default:
        return true;
    }
}

char16_t *write_hex_escape(char16_t *out, char32_t c)
{
    static constexpr char16_t digits[] = u"0123456789abcdef";
    const auto [marker, width] = c < 0x100 ? std::pair{u'x', 2} : c < 0x10000 ? std::pair{u'u', 4} : std::pair{u'U', 8};
    *out++ = u'\\';
    *out++ = marker;
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
        *out++ = digits[(c >> shift) & 0xF];
    return out;
}

// is_printable() of every BMP character, worked out once from Qt's tables: a lookup
// per character instead of a category call.
struct PrintableTable {
    std::array<std::uint64_t, 0x10000 / 64> bits{};
    PrintableTable()
    {
        for (char32_t c = 0; c < 0x10000; ++c)
            if (is_printable(c))
                bits[c >> 6] |= std::uint64_t(1) << (c & 63);
    }
    // The upper bits pick a 64-bit word and the low six the bit in it: U+0041 is bit 1 of word 1.
    bool operator()(char32_t c) const { return c < 0x10000 ? (bits[c >> 6] >> (c & 63)) & 1 : is_printable(c); }
};

char16_t *put(char16_t *out, QStringView text) { return std::copy_n(text.utf16(), text.size(), out); }

} // namespace

char16_t *write_quoted(char16_t *out, QStringView text)
{
    static const PrintableTable printable;
    bool single = false, dbl = false;
    for (QChar c : text) {
        single |= c == u'\'';
        dbl |= c == u'"';
    }
    const char16_t quote = single && !dbl ? u'"' : u'\'';
    *out++ = quote;
    // Characters that stand as they are go out in runs, not one by one.
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            width = 2;
        }
        const bool ascii_plain = c >= 0x20 && c < 0x7F && c != u'\\' && c != quote;
        if (ascii_plain || (c >= 0x7F && printable(c))) {
            i += width;
            continue;
        }
        out = put(out, text.sliced(run, i - run));
        switch (c) {
        case u'\\': out = put(out, u"\\\\"); break;
        case u'\'': out = put(out, u"\\'"); break; // only reached when single quotes enclose
        case u'\n': out = put(out, u"\\n"); break;
        case u'\r': out = put(out, u"\\r"); break;
        case u'\t': out = put(out, u"\\t"); break;
        default: out = write_hex_escape(out, c); break;
        }
        i += width;
        run = i;
    }
    out = put(out, text.sliced(run));
    *out++ = quote;
    return out;
}

void append_quoted(QString &out, QStringView text)
{
    const qsizetype size = out.size();
    // Resizing may move the buffer, so `text` must not be a view into `out`.
    out.resize(size + quoted_size_bound(text));
    char16_t *begin = reinterpret_cast<char16_t *>(out.data());
    out.resize(write_quoted(begin + size, text) - begin);
}

QString quoted_text(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

} // namespace velmora_gui::core
