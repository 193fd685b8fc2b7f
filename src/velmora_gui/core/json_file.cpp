#include "velmora_gui/core/json_file.h"

#include "velmora_gui/core/regular_file.h"
#include "velmora_gui/core/text.h"

#include <QDir>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace velmora_gui::core {
namespace {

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

// The start of a long text, for a message: its first EXCERPT_LENGTH characters and "...".
std::string excerpt_of(std::string_view text)
{
    constexpr long EXCERPT_LENGTH = 80;
    long characters = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == EXCERPT_LENGTH)
            return std::string(text.substr(0, i)) + "...";
    return std::string(text);
}

// nlohmann's text without its "[json.exception...] parse error at ...: " prefix,
// whose column counts bytes, and with at most an excerpt of the token last read,
// which the text quotes before what was expected, if it says that.
std::string parse_reason(const json::parse_error &error)
{
    static constexpr std::string_view LAST_READ = "; last read: '";
    std::string_view what = error.what();
    if (const size_t colon = what.find(": "); colon != std::string_view::npos)
        what.remove_prefix(colon + 2);
    const size_t token = what.find(LAST_READ);
    if (token == std::string_view::npos)
        return std::string(what);
    const size_t start = token + LAST_READ.size();
    const size_t expected = what.rfind("'; expected ");
    const size_t end = expected != std::string_view::npos && expected >= start ? expected : what.size() - 1;
    return std::string(what.substr(0, start)) + excerpt_of(what.substr(start, end - start)) + std::string(what.substr(end));
}

// "line L, column C (byte 0xhh)" of the byte at `offset`.
std::string byte_position(std::string_view bytes, size_t offset)
{
    static constexpr char hex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(bytes[offset]);
    return position_of(bytes, offset) + " (byte 0x" + hex[byte >> 4] + hex[byte & 0xF] + ")";
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether `text` is exactly one number as JSON spells it.
bool is_json_number(std::string_view text)
{
    size_t i = 0;
    const auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && is_digit(text[i]))
            ++i;
        return i > start;
    };
    const auto next_is = [&](std::string_view chars) { return i < text.size() && chars.find(text[i]) != std::string_view::npos; };
    if (next_is("-"))
        ++i;
    if (next_is("0"))
        ++i;
    else if (!digits())
        return false;
    if (next_is(".") && (++i, !digits()))
        return false;
    if (next_is("eE")) {
        ++i;
        if (next_is("+-"))
            ++i;
        if (!digits())
            return false;
    }
    return i == text.size();
}

// A number literal that a double cannot hold: beyond its range, or so small that
// it would read as zero. Only an exponent or more than 308 characters get there.
bool is_out_of_range(std::string_view literal)
{
    if (literal.size() <= 308 && literal.find_first_of("eE") == std::string_view::npos)
        return false;
    double value;
    return is_json_number(literal)
           && std::from_chars(literal.data(), literal.data() + literal.size(), value).ec == std::errc::result_out_of_range;
}

// The parser refuses a number beyond a double's range, and ends the whole parse with
// it. So before it runs, each literal out of range is replaced by a stand-in of the
// same length, "0e" and zeros, so that the positions of later errors stay true; a
// literal spelled like a stand-in becomes "0." and zeros, the same zero, so that a
// stand-in is known by its spelling alone.
bool is_stand_in(std::string_view literal)
{
    return literal.size() >= 3 && literal.starts_with("0e") && literal.find_first_not_of('0', 2) == std::string_view::npos;
}

// What the parser must know of the text before it runs, found in one pass that
// tells texts from the rest: the literals out of range (views of the original bytes,
// in file order) and the offset of the first bracket that nests deeper than
// JSON_MAX_DEPTH. The pass ends there: a parser that gets so far stops there.
struct Prescan {
    std::string patched; // the bytes with stand-ins, when there are any
    std::vector<std::string_view> kept;
    std::optional<size_t> too_deep;
};

Prescan prescan(std::string_view bytes)
{
    // What may stand before a value; a number elsewhere fails the parse before it is read.
    static constexpr std::string_view VALUE_BEFORE = " \t\n\r[{,:";
    Prescan scan;
    const auto patch = [&](size_t at, size_t length, char mark) {
        if (scan.patched.empty())
            scan.patched.assign(bytes);
        scan.patched.replace(at, length, "0" + std::string(1, mark) + std::string(length - 2, '0'));
    };
    size_t depth = 0;
    bool in_text = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (in_text) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_text = false;
        } else if (c == '"') {
            in_text = true;
        } else if (c == '[' || c == '{') {
            if (++depth > JSON_MAX_DEPTH) {
                scan.too_deep = i;
                break;
            }
        } else if (c == ']' || c == '}') {
            depth -= depth > 0;
        } else if ((c == '-' || is_digit(c)) && (i == 0 || VALUE_BEFORE.find(bytes[i - 1]) != std::string_view::npos)) {
            const size_t end = std::min(bytes.find_first_not_of("0123456789+-.eE", i), bytes.size());
            const std::string_view literal = bytes.substr(i, end - i);
            if (is_stand_in(literal)) {
                patch(i, literal.size(), '.');
            } else if (is_out_of_range(literal)) {
                patch(i, literal.size(), 'e');
                scan.kept.push_back(literal);
            }
            i = end - 1;
        }
    }
    return scan;
}

// Builds the value as nlohmann's own parser does, except that it stops nesting
// beyond JSON_MAX_DEPTH, and that a number literal that neither 64 bits nor a double
// can hold keeps its text: an integer beyond 64 bits reaches number_float with its
// source text, and one out of range comes as its stand-in.
class DigitKeepingParser : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    DigitKeepingParser(json &result, const std::vector<std::string_view> &kept)
        : json_sax_dom_parser(result), _kept(kept)
    {
    }

    bool start_object(std::size_t size) { return ++_depth <= JSON_MAX_DEPTH && json_sax_dom_parser::start_object(size); }
    bool start_array(std::size_t size) { return ++_depth <= JSON_MAX_DEPTH && json_sax_dom_parser::start_array(size); }
    bool end_object() { return --_depth, json_sax_dom_parser::end_object(); }
    bool end_array() { return --_depth, json_sax_dom_parser::end_array(); }

    bool number_float(double value, const std::string &source)
    {
        if (is_stand_in(source) && _next < _kept.size())
            return keep(_kept[_next++]);
        if (source.find_first_not_of("-0123456789") != std::string::npos)
            return json_sax_dom_parser::number_float(value, source);
        return keep(source);
    }

private:
    bool keep(std::string_view literal)
    {
        binary_t text(std::vector<std::uint8_t>(literal.begin(), literal.end()));
        return binary(text);
    }

    const std::vector<std::string_view> &_kept;
    size_t _next = 0;
    size_t _depth = 0;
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
    const QByteArray data = read_regular_file(path, JSON_MAX_BYTES);
    const std::string_view bytes(data.constData(), size_t(data.size()));
    // The parser would skip a byte-order mark silently; our files must not have one.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        throw JsonValueError(shown_path(path)
                             + ": the file starts with a byte-order mark (BOM), which is not allowed; "
                               "save it as UTF-8 without BOM");
    }
    // The parser takes a NUL byte for the end of the text.
    const size_t nul = bytes.find('\0');
    if (const auto offset = invalid_utf8_offset(bytes.substr(0, nul)))
        throw JsonValueError(shown_path(path) + ": not valid UTF-8 at " + byte_position(bytes, *offset));
    if (nul != std::string_view::npos)
        throw JsonValueError(shown_path(path) + ": invalid JSON at " + byte_position(bytes, nul));

    const Prescan scan = prescan(bytes);
    const std::string_view text = scan.patched.empty() ? bytes : scan.patched;
    try {
        json value;
        DigitKeepingParser parser(value, scan.kept);
        if (!json::sax_parse(text.data(), text.data() + text.size(), &parser)) {
            throw JsonValueError(shown_path(path) + ": invalid JSON at "
                                 + position_of(bytes, scan.too_deep.value_or(bytes.size())) + ": nested deeper than "
                                 + std::to_string(JSON_MAX_DEPTH) + " levels");
        }
        return value;
    } catch (const json::parse_error &error) {
        // error.byte counts the bytes read, the failing one included.
        const size_t offset = error.byte > 0 ? error.byte - 1 : 0;
        throw JsonValueError(shown_path(path) + ": invalid JSON at " + position_of(bytes, offset) + ": "
                             + parse_reason(error));
    } catch (const json::out_of_range &error) {
        // A number beyond the range of a double that no stand-in replaced.
        std::string_view what = error.what();
        if (const size_t end = what.find("] "); end != std::string_view::npos)
            what.remove_prefix(end + 2);
        throw JsonValueError(shown_path(path) + ": invalid JSON: " + excerpt_of(what));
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
        return excerpt_of(json_scalar_text(value));
    }
}

} // namespace velmora_gui::core
