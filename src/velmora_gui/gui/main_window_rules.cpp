#include "velmora_gui/gui/main_window.h"

namespace velmora_gui::gui {

void MainWindow::_add_rule() {}

void MainWindow::_edit_rule() {}

void MainWindow::_remove_rule() {}

void MainWindow::_move_rule_up() {}

void MainWindow::_move_rule_down() {}

void MainWindow::_move_rule(int) {}

void MainWindow::_refresh_rule_list(std::optional<int>) {}

} // namespace velmora_gui::gui
