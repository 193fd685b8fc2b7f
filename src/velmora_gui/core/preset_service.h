// プリセット保存の基礎処理.
#pragma once

#include "velmora_gui/core/json_file.h"
#include "velmora_gui/core/rules.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace velmora_gui::core {

inline constexpr int SCHEMA_VERSION = 1;

// Failures pass unchanged: std::filesystem::filesystem_error when the file system
// refuses, JsonValueError and JsonTypeError (core/json_file.h) for a file whose
// content is not a preset, ValidationError for a stored rule that is rejected.

// Names of the "*.json" files (any letter case, regular files only) without the
// extension, in code-point order; a missing folder gives none.
QStringList list_presets(const QString &directory);
// The folder joined with the trimmed name and ".json"; touches no file. Throws
// std::invalid_argument for a name that is_safe_preset_name refuses, so the path
// never leaves the folder.
QString preset_path(const QString &directory, const QString &name);
// Never replaces, copies or writes through anything under the new name: any entry
// there fails with std::errc::file_exists. Returns the new path.
QString rename_preset(const QString &directory, const QString &old_name, const QString &new_name);
void delete_preset(const QString &directory, const QString &name);
// Whether anything has the name `path`: a file, a folder, a fifo, or a link, even one
// that leads nowhere. False too when the system cannot tell.
bool entry_exists(const QString &path);
// A failed save leaves the previous file as it was.
void save_preset(const QString &path, const std::vector<TransformRule> &rules);
// "schema_version" is not read; a missing "rules" gives no rules.
std::vector<TransformRule> load_preset(const QString &path);

// False for a name that could lead outside the preset folder or break its file
// name: one holding "/", "\" or a control character, judged after trimming as
// preset_path uses it ("." and ".." are fine: the extension keeps them inside).
// The window refuses such names before any file work.
bool is_safe_preset_name(QStringView name);

} // namespace velmora_gui::core
