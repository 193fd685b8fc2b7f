// プリセット保存の基礎処理.
#pragma once

#include "velmora_gui/core/rules.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace velmora_gui::core {

inline constexpr int SCHEMA_VERSION = 1;

QStringList list_presets(const QString &directory);
QString preset_path(const QString &directory, const QString &name);
QString rename_preset(const QString &directory, const QString &old_name, const QString &new_name);
void delete_preset(const QString &directory, const QString &name);
void save_preset(const QString &path, const std::vector<TransformRule> &rules);
std::vector<TransformRule> load_preset(const QString &path);

// False for a name that could lead outside the preset folder: one holding "/" or
// "\", "." or "..", or a control character. The window refuses such names.
bool is_safe_preset_name(QStringView name);

} // namespace velmora_gui::core
