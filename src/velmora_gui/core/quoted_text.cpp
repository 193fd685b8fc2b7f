#include "velmora_gui/core/quoted_text.h"

#include <QChar>

#include <utility>

namespace velmora_gui::core {

namespace {

bool is_printable(char32_t c)
{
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

void append_hex_escape(QString &out, char32_t c)
{
    static constexpr char16_t digits[] = u"0123456789abcdef";
    const auto [marker, width] = c < 0x100 ? std::pair{u'x', 2} : c < 0x10000 ? std::pair{u'u', 4} : std::pair{u'U', 8};
    out.append(u'\\');
    out.append(QChar(marker));
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
        out.append(QChar(digits[(c >> shift) & 0xF]));
}

} // namespace

void append_quoted(QString &out, QStringView text)
{
    const char16_t quote = text.contains(u'\'') && !text.contains(u'"') ? u'"' : u'\'';
    out.append(QChar(quote));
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
        if (ascii_plain || (c >= 0x7F && is_printable(c))) {
            i += width;
            continue;
        }
        out.append(text.sliced(run, i - run));
        switch (c) {
        case u'\\': out.append(u"\\\\"); break;
        case u'\'': out.append(u"\\'"); break; // only reached when single quotes enclose
        case u'\n': out.append(u"\\n"); break;
        case u'\r': out.append(u"\\r"); break;
        case u'\t': out.append(u"\\t"); break;
        default: append_hex_escape(out, c); break;
        }
        i += width;
        run = i;
    }
    out.append(text.sliced(run));
    out.append(QChar(quote));
}

QString quoted_text(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

} // namespace velmora_gui::core
