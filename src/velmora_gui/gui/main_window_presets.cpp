/*
 * Keeps the preset selector, the preset files and _settings.last_preset in step. Choosing an entry
 * replaces _rules with the contents of its file, while _preset_loading keeps a refill of the
 * selector from doing the same. Saving, renaming and deleting follow one order: change the file,
 * update last_preset, refill through _load_presets, then report and store the settings. A failure
 * reported by the file operation returns before any of the later steps, so the selector and
 * settings keep their earlier state.
 */
#include "velmora_gui/gui/main_window.h"

#include "velmora_gui/core/preset_service.h"
#include "velmora_gui/core/text.h"
#include "velmora_gui/logging_utils.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

#include <exception>
#include <utility>

namespace velmora_gui::gui {

namespace {

constexpr QStringView NAME_REQUIRED = u"プリセット名を入力してください。";
constexpr QStringView NAME_UNSAFE = u"プリセット名に使用できない文字が含まれています。";
constexpr QStringView NAME_IN_USE = u"同名のプリセットが既に存在します。";
constexpr QStringView NOTHING_TO_SAVE = u"保存するルールがありません。";
constexpr QStringView LOAD_FAILED = u"プリセット読込に失敗しました。";
constexpr QStringView RENAME_FAILED = u"プリセット名の変更に失敗しました。";
constexpr QStringView DELETE_FAILED = u"プリセット削除に失敗しました。";
constexpr QStringView SAVE_FAILED = u"プリセット保存に失敗しました。";

// Puts the fixed sentence in front of the exception's description, so the user learns which action
// failed as well as why.
QString failure_text(QStringView fixed, const std::exception &error)
{
    return fixed.toString().append(MainWindow::_error_description(error));
}

} // namespace

QString MainWindow::_preset_dir() const { return resolve_app_dir() + QStringLiteral("/data/presets"); }

void MainWindow::_load_presets()
{
    // Cleared however the refill ends, or the selector would stop loading presets.
    struct Loading {
        // A reference to the window's member, so the destructor resets the real flag and not a
        // copy.
        bool &flag;
        explicit Loading(bool &f) : flag(f) { flag = true; }
        ~Loading() { flag = false; }
    } loading(_preset_loading);

    // Must be read before clear(), which empties the current text.
    const QString previous = _preset_combo->currentText();
    _preset_combo->clear();
    _preset_combo->addItems(core::list_presets(_preset_dir()));
    // The remembered name wins over the one on show: with last_preset "b" and "a" displayed, "b"
    // is selected. The callers set last_preset before the refill for this reason.
    const QString wanted = _settings.last_preset.isEmpty() ? previous : _settings.last_preset;
    if (!wanted.isEmpty()) {
        const int index = _preset_combo->findText(wanted);
        // When the name is not found, the first entry stays current, because Qt selects it when
        // items are added to an empty combo box.
        if (index >= 0)
            _preset_combo->setCurrentIndex(index);
    }
}

// Ignores changes caused by a refill, and the index -1 that an empty selector reports.
void MainWindow::_load_selected_preset(int index)
{
    if (_preset_loading || index < 0)
        return;
    const QString name = core::trimmed(_preset_combo->itemText(index));
    if (name.isEmpty())
        return;
    // Read into a local first, so a preset that cannot be loaded leaves the current rules
    // untouched.
    std::vector<core::TransformRule> rules;
    try {
        rules = core::load_preset(core::preset_path(_preset_dir(), name));
    } catch (const std::exception &error) {
        _show_error(failure_text(LOAD_FAILED, error));
        return;
    }
    _rules = std::move(rules);
    _refresh_rule_list();
    // One arg() pass, so that a "%2" in a name stays as it is.
    _append_status(QStringLiteral("プリセット読込: %1 / %2件").arg(name, QString::number(_rules.size())));
    _save_settings();
}

void MainWindow::_show_preset_menu(const QPoint &position)
{
    if (_preset_combo->currentIndex() < 0)
        return;
    // The menu owns both actions and lives until the end of this method, so the pointers are still
    // valid when compared with the answer. A dismissed menu gives null, which matches neither.
    QMenu menu(this);
    QAction *rename = menu.addAction(QStringLiteral("名前変更"));
    QAction *remove = menu.addAction(QStringLiteral("削除"));
    QAction *chosen = _prompts->exec_menu(&menu, _preset_combo->mapToGlobal(position));
    if (chosen == rename)
        _rename_preset_file();
    else if (chosen == remove)
        _delete_preset_file();
}

void MainWindow::_rename_preset_file()
{
    const QString old_name = core::trimmed(_preset_combo->currentText());
    if (old_name.isEmpty())
        return;
    const std::optional<QString> answer =
        _prompts->text_input(this, QStringLiteral("名前変更"), QStringLiteral("新しい名前"), old_name);
    if (!answer)
        return;
    const QString new_name = core::trimmed(*answer);
    if (new_name.isEmpty()) {
        _warn(NAME_REQUIRED.toString());
        return;
    }
    // Has to come before the check for an existing entry, or confirming the unchanged name would
    // be reported as a name in use.
    if (new_name == old_name)
        return;
    if (!core::is_safe_preset_name(new_name)) {
        _warn(NAME_UNSAFE.toString());
        return;
    }
    const QString directory = _preset_dir();
    // A link that leads nowhere counts too: nothing may be renamed onto it.
    if (core::entry_exists(core::preset_path(directory, new_name))) {
        _warn(NAME_IN_USE.toString());
        return;
    }
    try {
        core::rename_preset(directory, old_name, new_name);
    } catch (const std::exception &error) {
        _show_error(failure_text(RENAME_FAILED, error));
        return;
    }
    // Set before the refill, which would otherwise look for the old name and fail to find it.
    _settings.last_preset = new_name;
    _load_presets();
    // The refill has normally selected this name already, and setting the same index again changes
    // nothing.
    if (const int index = _preset_combo->findText(new_name); index >= 0)
        _preset_combo->setCurrentIndex(index);
    _append_status(QStringLiteral("プリセット名変更: %1 -> %2").arg(old_name, new_name));
    _save_settings();
}

void MainWindow::_delete_preset_file()
{
    const QString name = core::trimmed(_preset_combo->currentText());
    if (name.isEmpty())
        return;
    const QString question = QStringLiteral("プリセット「%1」を削除しますか？").arg(name);
    // Closing the box without an answer does not give Yes either, so the file is kept.
    if (_prompts->question(this, QStringLiteral("削除確認"), question) != QMessageBox::Yes)
        return;
    try {
        core::delete_preset(_preset_dir(), name);
    } catch (const std::exception &error) {
        _show_error(failure_text(DELETE_FAILED, error));
        return;
    }
    // Nothing to restore: the refill leaves the first remaining preset current,
    // without loading it.
    _settings.last_preset.clear();
    // With last_preset empty the refill looks for the text on show, which is the deleted name.
    // Deleting "b" from "a" and "b" therefore ends with "a" current, while _rules stays as it was.
    _load_presets();
    _append_status(QStringLiteral("プリセット削除: %1").arg(name));
    _save_settings();
}

void MainWindow::_save_preset_file()
{
    if (_rules.empty()) {
        _warn(NOTHING_TO_SAVE.toString());
        return;
    }
    // Offers the selected preset's name, so saving back to the same preset takes one confirmation
    // of the name and one of the overwrite.
    const std::optional<QString> answer = _prompts->text_input(
        this, QStringLiteral("プリセット保存"), QStringLiteral("プリセット名"), core::trimmed(_preset_combo->currentText()));
    if (!answer)
        return;
    const QString name = core::trimmed(*answer);
    if (name.isEmpty()) {
        _warn(NAME_REQUIRED.toString());
        return;
    }
    if (!core::is_safe_preset_name(name)) {
        _warn(NAME_UNSAFE.toString());
        return;
    }
    // Built after the name check, since the name becomes part of the path.
    const QString path = core::preset_path(_preset_dir(), name);
    // The question is asked only when something exists at the path; a new name is saved directly.
    if (core::entry_exists(path)
        && _prompts->question(this, QStringLiteral("確認"), QStringLiteral("同名のプリセットがあります。上書きしますか？"))
            != QMessageBox::Yes)
        return;
    try {
        core::save_preset(path, _rules);
    } catch (const std::exception &error) {
        _show_error(failure_text(SAVE_FAILED, error));
        return;
    }
    _settings.last_preset = name;
    _load_presets();
    if (const int index = _preset_combo->findText(name); index >= 0)
        _preset_combo->setCurrentIndex(index);
    _append_status(QStringLiteral("プリセット保存: %1").arg(name));
    _save_settings();
}

// Needs the selector filled by _load_presets, which selects an entry but suppresses its loading;
// the rules are therefore loaded explicitly here. Without a remembered name the rules stay as they
// are.
void MainWindow::_load_initial_preset()
{
    if (core::trimmed(_settings.last_preset).isEmpty())
        return;
    if (_preset_combo->currentIndex() >= 0)
        _load_selected_preset(_preset_combo->currentIndex());
}

} // namespace velmora_gui::gui
