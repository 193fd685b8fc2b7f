#include "velmora_gui/core/text.h"

#include <QStringDecoder>

namespace velmora_gui::core {

QStringView trimmed_view(QStringView text) noexcept
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_trim_space(text[begin].unicode()))
        ++begin;
    while (end > begin && is_trim_space(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

QString trimmed(QStringView text)
{
    return trimmed_view(text).toString();
}

QString from_utf8(std::string_view text)
{
    // QString::fromUtf8 drops a U+FEFF at the start; inside a JSON text it is a
    // character like any other (a rule may well search for a stray one).
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text.data(), qsizetype(text.size())));
}

std::string to_utf8(QStringView text)
{
    return text.toUtf8().toStdString();
}

} // namespace velmora_gui::core
