#include "velmora_gui/settings.h"

#include "velmora_gui/core/json_file.h"
#include "velmora_gui/core/rules.h"
#include "velmora_gui/core/text.h"
#include "velmora_gui/logging_utils.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>

namespace velmora_gui {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using core::to_utf8;

// Keys of older files that are read for migration and then dropped.
constexpr std::array<const char *, 4> OLD_KEYS{"csv_path", "save_path", "delimiter", "has_header"};

// The record's fields by key, in field (and file) order.
template <typename Settings>
auto fields_of(Settings &settings)
{
    using Field = std::pair<const char *, decltype(&settings.input_folder)>;
    return std::array<Field, 4>{{{"input_folder", &settings.input_folder},
             {"output_folder", &settings.output_folder},
             {"encoding", &settings.encoding},
             {"last_preset", &settings.last_preset}}};
}

// The folder part of a path as the platform's own path type gives it: the path
// without its last component, "." when it has only one. Empty and "." components
// do not count; ".." does.
QString parent_folder(QString path)
{
#ifdef Q_OS_WIN
    const QChar separator = u'\\';
    path.replace(u'/', separator);
    // The anchor: "\\server\share\", "X:\", "X:" or "\".
    qsizetype anchor = 0;
    if (path.startsWith(u"\\\\") && !path.startsWith(u"\\\\\\")) {
        const qsizetype server_end = path.indexOf(separator, 2);
        const qsizetype share_end = server_end < 0 ? -1 : path.indexOf(separator, server_end + 1);
        anchor = share_end < 0 ? path.size() : share_end;
    } else if (path.size() >= 2 && path[1] == u':') {
        anchor = 2;
    }
    if (anchor < path.size() && path[anchor] == separator)
        ++anchor;
#else
    const QChar separator = u'/';
    // Exactly two leading slashes stay, more collapse into one.
    const qsizetype anchor = path.startsWith(u"//") && !path.startsWith(u"///") ? 2 : path.startsWith(u'/') ? 1 : 0;
#endif
    QStringList parts;
    for (QStringView part : QStringView(path).sliced(anchor).split(separator))
        if (!part.isEmpty() && part != u".")
            parts.append(part.toString());
    if (parts.size() <= 1)
        return anchor == 0 ? QStringLiteral(".") : path.left(anchor);
    parts.removeLast();
    return path.left(anchor).append(parts.join(separator));
}

// An old file path key becomes the folder key unless that is already present.
void migrate(json &data, const char *old_key, const char *new_key)
{
    const auto old_value = data.find(old_key);
    if (old_value == data.end() || data.contains(new_key))
        return;
    const QString path = core::trimmed(core::json_text_form(*old_value).value_or(QString()));
    data[new_key] = path.isEmpty() ? std::string() : to_utf8(parent_folder(path));
}

} // namespace

QString settings_path()
{
    const QString data = resolve_app_dir() + QStringLiteral("/data");
    fs::create_directories(core::fs_path(data));
    return data + QStringLiteral("/settings.json");
}

AppSettings load_settings(const std::optional<QString> &path)
{
    const QString file = path ? *path : settings_path();
    if (!fs::exists(core::fs_path(file)))
        return {};
    json data = core::read_json_object(file);
    migrate(data, "csv_path", "input_folder");
    migrate(data, "save_path", "output_folder");
    for (const char *key : OLD_KEYS)
        data.erase(key);

    AppSettings settings;
    const auto fields = fields_of(settings);
    for (const auto &[key, value] : data.items()) {
        // Named capture: clang 14 cannot capture a structured binding.
        const auto field =
            std::ranges::find_if(fields, [&name = key](const auto &entry) { return name == entry.first; });
        if (field == fields.end()) {
            throw core::JsonTypeError(to_utf8(QDir::toNativeSeparators(file)) + ": unknown setting " + json(key).dump()
                                      + "; the file may hold only input_folder, output_folder, encoding "
                                        "and last_preset");
        }
        // Only texts are ever written; a number or true/false reads as its JSON text,
        // null, a list or an object leaves the default.
        if (const auto text = core::json_text_form(value))
            *field->second = *text;
    }
    return settings;
}

void save_settings(const AppSettings &settings, const std::optional<QString> &path)
{
    const QString file = path ? *path : settings_path();
    json data = json::object();
    for (const auto &[key, field] : fields_of(settings))
        data[key] = to_utf8(*field);
    core::write_json_file(file, data);
}

} // namespace velmora_gui
