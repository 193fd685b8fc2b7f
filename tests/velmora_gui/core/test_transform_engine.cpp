/*
 * Checks the transform engine as a whole: rules run in list order, each on the table left by the
 * one before, while progress lines, counts and detail lines are gathered. Some tests run lists
 * through apply_rules_with_report or apply_rules; others call functions in detail for one rule,
 * one row number or one report line. The source table must come out unchanged, since rules return
 * a new one. The quoted form used for cell values in report lines has its own table of cases.
 */
#include "engine_fixtures.h"

#include "velmora_gui/core/quoted_text.h"
#include "velmora_gui/core/transform_engine.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace velmora_gui::core;
using namespace engine_fixtures;

namespace {

// A list with changes and skips of every kind.
std::vector<TransformRule> mixed_rules()
{
    // The order matters: the second and last rules need the column B that the first one creates. X
    // and Y do not exist, so those two rules mix changes with skips.
    return {
        rule(R"j({"type":"rename_column","source_column":"A","new_name":"B"})j"),
        rule(R"j({"type":"replace_text","target_column":"B","from_text":"1","to_text":"one"})j"),
        rule(R"j({"type":"regex_replace","target_column":"C","pattern":"(\\d)","replacement":"<\\1>"})j"),
        rule(R"j({"type":"trim_whitespace","target_columns":["C","X"]})j"),
        rule(R"j({"type":"reorder_columns","ordered_columns":["C"]})j"),
        rule(R"j({"type":"add_constant_column","new_column":"K","value":"k"})j"),
        rule(R"j({"type":"drop_column","target_columns":["B","Y"]})j"),
    };
}

// Each column has an empty cell, and C has a leading space and a digit, so the replace, regex and
// trim rules each find something to change and something to skip.
DataFrame mixed_table()
{
    return make_table({{"A", {"a1", "", "a3"}}, {"C", {" c1", "c", ""}}}, 3);
}

} // namespace

class TestTransformEngine : public QObject {
    Q_OBJECT

private slots:
    void two_rule_example()
    {
        // Cells are named after column and row, A0 and A1 in column A, so the rename can be shown
        // to keep the contents.
        const DataFrame source = named_cells_table({"A", "C"}, 2);
        QStringList logged;
        const auto [result, report] = apply_rules_with_report(
            source,
            {rule(R"j({"type":"rename_column","source_column":"A","new_name":"B"})j"),
             rule(R"j({"type":"drop_column","target_columns":["X","C"]})j")},
            [&](const QString &line) { logged.append(line); });

        // A progress line comes before each rule and its summary lines follow before the next rule
        // starts. Detail lines stay in the report and are not logged.
        QCOMPARE(logged, (QStringList{
                             "ルール適用 1: 列名変更: A -> B",
                             "列名変更: 1件適用 / 0件スキップ",
                             "ルール適用 2: 不要列削除: X, C",
                             "不要列削除: 列「X」が見つからないため、このルールをスキップしました。",
                             "不要列削除: 1件適用 / 1件スキップ",
                         }));
        QCOMPARE(result.columns(), QStringList{"B"});
        QCOMPARE(column_cells(result, 0), (QStringList{"A0", "A1"}));
        QCOMPARE(report.rule_reports.size(), size_t(2));
        const RuleExecutionReport &drop = report.rule_reports[1];
        QCOMPARE(drop.applied_count, 1);
        QCOMPARE(drop.skipped_count, 1);
        // Details follow the order of target_columns, not of the table, so the missing X comes
        // before C.
        QCOMPARE(drop.detail_lines.to_list(), (QStringList{
                                                  "不要列削除: 行=- 列=X 値=- スキップ=列が見つかりません",
                                                  "不要列削除: 行=- 列=C 値=- 結果=列を削除",
                                              }));
        QCOMPARE(drop.label(), QString("不要列削除"));
        QVERIFY(report.has_skip());
        // Rename and drop count columns, not cells: one each, although the table has two rows.
        QCOMPARE(report.total_applied_count(), 2);
        QCOMPARE(report.total_skipped_count(), 1);
    }

    // With no rules the table passes through with its rows, the totals are zero and the callback
    // is not called.
    void empty_rule_list()
    {
        const DataFrame source = named_cells_table({"A", "B"}, 3);
        int calls = 0;
        const auto [result, report] = apply_rules_with_report(source, {}, [&](const QString &) { ++calls; });
        QVERIFY(result == source);
        QCOMPARE(result.row_count(), 3);
        QVERIFY(report.rule_reports.empty());
        QCOMPARE(report.total_applied_count(), 0);
        QCOMPARE(report.total_skipped_count(), 0);
        QVERIFY(!report.has_skip());
        QCOMPARE(calls, 0);
    }

    void mixed_run_reports()
    {
        const DataFrame source = mixed_table();
        // Built separately, so comparing it with the source after the run reveals any change made
        // in place.
        const DataFrame pristine = mixed_table();
        QStringList logged;
        const auto [result, report] =
            apply_rules_with_report(source, mixed_rules(), [&](const QString &line) { logged.append(line); });

        QVERIFY(source == pristine);
        QCOMPARE(result.columns(), (QStringList{"C", "K"}));
        // The first cell goes from " c1" to " c<1>" by the regex rule, then to "c<1>" by the trim
        // rule.
        QCOMPARE(column_cells(result, 0), (QStringList{"c<1>", "c", ""}));
        QCOMPARE(column_cells(result, 1), (QStringList{"k", "k", "k"}));

        // The totals are added up again from the single reports, so the report's own sums are
        // checked against its parts.
        qsizetype applied = 0;
        qsizetype skipped = 0;
        QStringList expected_log;
        for (size_t i = 0; i < report.rule_reports.size(); ++i) {
            const RuleExecutionReport &rule_report = report.rule_reports[i];
            QVERIFY2(counts_match_lines(rule_report), qPrintable(rule_report.label()));
            applied += rule_report.applied_count;
            skipped += rule_report.skipped_count;
            // Rule numbers start at 1 while i starts at 0. The expected log is built from the
            // reports, which ties the callback to what they store.
            expected_log.append(QStringLiteral("ルール適用 %1: %2").arg(i + 1).arg(rule_report.rule.display_text()));
            expected_log.append(rule_report.summary_lines);
        }
        QCOMPARE(logged, expected_log);
        QCOMPARE(report.total_applied_count(), applied);
        QCOMPARE(report.total_skipped_count(), skipped);
        QVERIFY(report.has_skip());

        // Without a callback the outcome is the same.
        const auto [quiet_result, quiet_report] = apply_rules_with_report(source, mixed_rules());
        QVERIFY(quiet_result == result);
        QCOMPARE(quiet_report.rule_reports.size(), report.rule_reports.size());
        for (size_t i = 0; i < report.rule_reports.size(); ++i) {
            QVERIFY(quiet_report.rule_reports[i].detail_lines == report.rule_reports[i].detail_lines);
            QCOMPARE(quiet_report.rule_reports[i].summary_lines, report.rule_reports[i].summary_lines);
        }
        QVERIFY(apply_rules(source, mixed_rules()) == result);
    }

    // Adding a constant counts one change per row, so two rows give two. The missing value is
    // simply empty text and not a skip.
    void changes_only_have_no_skip()
    {
        const auto [result, report] = apply_rules_with_report(
            named_cells_table({"A"}, 2), {rule(R"j({"type":"add_constant_column","new_column":"K"})j")});
        QCOMPARE(report.total_applied_count(), 2);
        QVERIFY(!report.has_skip());
    }

    void skipping_rules_are_numbered_and_pass_the_table_on()
    {
        const DataFrame source = named_cells_table({"A"}, 1);
        std::vector<TransformRule> rules;
        // Eleven skipped rules put the last one at number 12, which shows that skipped rules use
        // up a number and that two digits work.
        for (int i = 0; i < 11; ++i)
            rules.push_back(rule(R"j({"type":"rename_column","source_column":"X","new_name":"Y"})j"));
        rules.push_back(rule(R"j({"type":"rename_column","source_column":"A","new_name":"Z"})j"));
        QStringList progress;
        const auto [result, report] = apply_rules_with_report(source, rules, [&](const QString &line) {
            // Summary lines reach the callback too. Only progress lines are kept, cut at the first
            // colon, which leaves "ルール適用 1" and so on.
            if (line.startsWith(u"ルール適用 "))
                progress.append(line.section(u':', 0, 0));
        });
        QCOMPARE(progress.size(), 12);
        QCOMPARE(progress.first(), QString("ルール適用 1"));
        QCOMPARE(progress.last(), QString("ルール適用 12"));
        // A rename whose source is missing ends with this message alone, without the count line
        // that a drop rule adds after it.
        QCOMPARE(report.rule_reports[0].summary_lines,
                 QStringList{"列名変更: 列「X」が見つからないため、このルールをスキップしました。"});
        QCOMPARE(result.columns(), QStringList{"Z"});
    }

    // Each rule must really change mixed_table, because the test requires a positive applied_count
    // and a different result; otherwise an unchanged source would prove little.
    void source_unchanged_after_every_rule_data()
    {
        QTest::addColumn<QByteArray>("rule_json");
        QTest::newRow("rename") << QByteArray(R"j({"type":"rename_column","source_column":"A","new_name":"B"})j");
        QTest::newRow("drop") << QByteArray(R"j({"type":"drop_column","target_columns":["A"]})j");
        QTest::newRow("reorder") << QByteArray(R"j({"type":"reorder_columns","ordered_columns":["C"]})j");
        // to_text is absent and so empty: the rule deletes the letter, turning a1 into 1.
        QTest::newRow("replace") << QByteArray(R"j({"type":"replace_text","target_column":"A","from_text":"a"})j");
        QTest::newRow("regex") << QByteArray(R"j({"type":"regex_replace","target_column":"C","pattern":"\\s+"})j");
        QTest::newRow("trim") << QByteArray(R"j({"type":"trim_whitespace","target_columns":["A","C"]})j");
        QTest::newRow("add constant over a column")
            << QByteArray(R"j({"type":"add_constant_column","new_column":"C","value":"v"})j");
    }
    void source_unchanged_after_every_rule()
    {
        QFETCH(QByteArray, rule_json);
        const DataFrame source = mixed_table();
        const auto [result, report] = detail::_apply_single_rule(source, rule(rule_json));
        QVERIFY(report.applied_count > 0);
        QVERIFY(!(result == source));
        QVERIFY(source == mixed_table());
        QVERIFY(counts_match_lines(report));
    }

    // Compares the addresses of cell data, not the text, to show that a rule copies only the
    // column it changes. The first index of cell is the row and the second the column, so (0, 1)
    // is the first cell of C.
    void untouched_columns_are_shared()
    {
        const DataFrame source = mixed_table();
        const auto [replaced, report] = detail::_apply_single_rule(
            source, rule(R"j({"type":"replace_text","target_column":"C","from_text":"c","to_text":"d"})j"));
        // " c1" and "c" change while the empty third cell is skipped, hence two.
        QCOMPARE(report.applied_count, 2);
        QCOMPARE(replaced.cell(0, 0).data(), source.cell(0, 0).data());
        QVERIFY(replaced.cell(0, 1).data() != source.cell(0, 1).data());

        // A rule that changes no cell keeps even its own column shared.
        const auto [unchanged, no_change] = detail::_apply_single_rule(
            source, rule(R"j({"type":"regex_replace","target_column":"C","pattern":"z","replacement":"y"})j"));
        QCOMPARE(no_change.applied_count, 0);
        QCOMPARE(unchanged.cell(0, 1).data(), source.cell(0, 1).data());
    }

    // The result is the zero-based index plus 2, from an integer, a floating-point number or text.
    // Input that gives no whole number yields 0 and does not throw.
    void row_number()
    {
        QCOMPARE(detail::_row_number(0), 2);
        QCOMPARE(detail::_row_number(9), 11);
        QCOMPARE(detail::_row_number(qint64(1'000'000)), 1'000'002);
        QCOMPARE(detail::_row_number(u"7"), 9);
        QCOMPARE(detail::_row_number(u" 7 "), 9);
        QCOMPARE(detail::_row_number(u"-3"), -1);
        // Fractions are cut towards zero before 2 is added: 3.7 becomes 3, then 5, and -0.5
        // becomes 0, then 2, where rounding down would give 1.
        QCOMPARE(detail::_row_number(3.7), 5);
        QCOMPARE(detail::_row_number(-0.5), 2);
        QCOMPARE(detail::_row_number(u"x"), 0);
        // Text has to be a whole number in itself; the cutting done for floating-point values does
        // not apply to it.
        QCOMPARE(detail::_row_number(u"3.5"), 0);
        QCOMPARE(detail::_row_number(u""), 0);
        // NaN and infinity have no integer value, and converting them directly would be undefined
        // behaviour in C++, so they must be caught first.
        QCOMPARE(detail::_row_number(std::numeric_limits<double>::quiet_NaN()), 0);
        QCOMPARE(detail::_row_number(std::numeric_limits<double>::infinity()), 0);
    }

    void quoted_form_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "abc" << "'abc'";
        QTest::newRow("empty") << "" << "''";
        // The value is C:\temp with one backslash and the quoted form has two; the C++ literals
        // double them once more.
        QTest::newRow("backslash") << "C:\\temp" << "'C:\\\\temp'";
        QTest::newRow("tab, line feed, carriage return") << "x\ty\nz\r" << "'x\\ty\\nz\\r'";
        QTest::newRow("ideographic space") << "\u3000東京" << "'\\u3000東京'";
        // Single quotes are the default. Double quotes are used only if the text holds a single
        // quote and no double one; with both present, single quotes stay and the inner single one
        // is escaped, as two rows below.
        QTest::newRow("single quote picks double quotes") << "it's" << "\"it's\"";
        QTest::newRow("double quote stays in single quotes") << "say \"hi\"" << "'say \"hi\"'";
        QTest::newRow("both quotes escape the single one") << "it's \"x\"" << "'it\\'s \"x\"'";
        QTest::newRow("no-break space") << "a\u00a0" << "'a\\xa0'";
        QTest::newRow("zero width space") << "\u200b" << "'\\u200b'";
        QTest::newRow("byte order mark") << QString(QChar(0xFEFF)) + "A" << "'\\ufeffA'";
        QTest::newRow("delete and NUL") << QString("\x7f") + QChar(0) << "'\\x7f\\x00'";
        QTest::newRow("other control below U+0100") << "\u0085\x1b" << "'\\x85\\x1b'";
        QTest::newRow("line and paragraph separators") << "\u2028\u2029" << "'\\u2028\\u2029'";
        QTest::newRow("unassigned code point") << "\u0378" << "'\\u0378'";
        QTest::newRow("private use") << "\ue000" << "'\\ue000'";
        QTest::newRow("ASCII space stays") << " a b " << "' a b '";
        QTest::newRow("Japanese and full-width stay") << "日本ｱＡ１" << "'日本ｱＡ１'";
        // The two surrogates are judged together as one code point; taken singly they would be
        // escaped like the lone one further down.
        QTest::newRow("emoji above U+FFFF is one printable character") << "x\U0001F600" << "'x\U0001F600'";
        QTest::newRow("format character above U+FFFF") << "\U000E0001" << "'\\U000e0001'";
        QTest::newRow("private use above U+FFFF") << "\U000F0000" << "'\\U000f0000'";
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "a" << "'\\ud800a'";
        QTest::newRow("reversed surrogates") << QString(QChar(0xDC00)) + QChar(0xD800) << "'\\udc00\\ud800'";
    }
    void quoted_form()
    {
        QFETCH(QString, value);
        QFETCH(QString, quoted);
        QCOMPARE(quoted_text(value), quoted);
        // The prefix must survive: append_quoted adds to the string it is given, and what it adds
        // has to equal the result of quoted_text.
        QString prefixed = "x=";
        append_quoted(prefixed, value);
        QCOMPARE(prefixed, "x=" + quoted);
    }

    // Calls the recording functions directly, without a table or a run, to fix the exact wording
    // of the lines they produce.
    void finished_lines()
    {
        RuleExecutionReport replace = fresh_report(rule(R"j({"type":"replace_text","target_column":"名前","from_text":"a"})j"));
        // An empty cell is shown as '', a real value, unlike the bare dash of a column skip, where
        // there is no cell to show.
        detail::_record_value_skip(replace, detail::_row_number(0), u"名前", u"", u"値が空です");
        QCOMPARE(replace.detail_lines.to_list(), QStringList{"文字列置換: 行=2 列=名前 値='' スキップ=値が空です"});
        QCOMPARE(replace.skipped_count, 1);

        RuleExecutionReport drop = fresh_report(rule(R"j({"type":"drop_column","target_columns":["得意先"]})j"));
        detail::_record_column_skip(drop, u"得意先", u"列が見つかりません");
        QCOMPARE(drop.detail_lines.to_list(), QStringList{"不要列削除: 行=- 列=得意先 値=- スキップ=列が見つかりません"});
        QCOMPARE(detail::_missing_column_message(drop.label(), u"得意先"),
                 QString("不要列削除: 列「得意先」が見つからないため、このルールをスキップしました。"));

        RuleExecutionReport trim = fresh_report(rule(R"j({"type":"trim_whitespace","target_columns":["a"]})j"));
        // The counts are set by hand and no lines are recorded, so the summary has to come from
        // the two counters.
        trim.applied_count = 3;
        trim.skipped_count = 2;
        QCOMPARE(detail::_count_summary_line(trim), QString("空白トリム: 3件適用 / 2件スキップ"));
    }

    void unknown_kind_runs_nothing()
    {
        const DataFrame source = named_cells_table({"A"}, 2);
        // 99 matches no named kind. Such a rule hands the table on unchanged with an empty report,
        // not even a count line, and throws nothing.
        const TransformRule odd{RuleType(99), {}};
        const auto [result, report] = detail::_apply_single_rule(source, odd);
        QVERIFY(result == source);
        QCOMPARE(report.applied_count, 0);
        QCOMPARE(report.skipped_count, 0);
        QVERIFY(report.detail_lines.empty());
        QVERIFY(report.summary_lines.isEmpty());
    }

    // A rule built without rule_from_dict can lack source_column. The strict parameter reader
    // throws, and apply_rules lets the exception reach its caller instead of reporting a skip.
    void missing_parameter_passes_to_caller()
    {
        const TransformRule bare{RuleType::RENAME_COLUMN, {}};
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, apply_rules(named_cells_table({"A"}, 1), {bare}));
    }
};

QTEST_APPLESS_MAIN(TestTransformEngine)
#include "test_transform_engine.moc"
