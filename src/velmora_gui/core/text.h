// Text helpers shared by every unit that trims or converts text.
#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace velmora_gui::core {

// Unicode white space as the system trims it: general category Zs or bidi class
// WS, B or S. U+3000 and U+00A0 are white space; U+200B and U+FEFF are not.
// Every such character lies in the BMP, so one UTF-16 unit decides.
constexpr bool is_trim_space(char16_t c) noexcept
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0
        || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The view without trim white space at either end.
QStringView trimmed_view(QStringView text) noexcept;
QString trimmed(QStringView text);

// UTF-8 conversions for the JSON layer (nlohmann works on std::string), each the
// other's inverse for any text: an unpaired surrogate, which UTF-8 cannot hold,
// goes as its three-byte form, so that the JSON writer can refuse it rather than
// save another text.
QString from_utf8(std::string_view text);
std::string to_utf8(QStringView text);

// The unpaired surrogate whose three-byte form (ED A0..BF 80..BF) starts `bytes`,
// or 0 when they start otherwise.
char16_t surrogate_form_at(std::string_view bytes);

} // namespace velmora_gui::core
