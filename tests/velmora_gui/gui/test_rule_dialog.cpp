/*
 * Drives the rule dialog through its widgets and checks what a user would see and the rule that
 * comes out. Tests reach the widgets through a form helper, and scripted prompts record warnings
 * in place of real message boxes. A typical test chooses a kind, fills the fields, presses OK,
 * then compares either the recorded warning or the built rule as JSON text. The layout tests show
 * the dialog for real, so they must wait for it to be exposed and let pending events run before
 * they read sizes. Prompts are created before the dialog that refers to them and must outlive it.
 */
#include "main_window_testing.h"

#include "velmora_gui/core/text.h"
#include "velmora_gui/errors.h"
#include "velmora_gui/gui/rule_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

using namespace velmora_gui;
using namespace velmora_gui::core;
using namespace velmora_gui::gui;
using namespace velmora_gui::gui::testing;
using json = nlohmann::ordered_json;

namespace {

// Four short names that most tests offer as table columns. Expected orders such as "a, c, b, d"
// below are rearrangements of this list.
const QStringList ABCD{"a", "b", "c", "d"};

// Kind selector index, in kind order.
enum Kind { RENAME, DROP, REORDER, REPLACE, REGEX, TRIM, ADD_CONSTANT };

// Comparing JSON as text lets a failed QCOMPARE print both rules. The json type here is
// ordered_json, which keeps insertion order, so two rules with the same keys in a different order
// count as different.
QString dump(const json &value)
{
    return QString::fromUtf8(value.dump().c_str());
}

// Parsing and dumping again removes differences in spacing and escapes between the expected text
// and the built rule, but not in key order. An empty text makes the parser throw, so callers with
// no expected rule must not come here.
QString normalised(const char *text)
{
    return dump(json::parse(text));
}

// One name more than the five rows that the list's height is worked out from, so in the layout
// tests the list has more entries than it can show at once.
const QStringList SIX_COLUMNS{"a", "b", "c", "d", "e", "f"};

// The size a dialog takes when it opens with `kind` already chosen.
QSize opened_size(int kind)
{
    // The kind is set before show(), so the size returned is that of a first layout, with no
    // earlier kind's rows behind it. The dialog is destroyed on return, and the caller's own
    // dialog is not touched.
    ScriptedPrompts prompts;
    RuleDialog dialog(SIX_COLUMNS, prompts);
    RuleDialogForm(dialog).type->setCurrentIndex(kind);
    dialog.show();
    return dialog.size();
}

// A dialog over `columns` with `kind` chosen, shown: wait for it to be exposed.
struct ShownDialog {
    // Choosing the kind before show() makes it the one the dialog opens with. The constructor does
    // not wait, since QVERIFY can only return from the test function itself.
    ShownDialog(const QStringList &columns, int kind) : dialog(columns, prompts), f(dialog)
    {
        f.type->setCurrentIndex(kind);
        dialog.show();
    }

    // The order of these three members matters: they are built from top to bottom, the dialog
    // takes the prompts and the form takes the dialog. Destruction runs the other way, so the
    // prompts outlive the dialog.
    ScriptedPrompts prompts;
    RuleDialog dialog;
    const RuleDialogForm f;
};

// Whether a selector's current text has room in its edit area.
bool text_fits(const QComboBox *combo)
{
    // initFrom() copies the general widget state such as size, font metrics and direction, and
    // leaves the combo box's own options at their defaults. That suits the kind selector, which is
    // not editable.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    // The style is asked for the edit field alone, so the arrow and the frame do not count as room
    // for the text.
    const QRect area = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    return area.width() >= combo->fontMetrics().horizontalAdvance(combo->currentText())
        && area.height() >= combo->fontMetrics().height();
}

} // namespace

// Qt Test runs a slot once per row of the table filled by the slot of the same name with _data
// added. The types named in addColumn, streamed into newRow and read by QFETCH must agree exactly,
// which is why the enum values are cast to int.
class TestRuleDialog : public QObject {
    Q_OBJECT

private slots:
    void new_dialog_starts_as_rename()
    {
        ScriptedPrompts prompts;
        QWidget parent;
        RuleDialog dialog(ABCD, prompts, &parent);
        RuleDialogForm f(dialog);

        QCOMPARE(dialog.windowTitle(), QStringLiteral("ルール追加"));
        QCOMPARE(dialog.parentWidget(), &parent);
        QCOMPARE(dialog.rule_type(), RuleType::RENAME_COLUMN);
        QCOMPARE(f.type->currentText(), QStringLiteral("列名変更"));
        QCOMPARE(combo_items(f.type), QStringList({"列名変更", "不要列削除", "列順変更", "文字列置換", "正規表現置換",
                                     "空白トリム", "固定値列追加"}));
        QVERIFY(!f.type->isEditable());
        QVERIFY(f.column->isEditable());

        // Rows and their labels, top to bottom.
        QCOMPARE(f.form->rowCount(), 6);
        QCOMPARE(f.label(f.type), QStringLiteral("ルール種別"));
        QCOMPARE(f.label(f.column), QStringLiteral("対象列"));
        QCOMPARE(f.label(f.list), QStringLiteral("列一覧"));
        // The row with the move buttons has no label of its own, so the form layout returns null
        // for it.
        QCOMPARE(f.form->labelForField(f.button_row), nullptr);
        QCOMPARE(f.up->parentWidget(), f.button_row);
        QCOMPARE(f.up->text(), QStringLiteral("上へ"));
        QCOMPARE(f.down->text(), QStringLiteral("下へ"));

        // The dialog is not shown in this test, so isVisible() would be false for its children
        // whatever the kind. The form helper's own check is used instead.
        QVERIFY(f.shown(f.type));
        QVERIFY(f.shown(f.column));
        QVERIFY(f.shown(f.value1));
        QVERIFY(!f.shown(f.list));
        QVERIFY(!f.shown(f.value2));
        QCOMPARE(f.column->currentText(), QStringLiteral("a"));
        QCOMPARE(f.label(f.value1), QStringLiteral("新しい列名"));
        QCOMPARE(f.help->text(), QStringLiteral("対象列を新しい列名へ変更します。新しい列名を入力します。"));
        QVERIFY(f.help->wordWrap());
        QVERIFY(f.value1->text().isEmpty());
        QVERIFY(f.value2->text().isEmpty());
        // The list is filled from the columns even while its row is hidden, so a later switch to a
        // list kind finds its entries ready.
        QCOMPARE(f.entries(), ABCD);
        QVERIFY(f.selected().isEmpty());
        QCOMPARE(f.list->selectionMode(), QAbstractItemView::MultiSelection);
        QVERIFY(f.list->alternatingRowColors());
        // The height is five rows of the first entry's size hint, both frame edges and 4 pixels
        // more. With a hint of 20 and a frame of 1 that is 20 * 5 + 2 + 4 = 106.
        QCOMPARE(f.list->height(), f.list->sizeHintForRow(0) * 5 + 2 * f.list->frameWidth() + 4);
    }

    void no_columns_gives_empty_fields_and_font_height()
    {
        ScriptedPrompts prompts;
        RuleDialog dialog({}, prompts);
        RuleDialogForm f(dialog);
        QVERIFY(f.column->currentText().isEmpty());
        QCOMPARE(f.list->count(), 0);
        // An empty list has no row to measure, since sizeHintForRow(0) gives -1, so the height
        // comes from the font instead. With a font height of 16 and a frame of 1 it is (16 + 8) *
        // 5 + 2 + 4 = 126.
        QCOMPARE(f.list->height(), (dialog.fontMetrics().height() + 8) * 5 + 2 * f.list->frameWidth() + 4);
    }

    void form_per_kind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<RuleType>("type");
        QTest::addColumn<bool>("single");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<bool>("value1");
        QTest::addColumn<bool>("value2");
        // Labels are compared even for fields that are hidden, so a label left over from the kind
        // shown before fails the test.
        QTest::addColumn<QString>("label1");
        QTest::addColumn<QString>("label2");
        QTest::addColumn<QString>("help");

        // The hidden second value has an empty label here, whereas drop, reorder and trim fall
        // back to 値1 and 値2 for their hidden fields.
        QTest::newRow("rename: column and new name")
            << int(RENAME) << RuleType::RENAME_COLUMN << true << false << false << true << false
            << "新しい列名" << "" << "対象列を新しい列名へ変更します。新しい列名を入力します。";
        QTest::newRow("drop: column list only")
            << int(DROP) << RuleType::DROP_COLUMN << false << true << false << false << false << "値1"
            << "値2" << "列一覧から削除したい列を複数選択します。";
        QTest::newRow("reorder: column list with move buttons")
            << int(REORDER) << RuleType::REORDER_COLUMNS << false << true << true << false << false << "値1"
            << "値2" << "列一覧から優先したい列を選択し、上へ/下へで順番を調整します。未選択列は後ろに残ります。";
        QTest::newRow("replace: column, from and to")
            << int(REPLACE) << RuleType::REPLACE_TEXT << true << false << false << true << true << "置換前"
            << "置換後" << "対象列の文字列を通常置換します。置換前と置換後を入力します。";
        QTest::newRow("regex: column, pattern and replacement")
            << int(REGEX) << RuleType::REGEX_REPLACE << true << false << false << true << true
            << "検索パターン" << "置換後"
            << "対象列の文字列を正規表現で置換します。検索パターンと置換後を入力します。";
        QTest::newRow("trim: column list only")
            << int(TRIM) << RuleType::TRIM_WHITESPACE << false << true << false << false << false << "値1"
            << "値2" << "列一覧から対象列を複数選択します。前後空白を削除します。";
        QTest::newRow("add constant: name and value, no column")
            << int(ADD_CONSTANT) << RuleType::ADD_CONSTANT_COLUMN << false << false << false << true << true
            << "新規列名" << "固定値" << "新規列名と固定値を入力します。";
    }
    void form_per_kind()
    {
        QFETCH(int, kind);
        QFETCH(RuleType, type);
        QFETCH(bool, single);
        QFETCH(bool, multi);
        QFETCH(bool, moves);
        QFETCH(bool, value1);
        QFETCH(bool, value2);
        QFETCH(QString, label1);
        QFETCH(QString, label2);
        QFETCH(QString, help);

        ScriptedPrompts prompts;
        RuleDialog dialog(ABCD, prompts);
        RuleDialogForm f(dialog);
        // Pass through another kind first, so that every row must be reset, not just left as built.
        f.type->setCurrentIndex(kind == REORDER ? RENAME : REORDER);
        // The detour is what gives the rename row something to test: a new dialog already stands
        // at index 0, and setting the same index again emits no change signal.
        f.type->setCurrentIndex(kind);

        QCOMPARE(dialog.rule_type(), type);
        QVERIFY(f.shown(f.type));
        QVERIFY(f.type->isEnabled());
        QCOMPARE(f.shown(f.column), single);
        QCOMPARE(f.column->isEnabled(), single);
        QCOMPARE(f.shown(f.list), multi);
        QCOMPARE(f.list->isEnabled(), multi);
        // The two buttons share one container, so the row is hidden as a whole, while enabling is
        // checked on each button.
        QCOMPARE(f.shown(f.button_row), moves);
        QCOMPARE(f.up->isEnabled(), moves);
        QCOMPARE(f.down->isEnabled(), moves);
        QCOMPARE(f.shown(f.value1), value1);
        QCOMPARE(f.value1->isEnabled(), value1);
        QCOMPARE(f.shown(f.value2), value2);
        QCOMPARE(f.value2->isEnabled(), value2);
        QCOMPARE(f.label(f.value1), label1);
        QCOMPARE(f.label(f.value2), label2);
        QCOMPARE(f.label(f.column), QStringLiteral("対象列"));
        QCOMPARE(f.label(f.list), QStringLiteral("列一覧"));
        QCOMPARE(f.help->text(), help);
    }

    // Sets the fields of one kind, presses OK, and checks the warning or the accepted rule.
    void submit_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("select");
        QTest::addColumn<QString>("value1");
        QTest::addColumn<QString>("value2");
        // A row fills either message or rule. An empty message means that OK must accept the
        // dialog and build the rule in the last column.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("rule");

        const QString column_message = "対象列を選択してください。";
        // The column holds an ASCII space and an ideographic space (U+3000). Both count as blank,
        // so the text is treated as if no column had been given.
        QTest::newRow("rename, column of ASCII and ideographic blanks")
            << int(RENAME) << " 　" << QStringList() << "x" << "" << column_message << "";
        QTest::newRow("rename, blank new name")
            << int(RENAME) << "a" << QStringList() << "　" << "" << "新しい列名を入力してください。" << "";
        // The column is not one of a, b, c and d but is still accepted, as the field is editable.
        // The spaces around both texts are gone in the rule.
        QTest::newRow("rename, column missing from the table is passed on")
            << int(RENAME) << " 伝票番号 " << QStringList() << " 番号 " << "" << ""
            << R"({"type":"rename_column","source_column":"伝票番号","new_name":"番号"})";
        QTest::newRow("drop, nothing selected")
            << int(DROP) << "a" << QStringList() << "" << "" << "削除する列を1つ以上選択してください。" << "";
        // The rule follows the order of the list and not the order of selection: choosing d and
        // then a gives ["a","d"].
        QTest::newRow("drop, d then a selected builds list order")
            << int(DROP) << "" << QStringList{"d", "a"} << "" << "" << ""
            << R"({"type":"drop_column","target_columns":["a","d"]})";
        QTest::newRow("reorder, nothing selected")
            << int(REORDER) << "a" << QStringList() << "" << "" << "並び替える列を1つ以上選択してください。" << "";
        QTest::newRow("reorder, selection in list order")
            << int(REORDER) << "" << QStringList{"c", "b"} << "" << "" << ""
            << R"({"type":"reorder_columns","ordered_columns":["b","c"]})";
        QTest::newRow("replace, blank column")
            << int(REPLACE) << "" << QStringList() << "x" << "" << column_message << "";
        QTest::newRow("replace, blank search text")
            << int(REPLACE) << "a" << QStringList() << " " << "y" << "置換前の文字列を入力してください。" << "";
        // The search text " x " becomes "x", and an empty replacement is valid because it deletes
        // what was found.
        QTest::newRow("replace, empty replacement is accepted")
            << int(REPLACE) << "b" << QStringList() << " x " << "" << ""
            << R"({"type":"replace_text","target_column":"b","from_text":"x","to_text":""})";
        QTest::newRow("regex, blank column")
            << int(REGEX) << "" << QStringList() << "\\d+" << "" << column_message << "";
        QTest::newRow("regex, blank pattern")
            << int(REGEX) << "a" << QStringList() << "" << "x" << "検索パターンを入力してください。" << "";
        // Unlike the search text above, the replacement keeps its outer spaces. The expected text
        // needs the longer raw string delimiter because the pattern ends in a parenthesis followed
        // by a quote, which would close a plain raw string early. The doubled backslashes in it
        // are JSON escapes for single ones.
        QTest::newRow("regex, replacement kept as typed")
            << int(REGEX) << "c" << QStringList() << "(\\d+)-(\\d+)" << " \\2/\\1 " << ""
            << R"j({"type":"regex_replace","target_column":"c","pattern":"(\\d+)-(\\d+)","replacement":" \\2/\\1 "})j";
        QTest::newRow("trim, nothing selected")
            << int(TRIM) << "a" << QStringList() << "x" << "" << "空白を削除する列を1つ以上選択してください。" << "";
        QTest::newRow("trim, selection")
            << int(TRIM) << "" << QStringList{"b"} << "" << "" << ""
            << R"({"type":"trim_whitespace","target_columns":["b"]})";
        QTest::newRow("add constant, blank name")
            << int(ADD_CONSTANT) << "a" << QStringList() << "  " << "v" << "新規列名を入力してください。" << "";
        // The column and list are hidden for this kind, so the blank column gives no warning and
        // the selected "a" does not reach the rule. The value keeps its spaces.
        QTest::newRow("add constant ignores a blank column and keeps the value's spaces")
            << int(ADD_CONSTANT) << "" << QStringList{"a"} << "区分" << " 固定 " << ""
            << R"({"type":"add_constant_column","new_column":"区分","value":" 固定 "})";
        QTest::newRow("add constant, empty value")
            << int(ADD_CONSTANT) << "" << QStringList() << "x" << "" << ""
            << R"({"type":"add_constant_column","new_column":"x","value":""})";
    }
    void submit()
    {
        QFETCH(int, kind);
        QFETCH(QString, column);
        QFETCH(QStringList, select);
        QFETCH(QString, value1);
        QFETCH(QString, value2);
        QFETCH(QString, message);
        QFETCH(QString, rule);

        ScriptedPrompts prompts;
        RuleDialog dialog(ABCD, prompts);
        RuleDialogForm f(dialog);
        f.type->setCurrentIndex(kind);
        // Setting the edit text directly allows names that are not among the entries, as well as
        // blanks.
        f.column->setEditText(column);
        f.select(select);
        f.value1->setText(value1);
        f.value2->setText(value2);

        // Called directly, the check returns its message without showing it. The single prompt
        // counted below therefore comes from pressing OK.
        QCOMPARE(dialog._validate_inputs(), message);
        f.ok();
        if (!message.isEmpty()) {
            QCOMPARE(prompts.calls.size(), size_t(1));
            const ScriptedPrompts::Call &call = prompts.calls[0];
            QCOMPARE(call.kind, QStringLiteral("warning"));
            QCOMPARE(call.parent, &dialog);
            QCOMPARE(call.title, QStringLiteral("入力エラー"));
            QCOMPARE(call.text, message);
            // A new dialog's result is already Rejected, so this shows that OK did not accept it,
            // not that the dialog was closed.
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            // Still open: every field as it was.
            QCOMPARE(f.column->currentText(), column);
            QCOMPARE(f.value1->text(), value1);
            QCOMPARE(f.value2->text(), value2);
            // RULE_LABELS is indexed by the selector's position, so the Kind values at the top
            // must stay in the same order as that table.
            QCOMPARE(dialog.rule_type(), RULE_LABELS[kind].first);
            return;
        }
        QVERIFY(prompts.calls.empty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The rule is built after the dialog was accepted, from the fields as they stand, so the
        // text compared is what a caller would get at that point.
        QCOMPARE(dump(dialog.build_rule().to_dict()), normalised(rule.toUtf8().constData()));
    }

    // Switching an open dialog to a kind with more rows must not leave rows overlapping.
    void shown_rows_never_overlap_after_a_kind_change_data()
    {
        QTest::addColumn<int>("kind");
        // The dialog opens as rename, so the last row changes nothing and checks the opening
        // layout. The others switch away from rename once.
        for (int kind : {DROP, REORDER, REPLACE, TRIM, ADD_CONSTANT, RENAME})
            QTest::newRow(qPrintable(RULE_LABELS[kind].second.toString())) << kind;
    }
    void shown_rows_never_overlap_after_a_kind_change()
    {
        QFETCH(int, kind);
        ScriptedPrompts prompts;
        RuleDialog dialog({"a", "b", "c", "d", "e", "f"}, prompts);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const RuleDialogForm f(dialog);
        f.type->setCurrentIndex(kind);
        // The form lays out its rows again in response to posted events, so geometry read before
        // they run could still be that of the previous kind.
        QCoreApplication::processEvents();
        std::vector<QRect> shown;
        // The widgets are listed from top to bottom, and hidden ones are left out, so neighbours
        // in the vector are neighbours on screen. The list type is spelled out because pointers to
        // different widget classes do not deduce to one common type.
        for (QWidget *w : std::initializer_list<QWidget *>{f.type, f.column, f.list, f.button_row, f.value1, f.value2})
            if (w->isVisible())
                shown.push_back(w->geometry());
        // QRect::bottom() is the last pixel inside the row, so rows that just touch pass: a row at
        // 0 with height 20 has its bottom at 19, and the next may start at 20 but not at 19.
        for (size_t i = 1; i < shown.size(); ++i)
            QVERIFY2(shown[i - 1].bottom() < shown[i].top(), "a row overlaps the one above it");
    }

    // A kind change shrinks as well as grows: no row overlaps, no empty band is left.
    void kind_change_gives_the_size_opened_with_that_kind_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Seven kinds paired with the six others give 42 rows, so both directions of each pair are
        // covered.
        for (int from = RENAME; from <= ADD_CONSTANT; ++from)
            for (int to = RENAME; to <= ADD_CONSTANT; ++to)
                if (from != to)
                    QTest::newRow(qPrintable(RULE_LABELS[from].second.toString() + QStringLiteral(" -> ")
                                             + RULE_LABELS[to].second.toString()))
                        << from << to;
    }
    void kind_change_gives_the_size_opened_with_that_kind()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        ShownDialog shown(SIX_COLUMNS, from);
        RuleDialog &dialog = shown.dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The same dialog goes to the other kind and back again. If the way there makes it larger,
        // the way back must make it smaller, and the reverse.
        for (int kind : {to, from}) {
            // The expected size is measured on a fresh dialog under the current font and style, so
            // the test holds no pixel numbers that depend on the platform.
            const QSize expected = opened_size(kind);
            shown.f.type->setCurrentIndex(kind);
            QCoreApplication::processEvents();
            QCOMPARE(dialog.size(), expected);
            // An equal size alone would not show that the rows are placed well inside it, so the
            // layout is examined too, and the faults found are joined into the failure message.
            const QStringList faults = layout_faults(&dialog);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        }
    }

    // The smallest size the dialog takes keeps every row whole and apart, the
    // wrapped help text included, whether it opened with the kind or switched to it,
    // and when the font grows while it is open.
    void minimum_size_keeps_every_row_whole_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("opened_with");
        QTest::addColumn<int>("font_pixels"); // 0: the default font
        QTest::addColumn<bool>("font_while_open");
        // There are three font cases: the default, 30 pixels set before the dialog is built, and
        // 30 pixels set while it is open. With seven kinds and two ways of reaching each, that
        // gives 42 rows.
        for (const auto &[font_pixels, font_while_open] : {std::pair{0, false}, {30, false}, {30, true}})
            for (int kind = RENAME; kind <= ADD_CONSTANT; ++kind)
                for (int opened_with : {kind, (kind + 1) % (ADD_CONSTANT + 1)}) {
                    // The other opening kind is the next one in order, wrapping at the end: for
                    // ADD_CONSTANT it is (6 + 1) % 7 = 0, which is RENAME. The row's name says
                    // which way was taken.
                    const QString font = !font_pixels ? QStringLiteral("default font")
                        : QStringLiteral("%1 px font%2").arg(font_pixels).arg(font_while_open ? " set while open" : "");
                    const QString how = opened_with == kind
                        ? QStringLiteral("opened")
                        : QStringLiteral("switched from ") + RULE_LABELS[opened_with].second.toString();
                    QTest::addRow("%s, %s, %s", qPrintable(RULE_LABELS[kind].second.toString()), qPrintable(how),
                                  qPrintable(font))
                        << kind << opened_with << font_pixels << font_while_open;
                }
    }
    void minimum_size_keeps_every_row_whole()
    {
        QFETCH(int, kind);
        QFETCH(int, opened_with);
        QFETCH(int, font_pixels);
        QFETCH(bool, font_while_open);
        // The application font is shared by the tests in this program. The guard puts it back even
        // when a failed QVERIFY or QCOMPARE returns early, so later tests do not run with the
        // large font.
        const QFont default_font = QApplication::font();
        const auto restore = qScopeGuard([&] { QApplication::setFont(default_font); });
        // The new font starts from the saved default, so the pixel size is the one thing that
        // differs between the cases.
        const auto set_font = [&] {
            QFont font = default_font;
            font.setPixelSize(font_pixels);
            QApplication::setFont(font);
        };
        // This must come before the dialog is built, so that its first layout already uses the
        // large font.
        if (font_pixels && !font_while_open)
            set_font();
        ShownDialog shown(SIX_COLUMNS, opened_with);
        RuleDialog &dialog = shown.dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // For the "opened" rows this is the kind already chosen, so nothing changes. For the
        // "switched" rows the change happens with the dialog on screen.
        shown.f.type->setCurrentIndex(kind);
        QCoreApplication::processEvents();
        if (font_while_open) {
            set_font();
            QCoreApplication::processEvents();
        }

        // As far as a user can drag an edge inwards, the window system stops at the minimum.
        dialog.resize(1, 1);
        QCoreApplication::processEvents();
        // Qt holds a resize to the widget's minimum, so asking for 1 by 1 must end exactly at
        // minimumSize(). The layout is then examined at that size, where rows have the least room.
        QCOMPARE(dialog.size(), dialog.minimumSize());
        QStringList faults = layout_faults(&dialog);
        // Qt's selector keeps the minimum it worked out for the font it first showed.
        if (!font_while_open && !text_fits(shown.f.type))
            faults.append(QStringLiteral("the kind's name is cut"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The column is blank, which OK would refuse with a warning. An empty prompt record shows that
    // Cancel does not run that check.
    void cancel_runs_no_test()
    {
        ScriptedPrompts prompts;
        RuleDialog dialog(ABCD, prompts);
        RuleDialogForm f(dialog);
        f.column->setEditText("");
        // A new dialog's result is already Rejected. Setting it to Accepted first means that the
        // final check can pass only if Cancel changed it.
        dialog.setResult(QDialog::Accepted);
        f.buttons->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(prompts.calls.empty());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // The rule is built here without pressing OK, so the dialog's own check is bypassed. The error
    // from the rule reaches the caller with its own text, which names source_column, and no prompt
    // is involved.
    void build_rule_passes_validation_error_on()
    {
        ScriptedPrompts prompts;
        RuleDialog dialog(ABCD, prompts);
        RuleDialogForm f(dialog);
        f.value1->setText("x");
        f.column->setEditText("　");
        try {
            dialog.build_rule();
            // Reached only when nothing was thrown. QFAIL records the failure and returns, so a
            // missing error cannot pass unnoticed.
            QFAIL("no ValidationError");
        } catch (const ValidationError &error) {
            QCOMPARE(error.user_message(), QStringLiteral("source_column は必須です。"));
        }
    }

    // Texts typed for one kind stay in the fields and are used by another kind that
    // shows the same field.
    void fields_carry_over_between_kinds_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("label1");
        QTest::addColumn<QString>("rule");

        // The second value is hidden while rename is chosen, but "v" set at that time is still
        // there and becomes the fixed value after the switch.
        QTest::newRow("rename text becomes the new column")
            << int(RENAME) << int(ADD_CONSTANT) << "新規列名"
            << R"({"type":"add_constant_column","new_column":"新列","value":"v"})";
        QTest::newRow("replace fields become the regex fields")
            << int(REPLACE) << int(REGEX) << "検索パターン"
            << R"({"type":"regex_replace","target_column":"b","pattern":"新列","replacement":"v"})";
        // The list is shared by the two kinds, so its selection of b and c goes over without being
        // made again.
        QTest::newRow("drop selection becomes the trim selection")
            << int(DROP) << int(TRIM) << "値1" << R"({"type":"trim_whitespace","target_columns":["b","c"]})";
    }
    void fields_carry_over_between_kinds()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, label1);
        QFETCH(QString, rule);

        ScriptedPrompts prompts;
        RuleDialog dialog(ABCD, prompts);
        RuleDialogForm f(dialog);
        // The fields are filled under the first kind and left alone after the switch. Whatever OK
        // then reads must have survived the change of kind.
        f.type->setCurrentIndex(from);
        f.column->setEditText("b");
        f.value1->setText("新列");
        f.value2->setText("v");
        // Selected as c, b but expected below as b, c, since selections are read in list order.
        f.select({"c", "b"});
        f.type->setCurrentIndex(to);

        QCOMPARE(f.label(f.value1), label1);
        QCOMPARE(f.value1->text(), QStringLiteral("新列"));
        QCOMPARE(f.selected(), QStringList({"b", "c"}));
        f.ok();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dump(dialog.build_rule().to_dict()), normalised(rule.toUtf8().constData()));
    }

    // An edit fills the fields from the rule; OK at once rebuilds it (or warns when
    // the list offers none of the rule's columns).
    void edit_loads_rule_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value1");
        QTest::addColumn<QString>("value2");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("message");
        // This can differ from the loaded rule: columns that the table lacks are dropped from list
        // kinds, and drop targets come back in table order.
        QTest::addColumn<QString>("rebuilt");

        const QString rename = R"({"type":"rename_column","source_column":"c","new_name":"コード"})";
        const QString replace = R"({"type":"replace_text","target_column":"b","from_text":"株式会社","to_text":"(株) "})";
        // The column 外 is not in the table. A single-column kind keeps such a name in its editable
        // field, whereas a list kind can offer only what is in its list.
        const QString regex = R"({"type":"regex_replace","target_column":"外","pattern":"^0+","replacement":""})";
        const QString add = R"({"type":"add_constant_column","new_column":"区分","value":" A "})";

        QTest::newRow("rename") << rename << ABCD << "列名変更" << "c" << "コード" << "" << ABCD << QStringList()
                                << "" << rename;
        QTest::newRow("replace") << replace << ABCD << "文字列置換" << "b" << "株式会社" << "(株) " << ABCD
                                 << QStringList() << "" << replace;
        QTest::newRow("regex on a column the table lacks")
            << regex << ABCD << "正規表現置換" << "外" << "^0+" << "" << ABCD << QStringList() << "" << regex;
        // The rule names no source column, so the hidden column field keeps the first entry, "a".
        // In the case without columns further down it is empty.
        QTest::newRow("add constant") << add << ABCD << "固定値列追加" << "a" << "区分" << " A " << ABCD
                                      << QStringList() << "" << add;
        // The rule's columns move to the top of the list in the rule's order and the rest follow
        // in table order: c, a, then b, d. That lets the list alone carry the order when the rule
        // is built again.
        QTest::newRow("reorder c, a on a, b, c, d")
            << R"({"type":"reorder_columns","ordered_columns":["c","a"]})" << ABCD << "列順変更" << "a" << ""
            << "" << QStringList{"c", "a", "b", "d"} << QStringList{"c", "a"} << ""
            << R"({"type":"reorder_columns","ordered_columns":["c","a"]})";
        // The missing x is skipped and b is placed twice at the top, so four columns give five
        // entries. Both are selected, and both come back in the rebuilt rule.
        QTest::newRow("reorder naming a column twice lists it twice")
            << R"({"type":"reorder_columns","ordered_columns":["b","x","b"]})" << ABCD << "列順変更" << "a"
            << "" << "" << QStringList{"b", "b", "a", "c", "d"} << QStringList{"b", "b"} << ""
            << R"({"type":"reorder_columns","ordered_columns":["b","b"]})";
        // Drop does not rearrange the list, so d, b from the rule is shown and rebuilt as b, d.
        // The missing x is lost once the user presses OK.
        QTest::newRow("drop naming a missing column")
            << R"({"type":"drop_column","target_columns":["d","x","b"]})" << ABCD << "不要列削除" << "a" << ""
            << "" << ABCD << QStringList{"b", "d"} << ""
            << R"({"type":"drop_column","target_columns":["b","d"]})";
        QTest::newRow("trim") << R"({"type":"trim_whitespace","target_columns":["a"]})" << ABCD << "空白トリム"
                              << "a" << "" << "" << ABCD << QStringList{"a"} << ""
                              << R"({"type":"trim_whitespace","target_columns":["a"]})";

        // Rules can be edited before any table is loaded.
        QTest::newRow("rename without columns")
            << rename << QStringList() << "列名変更" << "c" << "コード" << "" << QStringList() << QStringList()
            << "" << rename;
        QTest::newRow("replace without columns") << replace << QStringList() << "文字列置換" << "b" << "株式会社"
                                                 << "(株) " << QStringList() << QStringList() << "" << replace;
        QTest::newRow("regex without columns") << regex << QStringList() << "正規表現置換" << "外" << "^0+" << ""
                                               << QStringList() << QStringList() << "" << regex;
        QTest::newRow("add constant without columns") << add << QStringList() << "固定値列追加" << "" << "区分"
                                                      << " A " << QStringList() << QStringList() << "" << add;
        // With an empty list nothing can be selected, so OK warns and the dialog stays unaccepted.
        // The caller's rule is left as it was unless the dialog is accepted.
        QTest::newRow("drop without columns can only be cancelled")
            << R"({"type":"drop_column","target_columns":["a"]})" << QStringList() << "不要列削除" << "" << ""
            << "" << QStringList() << QStringList() << "削除する列を1つ以上選択してください。" << "";
        QTest::newRow("reorder without columns can only be cancelled")
            << R"({"type":"reorder_columns","ordered_columns":["a"]})" << QStringList() << "列順変更" << "" << ""
            << "" << QStringList() << QStringList() << "並び替える列を1つ以上選択してください。" << "";
        QTest::newRow("trim without columns can only be cancelled")
            << R"({"type":"trim_whitespace","target_columns":["a"]})" << QStringList() << "空白トリム" << "" << ""
            << "" << QStringList() << QStringList() << "空白を削除する列を1つ以上選択してください。" << "";
    }
    void edit_loads_rule()
    {
        QFETCH(QString, rule);
        QFETCH(QStringList, columns);
        QFETCH(QString, kind);
        QFETCH(QString, column);
        QFETCH(QString, value1);
        QFETCH(QString, value2);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, selected);
        QFETCH(QString, message);
        QFETCH(QString, rebuilt);

        ScriptedPrompts prompts;
        // The rule text goes through the loader first, and the dialog receives the loaded rule as
        // its fourth argument. That argument also makes the title ルール編集 instead of ルール追加.
        const TransformRule loaded = rule_of(rule.toUtf8().constData());
        RuleDialog dialog(columns, prompts, nullptr, loaded);
        RuleDialogForm f(dialog);

        QCOMPARE(dialog.windowTitle(), QStringLiteral("ルール編集"));
        QCOMPARE(f.type->currentText(), kind);
        QCOMPARE(dialog.rule_type(), loaded.type);
        QCOMPARE(f.column->currentText(), column);
        QCOMPARE(f.value1->text(), value1);
        QCOMPARE(f.value2->text(), value2);
        QCOMPARE(f.entries(), entries);
        QCOMPARE(f.selected(), selected);

        // OK is pressed with nothing edited, so a difference in the rebuilt rule comes from
        // loading and reading the fields, not from input.
        f.ok();
        if (!message.isEmpty()) {
            QCOMPARE(prompts.calls.size(), size_t(1));
            QCOMPARE(prompts.calls[0].title, QStringLiteral("入力エラー"));
            QCOMPARE(prompts.calls[0].text, message);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            return;
        }
        QVERIFY(prompts.calls.empty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dump(dialog.build_rule().to_dict()), normalised(rebuilt.toUtf8().constData()));
    }

    void move_multi_column_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("select");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<int>("current_after");

        QTest::newRow("up on the first entry does nothing")
            << 0 << QStringList{"a"} << -1 << ABCD << QStringList{"a"} << 0;
        QTest::newRow("down on the last entry does nothing")
            << 3 << QStringList{"d"} << 1 << ABCD << QStringList{"d"} << 3;
        // Buttons act on the current entry, not on the selection: c is selected here, but with no
        // current row nothing moves.
        QTest::newRow("up without a current entry does nothing")
            << -1 << QStringList{"c"} << -1 << ABCD << QStringList{"c"} << -1;
        QTest::newRow("down without a current entry does nothing")
            << -1 << QStringList{"c"} << 1 << ABCD << QStringList{"c"} << -1;
        // Row 1 (b) changes places with row 2 (c), giving a, c, b, d. The current row follows b to
        // 2, so pressing again would carry the same entry further.
        QTest::newRow("down moves a selected entry, others keep their selection")
            << 1 << QStringList{"b", "d"} << 1 << QStringList{"a", "c", "b", "d"} << QStringList{"b", "d"} << 2;
        // Entry c moves from row 2 to row 1 and becomes selected, so it will be part of the rule.
        // The earlier selection of a stays.
        QTest::newRow("up moves an unselected entry and selects it")
            << 2 << QStringList{"a"} << -1 << QStringList{"a", "c", "b", "d"} << QStringList{"a", "c"} << 1;
    }
    void move_multi_column()
    {
        QFETCH(int, current);
        QFETCH(QStringList, select);
        QFETCH(int, offset);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, selected);
        QFETCH(int, current_after);

        ScriptedPrompts prompts;
        RuleDialog dialog(ABCD, prompts);
        RuleDialogForm f(dialog);
        f.type->setCurrentIndex(REORDER);
        f.select(select);
        // NoUpdate makes the row current without touching the selection set just before. For -1
        // the call is skipped, and the next check confirms that selecting entries did not itself
        // make one current.
        if (current >= 0)
            f.list->setCurrentRow(current, QItemSelectionModel::NoUpdate);
        QCOMPARE(f.list->currentRow(), current);

        (offset < 0 ? f.up : f.down)->click();
        QCOMPARE(f.entries(), entries);
        QCOMPARE(f.selected(), selected);
        QCOMPARE(f.list->currentRow(), current_after);
        // The order that goes into the rule is read from the list after the move, so it must match
        // the entries just checked.
        QCOMPARE(dialog._selected_multi_columns(), selected);
    }

    // Enter after a move presses OK: the rule keeps the order the user saw. A move
    // button never becomes the default, however it took focus; Cancel, when it has
    // the focus, still takes Enter as Qt's own buttons do.
    void enter_after_a_move_presses_ok_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("click"); // else focus by keyboard only
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("rule"); // empty: the dialog ends rejected

        // With b and c selected and b current in row 1, moving down gives a, c, b, d and so the
        // rule c, b. Moving up gives b, a, c, d and leaves the rule as b, c.
        QTest::newRow("下へ clicked") << "down" << true << QStringList{"a", "c", "b", "d"}
                                    << R"({"type":"reorder_columns","ordered_columns":["c","b"]})";
        QTest::newRow("上へ clicked") << "up" << true << QStringList{"b", "a", "c", "d"}
                                    << R"({"type":"reorder_columns","ordered_columns":["b","c"]})";
        // Taking the focus by keyboard moves nothing, so the entries keep their first order, and
        // Enter still accepts the dialog.
        QTest::newRow("下へ focused by Tab")
            << "down" << false << ABCD << R"({"type":"reorder_columns","ordered_columns":["b","c"]})";
        QTest::newRow("Cancel focused by Tab") << "cancel" << false << ABCD << QString();
    }
    void enter_after_a_move_presses_ok()
    {
        QFETCH(QString, button);
        QFETCH(bool, click);
        QFETCH(QStringList, entries);
        QFETCH(QString, rule);

        ShownDialog shown(ABCD, REORDER);
        RuleDialog &dialog = shown.dialog;
        const RuleDialogForm &f = shown.f;
        f.select({"b", "c"});
        f.list->setCurrentRow(1, QItemSelectionModel::NoUpdate);
        // Widgets get keyboard focus only in an active window. Without this wait focusWidget()
        // could be null and the key would have nowhere to go.
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QPushButton *pressed = button == u"up" ? f.up
            : button == u"down"                 ? f.down
                                                : f.buttons->button(QDialogButtonBox::Cancel);
        // A mouse click both moves the entry and is expected to leave the focus on the button,
        // while setFocus() does the latter alone. The check that follows makes sure that both
        // paths start Enter from the same place.
        if (click)
            QTest::mouseClick(pressed, Qt::LeftButton);
        else
            pressed->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), pressed);

        // Where a user's key goes: to the widget with the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(shown.prompts.calls.empty());
        // Rejected is also the result of a dialog still open, so the visibility check after it is
        // what proves that Cancel closed it.
        QCOMPARE(dialog.result(), int(rule.isEmpty() ? QDialog::Rejected : QDialog::Accepted));
        QCOMPARE(dialog.isVisible(), false);
        QCOMPARE(f.entries(), entries);
        if (!rule.isEmpty())
            QCOMPARE(dump(dialog.build_rule().to_dict()), normalised(rule.toUtf8().constData()));
        // Checked at the end, after the focus has been on one of the buttons, because Qt can pass
        // the default role to a focused auto-default button.
        QVERIFY(f.buttons->button(QDialogButtonBox::Ok)->isDefault());
        QVERIFY(!f.up->isDefault() && !f.down->isDefault());
    }

    void move_does_nothing_while_the_list_is_disabled()
    {
        ScriptedPrompts prompts;
        RuleDialog dialog(ABCD, prompts);
        RuleDialogForm f(dialog);
        f.type->setCurrentIndex(ADD_CONSTANT);
        f.list->setCurrentRow(1, QItemSelectionModel::NoUpdate);
        // Called directly, since click() on a disabled button does nothing and would not reach
        // this method. There is a current row and room below it, so the disabled list is what
        // stops the move.
        dialog._move_multi_column(1);
        QCOMPARE(f.entries(), ABCD);
        QVERIFY(f.selected().isEmpty());
    }

    void entries_with_surrounding_spaces()
    {
        // Declared outside the inner block because both dialogs refer to it. The block ends the
        // first dialog before the second is built.
        ScriptedPrompts prompts;
        const QStringList columns{"a", " b ", "c"};
        {
            RuleDialog dialog(columns, prompts);
            RuleDialogForm f(dialog);
            f.select({" b ", "c"});
            // Names are trimmed when the selection is read, so the entry " b " is given to the
            // rule as "b".
            QCOMPARE(dialog._selected_multi_columns(), QStringList({"b", "c"}));
        }
        // The rule names "b" trimmed; the entry " b " is not that name.
        RuleDialog dialog(columns, prompts, nullptr, rule_of(R"({"type":"drop_column","target_columns":[" b ","c"]})"));
        RuleDialogForm f(dialog);
        QCOMPARE(f.selected(), QStringList({"c"}));
    }

    void select_multi_columns_trims_and_skips_blank_names()
    {
        ScriptedPrompts prompts;
        RuleDialog dialog(ABCD, prompts);
        RuleDialogForm f(dialog);
        f.select({"a"});
        // The ideographic spaces around d and the no-break space after b are trimmed, and the two
        // blank names are skipped, leaving d, b. With true these go to the top in the order given,
        // and the earlier selection of a is cleared.
        dialog._select_multi_columns({"　d　", " ", "", "b\u00a0"}, true);
        QCOMPARE(f.entries(), QStringList({"d", "b", "a", "c"}));
        QCOMPARE(f.selected(), QStringList({"d", "b"}));
    }

    void typed_column_keeps_its_letter_case()
    {
        ScriptedPrompts prompts;
        RuleDialog dialog({"ID", "Name"}, prompts);
        RuleDialogForm f(dialog);
        // The field starts with the first column, "ID", so it must be emptied or the typed letters
        // would be added to it.
        f.column->lineEdit()->clear();
        // Real key events are needed here: setting the text directly would skip the completion of
        // an editable combo box, which ignores case by default and could turn "id" into the entry
        // "ID".
        QTest::keyClicks(f.column->lineEdit(), "id");
        QTest::keyClick(f.column->lineEdit(), Qt::Key_Return);
        QCOMPARE(f.column->currentText(), QStringLiteral("id"));
    }
};

// Supplies main() with a QApplication, which widgets need. The generated moc file is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestRuleDialog)
#include "test_rule_dialog.moc"
