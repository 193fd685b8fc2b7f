#include "velmora_gui/gui/main_window.h"

#include "velmora_gui/core/csv_loader.h"
#include "velmora_gui/core/text.h"
#include "velmora_gui/errors.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>

#include <initializer_list>
#include <utility>

namespace velmora_gui::gui {

namespace {

constexpr QStringView SELECT_INPUT_FOLDER = u"入力フォルダを選択してください。";
constexpr QStringView NO_CSV_IN_FOLDER = u"入力フォルダにCSVがありません。";

// The first of the trimmed `fields` that is not empty, else the working folder.
QString start_folder(std::initializer_list<const QLineEdit *> fields)
{
    for (const QLineEdit *field : fields) {
        QString text = core::trimmed(field->text());
        if (!text.isEmpty())
            return text;
    }
    return QDir::currentPath();
}

} // namespace

void MainWindow::_select_csv()
{
    const QString chosen =
        _prompts->existing_directory(this, QStringLiteral("入力フォルダを選択"), start_folder({_path_edit}));
    if (!chosen.isEmpty())
        _path_edit->setText(chosen);
}

void MainWindow::_select_save_path()
{
    const QString chosen = _prompts->existing_directory(this, QStringLiteral("出力フォルダを選択"),
                                                        start_folder({_output_path_edit, _path_edit}));
    if (!chosen.isEmpty())
        _output_path_edit->setText(chosen);
}

void MainWindow::_load_csv()
{
    const QString folder = core::trimmed(_path_edit->text());
    if (folder.isEmpty()) {
        _warn(SELECT_INPUT_FOLDER.toString());
        return;
    }

    // Everything is read before anything is set, so a failed load leaves the last
    // good one in force. A failure that is none of ours (a folder whose entries
    // cannot be listed) passes to the handler guard, equally before any change.
    QStringList targets;
    core::DataFrame frame;
    try {
        targets = core::list_csv_files(folder);
        if (targets.isEmpty())
            throw ValidationError(NO_CSV_IN_FOLDER.toString());
        // Only the first file is read here; the others are read by the pass, so a
        // later unreadable file does not keep the folder from loading.
        frame = core::load_csv({targets.front(), _encoding_combo->currentData().toString()});
    } catch (const VelmoraError &error) {
        _show_error(error.user_message());
        return;
    }

    _input_dir = folder;
    _target_files = std::move(targets);
    _job_results.clear();
    _source_frame = std::move(frame);
    _refresh_target_list();
    _append_status(QStringLiteral("対象CSV読込完了: %1件を対象に設定しました。").arg(_target_files.size()));
    _save_settings();
}

void MainWindow::_refresh_target_list()
{
    _target_list->clear();
    for (const QString &path : std::as_const(_target_files))
        _target_list->addItem(QFileInfo(path).fileName());
}

} // namespace velmora_gui::gui
