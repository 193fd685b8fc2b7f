#include "velmora_gui/gui/main_window.h"

#include "velmora_gui/errors.h"
#include "velmora_gui/gui/rule_dialog.h"

#include <QDialog>
#include <QListWidget>
#include <QModelIndex>

#include <utility>

namespace velmora_gui::gui {

namespace {

// The list's current row as a position in the rule list, none when no rule is current.
std::optional<int> current_rule(const QListWidget *list, size_t rule_count)
{
    const int row = list->currentRow();
    if (row < 0 || size_t(row) >= rule_count)
        return std::nullopt;
    return row;
}

// Opens the dialog for one rule and reads the rule back only when it was accepted.
// A rule that the rule reader still rejects is a warning; the dialog's input is gone
// by then.
std::optional<core::TransformRule> ask_rule(MainWindow &window, const QStringList &columns,
                                            const std::optional<core::TransformRule> &rule = std::nullopt)
{
    RuleDialog dialog(columns, window.prompts(), &window, rule);
    if (window.prompts().exec_dialog(&dialog) != QDialog::Accepted)
        return std::nullopt;
    try {
        return dialog.build_rule();
    } catch (const ValidationError &error) {
        window._warn(error.user_message());
        return std::nullopt;
    }
}

} // namespace

void MainWindow::_add_rule()
{
    if (_source_frame.row_count() == 0 || _source_frame.column_count() == 0) {
        _warn(QStringLiteral("先に対象CSVを読み込んでください。"));
        return;
    }
    std::optional<core::TransformRule> rule = ask_rule(*this, _source_frame.columns());
    if (!rule)
        return;
    const QString text = rule->display_text();
    _rules.push_back(std::move(*rule));
    _refresh_rule_list();
    _append_status(QStringLiteral("ルール追加: ").append(text));
}

void MainWindow::_edit_rule()
{
    const std::optional<int> row = current_rule(_rule_list, _rules.size());
    if (!row) {
        _warn(QStringLiteral("編集するルールを選択してください。"));
        return;
    }
    std::optional<core::TransformRule> rule = ask_rule(*this, _source_frame.columns(), _rules[size_t(*row)]);
    if (!rule)
        return;
    const QString text = rule->display_text();
    _rules[size_t(*row)] = std::move(*rule);
    _refresh_rule_list(*row);
    _append_status(QStringLiteral("ルール編集: ").append(text));
}

void MainWindow::_remove_rule()
{
    const std::optional<int> row = current_rule(_rule_list, _rules.size());
    if (!row)
        return;
    const auto position = _rules.begin() + *row;
    const QString text = position->display_text();
    _rules.erase(position);
    _refresh_rule_list();
    _append_status(QStringLiteral("ルール削除: ").append(text));
}

void MainWindow::_move_rule_up() { _move_rule(-1); }

void MainWindow::_move_rule_down() { _move_rule(1); }

void MainWindow::_move_rule(int offset)
{
    const std::optional<int> row = current_rule(_rule_list, _rules.size());
    if (!row) {
        _warn(QStringLiteral("並び替えるルールを選択してください。"));
        return;
    }
    const int target = *row + offset;
    if (target < 0 || size_t(target) >= _rules.size())
        return;
    std::swap(_rules[size_t(*row)], _rules[size_t(target)]);
    _refresh_rule_list(target);
    _append_status(QStringLiteral("ルール順変更: %1番に移動しました。").arg(target + 1));
}

void MainWindow::_refresh_rule_list(std::optional<int> selected_row)
{
    _rule_list->clear();
    int number = 0;
    for (const core::TransformRule &rule : _rules)
        _rule_list->addItem(QString::number(++number).append(QStringLiteral(". ")).append(rule.display_text()));
    if (selected_row && *selected_row >= 0 && *selected_row < _rule_list->count())
        _rule_list->setCurrentRow(*selected_row);
    else
        // Through the view, so that focus coming in by the keyboard makes no row
        // current either (setCurrentRow(-1) leaves the view free to pick row 0).
        _rule_list->setCurrentIndex(QModelIndex());
}

} // namespace velmora_gui::gui
