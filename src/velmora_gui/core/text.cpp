/*
 * Trims text and converts it between UTF-16 and UTF-8 without losing unpaired surrogates. Both
 * conversions pass stretches of ordinary text to Qt and handle a lone surrogate themselves:
 * to_utf8 writes it as three bytes, and from_utf8 recognises those bytes through
 * surrogate_form_at.
 */
#include "velmora_gui/core/text.h"

#include <QStringDecoder>

namespace velmora_gui::core {

QStringView trimmed_view(QStringView text) noexcept
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_trim_space(text[begin].unicode()))
        ++begin;
    // Text of white space alone has already moved begin to end, so this loop does not run and the
    // result is empty.
    while (end > begin && is_trim_space(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

QString trimmed(QStringView text)
{
    return trimmed_view(text).toString();
}

char16_t surrogate_form_at(std::string_view bytes)
{
    if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != 0xED
        || (static_cast<unsigned char>(bytes[1]) & 0xE0) != 0xA0 || (static_cast<unsigned char>(bytes[2]) & 0xC0) != 0x80)
        return 0;
    // The low six bits of the last two bytes fill the unit: ED A0 80 gives 0xD000 | 0x20 << 6 =
    // 0xD800.
    return char16_t(0xD000 | (bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F));
}

QString from_utf8(std::string_view text)
{
    // QString::fromUtf8 drops a U+FEFF at the start; inside a JSON text it is a
    // character like any other (a rule may well search for a stray one).
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString result;
    size_t start = 0;
    for (size_t at = text.find('\xED');; at = text.find('\xED', at + 1)) {
        const char16_t surrogate = at == std::string_view::npos ? 0 : surrogate_form_at(text.substr(at));
        // 0xED also leads ordinary characters (U+D000 to U+D7FF); these stay in the current piece
        // for the decoder.
        if (at != std::string_view::npos && surrogate == 0)
            continue;
        // At the end `at` is npos, and substr cuts the oversized length to what is left.
        const std::string_view piece = text.substr(start, at - start);
        result += decoder(QByteArrayView(piece.data(), qsizetype(piece.size())));
        if (at == std::string_view::npos)
            return result;
        result += QChar(surrogate);
        start = at + 3;
    }
}

std::string to_utf8(QStringView text)
{
    // QString::toUtf8 writes "?" for an unpaired surrogate.
    std::string bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (!QChar::isSurrogate(unit))
            continue;
        // A proper pair stays in the running piece, so toUtf8 sees both halves together.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        bytes += text.sliced(start, i - start).toUtf8().toStdString();
        bytes += {char(0xED), char(0x80 | (unit >> 6 & 0x3F)), char(0x80 | (unit & 0x3F))};
        start = i + 1;
    }
    return bytes + text.sliced(start).toUtf8().toStdString();
}

} // namespace velmora_gui::core
