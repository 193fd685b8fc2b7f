#include "velmora_gui/gui/main_window.h"

namespace velmora_gui::gui {

void MainWindow::_run_transform() {}

std::optional<TransformSummary> MainWindow::_run_transform_session(const QString &)
{
    return std::nullopt;
}

void MainWindow::_append_rule_report_lines(const QString &, const core::TransformReport &) {}

QString MainWindow::_job_status_message(const QString &file_name, const QString &) const { return file_name; }

TransformSummary MainWindow::_refresh_result_summary(const QString &, const QString &log_path)
{
    return TransformSummary{0, 0, 0, log_path};
}

void MainWindow::_show_completion_dialog(const QString &, const TransformSummary &) {}

void MainWindow::_save_result() {}

std::optional<QString> MainWindow::_validated_output_dir() { return std::nullopt; }

std::optional<TransformSummary> MainWindow::_save_job_results(const QString &, const QString &)
{
    return std::nullopt;
}

} // namespace velmora_gui::gui
