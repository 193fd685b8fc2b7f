#include "velmora_gui/core/text.h"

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
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string to_utf8(QStringView text)
{
    return text.toUtf8().toStdString();
}

} // namespace velmora_gui::core
