// The one writer and reader of the program's JSON files (presets and settings).
#pragma once

#include "velmora_gui/core/file_io.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmora_gui::core {

// The content of a JSON file is not JSON text: invalid UTF-8, invalid JSON, or a
// byte-order mark at the start. what() names the file and, for broken bytes, the
// line and column (counted in characters, both from 1). Also a value that
// write_json_file cannot write as JSON text.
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

// Reads the whole file as strict UTF-8 and parses it. An integer literal that 64
// bits cannot hold comes back as a binary value holding its digits as written
// (see json_scalar_text), since a double would round it. Throws
// std::filesystem::filesystem_error when the file cannot be read and
// JsonValueError when its content is not JSON text.
nlohmann::ordered_json read_json_file(const QString &path);

// read_json_file for files whose top level must be an object; anything else
// throws JsonTypeError.
nlohmann::ordered_json read_json_object(const QString &path);

// A number, true, false or null as its JSON text; the binary value that
// read_json_file makes of an integer beyond 64 bits as its digits.
std::string json_scalar_text(const nlohmann::ordered_json &value);

// A JSON value as messages name it: a scalar as json_scalar_text gives it,
// otherwise "an object", "a list" or "a text".
std::string describe_json_value(const nlohmann::ordered_json &value);

} // namespace velmora_gui::core
