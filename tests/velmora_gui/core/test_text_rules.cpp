/*
 * Tests the rules that rewrite cell text (replace_text, regex_replace and trim_whitespace) at two
 * levels. text_rule runs a whole rule through _apply_single_rule on a small table and compares
 * cells, report lines and the source. The other tests call compile_pattern,
 * ReplacementTemplate::parse and replace_all directly, in the order a regex rule depends on: a
 * template is parsed against a compiled pattern, then used for replacing.
 */
#include "engine_fixtures.h"

#include "velmora_gui/core/regex_replace.h"
#include "velmora_gui/core/transform_engine.h"

#include <QTest>

using namespace velmora_gui::core;
using namespace engine_fixtures;

namespace {

// Enough for (a+)+$ to exhaust the regex engine's limits.
QString catastrophic_cell()
{
    // The final b keeps (a+)+$ from matching, and the run of 40 letters can be divided among the
    // nested repeats in a huge number of ways, which the engine tries one after another.
    return QString(40, u'a') + u'b';
}

// A QString built from a C string stops at the first NUL, so the NUL is inserted as a QChar
// between the two parts.
QString with_nul(const char *before, const char *after)
{
    return QString(before) + QChar(0) + QString(after);
}

} // namespace

// Rule dictionaries with an unbalanced parenthesis are written as plain literals: moc
// misreads raw strings that hold one.
class TestTextRules : public QObject {
    Q_OBJECT

private slots:
    // Each row: a rule on the table with the columns ID and 値 (the cells given), the
    // cells of 値 afterwards and the report's lines. ID is never touched.
    void text_rule_data()
    {
        QTest::addColumn<QByteArray>("rule_json");
        QTest::addColumn<QStringList>("cells_in");
        QTest::addColumn<QStringList>("cells_out");
        QTest::addColumn<QStringList>("details");
        QTest::addColumn<QStringList>("summaries");

        // Counts are per cell, not per occurrence: three letters change but one application is
        // reported. The first cell appears as row 2, the number _row_number gives for index 0.
        QTest::newRow("banana: a by o counts one change")
            << QByteArray(R"j({"type":"replace_text","target_column":"値","from_text":"a","to_text":"o"})j")
            << QStringList{"banana"} << QStringList{"bonono"}
            << QStringList{"文字列置換: 行=2 列=値 値='banana' 結果='bonono'"}
            << QStringList{"文字列置換: 1件適用 / 0件スキップ"};
        // The search goes on after the replaced text: positions 0 and 1 become b, and the single a
        // left over has no match.
        QTest::newRow("aa in aaa is replaced once, at the start")
            << QByteArray(R"j({"type":"replace_text","target_column":"値","from_text":"aa","to_text":"b"})j")
            << QStringList{"aaa"} << QStringList{"ba"} << QStringList{"文字列置換: 行=2 列=値 値='aaa' 結果='ba'"}
            << QStringList{"文字列置換: 1件適用 / 0件スキップ"};
        // The full-width Ａ and the lower-case a are different characters from the A searched for,
        // so just the last one changes.
        QTest::newRow("replace is exact: case and width count")
            << QByteArray(R"j({"type":"replace_text","target_column":"値","from_text":"A","to_text":"x"})j")
            << QStringList{"aＡA"} << QStringList{"aＡx"} << QStringList{"文字列置換: 行=2 列=値 値='aＡA' 結果='aＡx'"}
            << QStringList{"文字列置換: 1件適用 / 0件スキップ"};
        // A cell counts as changed only if its text differs afterwards. The cell a contains the
        // search text but comes out the same, so it gets the same skip reason as b; the empty cell
        // has a reason of its own.
        QTest::newRow("to_text equal to from_text skips every non-empty cell")
            << QByteArray(R"j({"type":"replace_text","target_column":"値","from_text":"a","to_text":"a"})j")
            << QStringList{"a", "", "b"} << QStringList{"a", "", "b"}
            << QStringList{"文字列置換: 行=2 列=値 値='a' スキップ=変換対象がありません",
                           "文字列置換: 行=3 列=値 値='' スキップ=値が空です",
                           "文字列置換: 行=4 列=値 値='b' スキップ=変換対象がありません"}
            << QStringList{"文字列置換: 0件適用 / 3件スキップ"};
        // A missing column is one skip for the rule, whatever the number of rows. Row and value
        // are shown as a dash, and a message naming the column comes before the count line.
        QTest::newRow("replace on a missing column")
            << QByteArray(R"j({"type":"replace_text","target_column":"X","from_text":"a"})j") << QStringList{"a"}
            << QStringList{"a"} << QStringList{"文字列置換: 行=- 列=X 値=- スキップ=列が見つかりません"}
            << QStringList{"文字列置換: 列「X」が見つからないため、このルールをスキップしました。",
                           "文字列置換: 0件適用 / 1件スキップ"};

        // JSON turns "\\s" into \s. A cell of two spaces is not empty, so it is searched and gives
        // two underscores.
        QTest::newRow("regex: empty skipped, spaces only processed, no match skipped")
            << QByteArray(R"j({"type":"regex_replace","target_column":"値","pattern":"\\s","replacement":"_"})j")
            << QStringList{"", "  ", "xyz"} << QStringList{"", "__", "xyz"}
            << QStringList{"正規表現置換: 行=2 列=値 値='' スキップ=値が空です",
                           "正規表現置換: 行=3 列=値 値='  ' 結果='__'",
                           "正規表現置換: 行=4 列=値 値='xyz' スキップ=変換対象がありません"}
            << QStringList{"正規表現置換: 1件適用 / 2件スキップ"};
        // The column is looked up before a pattern error is reported, so the unbalanced
        // parenthesis leaves no trace here.
        QTest::newRow("regex: missing column with an invalid pattern reports only the column")
            << QByteArray("{\"type\":\"regex_replace\",\"target_column\":\"X\",\"pattern\":\"a(b\"}") << QStringList{"a"}
            << QStringList{"a"} << QStringList{"正規表現置換: 行=- 列=X 値=- スキップ=列が見つかりません"}
            << QStringList{"正規表現置換: 列「X」が見つからないため、このルールをスキップしました。",
                           "正規表現置換: 0件適用 / 1件スキップ"};
        // The pattern is checked even though no cell has text to search, and the result is one
        // skip for the rule instead of two for empty cells. The English wording is PCRE2's own;
        // offset 3 is the end of the three-character pattern.
        QTest::newRow("regex: invalid pattern over empty cells")
            << QByteArray("{\"type\":\"regex_replace\",\"target_column\":\"値\",\"pattern\":\"a(b\"}")
            << QStringList{"", ""} << QStringList{"", ""}
            << QStringList{"正規表現置換: 行=- 列=値 値=- スキップ=検索パターンが不正 (missing closing parenthesis at offset 3)"}
            << QStringList{"正規表現置換: 列「値」の検索パターンが不正なため、このルールをスキップしました。"
                           "(missing closing parenthesis at offset 3)",
                           "正規表現置換: 0件適用 / 1件スキップ"};
        QTest::newRow("regex: \\g<0>\\g<0> doubles every match")
            << QByteArray(R"j({"type":"regex_replace","target_column":"値","pattern":"b","replacement":"\\g<0>\\g<0>"})j")
            << QStringList{"abc"} << QStringList{"abbc"}
            << QStringList{"正規表現置換: 行=2 列=値 値='abc' 結果='abbc'"}
            << QStringList{"正規表現置換: 1件適用 / 0件スキップ"};
        // The matches are the empty ones at 0 and 1, the x at 2, the empty one at 3 directly after
        // it, and the empty one at the end: five dashes, two of them side by side.
        QTest::newRow("regex: x* replaces empty matches too")
            << QByteArray(R"j({"type":"regex_replace","target_column":"値","pattern":"x*","replacement":"-"})j")
            << QStringList{"abxd"} << QStringList{"-a-b--d-"}
            << QStringList{"正規表現置換: 行=2 列=値 値='abxd' 結果='-a-b--d-'"}
            << QStringList{"正規表現置換: 1件適用 / 0件スキップ"};
        // At a, group 2 took no part and adds nothing, giving [a]; at b it is group 1 that is
        // empty, giving [b].
        QTest::newRow("regex: a group outside the match gives nothing")
            << QByteArray(R"j({"type":"regex_replace","target_column":"値","pattern":"(a)|(b)","replacement":"[\\1\\2]"})j")
            << QStringList{"ab"} << QStringList{"[a][b]"}
            << QStringList{"正規表現置換: 行=2 列=値 値='ab' 結果='[a][b]'"}
            << QStringList{"正規表現置換: 1件適用 / 0件スキップ"};
        // \d matches full-width digits because compile_pattern turns on Unicode properties.
        QTest::newRow("regex: named groups and full-width digits")
            << QByteArray(
                   R"j({"type":"regex_replace","target_column":"値","pattern":"(?P<y>\\d+)-(?P<m>\\d+)","replacement":"\\g<m>/\\g<y>"})j")
            << QStringList{"２０２４-05"} << QStringList{"05/２０２４"}
            << QStringList{"正規表現置換: 行=2 列=値 値='２０２４-05' 結果='05/２０２４'"}
            << QStringList{"正規表現置換: 1件適用 / 0件スキップ"};
        // Both occurrences of na match and are rewritten as na, so the cell is unchanged and
        // counts as a skip.
        QTest::newRow("regex: a replacement reproducing the match skips")
            << QByteArray(R"j({"type":"regex_replace","target_column":"値","pattern":"(n)a","replacement":"\\1a"})j")
            << QStringList{"banana"} << QStringList{"banana"}
            << QStringList{"正規表現置換: 行=2 列=値 値='banana' スキップ=変換対象がありません"}
            << QStringList{"正規表現置換: 0件適用 / 1件スキップ"};
        // The pattern has one group, so \2 cannot be resolved. That is found for the rule as a
        // whole, and neither the cell a nor the empty one gets a line.
        QTest::newRow("regex: an invalid template skips the rule as a whole")
            << QByteArray(R"j({"type":"regex_replace","target_column":"値","pattern":"(a)","replacement":"\\2"})j")
            << QStringList{"a", ""} << QStringList{"a", ""}
            << QStringList{"正規表現置換: 行=- 列=値 値=- スキップ=検索パターンが不正 "
                           "(replacement template: invalid group reference 2 at offset 0)"}
            << QStringList{"正規表現置換: 列「値」の検索パターンが不正なため、このルールをスキップしました。"
                           "(replacement template: invalid group reference 2 at offset 0)",
                           "正規表現置換: 0件適用 / 1件スキップ"};
        // Row 2 would become x and row 3 would be skipped as empty, but the failure at the third
        // cell, row 4, cancels both. The cells stay as they were and the report holds the one skip
        // for the rule.
        QTest::newRow("regex: a match the engine gives up on drops the partial lines")
            << QByteArray(R"j({"type":"regex_replace","target_column":"値","pattern":"(a+)+$","replacement":"x"})j")
            << QStringList{"a", "", catastrophic_cell()} << QStringList{"a", "", catastrophic_cell()}
            << QStringList{"正規表現置換: 行=- 列=値 値=- スキップ=検索パターンが不正 (matching gave up at row 4)"}
            << QStringList{"正規表現置換: 列「値」の検索パターンが不正なため、このルールをスキップしました。"
                           "(matching gave up at row 4)",
                           "正規表現置換: 0件適用 / 1件スキップ"};

        // U+200B is not white space in Unicode, so it stays at the edges. A cell trimmed down to
        // nothing counts as a change, whereas one that was empty before is a skip: rows 2 and 4
        // are applied, rows 3, 5 and 6 skipped.
        QTest::newRow("trim: U+3000 and U+00A0 go, U+200B stays")
            << QByteArray(R"j({"type":"trim_whitespace","target_columns":["値"]})j")
            << QStringList{"\u3000東京\u00a0", "\u200bx\u200b", " \t ", "", "a b"}
            << QStringList{"東京", "\u200bx\u200b", "", "", "a b"}
            << QStringList{"空白トリム: 行=2 列=値 値='\\u3000東京\\xa0' 結果='東京'",
                           "空白トリム: 行=3 列=値 値='\\u200bx\\u200b' スキップ=変更対象がありません",
                           "空白トリム: 行=4 列=値 値=' \\t ' 結果=''",
                           "空白トリム: 行=5 列=値 値='' スキップ=値が空です",
                           "空白トリム: 行=6 列=値 値='a b' スキップ=変更対象がありません"}
            << QStringList{"空白トリム: 2件適用 / 3件スキップ"};
        // The column is visited twice, all rows each time. The second visit already sees 'a' in
        // row 2, so it reports a skip, for one change and three skips in total.
        QTest::newRow("trim: a column listed twice is trimmed once")
            << QByteArray(R"j({"type":"trim_whitespace","target_columns":["値","値"]})j") << QStringList{" a", "b"}
            << QStringList{"a", "b"}
            << QStringList{"空白トリム: 行=2 列=値 値=' a' 結果='a'",
                           "空白トリム: 行=3 列=値 値='b' スキップ=変更対象がありません",
                           "空白トリム: 行=2 列=値 値='a' スキップ=変更対象がありません",
                           "空白トリム: 行=3 列=値 値='b' スキップ=変更対象がありません"}
            << QStringList{"空白トリム: 1件適用 / 3件スキップ"};
        // Each missing column adds its own detail line, message and skip, and the rule ends with a
        // single count line for both.
        QTest::newRow("trim: two missing columns")
            << QByteArray(R"j({"type":"trim_whitespace","target_columns":["X","Y"]})j") << QStringList{" a"}
            << QStringList{" a"}
            << QStringList{"空白トリム: 行=- 列=X 値=- スキップ=列が見つかりません",
                           "空白トリム: 行=- 列=Y 値=- スキップ=列が見つかりません"}
            << QStringList{"空白トリム: 列「X」が見つからないため、このルールをスキップしました。",
                           "空白トリム: 列「Y」が見つからないため、このルールをスキップしました。",
                           "空白トリム: 0件適用 / 2件スキップ"};
    }
    void text_rule()
    {
        QFETCH(QByteArray, rule_json);
        QFETCH(QStringList, cells_in);
        QFETCH(QStringList, cells_out);
        QFETCH(QStringList, details);
        QFETCH(QStringList, summaries);

        // ID holds the row index as text, so a rule that touched the wrong column or moved rows
        // would show up.
        QStringList ids;
        for (qsizetype row = 0; row < cells_in.size(); ++row)
            ids.append(QString::number(row));
        // Builds a new table at each call. The last check can therefore compare the source with
        // one made independently, not with a copy that might share its cells.
        const auto table = [&] { return make_table({{"ID", ids}, {"値", cells_in}}, cells_in.size()); };
        const DataFrame source = table();
        const auto [result, report] = detail::_apply_single_rule(source, rule(rule_json));
        QCOMPARE(result.columns(), (QStringList{"ID", "値"}));
        QCOMPARE(column_cells(result, 0), ids);
        QCOMPARE(column_cells(result, 1), cells_out);
        QCOMPARE(report.detail_lines.to_list(), details);
        QCOMPARE(report.summary_lines, summaries);
        QVERIFY(counts_match_lines(report));
        QVERIFY(source == table());
    }

    // These rows skip the JSON layer, so a raw string such as \g<1> is exactly what the template
    // parser receives.
    void template_expansion_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("expected");
        QTest::newRow("\\g<name>") << R"((?P<w>\w+))" << R"(<\g<w>>)" << "ab cd" << "<ab> <cd>";
        QTest::newRow("\\g<n>") << "(a)(b)" << R"(\g<2>\g<1>)" << "ab" << "ba";
        QTest::newRow("\\g<0> is the whole match") << "b" << R"([\g<0>])" << "abc" << "a[b]c";
        // The bracketed form ends the group number before the 0; \10 would mean group ten.
        QTest::newRow("\\g<1> then a digit") << "(a)" << R"(\g<1>0)" << "a" << "a0";
        QTest::newRow("\\1 and \\2") << "(a)(b)" << R"(\2\1)" << "xab" << "xba";
        QTest::newRow("\\10 is group ten") << "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)" << R"(\10)" << "abcdefghij" << "j";
        // Three octal digits win over a group number: 101 in octal is 65, the letter A. With two
        // digits, as in the row above, \10 is a group.
        QTest::newRow("three octal digits are a character") << "x" << R"(\101)" << "x" << "A";
        // 377 in octal is 255, which gives the character U+00FF, not a raw byte.
        QTest::newRow("\\377 is the highest octal") << "x" << R"(\377)" << "x" << "\u00ff";
        QTest::newRow("\\0 alone") << "x" << R"([\0])" << "x" << with_nul("[", "]");
        // After a leading 0 the digits are octal: \07 is 7, the bell, and \012 is 10, the line
        // feed.
        QTest::newRow("\\07 and \\012") << "x" << R"(\07\012)" << "x" << "\a\n";
        // 8 is not an octal digit, so the escape ends after the 0 and the 8 is plain text.
        QTest::newRow("\\08 is NUL then 8") << "x" << R"(\08)" << "x" << with_nul("", "8");
        QTest::newRow("control escapes") << "x" << R"(\a\b\f\n\r\t\v)" << "x" << "\a\b\f\n\r\t\v";
        QTest::newRow("two backslashes give one") << "x" << R"(\\)" << "x" << "\\";
        // Both the backslash and the character after it are kept. Unknown escapes are an error for
        // ASCII letters only, so é passes.
        QTest::newRow("backslash before another non-letter stays") << "x" << R"(\-\é\})" << "x" << R"(\-\é\})";
        QTest::newRow("group outside the match") << "(a)|(b)" << R"([\1|\2])" << "b" << "[|b]";
        QTest::newRow("empty template deletes") << "a" << "" << "banana" << "bnn";
        // a matches at 0, then an empty match is allowed right where it ended, at 1, and another
        // at the end: two dashes, b, one dash.
        QTest::newRow("empty match after a non-empty one") << "a|" << "-" << "ab" << "--b-";
        // The first alternative is empty and matches at 0. The same position is then tried again
        // for a non-empty match, which takes the a, and a last empty match follows at the end.
        QTest::newRow("non-empty match where an empty one was") << "|a" << "-" << "a" << "---";
        // The emoji takes two QChars. Empty matches fall before it, after it and after z, never
        // between its halves, which would split the pair.
        QTest::newRow("empty matches step over a surrogate pair") << "x*" << "-" << "\U0001F600z" << "-\U0001F600-z-";
        QTest::newRow("caret only at the start") << "^" << ">" << "ab\ncd" << ">ab\ncd";
        // The dollar matches before the line feed that ends the subject, so the a is replaced and
        // the line feed stays.
        QTest::newRow("dollar also before a final line feed") << "a$" << "X" << "a\n" << "X\n";
        QTest::newRow("dot does not match a line feed") << "." << "_" << "a\nb" << "_\n_";
        QTest::newRow("case-sensitive") << "a" << "_" << "aA" << "_A";
        QTest::newRow("\\s matches the ideographic space") << R"(\s)" << "_" << "a\u3000b" << "a_b";
        QTest::newRow("\\w is Unicode-aware") << R"(\w+)" << "W" << "東京 ab" << "W W";
    }
    void template_expansion()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, subject);
        QFETCH(QString, expected);
        // Group numbers and names in the template are checked against this pattern, so it has to
        // be valid before parse is called.
        const QRegularExpression regex = compile_pattern(pattern);
        QVERIFY2(regex.isValid(), qPrintable(regex.errorString()));
        QString error;
        // The optional is empty on failure and the reason is in error, so it has to be tested
        // before it is dereferenced below.
        const std::optional<ReplacementTemplate> parsed = ReplacementTemplate::parse(replacement, regex, error);
        QVERIFY2(parsed, qPrintable(error));
        QString out;
        QCOMPARE(replace_all(out, subject, regex, *parsed), ReplaceOutcome::Replaced);
        QCOMPARE(out, expected);
    }

    // The templates are parsed against (a)(?P<n>b), which has two groups, the second named n. That
    // is why \3, \99 and the name m do not resolve.
    void invalid_template_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("error");
        QTest::newRow("group number above the groups") << R"(\3)" << "invalid group reference 3 at offset 0";
        QTest::newRow("two-digit group number") << R"(\99)" << "invalid group reference 99 at offset 0";
        // The offset is that of the backslash that starts the escape, here 1 because of the x
        // before it.
        QTest::newRow("\\g<n> above the groups") << R"(x\g<3>)" << "invalid group reference 3 at offset 1";
        QTest::newRow("unknown group name") << R"(\g<m>)" << "unknown group name 'm' at offset 0";
        QTest::newRow("\\g without <") << R"(\g1)" << "missing < after \\g at offset 0";
        QTest::newRow("\\g at the end") << R"(\g)" << "missing < after \\g at offset 0";
        QTest::newRow("unterminated group name") << R"(\g<1)" << "missing >, unterminated group name at offset 0";
        QTest::newRow("empty group name") << R"(\g<>)" << "missing group name at offset 0";
        QTest::newRow("backslash before another ASCII letter") << R"(\q)" << "bad escape \\q at offset 0";
        QTest::newRow("trailing backslash") << R"(ab\)" << "bad escape (end of template) at offset 2";
        // 400 in octal is 256, one above the highest code allowed, 377 or 255.
        QTest::newRow("octal code above 377") << R"(\400)" << "octal escape \\400 above \\377 at offset 0";
    }
    void invalid_template()
    {
        QFETCH(QString, replacement);
        QFETCH(QString, error);
        QString message;
        QVERIFY(!ReplacementTemplate::parse(replacement, compile_pattern("(a)(?P<n>b)"), message));
        QCOMPARE(message, error);
    }

    // Covers the three outcomes of replace_all and what a call does with text already in the
    // output string.
    void regex_outcomes()
    {
        // The lambda supplies the error string that parse insists on. The template refers to no
        // groups, so it can be used below with patterns other than the one it was parsed against.
        const ReplacementTemplate dash = *[] {
            QString unused;
            return ReplacementTemplate::parse(u"-", compile_pattern("x"), unused);
        }();
        // Starts with text in it, so that a write during a NoMatch call would be noticed.
        QString out = "kept";
        QCOMPARE(replace_all(out, u"abc", compile_pattern("z"), dash), ReplaceOutcome::NoMatch);
        QCOMPARE(out, QString("kept"));
        QCOMPARE(replace_all(out, catastrophic_cell(), compile_pattern("(a+)+$"), dash), ReplaceOutcome::Abandoned);
        // The lookahead matches the empty spot before c, so the dash is inserted and nothing is
        // removed. The result replaces the earlier content of out and is not appended to it.
        QCOMPARE(replace_all(out, u"ac", compile_pattern("(?=c)"), dash), ReplaceOutcome::Replaced);
        QCOMPARE(out, QString("a-c"));
        // Compared for equality, so adding an option such as case-insensitive or multiline
        // matching fails here, as does dropping the Unicode one.
        QCOMPARE(compile_pattern("a").patternOptions(), QRegularExpression::UseUnicodePropertiesOption);
    }
};

QTEST_APPLESS_MAIN(TestTextRules)
#include "test_text_rules.moc"
