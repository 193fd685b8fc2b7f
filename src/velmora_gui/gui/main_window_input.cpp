#include "velmora_gui/gui/main_window.h"

namespace velmora_gui::gui {

void MainWindow::_select_csv() {}

void MainWindow::_select_save_path() {}

void MainWindow::_load_csv() {}

void MainWindow::_refresh_target_list() {}

} // namespace velmora_gui::gui
