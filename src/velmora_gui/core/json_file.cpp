#include "velmora_gui/core/json_file.h"

#include "velmora_gui/core/text.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

namespace velmora_gui::core {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

std::string shown_path(const QString &path)
{
    return to_utf8(QDir::toNativeSeparators(path));
}

// Offset of the first byte that is not part of well-formed UTF-8 (overlong forms,
// surrogates and code points above U+10FFFF included), or nullopt.
std::optional<size_t> invalid_utf8_offset(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        char32_t code;
        char32_t least;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            return i;
        }
        if (bytes.size() - i < length)
            return i;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += length;
    }
    return std::nullopt;
}

// Characters, not bytes, in well-formed UTF-8 (or in the part before a broken byte).
long characters_in(std::string_view bytes)
{
    return long(std::count_if(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// "line L, column C" of a byte offset; columns count characters, not bytes, so
// that they match what an editor shows for Japanese text.
std::string position_of(std::string_view bytes, size_t offset)
{
    offset = std::min(offset, bytes.size());
    const std::string_view before = bytes.substr(0, offset);
    const size_t newline = before.rfind('\n');
    const size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const auto column = 1 + characters_in(before.substr(line_start));
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// nlohmann's text without its "[json.exception...] parse error at ...: " prefix,
// whose column counts bytes.
std::string parse_reason(const json::parse_error &error)
{
    const std::string what = error.what();
    const size_t colon = what.find(": ");
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

std::error_code last_os_error()
{
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

std::string read_bytes(const QString &path)
{
    const fs::path file = fs_path(path);
    // A folder opens fine on some systems and then reads as empty text.
    if (fs::is_directory(file))
        throw fs::filesystem_error("cannot read JSON file", file, std::make_error_code(std::errc::is_a_directory));
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw fs::filesystem_error("cannot read JSON file", file, last_os_error());
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw fs::filesystem_error("cannot read JSON file", file, last_os_error());
    return bytes;
}

// Builds the value as nlohmann's own parser does, except that an integer literal
// beyond 64 bits, which reaches number_float with its source text, keeps that text.
class DigitKeepingParser : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;

    bool number_float(double value, const std::string &source)
    {
        if (source.find_first_not_of("-0123456789") != std::string::npos)
            return json_sax_dom_parser::number_float(value, source);
        binary_t digits(std::vector<std::uint8_t>(source.begin(), source.end()));
        return binary(digits);
    }
};

// The first text in `value` that UTF-8 cannot encode, said with its place; to_utf8
// lets an unpaired surrogate through for this to refuse.
std::optional<std::string> unwritable_text(const json &value, const json::json_pointer &where)
{
    if (value.is_structured()) {
        for (const auto &item : value.items())
            if (auto found = unwritable_text(item.value(), where / item.key()))
                return found;
        return std::nullopt;
    }
    if (!value.is_string())
        return std::nullopt;
    const std::string &text = value.get_ref<const std::string &>();
    const auto offset = invalid_utf8_offset(text);
    if (!offset)
        return std::nullopt;
    const long character = 1 + characters_in(std::string_view(text).substr(0, *offset));
    char what[96];
    if (const char16_t surrogate = surrogate_form_at(std::string_view(text).substr(*offset))) {
        std::snprintf(what, sizeof what, "an unpaired surrogate U+%04X at character %ld, which UTF-8 cannot encode",
                      unsigned(surrogate), character);
    } else {
        std::snprintf(what, sizeof what, "the byte 0x%02x at character %ld, which is not UTF-8",
                      unsigned(static_cast<unsigned char>(text[*offset])), character);
    }
    return "the text at " + where.to_string() + " holds " + what;
}

} // namespace

std::string json_file_text(const json &value)
{
    return value.dump(2, ' ', false);
}

void write_json_file(const QString &path, const json &value)
{
    if (const auto problem = unwritable_text(value, json::json_pointer()))
        throw JsonValueError(shown_path(path) + ": " + *problem);
    const std::string text = json_file_text(value);
    replace_file(path, QByteArrayView(text.data(), qsizetype(text.size())));
}

json read_json_file(const QString &path)
{
    const std::string bytes = read_bytes(path);
    // The parser would skip a byte-order mark silently; our files must not have one.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        throw JsonValueError(shown_path(path)
                             + ": the file starts with a byte-order mark (BOM), which is not allowed; "
                               "save it as UTF-8 without BOM");
    }
    if (const auto offset = invalid_utf8_offset(bytes)) {
        static constexpr char hex[] = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(bytes[*offset]);
        throw JsonValueError(shown_path(path) + ": not valid UTF-8 at " + position_of(bytes, *offset)
                             + " (byte 0x" + hex[byte >> 4] + hex[byte & 0xF] + ")");
    }
    try {
        json value;
        DigitKeepingParser parser(value);
        json::sax_parse(bytes, &parser);
        return value;
    } catch (const json::parse_error &error) {
        // error.byte counts the characters read, the failing one included.
        const size_t offset = error.byte > 0 ? error.byte - 1 : 0;
        throw JsonValueError(shown_path(path) + ": invalid JSON at " + position_of(bytes, offset) + ": "
                             + parse_reason(error));
    } catch (const json::out_of_range &error) {
        // A number beyond the range of a double, such as 1e400.
        const std::string what = error.what();
        const size_t end = what.find("] ");
        throw JsonValueError(shown_path(path) + ": invalid JSON: "
                             + (end == std::string::npos ? what : what.substr(end + 2)));
    }
}

json read_json_object(const QString &path)
{
    json value = read_json_file(path);
    if (!value.is_object()) {
        throw JsonTypeError(shown_path(path) + ": the top level must be a JSON object, not "
                            + describe_json_value(value));
    }
    return value;
}

std::string json_scalar_text(const json &value)
{
    if (value.is_binary())
        return std::string(value.get_binary().begin(), value.get_binary().end());
    return value.dump();
}

std::string describe_json_value(const json &value)
{
    switch (value.type()) {
    case json::value_t::object:
        return "an object";
    case json::value_t::array:
        return "a list";
    case json::value_t::string:
        return "a text";
    default:
        return json_scalar_text(value);
    }
}

} // namespace velmora_gui::core
