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
AppSettings load_settings(const std::optional<QString> &path = std::nullopt);
void save_settings(const AppSettings &settings, const std::optional<QString> &path = std::nullopt);

} // namespace velmora_gui
