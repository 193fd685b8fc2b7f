/*
 * Checks the rules that rename, drop, reorder and add columns, both by the table they give and by
 * the exact lines of their reports. Single-rule cases are rows of column_rule_data, and
 * column_rule builds the table for a row, applies the rule and compares the outcome. The remaining
 * tests chain rules through apply_rules or apply_rules_with_report, to show that a rule works on
 * the table left by the one before it. Cells are named after their original column and row, so a
 * column that was moved or renamed can still be recognised by its cells.
 */
#include "engine_fixtures.h"

#include "velmora_gui/core/transform_engine.h"

#include <QTest>

using namespace velmora_gui::core;
using namespace engine_fixtures;

namespace {

// The expected columns and cells below are written out against these four names in this order, so
// a change here means changing the rows that use it.
const QStringList SALES{"日付", "得意先", "金額", "備考"};

} // namespace

class TestColumnRules : public QObject {
    Q_OBJECT

private slots:
    // Each row: a rule on a table whose cells are named after their column and row
    // (得意先0), the resulting columns with the cells of the first data row, and the
    // report's lines.
    void column_rule_data()
    {
        // The values of a row follow in the order of these columns, and column_rule fetches them
        // by the same names and types.
        QTest::addColumn<QByteArray>("rule_json");
        QTest::addColumn<QStringList>("columns_in");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("columns_out");
        QTest::addColumn<QStringList>("first_row");
        QTest::addColumn<QStringList>("details");
        QTest::addColumn<QStringList>("summaries");

        // Only the header changes: the first row still reads 得意先0 under 顧客. The detail line gives
        // the old name, and its row is "-" because the rule acts on a whole column.
        QTest::newRow("worked: rename 得意先 to 顧客")
            << QByteArray(R"j({"type":"rename_column","source_column":"得意先","new_name":"顧客"})j") << SALES << 2
            << QStringList{"日付", "顧客", "金額", "備考"} << QStringList{"日付0", "得意先0", "金額0", "備考0"}
            << QStringList{"列名変更: 行=- 列=得意先 値=- 結果=列名を「顧客」へ変更"}
            << QStringList{"列名変更: 1件適用 / 0件スキップ"};
        // For a rename the missing-column line is the whole summary. Drop and reorder, in the rows
        // below, add a line of counts after it.
        QTest::newRow("worked: rename of missing メモ has only the missing-column summary")
            << QByteArray(R"j({"type":"rename_column","source_column":"メモ","new_name":"注記"})j") << SALES << 2
            << SALES << QStringList{"日付0", "得意先0", "金額0", "備考0"}
            << QStringList{"列名変更: 行=- 列=メモ 値=- スキップ=列が見つかりません"}
            << QStringList{"列名変更: 列「メモ」が見つからないため、このルールをスキップしました。"};
        // Each listed name counts once, here one applied and one skipped. Details follow the order
        // of the list, while in the summary the missing-column line comes before the counts.
        QTest::newRow("worked: drop 備考, メモ")
            << QByteArray(R"j({"type":"drop_column","target_columns":["備考","メモ"]})j") << SALES << 2
            << QStringList{"日付", "得意先", "金額"} << QStringList{"日付0", "得意先0", "金額0"}
            << QStringList{"不要列削除: 行=- 列=備考 値=- 結果=列を削除",
                           "不要列削除: 行=- 列=メモ 値=- スキップ=列が見つかりません"}
            << QStringList{"不要列削除: 列「メモ」が見つからないため、このルールをスキップしました。",
                           "不要列削除: 1件適用 / 1件スキップ"};
        // The place in a detail line counts only the names that were found: 金額 is 1, メモ is skipped
        // without using up a number, and 日付 is 2. The unlisted 得意先 and 備考 follow in their current
        // order.
        QTest::newRow("worked: reorder 金額, メモ, 日付")
            << QByteArray(R"j({"type":"reorder_columns","ordered_columns":["金額","メモ","日付"]})j") << SALES << 2
            << QStringList{"金額", "日付", "得意先", "備考"} << QStringList{"金額0", "日付0", "得意先0", "備考0"}
            << QStringList{"列順変更: 行=- 列=金額 値=- 結果=1番目へ移動",
                           "列順変更: 行=- 列=メモ 値=- スキップ=列が見つかりません",
                           "列順変更: 行=- 列=日付 値=- 結果=2番目へ移動"}
            << QStringList{"列順変更: 列「メモ」が見つからないため、このルールをスキップしました。",
                           "列順変更: 2件適用 / 1件スキップ"};
        // Reported row numbers begin at 2 for the first data row, so positions 0 and 1 appear as 2
        // and 3. The rule counts one application per row, not one per column.
        QTest::newRow("worked: add constant 区分 = 通常")
            << QByteArray(R"j({"type":"add_constant_column","new_column":"区分","value":"通常"})j") << SALES << 2
            << QStringList{"日付", "得意先", "金額", "備考", "区分"}
            << QStringList{"日付0", "得意先0", "金額0", "備考0", "通常"}
            << QStringList{"固定値列追加: 行=2 列=区分 値=- 結果='通常'", "固定値列追加: 行=3 列=区分 値=- 結果='通常'"}
            << QStringList{"固定値列追加: 2件適用 / 0件スキップ"};

        QTest::newRow("rename onto itself still counts")
            << QByteArray(R"j({"type":"rename_column","source_column":"金額","new_name":"金額"})j") << SALES << 1
            << SALES << QStringList{"日付0", "得意先0", "金額0", "備考0"}
            << QStringList{"列名変更: 行=- 列=金額 値=- 結果=列名を「金額」へ変更"}
            << QStringList{"列名変更: 1件適用 / 0件スキップ"};
        // Column names need not be unique after a rename. The cell 備考0 under the second 日付 shows
        // that neither column was merged or overwritten.
        QTest::newRow("rename onto another column keeps both in place")
            << QByteArray(R"j({"type":"rename_column","source_column":"備考","new_name":"日付"})j") << SALES << 1
            << QStringList{"日付", "得意先", "金額", "日付"} << QStringList{"日付0", "得意先0", "金額0", "備考0"}
            << QStringList{"列名変更: 行=- 列=備考 値=- 結果=列名を「日付」へ変更"}
            << QStringList{"列名変更: 1件適用 / 0件スキップ"};
        // A repeated missing name is not folded into one: X listed twice gives two skip lines, two
        // summary lines and a count of 2.
        QTest::newRow("drop of missing names only")
            << QByteArray(R"j({"type":"drop_column","target_columns":["X","X"]})j") << SALES << 1 << SALES
            << QStringList{"日付0", "得意先0", "金額0", "備考0"}
            << QStringList{"不要列削除: 行=- 列=X 値=- スキップ=列が見つかりません",
                           "不要列削除: 行=- 列=X 値=- スキップ=列が見つかりません"}
            << QStringList{"不要列削除: 列「X」が見つからないため、このルールをスキップしました。",
                           "不要列削除: 列「X」が見つからないため、このルールをスキップしました。",
                           "不要列削除: 0件適用 / 2件スキップ"};
        // The second 金額 counts as applied, not as missing, so names have to be looked up in the
        // table as it was before the rule removed anything.
        QTest::newRow("drop listing a column twice")
            << QByteArray(R"j({"type":"drop_column","target_columns":["金額","金額"]})j") << SALES << 1
            << QStringList{"日付", "得意先", "備考"} << QStringList{"日付0", "得意先0", "備考0"}
            << QStringList{"不要列削除: 行=- 列=金額 値=- 結果=列を削除", "不要列削除: 行=- 列=金額 値=- 結果=列を削除"}
            << QStringList{"不要列削除: 2件適用 / 0件スキップ"};
        // Case, a trailing space and full-width letters each make a different name; nothing is
        // trimmed or folded before comparing.
        QTest::newRow("drop compares names exactly")
            << QByteArray(R"j({"type":"drop_column","target_columns":["ID"]})j") << QStringList{"id", "ID ", "ＩＤ"}
            << 1 << QStringList{"id", "ID ", "ＩＤ"} << QStringList{"id0", "ID 0", "ＩＤ0"}
            << QStringList{"不要列削除: 行=- 列=ID 値=- スキップ=列が見つかりません"}
            << QStringList{"不要列削除: 列「ID」が見つからないため、このルールをスキップしました。",
                           "不要列削除: 0件適用 / 1件スキップ"};
        QTest::newRow("reorder in the current order counts every name")
            << QByteArray(R"j({"type":"reorder_columns","ordered_columns":["日付","得意先","金額"]})j") << SALES << 1
            << SALES << QStringList{"日付0", "得意先0", "金額0", "備考0"}
            << QStringList{"列順変更: 行=- 列=日付 値=- 結果=1番目へ移動", "列順変更: 行=- 列=得意先 値=- 結果=2番目へ移動",
                           "列順変更: 行=- 列=金額 値=- 結果=3番目へ移動"}
            << QStringList{"列順変更: 3件適用 / 0件スキップ"};
        QTest::newRow("reorder of the last column moves it to the front")
            << QByteArray(R"j({"type":"reorder_columns","ordered_columns":["備考"]})j") << SALES << 1
            << QStringList{"備考", "日付", "得意先", "金額"} << QStringList{"備考0", "日付0", "得意先0", "金額0"}
            << QStringList{"列順変更: 行=- 列=備考 値=- 結果=1番目へ移動"} << QStringList{"列順変更: 1件適用 / 0件スキップ"};
        // The third mention is reported as a move to place 3, although 金額 stays first and place 3
        // goes to 日付. The number follows the found mentions, not the final layout.
        QTest::newRow("reorder naming a column twice places it once, at its first position")
            << QByteArray(R"j({"type":"reorder_columns","ordered_columns":["金額","備考","金額"]})j") << SALES << 1
            << QStringList{"金額", "備考", "日付", "得意先"} << QStringList{"金額0", "備考0", "日付0", "得意先0"}
            << QStringList{"列順変更: 行=- 列=金額 値=- 結果=1番目へ移動", "列順変更: 行=- 列=備考 値=- 結果=2番目へ移動",
                           "列順変更: 行=- 列=金額 値=- 結果=3番目へ移動"}
            << QStringList{"列順変更: 3件適用 / 0件スキップ"};
        QTest::newRow("reorder of missing names only")
            << QByteArray(R"j({"type":"reorder_columns","ordered_columns":["X"]})j") << SALES << 1 << SALES
            << QStringList{"日付0", "得意先0", "金額0", "備考0"}
            << QStringList{"列順変更: 行=- 列=X 値=- スキップ=列が見つかりません"}
            << QStringList{"列順変更: 列「X」が見つからないため、このルールをスキップしました。",
                           "列順変更: 0件適用 / 1件スキップ"};
        // The reported value is normally in single quotes; this one holds a single quote itself
        // and is shown in double quotes. The column keeps its place, since overwriting doesn't
        // move it to the end.
        QTest::newRow("add constant overwrites an existing column in place")
            << QByteArray("{\"type\":\"add_constant_column\",\"new_column\":\"得意先\",\"value\":\"it's\"}") << SALES << 1
            << SALES << QStringList{"日付0", "it's", "金額0", "備考0"}
            << QStringList{"固定値列追加: 行=2 列=得意先 値=- 結果=\"it's\""}
            << QStringList{"固定値列追加: 1件適用 / 0件スキップ"};
        // The rule has no "value" key at all, and that must act as an empty text: an empty cell,
        // shown as '' in the report.
        QTest::newRow("add constant with an empty value")
            << QByteArray(R"j({"type":"add_constant_column","new_column":"空"})j") << QStringList{"A"} << 1
            << QStringList{"A", "空"} << QStringList{"A0", ""} << QStringList{"固定値列追加: 行=2 列=空 値=- 結果=''"}
            << QStringList{"固定値列追加: 1件適用 / 0件スキップ"};
        // The column is added even though there are no rows to fill, and the counts stay at 0. The
        // expected first row is empty because column_rule doesn't compare it in this case.
        QTest::newRow("add constant on a table without rows")
            << QByteArray(R"j({"type":"add_constant_column","new_column":"K","value":"v"})j") << QStringList{"A"} << 0
            << QStringList{"A", "K"} << QStringList{} << QStringList{} << QStringList{"固定値列追加: 0件適用 / 0件スキップ"};
    }
    void column_rule()
    {
        QFETCH(QByteArray, rule_json);
        QFETCH(QStringList, columns_in);
        QFETCH(int, rows);
        QFETCH(QStringList, columns_out);
        QFETCH(QStringList, first_row);
        QFETCH(QStringList, details);
        QFETCH(QStringList, summaries);

        const DataFrame source = named_cells_table(columns_in, rows);
        const auto [result, report] = detail::_apply_single_rule(source, engine_fixtures::rule(rule_json));
        QCOMPARE(result.columns(), columns_out);
        QCOMPARE(result.row_count(), rows);
        // A table without rows has no row 0 to read cells from.
        if (rows > 0)
            QCOMPARE(row_cells(result, 0), first_row);
        QCOMPARE(report.detail_lines.to_list(), details);
        QCOMPARE(report.summary_lines, summaries);
        QVERIFY(counts_match_lines(report));
        // The source is compared with a table built afresh from the same names, which shows that
        // applying a rule leaves its input unchanged.
        QVERIFY(source == named_cells_table(columns_in, rows));
    }

    void rules_see_the_table_as_left_before()
    {
        const auto [result, report] = apply_rules_with_report(
            named_cells_table(SALES, 2),
            {engine_fixtures::rule(R"j({"type":"rename_column","source_column":"得意先","new_name":"顧客"})j"),
             engine_fixtures::rule(R"j({"type":"drop_column","target_columns":["得意先"]})j"),
             engine_fixtures::rule(R"j({"type":"reorder_columns","ordered_columns":["顧客"]})j")});
        // The drop names 得意先, which the first rule has already turned into 顧客, so it is skipped.
        // If rules looked at the original table, the column would be lost here and the reorder
        // would find nothing.
        QCOMPARE(report.rule_reports[1].skipped_count, 1);
        QCOMPARE(report.rule_reports[2].applied_count, 1);
        // The outer parentheses keep the commas inside the braces from being taken as separators
        // of the macro's arguments.
        QCOMPARE(result.columns(), (QStringList{"顧客", "日付", "金額", "備考"}));
    }

    // A table with no columns must still remember its row count: after A and B are gone, the
    // constant rule fills 3 cells, which works only if the 3 rows survived.
    void dropping_every_column_keeps_the_rows()
    {
        // Here target_columns is one string instead of an array. It must be split at the comma and
        // the space before B removed, or B would not be found and would stay.
        const auto [result, report] = apply_rules_with_report(
            named_cells_table({"A", "B"}, 3),
            {engine_fixtures::rule(R"j({"type":"drop_column","target_columns":"A, B"})j"),
             engine_fixtures::rule(R"j({"type":"add_constant_column","new_column":"K","value":"k"})j")});
        QCOMPARE(result.columns(), QStringList{"K"});
        QCOMPARE(column_cells(result, 0), (QStringList{"k", "k", "k"}));
        QCOMPARE(report.rule_reports[1].applied_count, 3);
    }

    // With two columns of one name, later rules act on the first; the other stays.
    void duplicate_names_act_on_the_first()
    {
        // Renaming C to A gives the columns A, B, A with the cells A0, B0, C0; the checks below
        // tell the two A columns apart by A0 and C0.
        const DataFrame source = named_cells_table({"A", "B", "C"}, 1);
        const auto rename_c_to_a = engine_fixtures::rule(R"j({"type":"rename_column","source_column":"C","new_name":"A"})j");
        // Each call starts again from the same source, so the cases below don't build on one
        // another.
        const auto run = [&](const char *json) {
            return apply_rules(source, {rename_c_to_a, engine_fixtures::rule(json)});
        };

        const DataFrame dropped = run(R"j({"type":"drop_column","target_columns":["A"]})j");
        QCOMPARE(dropped.columns(), (QStringList{"B", "A"}));
        QCOMPARE(row_cells(dropped, 0), (QStringList{"B0", "C0"}));

        // The name A places only the first such column, A0. The second was not placed by the list,
        // so it follows with the rest as C0.
        const DataFrame reordered = run(R"j({"type":"reorder_columns","ordered_columns":["B","A"]})j");
        QCOMPARE(reordered.columns(), (QStringList{"B", "A", "A"}));
        QCOMPARE(row_cells(reordered, 0), (QStringList{"B0", "A0", "C0"}));

        const DataFrame renamed = run(R"j({"type":"rename_column","source_column":"A","new_name":"Z"})j");
        QCOMPARE(renamed.columns(), (QStringList{"Z", "B", "A"}));

        const DataFrame constant = run(R"j({"type":"add_constant_column","new_column":"A","value":"v"})j");
        QCOMPARE(row_cells(constant, 0), (QStringList{"v", "B0", "C0"}));

        // The 0 in C0 also matches the text to replace, so its staying unchanged shows that only
        // the first A was touched.
        const DataFrame replaced =
            run(R"j({"type":"replace_text","target_column":"A","from_text":"0","to_text":"!"})j");
        QCOMPARE(row_cells(replaced, 0), (QStringList{"A!", "B0", "C0"}));
    }
};

QTEST_APPLESS_MAIN(TestColumnRules)
#include "test_column_rules.moc"
