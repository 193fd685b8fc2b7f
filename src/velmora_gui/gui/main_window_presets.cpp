#include "velmora_gui/gui/main_window.h"

#include "velmora_gui/core/preset_service.h"
#include "velmora_gui/core/text.h"
#include "velmora_gui/logging_utils.h"

#include <QComboBox>

namespace velmora_gui::gui {

QString MainWindow::_preset_dir() const { return resolve_app_dir() + QStringLiteral("/data/presets"); }

void MainWindow::_load_presets()
{
    // Cleared however the refill ends, or the selector would stop loading presets.
    struct Loading {
        bool &flag;
        explicit Loading(bool &f) : flag(f) { flag = true; }
        ~Loading() { flag = false; }
    } loading(_preset_loading);

    const QString previous = _preset_combo->currentText();
    _preset_combo->clear();
    _preset_combo->addItems(core::list_presets(_preset_dir()));
    const QString wanted = _settings.last_preset.isEmpty() ? previous : _settings.last_preset;
    if (!wanted.isEmpty()) {
        const int index = _preset_combo->findText(wanted);
        if (index >= 0)
            _preset_combo->setCurrentIndex(index);
    }
}

void MainWindow::_load_selected_preset(int) {}

void MainWindow::_show_preset_menu(const QPoint &) {}

void MainWindow::_rename_preset_file() {}

void MainWindow::_delete_preset_file() {}

void MainWindow::_save_preset_file() {}

void MainWindow::_load_initial_preset()
{
    if (core::trimmed(_settings.last_preset).isEmpty())
        return;
    if (_preset_combo->currentIndex() >= 0)
        _load_selected_preset(_preset_combo->currentIndex());
}

} // namespace velmora_gui::gui
