/*
 * Shows the form for one conversion rule and turns its input into a core::TransformRule. The kind
 * chosen in _type_combo steers everything: _update_form takes the visible rows, labels and help
 * text from KIND_FORMS, and validation, building and loading each switch on the same kind. OK
 * leads to _submit, which closes the dialog only after _validate_inputs finds nothing to report;
 * the caller then asks build_rule for the rule while the widgets still exist. For an edit,
 * _load_rule does the reverse and fills the widgets from a rule. A new kind needs its place in the
 * table and in all three switches.
 */
#include "velmora_gui/gui/rule_dialog.h"

#include "velmora_gui/core/text.h"
#include "velmora_gui/gui/prompts.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <variant>

namespace velmora_gui::gui {
namespace {

using core::RuleType;
using json = nlohmann::ordered_json;

// The rows each kind shows, its value-row labels and its help text. The flags are
// fixed by the kind: the single column for rename and both replaces, the column list
// for drop, reorder and trim, the first value for all that take a text, the second
// for the kinds with an optional text.
struct KindForm {
    RuleType type;
    bool single_column;
    bool multi;
    bool value1;
    bool value2;
    QStringView value1_label;
    QStringView value2_label;
    QStringView help;
};

// Looked up by type, so the order is free except for the first entry, which form_of uses as its
// fallback.
constexpr KindForm KIND_FORMS[] = {
    {RuleType::RENAME_COLUMN, true, false, true, false, u"新しい列名", u"",
     u"対象列を新しい列名へ変更します。新しい列名を入力します。"},
    {RuleType::DROP_COLUMN, false, true, false, false, u"値1", u"値2",
     u"列一覧から削除したい列を複数選択します。"},
    {RuleType::REORDER_COLUMNS, false, true, false, false, u"値1", u"値2",
     u"列一覧から優先したい列を選択し、上へ/下へで順番を調整します。未選択列は後ろに残ります。"},
    {RuleType::REPLACE_TEXT, true, false, true, true, u"置換前", u"置換後",
     u"対象列の文字列を通常置換します。置換前と置換後を入力します。"},
    {RuleType::REGEX_REPLACE, true, false, true, true, u"検索パターン", u"置換後",
     u"対象列の文字列を正規表現で置換します。検索パターンと置換後を入力します。"},
    {RuleType::TRIM_WHITESPACE, false, true, false, false, u"値1", u"値2",
     u"列一覧から対象列を複数選択します。前後空白を削除します。"},
    {RuleType::ADD_CONSTANT_COLUMN, false, false, true, true, u"新規列名", u"固定値",
     u"新規列名と固定値を入力します。"},
};

const KindForm &form_of(RuleType type)
{
    for (const KindForm &form : KIND_FORMS)
        if (form.type == type)
            return form;
    return KIND_FORMS[0];
}

constexpr QStringView INPUT_ERROR_TITLE = u"入力エラー";
constexpr QStringView SELECT_TARGET_COLUMN = u"対象列を選択してください。";

// Text made of whitespace alone counts as blank.
bool is_blank(const QString &text)
{
    return core::trimmed_view(text).isEmpty();
}

// Rules made by rule_from_dict hold every key of their kind; anything else loads as
// empty rather than failing inside the window's handler.
QString text_param(const core::RuleParams &params, QStringView key)
{
    // find() gives null for a missing key and get_if gives null for a value of another type, so
    // both cases end as an empty string.
    const core::ParamValue *value = params.find(key);
    const auto *text = value ? std::get_if<QString>(value) : nullptr;
    return text ? *text : QString();
}

QStringList list_param(const core::RuleParams &params, QStringView key)
{
    const core::ParamValue *value = params.find(key);
    const auto *list = value ? std::get_if<QStringList>(value) : nullptr;
    return list ? *list : QStringList();
}

json json_list(const QStringList &names)
{
    // Created as an array explicitly: a default json value is null, and an empty list of names
    // would stay null instead of becoming [].
    json list = json::array();
    for (const QString &name : names)
        list.push_back(core::to_utf8(name));
    return list;
}

} // namespace

// Creates the widgets for every kind at once and later only shows or hides them. The rule's values
// are loaded last, when the rows and connections they depend on exist.
RuleDialog::RuleDialog(const QStringList &columns, Prompts &prompts, QWidget *parent,
                       const std::optional<core::TransformRule> &rule)
    : QDialog(parent), _prompts(prompts)
{
    setWindowTitle(rule ? QStringLiteral("ルール編集") : QStringLiteral("ルール追加"));

    auto *box = new QVBoxLayout(this);
    _form = new QFormLayout;
    _form->setObjectName(QStringLiteral("form"));
    box->addLayout(_form);

    _type_combo = new QComboBox(this);
    _type_combo->setObjectName(QStringLiteral("type_combo"));
    // The label is what the user sees; the type's text value is stored as item data, and
    // rule_type() and _load_rule find the kind through it.
    for (const auto &[type, label] : core::RULE_LABELS)
        _type_combo->addItem(label.toString(), core::rule_type_value(type));
    _form->addRow(QStringLiteral("ルール種別"), _type_combo);

    _target_column = new QComboBox(this);
    _target_column->setObjectName(QStringLiteral("target_column"));
    // Editable, so that a column missing from the loaded table can still be typed in or kept from
    // an existing rule.
    _target_column->setEditable(true);
    // Column names are matched exactly; Qt's case-insensitive default would turn a
    // typed "id" into an existing "ID" when Enter is pressed.
    _target_column->completer()->setCaseSensitivity(Qt::CaseSensitive);
    _target_column->addItems(columns);
    _form->addRow(QStringLiteral("対象列"), _target_column);

    _multi_columns = new QListWidget(this);
    _multi_columns->setObjectName(QStringLiteral("multi_columns"));
    // In this mode a click toggles one row and leaves the other selected rows alone, so several
    // columns can be picked without modifier keys.
    _multi_columns->setSelectionMode(QAbstractItemView::MultiSelection);
    _multi_columns->setAlternatingRowColors(true);
    _multi_columns->addItems(columns);
    // Called after the columns are added, because the height is measured from the first row.
    _set_multi_columns_height(5);
    _form->addRow(QStringLiteral("列一覧"), _multi_columns);

    // Both buttons sit in one widget, so _update_form can show or hide them as a single form row
    // through parentWidget().
    auto *multi_button_row = new QWidget(this);
    multi_button_row->setObjectName(QStringLiteral("multi_button_row"));
    _multi_buttons = new QHBoxLayout(multi_button_row);
    _multi_buttons->setContentsMargins(0, 0, 0, 0);
    _multi_move_up_button = new QPushButton(QStringLiteral("上へ"), multi_button_row);
    _multi_move_up_button->setObjectName(QStringLiteral("multi_move_up_button"));
    _multi_move_down_button = new QPushButton(QStringLiteral("下へ"), multi_button_row);
    _multi_move_down_button->setObjectName(QStringLiteral("multi_move_down_button"));
    // A button of a dialog takes Enter for itself once it has the focus: after a
    // move, Enter would move the column again instead of pressing OK.
    _multi_move_up_button->setAutoDefault(false);
    _multi_move_down_button->setAutoDefault(false);
    _multi_buttons->addWidget(_multi_move_up_button);
    _multi_buttons->addWidget(_multi_move_down_button);
    _multi_buttons->addStretch(1);
    _form->addRow(QString(), multi_button_row);

    _value1 = new QLineEdit(this);
    _value1->setObjectName(QStringLiteral("value1"));
    // This label and the one of the second value are placeholders that _update_form replaces
    // according to the kind.
    _form->addRow(QStringLiteral("値1"), _value1);
    _value2 = new QLineEdit(this);
    _value2->setObjectName(QStringLiteral("value2"));
    _form->addRow(QStringLiteral("値2"), _value2);

    _help_label = new QLabel(this);
    _help_label->setObjectName(QStringLiteral("help_label"));
    _help_label->setWordWrap(true);
    box->addWidget(_help_label);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("button_box"));
    // Connected to _submit and not to accept(), so that OK cannot close the dialog with incomplete
    // input.
    connect(buttons, &QDialogButtonBox::accepted, this, &RuleDialog::_submit);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    box->addWidget(buttons);

    // Connected after the combo box was filled: adding its first item changes the index, and
    // _update_form would then have run before the other widgets existed.
    connect(_type_combo, &QComboBox::currentIndexChanged, this, [this] { _update_form(); });
    connect(_multi_move_up_button, &QPushButton::clicked, this, [this] { _move_multi_column(-1); });
    connect(_multi_move_down_button, &QPushButton::clicked, this, [this] { _move_multi_column(1); });

    // The initial kind was selected before the connection was made, so the form has to be brought
    // in line with it once by hand.
    _update_form();
    if (rule)
        _load_rule(*rule);
}

core::RuleType RuleDialog::rule_type() const
{
    return core::rule_type_from_value(_type_combo->currentData().toString());
}

// Label and field are separate widgets and must be hidden together. The row of move buttons was
// added with an empty text and has no label, hence the null check.
void RuleDialog::_set_row_visible(QWidget *widget, bool visible)
{
    if (QWidget *label = _form->labelForField(widget))
        label->setVisible(visible);
    widget->setVisible(visible);
}

void RuleDialog::_set_row_label(QWidget *widget, const QString &text)
{
    // The cast gives null both for a missing label and for one that is not a QLabel.
    if (auto *label = qobject_cast<QLabel *>(_form->labelForField(widget)))
        label->setText(text);
}

// Changes visibility, enabled state and texts but clears no input, so a value typed under one kind
// is still there after switching to another.
void RuleDialog::_update_form()
{
    const RuleType kind = rule_type();
    const KindForm &form = form_of(kind);
    // The move buttons belong to reordering alone, while the column list is shared with drop and
    // trim; that is why they are not covered by the table's flags.
    const bool reorder = kind == RuleType::REORDER_COLUMNS;

    _set_row_visible(_target_column, form.single_column);
    _set_row_visible(_multi_columns, form.multi);
    _set_row_visible(_value1, form.value1);
    _set_row_visible(_value2, form.value2);
    _set_row_visible(_multi_move_up_button->parentWidget(), reorder);

    _target_column->setEnabled(form.single_column);
    _multi_columns->setEnabled(form.multi);
    _multi_move_up_button->setEnabled(reorder);
    _multi_move_down_button->setEnabled(reorder);
    _value1->setEnabled(form.value1);
    _value2->setEnabled(form.value2);

    _set_row_label(_value1, form.value1_label.toString());
    _set_row_label(_value2, form.value2_label.toString());
    _help_label->setText(form.help.toString());
    // Comes before adjustSize(), so the resize already respects the minimum for the rows now
    // visible.
    _fit_minimum_size();
    // An open dialog does not grow by itself when a kind shows more rows, and the
    // fixed-height column list would then overlap the rows below it; nor does it
    // shrink, which would leave empty bands.
    if (isVisible())
        adjustSize();
}

bool RuleDialog::event(QEvent *event)
{
    // The layout has just taken in a change of rows, fonts or style.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest)
        _fit_minimum_size();
    return handled;
}

void RuleDialog::_fit_minimum_size()
{
    // The layout's own minimum gives the wrapped help text a single line; at the
    // narrowest width it takes more, and the rows above would be pressed together.
    // Activating first brings the layout's figures up to date with the rows shown.
    QLayout *box = layout();
    box->activate();
    const QSize minimum = box->totalMinimumSize();
    // If the plain minimum is 300 by 200 and the wrapped text needs a height of 240 at width 300,
    // the result is 300 by 240. The larger height is taken, so the plain minimum remains the
    // floor.
    setMinimumSize(minimum.width(), std::max(minimum.height(), box->totalMinimumHeightForWidth(minimum.width())));
}

// On a problem the dialog stays open with its input intact, so the user can correct it.
void RuleDialog::_submit()
{
    const QString message = _validate_inputs();
    if (!message.isEmpty()) {
        _prompts.warning(this, INPUT_ERROR_TITLE.toString(), message);
        return;
    }
    accept();
}

// Returns the message for the first problem found, or an empty string when the input is
// acceptable. Fields the chosen kind does not use are ignored, and the second value is not checked
// for any kind, so a replacement text or a constant may be empty.
QString RuleDialog::_validate_inputs() const
{
    const QString column = _target_column->currentText();
    const QString value1 = _value1->text();
    // A lambda, so the list is searched only for the kinds that work on selected columns.
    const auto none_selected = [this] { return _selected_multi_columns().isEmpty(); };

    switch (rule_type()) {
    case RuleType::RENAME_COLUMN:
        if (is_blank(column))
            return SELECT_TARGET_COLUMN.toString();
        if (is_blank(value1))
            return QStringLiteral("新しい列名を入力してください。");
        break;
    case RuleType::DROP_COLUMN:
        if (none_selected())
            return QStringLiteral("削除する列を1つ以上選択してください。");
        break;
    case RuleType::REORDER_COLUMNS:
        if (none_selected())
            return QStringLiteral("並び替える列を1つ以上選択してください。");
        break;
    case RuleType::REPLACE_TEXT:
        if (is_blank(column))
            return SELECT_TARGET_COLUMN.toString();
        // Because is_blank trims, a search text of spaces alone is refused as well.
        if (is_blank(value1))
            return QStringLiteral("置換前の文字列を入力してください。");
        break;
    case RuleType::REGEX_REPLACE:
        if (is_blank(column))
            return SELECT_TARGET_COLUMN.toString();
        if (is_blank(value1))
            return QStringLiteral("検索パターンを入力してください。");
        break;
    case RuleType::TRIM_WHITESPACE:
        if (none_selected())
            return QStringLiteral("空白を削除する列を1つ以上選択してください。");
        break;
    case RuleType::ADD_CONSTANT_COLUMN:
        if (is_blank(value1))
            return QStringLiteral("新規列名を入力してください。");
        break;
    }
    return QString();
}

// Collects the input as a json object and leaves its interpretation to rule_from_dict. Renaming
// "id" to "code" gives source_column "id" and new_name "code" beside the type. The keys must match
// those read in _load_rule, or an edited rule would open with empty fields. A ValidationError is
// not caught here; the caller turns it into a warning.
core::TransformRule RuleDialog::build_rule() const
{
    const RuleType kind = rule_type();
    // Texts go in as typed: rule_from_dict trims the required ones itself.
    const std::string column = core::to_utf8(_target_column->currentText());
    const std::string value1 = core::to_utf8(_value1->text());
    const std::string value2 = core::to_utf8(_value2->text());

    json data;
    data["type"] = core::to_utf8(core::rule_type_value(kind));
    switch (kind) {
    case RuleType::RENAME_COLUMN:
        data["source_column"] = column;
        data["new_name"] = value1;
        break;
    case RuleType::DROP_COLUMN:
        data["target_columns"] = json_list(_selected_multi_columns());
        break;
    case RuleType::REORDER_COLUMNS:
        // The selected names come in the order shown in the list, so the order arranged with the
        // move buttons becomes the rule's column order.
        data["ordered_columns"] = json_list(_selected_multi_columns());
        break;
    case RuleType::REPLACE_TEXT:
        data["target_column"] = column;
        data["from_text"] = value1;
        data["to_text"] = value2;
        break;
    case RuleType::REGEX_REPLACE:
        data["target_column"] = column;
        data["pattern"] = value1;
        data["replacement"] = value2;
        break;
    case RuleType::TRIM_WHITESPACE:
        data["target_columns"] = json_list(_selected_multi_columns());
        break;
    case RuleType::ADD_CONSTANT_COLUMN:
        data["new_column"] = value1;
        data["value"] = value2;
        break;
    }
    return core::rule_from_dict(data);
}

void RuleDialog::_load_rule(const core::TransformRule &rule)
{
    _type_combo->setCurrentIndex(_type_combo->findData(core::rule_type_value(rule.type)));
    // Setting the index triggers an update only when the index changes; this call also covers a
    // rule whose kind was already selected.
    _update_form();

    const core::RuleParams &params = rule.params;
    // The name shows as typed text even when the table lacks it, so that an
    // unchanged rule can be saved again.
    const auto set_column = [this](const QString &name) {
        const int index = _target_column->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (index >= 0)
            _target_column->setCurrentIndex(index);
        // Set after the index, because selecting an entry overwrites the edit text. currentText()
        // returns the edit text, so a name absent from the list is still validated and built.
        _target_column->setEditText(name);
    };

    switch (rule.type) {
    case RuleType::RENAME_COLUMN:
        set_column(text_param(params, u"source_column"));
        _value1->setText(text_param(params, u"new_name"));
        break;
    case RuleType::DROP_COLUMN:
        _select_multi_columns(list_param(params, u"target_columns"));
        break;
    case RuleType::REORDER_COLUMNS:
        // Reordering also moves the rule's columns to the top in their saved order; for the other
        // list kinds the order has no such role and the table's order is kept.
        _select_multi_columns(list_param(params, u"ordered_columns"), true);
        break;
    case RuleType::REPLACE_TEXT:
        set_column(text_param(params, u"target_column"));
        _value1->setText(text_param(params, u"from_text"));
        _value2->setText(text_param(params, u"to_text"));
        break;
    case RuleType::REGEX_REPLACE:
        set_column(text_param(params, u"target_column"));
        _value1->setText(text_param(params, u"pattern"));
        _value2->setText(text_param(params, u"replacement"));
        break;
    case RuleType::TRIM_WHITESPACE:
        _select_multi_columns(list_param(params, u"target_columns"));
        break;
    case RuleType::ADD_CONSTANT_COLUMN:
        _value1->setText(text_param(params, u"new_column"));
        _value2->setText(text_param(params, u"value"));
        break;
    }
}

// Selects the named columns and, with reorder set, first rearranges the list. For entries a, b, c,
// d and the names c, a the list becomes c, a, b, d with c and a selected. Names that are not in
// the list are left out.
void RuleDialog::_select_multi_columns(const QStringList &columns, bool reorder)
{
    QStringList names;
    for (const QString &column : columns) {
        QString name = core::trimmed(column);
        if (!name.isEmpty())
            names.append(std::move(name));
    }

    if (reorder) {
        // Copies of the texts, needed because clear() below deletes the items themselves.
        QStringList current_items;
        for (int row = 0; row < _multi_columns->count(); ++row)
            current_items.append(_multi_columns->item(row)->text());
        QStringList order;
        for (const QString &name : names)
            if (current_items.contains(name))
                order.append(name);
        for (const QString &item : current_items)
            if (!names.contains(item))
                order.append(item);
        _multi_columns->clear();
        _multi_columns->addItems(order);
    }

    // Entries are compared untrimmed: an entry " a " is not the name "a".
    for (int row = 0; row < _multi_columns->count(); ++row) {
        QListWidgetItem *item = _multi_columns->item(row);
        // Sets both states, so a row selected earlier but not named by the rule is deselected.
        item->setSelected(names.contains(item->text()));
    }
}

// Moves the current row, which need not be a selected one, by one step. At either end of the list,
// or without a current row, nothing happens.
void RuleDialog::_move_multi_column(int offset)
{
    if (!_multi_columns->isEnabled())
        return;
    const int current_row = _multi_columns->currentRow();
    if (current_row < 0)
        return;
    const int target_row = current_row + offset;
    if (target_row < 0 || target_row >= _multi_columns->count())
        return;
    // takeItem hands the item over to this method and insertItem gives it back to the list, so it
    // must not be deleted in between. Moving a down in a, b, c leaves b, c, and inserting at row 1
    // gives b, a, c.
    QListWidgetItem *item = _multi_columns->takeItem(current_row);
    _multi_columns->insertItem(target_row, item);
    // NoUpdate makes the row current without touching the selection of the other rows; the default
    // would change it in this selection mode.
    _multi_columns->setCurrentRow(target_row, QItemSelectionModel::NoUpdate);
    // Taking an item out drops its selection, so it is selected again here. A row that was merely
    // current becomes selected by being moved.
    item->setSelected(true);
}

// Gathers the selected names as a set and then walks the rows from top to bottom, because
// selectedItems() does not promise the order on screen, which a reorder rule depends on.
QStringList RuleDialog::_selected_multi_columns() const
{
    QSet<QString> selected;
    for (const QListWidgetItem *item : _multi_columns->selectedItems()) {
        QString name = core::trimmed(item->text());
        // A column whose name is blank cannot be addressed by a rule, so it is left out even when
        // selected.
        if (!name.isEmpty())
            selected.insert(std::move(name));
    }
    QStringList result;
    for (int row = 0; row < _multi_columns->count(); ++row) {
        QString name = core::trimmed(_multi_columns->item(row)->text());
        if (selected.contains(name))
            result.append(std::move(name));
    }
    return result;
}

void RuleDialog::_set_multi_columns_height(int visible_rows)
{
    // An empty list has no row to measure and gives -1; the height is then estimated from the
    // font.
    int row_height = _multi_columns->sizeHintForRow(0);
    if (row_height <= 0)
        row_height = fontMetrics().height() + 8;
    // The frame counts twice, for top and bottom, plus 4 pixels to spare: a row height of 20, 5
    // rows and a frame width of 1 give 100 + 2 + 4 = 106.
    _multi_columns->setFixedHeight(row_height * visible_rows + 2 * _multi_columns->frameWidth() + 4);
}

} // namespace velmora_gui::gui
