// The one writer and reader of the program's JSON files (presets and settings).
#pragma once

#include "velmora_gui/core/file_io.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmora_gui::core {

// The content of a JSON file is not JSON text: invalid UTF-8, invalid JSON (a NUL
// byte and nesting deeper than JSON_MAX_DEPTH included), or a byte-order mark at the
// start. what() names the file and, but for the mark, the line and column (counted
// in characters, both from 1); it quotes at most 80 characters of the text read.
// Also a value that write_json_file cannot write as JSON text.
class JsonValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A JSON value of a type that cannot stand where it was found, e.g. a top level
// that is not an object or "rules" that is not a list. what() names the file.
class JsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The deepest nesting of objects and lists that read_json_file takes: far beyond what
// the program writes, and low enough that no stack is at risk.
inline constexpr size_t JSON_MAX_DEPTH = 512;

// The largest file that read_json_file reads: far beyond any preset or settings file.
inline constexpr qint64 JSON_MAX_BYTES = qint64(64) << 20;

// How the program writes a JSON value: two-space indent, non-ASCII characters as
// they are, control characters escaped, LF line ends and no line end after the
// last line.
std::string json_file_text(const nlohmann::ordered_json &value);

// Creates the file's folder with its missing parents, then replaces the file with
// json_file_text(value), as replace_file does. Throws JsonValueError, before
// touching anything, when a text in `value` holds what UTF-8 cannot encode (an
// unpaired surrogate that to_utf8 kept), naming the path, the text's JSON pointer
// and the character; std::filesystem::filesystem_error when the file system refuses.
void write_json_file(const QString &path, const nlohmann::ordered_json &value);

// Reads the whole file, which must be a regular one of at most JSON_MAX_BYTES, as
// strict UTF-8 and parses it. A number literal that neither 64 bits nor a double can
// hold as written (an integer beyond 64 bits, whatever its length, and a literal such
// as 1e400 or 1e-400, out of a double's range) comes back as a binary value holding
// its text (see json_scalar_text), since a double would round or refuse it. Throws
// std::filesystem::filesystem_error when the file cannot be read or is refused (see
// read_regular_file) and JsonValueError when its content is not JSON text.
nlohmann::ordered_json read_json_file(const QString &path);

// read_json_file for files whose top level must be an object; anything else
// throws JsonTypeError.
nlohmann::ordered_json read_json_object(const QString &path);

// A number, true, false or null as its JSON text; the binary value that
// read_json_file makes of a number literal as that literal.
std::string json_scalar_text(const nlohmann::ordered_json &value);

// A JSON value as messages name it: a scalar as json_scalar_text gives it, cut
// after 80 characters and "...", otherwise "an object", "a list" or "a text".
std::string describe_json_value(const nlohmann::ordered_json &value);

} // namespace velmora_gui::core
