// The modal dialog in which one transformation rule is added or edited.
#pragma once

#include "velmora_gui/core/rules.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace velmora_gui::gui {

class Prompts;

// Offers the seven kinds, shows only the fields of the chosen one and, on OK, keeps
// itself open with a warning until the fields the kind requires are filled. The
// caller runs it modally and, once accepted, reads the rule back with build_rule().
// It neither reads nor changes the window's rule list and does not check column
// names against the table: any name may be typed.
class RuleDialog : public QDialog {
    Q_OBJECT

public:
    // `columns`: the names to offer, in table order. `prompts` shows the input-error
    // warning and must outlive the dialog. `rule`, when given, is edited: its kind
    // and parameters fill the fields and the title becomes "ルール編集".
    RuleDialog(const QStringList &columns, Prompts &prompts, QWidget *parent = nullptr,
               const std::optional<core::TransformRule> &rule = std::nullopt);

    // The rule the fields of the current kind describe, made by rule_from_dict.
    // Meaningful once the dialog was accepted. Throws ValidationError.
    core::TransformRule build_rule() const;
    // The kind of the kind selector's current entry.
    core::RuleType rule_type() const;

    // The operations below are the dialog's own; they are public so that tests can
    // drive the dialog headless, without exec().

    // Shows, enables and labels the rows for the current kind; clears nothing.
    void _update_form();
    // The slot of OK: warns with the first input error, else accepts.
    void _submit();
    // The first input error of the current kind, empty when there is none.
    QString _validate_inputs() const;
    // The trimmed names of the selected entries, in list order.
    QStringList _selected_multi_columns() const;
    void _load_rule(const core::TransformRule &rule);
    // Selects the entries whose untrimmed text equals one of the trimmed, non-empty
    // `columns`; with `reorder`, first moves the matched names to the top in the
    // order given. Names without an entry are dropped.
    void _select_multi_columns(const QStringList &columns, bool reorder = false);
    // Moves the current entry by `offset` rows; it ends current and selected.
    void _move_multi_column(int offset);
    // Fixes the list's height; computed once, at construction.
    void _set_multi_columns_height(int visible_rows);

protected:
    bool event(QEvent *event) override;

private:
    // Makes the smallest size one at which every shown row stays whole.
    void _fit_minimum_size();
    void _set_row_visible(QWidget *widget, bool visible);
    void _set_row_label(QWidget *widget, const QString &text);

    Prompts &_prompts;
    QFormLayout *_form = nullptr;
    QComboBox *_type_combo = nullptr;
    QComboBox *_target_column = nullptr;
    QListWidget *_multi_columns = nullptr;
    QHBoxLayout *_multi_buttons = nullptr;
    QPushButton *_multi_move_up_button = nullptr;
    QPushButton *_multi_move_down_button = nullptr;
    QLineEdit *_value1 = nullptr;
    QLineEdit *_value2 = nullptr;
    QLabel *_help_label = nullptr;
};

} // namespace velmora_gui::gui
