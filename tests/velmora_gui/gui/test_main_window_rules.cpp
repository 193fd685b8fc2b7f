/*
 * Clicks the add, edit, remove and move buttons of a main window and checks that the stored rules,
 * the numbered list items, the current row, the prompts and the pane lines agree afterwards. A
 * test builds a window already holding rules and a table, makes a row current, queues a callback
 * if a dialog is to open, and then clicks. The callback has to be queued before the click, since
 * it plays the user inside the dialog and its return value stands for the dialog's result.
 * Expected texts come from shared constants that follow the order of the three sample rules.
 */
#include "main_window_testing.h"

#include "velmora_gui/core/rules.h"
#include "velmora_gui/gui/rule_dialog.h"
#include "velmora_gui/logging_utils.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace velmora_gui;
using namespace velmora_gui::core;
using namespace velmora_gui::gui;
using namespace velmora_gui::gui::testing;

namespace {

// The window's warnings are compared as whole strings, so a change of wording in the window has to
// be repeated here.
const QString LOAD_FIRST = QStringLiteral("先に対象CSVを読み込んでください。");
const QString SELECT_TO_EDIT = QStringLiteral("編集するルールを選択してください。");
const QString SELECT_TO_MOVE = QStringLiteral("並び替えるルールを選択してください。");

// Three rules told apart by their display texts "列名変更: a -> A" and so on.
std::vector<TransformRule> three_rules()
{
    // Tests pick these by index: row 1 is the rule whose columns b and c must come up preselected
    // in the dialog, and row 2 is the one edited without a table. Reordering them breaks those
    // tests.
    return {rule_of(R"({"type":"rename_column","source_column":"a","new_name":"A"})"),
            rule_of(R"({"type":"drop_column","target_columns":["b","c"]})"),
            rule_of(R"({"type":"add_constant_column","new_column":"z","value":"1"})")};
}
// A display text leaves out some fields: the third one shows z but not the value 1. Tests that
// care about such fields compare whole rules instead.
const QString FIRST = QStringLiteral("列名変更: a -> A");
const QString SECOND = QStringLiteral("不要列削除: b, c");
const QString THIRD = QStringLiteral("固定値列追加: z");

// Each cell holds its own column's name, so column a with two rows is "a", "a". With rows 0 the
// columns exist but are empty, which is the header-only case.
DataFrame table(const QStringList &columns, qsizetype rows)
{
    DataFrame frame(rows);
    for (const QString &name : columns) {
        StringColumnBuilder builder;
        for (qsizetype row = 0; row < rows; ++row)
            builder.append(name);
        frame.append_column(name, builder.finish());
    }
    return frame;
}

// Gives the list's item texts as a user sees them, counted from one: row 0 holding "x" becomes "1.
// x". The number is filled in first, so a percent sign in a rule text is not taken for a place
// marker.
QStringList numbered(const QStringList &texts)
{
    QStringList items;
    for (qsizetype i = 0; i < texts.size(); ++i)
        items.append(QStringLiteral("%1. %2").arg(i + 1).arg(texts[i]));
    return items;
}

// Reads the stored rules rather than the widget. Checking both against the same texts catches a
// change that reached only one of them.
QStringList display_texts(const std::vector<TransformRule> &rules)
{
    QStringList texts;
    for (const TransformRule &rule : rules)
        texts.append(rule.display_text());
    return texts;
}

// A window holding `rules` (listed) on `frame`.
struct RuleWindow {
    // The default table has both rows and columns, because adding is refused without them. Rules
    // and table are put straight into the window's state, so the list has to be refilled last to
    // show them; no row is current after that until a test sets one.
    RuleWindow(std::vector<TransformRule> rules = {}, DataFrame frame = table({"a", "b", "c", "d"}, 2))
    {
        access().rules() = std::move(rules);
        access().source_frame() = std::move(frame);
        test.window->_refresh_rule_list();
    }
    MainWindowTestAccess access() { return test.access(); }
    QListWidget *list() { return access().rule_list(); }
    ScriptedPrompts &prompts() { return *test.prompts; }

    TestWindow test;
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data is not a
// test itself but supplies the rows for the slot it is named after.
class TestMainWindowRules : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, whereas init and cleanup run around each data row, so no
    // row starts with what an earlier one left in the application directory.
    void initTestCase() { configure_builtin_logging(); }
    void init() { reset_app_dir(); }
    void cleanup() { reset_app_dir(); }

    void add_refused_without_rows_or_columns_data();
    void add_refused_without_rows_or_columns();
    void add_appends_with_no_row_current();
    void add_offers_the_loaded_file_columns();
    void edit_keeps_the_place_and_selection();
    void edit_works_without_a_table();
    void cancelled_or_rejected_dialog_changes_nothing_data();
    void cancelled_or_rejected_dialog_changes_nothing();
    void no_selection_data();
    void no_selection();
    void remove_renumbers_data();
    void remove_renumbers();
    void move_data();
    void move();
    void refresh_selects_only_a_row_in_range_data();
    void refresh_selects_only_a_row_in_range();
};

// The last two rows each fail one condition only, so a check that looked at just the rows or just
// the columns would let one of them through.
void TestMainWindowRules::add_refused_without_rows_or_columns_data()
{
    QTest::addColumn<DataFrame>("frame");

    QTest::newRow("nothing loaded") << DataFrame();
    QTest::newRow("header only") << table({"a", "b"}, 0);
    QTest::newRow("rows but no columns") << DataFrame(3);
}

// A refused add must show one warning, open no dialog and leave rules, list position and pane as
// they were.
void TestMainWindowRules::add_refused_without_rows_or_columns()
{
    QFETCH(DataFrame, frame);
    RuleWindow w(three_rules(), frame);
    // A successful add leaves no row current, so a row that is still current shows that the
    // refusal stopped early.
    w.list()->setCurrentRow(1);
    StderrCapture log;
    w.access().add_rule_button()->click();

    QCOMPARE(w.prompts().calls.size(), size_t(1));
    QCOMPARE(w.prompts().calls[0].kind, QStringLiteral("warning"));
    QCOMPARE(w.prompts().calls[0].title, QStringLiteral("確認"));
    QCOMPARE(w.prompts().calls[0].text, LOAD_FIRST);
    // The warning goes to the prompt only and must not turn up in the log as well.
    QVERIFY(!log.text().contains(LOAD_FIRST));
    QCOMPARE(display_texts(w.access().rules()), (QStringList{FIRST, SECOND, THIRD}));
    QCOMPARE(w.list()->currentRow(), 1);
    QVERIFY(pane_lines(w.access()).isEmpty());
}

// The new rule goes to the end whichever row was current, and afterwards no row is current or
// selected. Row 0 is made current first so that the change to -1 can be seen.
void TestMainWindowRules::add_appends_with_no_row_current()
{
    RuleWindow w(three_rules());
    w.list()->setCurrentRow(0);
    QStringList offered;
    w.prompts().dialogs.push_back([&](QDialog *dialog) {
        RuleDialogForm form(dialog);
        offered = form.entries();
        form.type->setCurrentIndex(3); // 文字列置換
        // Only the column and the first value are filled in. The replacement text is left alone
        // and must arrive as an empty string, not as a missing field.
        form.column->setEditText(QStringLiteral("c"));
        form.value1->setText(QStringLiteral("x"));
        return form.ok();
    });
    StderrCapture log;
    w.access().add_rule_button()->click();

    QCOMPARE(w.prompts().calls.size(), size_t(1));
    QCOMPARE(w.prompts().calls[0].kind, QStringLiteral("dialog"));
    QCOMPARE(w.prompts().calls[0].title, QStringLiteral("ルール追加"));
    QCOMPARE(w.prompts().calls[0].parent, w.test.window.get());
    QCOMPARE(offered, (QStringList{"a", "b", "c", "d"}));
    const QString added = QStringLiteral("文字列置換: c");
    // The display text names just the column, so the whole rule is compared to cover from_text and
    // to_text too.
    QVERIFY(w.access().rules().back() ==
            rule_of(R"({"type":"replace_text","target_column":"c","from_text":"x","to_text":""})"));
    QCOMPARE(item_texts(w.list()), numbered({FIRST, SECOND, THIRD, added}));
    QCOMPARE(w.list()->currentRow(), -1);
    QVERIFY(w.list()->selectedItems().isEmpty());
    QCOMPARE(pane_lines(w.access()), QStringList{QStringLiteral("ルール追加: ") + added});
    QVERIFY(log.has_line("INFO", QStringLiteral("ルール追加: ") + added));
}

// Loads a real file through the window, starting from an empty table, so the offered columns can
// only have come from that load. The dialog is rejected because only its entries matter here.
void TestMainWindowRules::add_offers_the_loaded_file_columns()
{
    QTemporaryDir folder;
    // The header is deliberately out of alphabetical order: a sorted offer would put y before z
    // and fail the comparison.
    write_bytes(folder.filePath(QStringLiteral("a.csv")), "z,y,列\n1,2,3\n");
    RuleWindow w({}, DataFrame());
    w.access().path_edit()->setText(folder.path());
    w.access().load_button()->click();
    QStringList offered;
    w.prompts().dialogs.push_back([&](QDialog *dialog) {
        offered = RuleDialogForm(dialog).entries();
        return int(QDialog::Rejected);
    });
    w.access().add_rule_button()->click();
    QCOMPARE(offered, (QStringList{"z", "y", "列"}));
}

// Editing replaces the rule in its own place and keeps it current, unlike adding, which clears the
// selection.
void TestMainWindowRules::edit_keeps_the_place_and_selection()
{
    RuleWindow w(three_rules());
    w.list()->setCurrentRow(1);
    QStringList selected;
    w.prompts().dialogs.push_back([&](QDialog *dialog) {
        RuleDialogForm form(dialog);
        // Read before anything is changed, so it records what the dialog preselected from the
        // rule: b and c.
        for (QListWidgetItem *item : form.list->selectedItems())
            selected.append(item->text());
        // Item 3 is column d of the default table, so the rule grows from "b, c" to "b, c, d".
        form.list->item(3)->setSelected(true);
        return form.ok();
    });
    w.access().edit_rule_button()->click();

    QCOMPARE(w.prompts().calls.size(), size_t(1));
    QCOMPARE(w.prompts().calls[0].title, QStringLiteral("ルール編集"));
    QCOMPARE(w.prompts().calls[0].parent, w.test.window.get());
    QCOMPARE(selected, (QStringList{"b", "c"}));
    const QString edited = QStringLiteral("不要列削除: b, c, d");
    QCOMPARE(item_texts(w.list()), numbered({FIRST, edited, THIRD}));
    QCOMPARE(display_texts(w.access().rules()), (QStringList{FIRST, edited, THIRD}));
    QCOMPARE(w.list()->currentRow(), 1);
    // Qt tracks the current item and the selected items separately, so both are checked.
    QVERIFY(w.list()->item(1)->isSelected());
    QCOMPARE(pane_lines(w.access()), QStringList{QStringLiteral("ルール編集: ") + edited});
}

// Adding needs a loaded table but editing does not: the dialog opens with no columns to offer. For
// this rule type the first value is the new column's name, so it can be changed without any, and
// the constant "1" must survive.
void TestMainWindowRules::edit_works_without_a_table()
{
    RuleWindow w(three_rules(), DataFrame());
    w.list()->setCurrentRow(2);
    // Starts with a marker because the expected result is an empty list; without it the comparison
    // would also pass if the callback had not run.
    QStringList offered{"<not asked>"};
    w.prompts().dialogs.push_back([&](QDialog *dialog) {
        RuleDialogForm form(dialog);
        offered = form.entries();
        form.value1->setText(QStringLiteral("新列"));
        return form.ok();
    });
    w.access().edit_rule_button()->click();

    QCOMPARE(offered, QStringList());
    QVERIFY(w.access().rules()[2] ==
            rule_of(R"({"type":"add_constant_column","new_column":"新列","value":"1"})"));
    QCOMPARE(item_texts(w.list()), numbered({FIRST, SECOND, QStringLiteral("固定値列追加: 新列")}));
    QCOMPARE(w.list()->currentRow(), 2);
}

// Three ways of leaving the dialog without a usable rule, each tried for add and edit, which gives
// six rows. They differ in who complains: nobody, the window, or the dialog itself.
void TestMainWindowRules::cancelled_or_rejected_dialog_changes_nothing_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<std::function<int(QDialog *)>>("script");
    QTest::addColumn<QString>("warning"); // the window's; empty: none
    QTest::addColumn<int>("input_errors"); // the dialog's own boxes

    const auto cancel = [](QDialog *dialog) {
        RuleDialogForm form(dialog);
        // Text is typed first so that there is a change for Cancel to throw away.
        form.value1->setText(QStringLiteral("typed"));
        form.buttons->button(QDialogButtonBox::Cancel)->click();
        return form.dialog->result();
    };
    // Accepted with fields the rule reader refuses: rename without a column.
    const auto rejected_rule = [](QDialog *dialog) {
        RuleDialogForm form(dialog);
        form.type->setCurrentIndex(0);
        // An ordinary space followed by a full-width one. The expected message says the column is
        // required, so a name made only of such blanks counts as missing.
        form.column->setEditText(QStringLiteral(" \u3000"));
        form.value1->setText(QStringLiteral("x"));
        // Returns Accepted without pressing OK, which skips the dialog's own test and leaves the
        // refusal to the rule reader.
        return int(QDialog::Accepted);
    };
    // OK refused by the dialog's own test, then closed.
    const auto closed_after_input_error = [](QDialog *dialog) {
        RuleDialogForm form(dialog);
        form.type->setCurrentIndex(6);
        form.value1->clear();
        form.ok();
        // The refused OK leaves the dialog without an accepted result, so it is rejected by hand
        // before its result is read.
        form.dialog->reject();
        return form.dialog->result();
    };
    for (const bool edit : {false, true}) {
        const char *action = edit ? "edit" : "add";
        // The lambda is wrapped explicitly because a data row stores the exact type streamed into
        // it, and that type must match the declared column.
        QTest::addRow("%s: cancel", action) << edit << std::function<int(QDialog *)>(cancel) << QString() << 0;
        QTest::addRow("%s: rule reader refuses", action)
            << edit << std::function<int(QDialog *)>(rejected_rule) << QStringLiteral("source_column は必須です。") << 0;
        QTest::addRow("%s: closed after an input error", action)
            << edit << std::function<int(QDialog *)>(closed_after_input_error) << QString() << 1;
    }
}

// Whatever the way out, exactly one dialog has opened, and the rules, items, current row and pane
// stay untouched.
void TestMainWindowRules::cancelled_or_rejected_dialog_changes_nothing()
{
    QFETCH(bool, edit);
    QFETCH(std::function<int(QDialog *)>, script);
    QFETCH(QString, warning);
    QFETCH(int, input_errors);
    RuleWindow w(three_rules());
    w.list()->setCurrentRow(1);
    w.prompts().dialogs.push_back(script);
    (edit ? w.access().edit_rule_button() : w.access().add_rule_button())->click();

    QCOMPARE(w.prompts().of_kind("dialog").size(), size_t(1));
    std::vector<ScriptedPrompts::Call> window_warnings;
    int dialog_warnings = 0;
    for (const ScriptedPrompts::Call &call : w.prompts().of_kind("warning")) {
        // Both kinds of warning land in the same record, and the title tells them apart: the
        // dialog's own boxes carry this one, the window's carry 確認.
        if (call.title == u"入力エラー")
            ++dialog_warnings;
        else
            window_warnings.push_back(call);
    }
    QCOMPARE(dialog_warnings, input_errors);
    QCOMPARE(window_warnings.size(), size_t(warning.isEmpty() ? 0 : 1));
    if (!warning.isEmpty()) {
        QCOMPARE(window_warnings[0].parent, w.test.window.get());
        QCOMPARE(window_warnings[0].title, QStringLiteral("確認"));
        QCOMPARE(window_warnings[0].text, warning);
    }
    QCOMPARE(display_texts(w.access().rules()), (QStringList{FIRST, SECOND, THIRD}));
    QCOMPARE(item_texts(w.list()), numbered({FIRST, SECOND, THIRD}));
    QCOMPARE(w.list()->currentRow(), 1);
    QVERIFY(pane_lines(w.access()).isEmpty());
}

// Four buttons, each with no rules and with three rules none of which is current, give eight rows.
// Edit and both moves warn, while remove stays silent.
void TestMainWindowRules::no_selection_data()
{
    QTest::addColumn<int>("rule_count");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("warning"); // empty: nothing at all

    for (const int count : {0, 3}) {
        const char *rules = count ? "three rules" : "no rules";
        // Buttons are given by object name and looked up in the window, so these strings must
        // match the names set there.
        QTest::addRow("%s: edit warns", rules) << count << "edit_rule_button" << SELECT_TO_EDIT;
        QTest::addRow("%s: up warns", rules) << count << "move_up_button" << SELECT_TO_MOVE;
        QTest::addRow("%s: down warns", rules) << count << "move_down_button" << SELECT_TO_MOVE;
        QTest::addRow("%s: remove does nothing", rules) << count << "remove_rule_button" << QString();
    }
}

void TestMainWindowRules::no_selection()
{
    QFETCH(int, rule_count);
    QFETCH(QString, button);
    QFETCH(QString, warning);
    std::vector<TransformRule> rules = three_rules();
    // Cuts from the end, so 0 leaves nothing and 3 leaves all. No row is made current after the
    // window is built, which is the condition under test.
    rules.resize(size_t(rule_count), rules.front());
    RuleWindow w(rules);
    const QStringList before = item_texts(w.list());
    w.test.window->findChild<QPushButton *>(button)->click();

    if (warning.isEmpty()) {
        QVERIFY(w.prompts().calls.empty());
    } else {
        QCOMPARE(w.prompts().calls.size(), size_t(1));
        QCOMPARE(w.prompts().calls[0].kind, QStringLiteral("warning"));
        QCOMPARE(w.prompts().calls[0].title, QStringLiteral("確認"));
        QCOMPARE(w.prompts().calls[0].text, warning);
    }
    QCOMPARE(w.access().rules().size(), size_t(rule_count));
    QCOMPARE(item_texts(w.list()), before);
    QVERIFY(pane_lines(w.access()).isEmpty());
}

// Covers the middle, both ends and a list that becomes empty.
void TestMainWindowRules::remove_renumbers_data()
{
    QTest::addColumn<int>("rule_count");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("second of three") << 3 << 1 << QStringList{FIRST, THIRD};
    QTest::newRow("first of three") << 3 << 0 << QStringList{SECOND, THIRD};
    QTest::newRow("last of three") << 3 << 2 << QStringList{FIRST, SECOND};
    QTest::newRow("the only rule") << 1 << 0 << QStringList();
}

// The remaining items must be numbered afresh: removing row 1 of three leaves "1." for the first
// rule and "2." for the former third. Nothing is current afterwards, and no question is asked
// before the removal.
void TestMainWindowRules::remove_renumbers()
{
    QFETCH(int, rule_count);
    QFETCH(int, row);
    QFETCH(QStringList, left);
    std::vector<TransformRule> rules = three_rules();
    rules.resize(size_t(rule_count), rules.front());
    // Taken before the click, because the pane line names a rule that is gone by the time it is
    // checked.
    const QString removed = rules[size_t(row)].display_text();
    RuleWindow w(rules);
    w.list()->setCurrentRow(row);
    w.access().remove_rule_button()->click();

    QVERIFY(w.prompts().calls.empty());
    QCOMPARE(display_texts(w.access().rules()), left);
    QCOMPARE(item_texts(w.list()), numbered(left));
    QCOMPARE(w.list()->currentRow(), -1);
    QVERIFY(w.list()->selectedItems().isEmpty());
    QCOMPARE(pane_lines(w.access()), QStringList{QStringLiteral("ルール削除: ") + removed});

    // No rule is current afterwards, so editing warns until one is chosen.
    w.access().edit_rule_button()->click();
    QCOMPARE(w.prompts().calls.size(), size_t(1));
    QCOMPARE(w.prompts().calls[0].text, SELECT_TO_EDIT);
}

// The status gives the new place counted from one. Down on row 0 lands on row 1 and so reports 2番;
// up on row 1 lands on row 0 and reports 1番.
void TestMainWindowRules::move_data()
{
    QTest::addColumn<int>("rule_count");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("down");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("status"); // empty: nothing moved

    const QString to_first = QStringLiteral("ルール順変更: 1番に移動しました。");
    const QString to_second = QStringLiteral("ルール順変更: 2番に移動しました。");
    const QString to_third = QStringLiteral("ルール順変更: 3番に移動しました。");
    QTest::newRow("down on the first of three") << 3 << 0 << true << QStringList{SECOND, FIRST, THIRD} << to_second;
    QTest::newRow("up on the third of three") << 3 << 2 << false << QStringList{FIRST, THIRD, SECOND} << to_second;
    QTest::newRow("up on the second of three") << 3 << 1 << false << QStringList{SECOND, FIRST, THIRD} << to_first;
    QTest::newRow("down on the second of three") << 3 << 1 << true << QStringList{FIRST, THIRD, SECOND} << to_third;
    // A move past either end is ignored without a warning or a status, unlike a move with no row
    // current, which warns.
    QTest::newRow("up on the first does nothing") << 3 << 0 << false << QStringList{FIRST, SECOND, THIRD} << QString();
    QTest::newRow("down on the last does nothing") << 3 << 2 << true << QStringList{FIRST, SECOND, THIRD} << QString();
    QTest::newRow("up on a single rule does nothing") << 1 << 0 << false << QStringList{FIRST} << QString();
    QTest::newRow("down on a single rule does nothing") << 1 << 0 << true << QStringList{FIRST} << QString();
}

// The moved rule stays current and selected, so pressing the same button again carries it further.
void TestMainWindowRules::move()
{
    QFETCH(int, rule_count);
    QFETCH(int, row);
    QFETCH(bool, down);
    QFETCH(QStringList, order);
    QFETCH(QString, status);
    std::vector<TransformRule> rules = three_rules();
    rules.resize(size_t(rule_count));
    RuleWindow w(rules);
    w.list()->setCurrentRow(row);
    (down ? w.access().move_down_button() : w.access().move_up_button())->click();

    QVERIFY(w.prompts().calls.empty());
    QCOMPARE(display_texts(w.access().rules()), order);
    QCOMPARE(item_texts(w.list()), numbered(order));
    // Row 2 moved up gives 2 - 1 = 1. An empty status means that nothing moved, so the row is
    // expected to stay where it was.
    const int moved_to = status.isEmpty() ? row : row + (down ? 1 : -1);
    QCOMPARE(w.list()->currentRow(), moved_to);
    QVERIFY(w.list()->item(moved_to)->isSelected());
    QCOMPARE(pane_lines(w.access()), status.isEmpty() ? QStringList() : QStringList{status});
}

// With three rules the valid rows are 0 to 2. The values 3 and -1 lie just outside on either side
// and must leave no row current, the same as passing no row.
void TestMainWindowRules::refresh_selects_only_a_row_in_range_data()
{
    QTest::addColumn<std::optional<int>>("selected_row");
    QTest::addColumn<int>("current");

    QTest::newRow("no row") << std::optional<int>() << -1;
    QTest::newRow("first row") << std::optional<int>(0) << 0;
    QTest::newRow("last row") << std::optional<int>(2) << 2;
    QTest::newRow("one past the end") << std::optional<int>(3) << -1;
    QTest::newRow("negative") << std::optional<int>(-1) << -1;
}

void TestMainWindowRules::refresh_selects_only_a_row_in_range()
{
    QFETCH(std::optional<int>, selected_row);
    QFETCH(int, current);
    RuleWindow w(three_rules());
    // Row 1 is not the expected result of any data row, so a selection left over from before the
    // refill would show up.
    w.list()->setCurrentRow(1); // not kept by a refill
    w.test.window->_refresh_rule_list(selected_row);

    QCOMPARE(item_texts(w.list()), numbered({FIRST, SECOND, THIRD}));
    QCOMPARE(w.list()->currentRow(), current);
    QCOMPARE(w.list()->selectedItems().size(), current < 0 ? 0 : 1);

    // Tabbing into the list must not make a rule current that nobody chose: removing
    // or editing would then act on it.
    QFocusEvent focus_in(QEvent::FocusIn, Qt::BacktabFocusReason);
    // The event goes straight to the list and is handled before the call returns, so the test does
    // not depend on the window having real keyboard focus.
    QApplication::sendEvent(w.list(), &focus_in);
    QCOMPARE(w.list()->currentRow(), current);
}

// Supplies a main function with a QApplication, which the widgets need. The moc include below it
// is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestMainWindowRules)
#include "test_main_window_rules.moc"
