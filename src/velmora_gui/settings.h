// The settings file data/settings.json.
#pragma once

#include <QString>

#include <optional>

namespace velmora_gui {

struct AppSettings {
    QString input_folder;
    QString output_folder;
    QString encoding = QStringLiteral("utf-8");
    QString last_preset;

    friend bool operator==(const AppSettings &, const AppSettings &) = default;
};

// data/settings.json under the application folder; creates data/ on every call.
QString settings_path();
// Defaults when the file does not exist. Older files' csv_path and save_path become
// the folders they lie in; their delimiter and has_header are dropped. Throws
// std::filesystem::filesystem_error when the file cannot be read, JsonValueError
// (core/json_file.h) for content that is not JSON, JsonTypeError for a top level
// that is not an object or a key the record has no field for.
AppSettings load_settings(const std::optional<QString> &path = std::nullopt);
// The four fields in field order; a failed write leaves the previous file intact.
// Throws std::filesystem::filesystem_error.
void save_settings(const AppSettings &settings, const std::optional<QString> &path = std::nullopt);

} // namespace velmora_gui
