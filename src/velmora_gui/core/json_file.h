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
// line and column (counted in characters, both from 1).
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
// json_file_text(value). The bytes go to a temporary file that replaces the old
// one only once complete, so a failed write leaves the previous file as it was.
// Throws std::filesystem::filesystem_error naming the path and the reason.
void write_json_file(const QString &path, const nlohmann::ordered_json &value);

// Reads the whole file as strict UTF-8 and parses it. Throws
// std::filesystem::filesystem_error when the file cannot be read and
// JsonValueError when its content is not JSON text.
nlohmann::ordered_json read_json_file(const QString &path);

// read_json_file for files whose top level must be an object; anything else
// throws JsonTypeError.
nlohmann::ordered_json read_json_object(const QString &path);

// A JSON value as messages name it: a scalar as its JSON text, otherwise
// "an object", "a list" or "a text".
std::string describe_json_value(const nlohmann::ordered_json &value);

} // namespace velmora_gui::core
