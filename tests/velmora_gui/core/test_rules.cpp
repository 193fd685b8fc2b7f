/*
 * Pins down the contract between rule dictionaries in JSON and TransformRule. Dictionary text goes
 * through json::parse and rule_from_dict, which either throws ValidationError with a fixed message
 * or gives a normalised rule; to_dict and display_text then show what was kept. Other tests build
 * rules by hand, without rule_from_dict, to show how display_text copes with missing or unsuitable
 * parameters. Qt Test runs each function that has a partner ending in _data once per row of that
 * partner, and the QFETCH names and types must match the columns added there.
 */
#include "velmora_gui/core/rules.h"
#include "velmora_gui/errors.h"

#include <QTest>

using namespace velmora_gui;
using namespace velmora_gui::core;
using json = nlohmann::ordered_json;

namespace {

// Only wraps the literal in the type of the data columns; the text becomes JSON later, when the
// test function calls json::parse.
QByteArray parse(const char *text)
{
    return QByteArray(text);
}

} // namespace

class TestRules : public QObject {
    Q_OBJECT

private slots:
    // Checks by position that RULE_LABELS pairs a kind with its stored value and its Japanese
    // label, and that rule_type_from_value reverses rule_type_value. Reordering RULE_LABELS
    // therefore fails here.
    void kinds_and_labels()
    {
        // Index i must mean the same kind in both lists and in RULE_LABELS: index 1 is
        // "drop_column" here and "不要列削除" below.
        const QStringList values{"rename_column", "drop_column", "reorder_columns", "replace_text",
                                 "regex_replace", "trim_whitespace", "add_constant_column"};
        const QStringList labels{"列名変更", "不要列削除", "列順変更", "文字列置換",
                                 "正規表現置換", "空白トリム", "固定値列追加"};
        // The bound is the length of the two lists, so a new kind needs an entry in each and a
        // higher bound.
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(rule_type_value(RULE_LABELS[i].first), values[i]);
            QCOMPARE(RULE_LABELS[i].second.toString(), labels[i]);
            QCOMPARE(rule_type_from_value(values[i]), RULE_LABELS[i].first);
        }
        // The lookup is case-sensitive and throws for an unknown value instead of returning a
        // default kind.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, rule_type_from_value(u"Rename_Column"));
    }

    void rejected_data()
    {
        QTest::addColumn<QByteArray>("text_data");
        QTest::addColumn<QString>("message");
        // Shared by the rows where no kind can be read, which includes JSON values that are not
        // dictionaries at all.
        const QString type_message = "ルール種別が不正です。";
        QTest::newRow("no type") << parse(R"({"source_column":"a","new_name":"b"})") << type_message;
        QTest::newRow("type in capitals") << parse(R"({"type":"RENAME_COLUMN"})") << type_message;
        QTest::newRow("type with a space") << parse(R"({"type":"rename_column "})") << type_message;
        QTest::newRow("type is a number") << parse(R"({"type":1})") << type_message;
        QTest::newRow("a list in place of a dictionary") << parse(R"(["rename_column"])") << type_message;
        QTest::newRow("a text in place of a dictionary") << parse(R"("rename_column")") << type_message;
        QTest::newRow("null in place of a dictionary") << parse("null") << type_message;
        // Both texts are missing but one message comes out, so source_column has to be checked
        // before new_name.
        QTest::newRow("rename without parameters names source_column first")
            << parse(R"({"type":"rename_column"})") << "source_column は必須です。";
        QTest::newRow("rename without new_name")
            << parse(R"({"type":"rename_column","source_column":"a"})") << "new_name は必須です。";
        // Required texts are trimmed before the emptiness check, so a blank name is reported like
        // an absent one.
        QTest::newRow("ASCII spaces only") << parse(R"({"type":"add_constant_column","new_column":"   "})")
                                           << "new_column は必須です。";
        QTest::newRow("ideographic spaces only")
            << parse(R"({"type":"add_constant_column","new_column":"　　"})") << "new_column は必須です。";
        QTest::newRow("null required text counts as missing")
            << parse(R"({"type":"add_constant_column","new_column":null})") << "new_column は必須です。";
        // A number under a text key is accepted in its text form, but a list is not turned into
        // text.
        QTest::newRow("nested list under a text key counts as missing")
            << parse(R"({"type":"add_constant_column","new_column":["a"]})") << "new_column は必須です。";
        QTest::newRow("replace without from_text")
            << parse(R"({"type":"replace_text","target_column":"a","from_text":" "})") << "from_text は必須です。";
        QTest::newRow("regex without pattern")
            << parse(R"({"type":"regex_replace","target_column":"a"})") << "pattern は必須です。";
        QTest::newRow("empty list") << parse(R"({"type":"drop_column","target_columns":[]})")
                                    << "target_columns は1件以上必要です。";
        QTest::newRow("empty text as list") << parse(R"({"type":"drop_column","target_columns":""})")
                                            << "target_columns は1件以上必要です。";
        // The text splits at its three commas into four blank pieces; all are dropped, which
        // leaves the same empty list as "".
        QTest::newRow("commas only") << parse(R"({"type":"trim_whitespace","target_columns":" , ,,"})")
                                     << "target_columns は1件以上必要です。";
        // A bare number is not taken as a list of one item, although a number inside a list is
        // accepted as text.
        QTest::newRow("number as list") << parse(R"({"type":"reorder_columns","ordered_columns":5})")
                                        << "ordered_columns は1件以上必要です。";
        QTest::newRow("list of blank items") << parse(R"({"type":"drop_column","target_columns":[" ","　",null]})")
                                             << "target_columns は1件以上必要です。";
        // ordered_columns belongs to another kind and does not stand in for target_columns.
        QTest::newRow("missing list") << parse(R"({"type":"drop_column","ordered_columns":["a"]})")
                                      << "target_columns は1件以上必要です。";
    }
    // Catches ValidationError alone, so an exception of another type, such as one from the JSON
    // library, does not pass for a proper rejection.
    void rejected()
    {
        QFETCH(QByteArray, text_data);
        const json data = json::parse(text_data.toStdString());
        QFETCH(QString, message);
        // Copied before the call, so that the last check can show that a failed conversion leaves
        // its input as it was.
        const json before = data;
        try {
            rule_from_dict(data);
            QFAIL("rule_from_dict accepted the dictionary");
        } catch (const ValidationError &error) {
            QCOMPARE(error.message(), message);
            QCOMPARE(error.user_message(), message);
        }
        QVERIFY(data == before);
    }

    // Pairs an input dictionary with the exact dictionary that to_dict must give after
    // normalisation, key order included.
    void accepted_data()
    {
        QTest::addColumn<QByteArray>("text_data");
        QTest::addColumn<QByteArray>("normalised_text");
        QTest::newRow("required texts trimmed, ideographic space included")
            << parse(R"({"type":"rename_column","source_column":"　得意先 ","new_name":"\u00a0顧客\t"})")
            << parse(R"({"type":"rename_column","source_column":"得意先","new_name":"顧客"})");
        // Five commas give six pieces; three are blank and go, and a, b and c remain after
        // trimming.
        QTest::newRow("comma-separated text split, trimmed, empty pieces dropped")
            << parse(R"({"type":"drop_column","target_columns":" a, ,b,,　c　,"})")
            << parse(R"({"type":"drop_column","target_columns":["a","b","c"]})");
        QTest::newRow("full-width and ideographic commas do not separate")
            << parse(R"({"type":"drop_column","target_columns":"a，b、c"})")
            << parse(R"({"type":"drop_column","target_columns":["a，b、c"]})");
        // Splitting applies to a plain text only, so a column name that contains a comma has to be
        // given as a list item. "c " and "c" become equal after trimming and both stay.
        QTest::newRow("list item with a comma stays one item, blanks dropped, duplicates kept")
            << parse(R"({"type":"reorder_columns","ordered_columns":["a,b"," ","c ","c"]})")
            << parse(R"({"type":"reorder_columns","ordered_columns":["a,b","c","c"]})");
        // from_text is required and loses its spaces, while to_text is optional and keeps them,
        // because spaces can be a meaningful replacement.
        QTest::newRow("optional texts untrimmed")
            << parse(R"({"type":"replace_text","target_column":"a","from_text":" x ","to_text":"  y "})")
            << parse(R"({"type":"replace_text","target_column":"a","from_text":"x","to_text":"  y "})");
        // The JSON text " \\d+ " holds the pattern \d+ between two spaces.
        QTest::newRow("missing optional text becomes empty, pattern trimmed")
            << parse(R"({"type":"regex_replace","target_column":"a","pattern":" \\d+ "})")
            << parse(R"({"type":"regex_replace","target_column":"a","pattern":"\\d+","replacement":""})");
        QTest::newRow("foreign keys dropped, kind order restored")
            << parse(R"({"value":"v","extra":1,"type":"add_constant_column","pattern":"p","new_column":"n"})")
            << parse(R"({"type":"add_constant_column","new_column":"n","value":"v"})");
        QTest::newRow("numbers and booleans read in their text form")
            << parse(R"({"type":"replace_text","target_column":42,"from_text":-3,"to_text":1.5})")
            << parse(R"({"type":"replace_text","target_column":"42","from_text":"-3","to_text":"1.5"})");
        QTest::newRow("list items in text form, null item dropped")
            << parse(R"({"type":"trim_whitespace","target_columns":[1,true,null,"x"]})")
            << parse(R"({"type":"trim_whitespace","target_columns":["1","true","x"]})");
        // Null is an error under a required key, as for new_column in rejected_data, but stands
        // for empty text under an optional one.
        QTest::newRow("null optional text becomes empty")
            << parse(R"({"type":"add_constant_column","new_column":"n","value":null})")
            << parse(R"({"type":"add_constant_column","new_column":"n","value":""})");
    }
    void accepted()
    {
        QFETCH(QByteArray, text_data);
        const json data = json::parse(text_data.toStdString());
        QFETCH(QByteArray, normalised_text);
        const json normalised = json::parse(normalised_text.toStdString());
        const json before = data;
        const TransformRule rule = rule_from_dict(data);
        QVERIFY(data == before);
        const json dict = rule.to_dict();
        // Compare the dumps: they show the key order too.
        QCOMPARE(QString::fromStdString(dict.dump()), QString::fromStdString(normalised.dump()));
        // Feeding the normalised dictionary back must give an equal rule, so a rule survives being
        // written out and read again.
        QCOMPARE(rule_from_dict(dict), rule);
    }

    void display_text_data()
    {
        QTest::addColumn<QByteArray>("text_data");
        QTest::addColumn<QString>("text");
        QTest::newRow("rename") << parse(R"({"type":"rename_column","source_column":"A","new_name":"B"})")
                                << "列名変更: A -> B";
        // The text is first split into X and C and then joined again with a comma and a space,
        // which is why it looks unchanged.
        QTest::newRow("drop") << parse(R"({"type":"drop_column","target_columns":"X, C"})") << "不要列削除: X, C";
        QTest::newRow("reorder") << parse(R"({"type":"reorder_columns","ordered_columns":["金額","日付"]})")
                                 << "列順変更: 金額, 日付";
        QTest::newRow("replace shows only its column")
            << parse(R"({"type":"replace_text","target_column":"名前","from_text":"a","to_text":"b"})")
            << "文字列置換: 名前";
        QTest::newRow("regex shows only its column")
            << parse(R"({"type":"regex_replace","target_column":"住所","pattern":"x"})") << "正規表現置換: 住所";
        QTest::newRow("trim") << parse(R"({"type":"trim_whitespace","target_columns":["a","b"]})")
                              << "空白トリム: a, b";
        QTest::newRow("add constant hides the value")
            << parse(R"({"type":"add_constant_column","new_column":"区分","value":"通常"})") << "固定値列追加: 区分";
    }
    void display_text()
    {
        QFETCH(QByteArray, text_data);
        const json data = json::parse(text_data.toStdString());
        QFETCH(QString, text);
        QCOMPARE(rule_from_dict(data).display_text(), text);
    }

    // These rules bypass rule_from_dict, so required parameters can be absent; display_text must
    // then show empty text and not throw.
    void display_text_of_bare_rules()
    {
        // The two spaces after the colon are the one that follows the label and the one that
        // starts the arrow, with an empty source name between them.
        QCOMPARE((TransformRule{RuleType::RENAME_COLUMN, {}}).display_text(), QStringLiteral("列名変更:  -> "));
        QCOMPARE((TransformRule{RuleType::DROP_COLUMN, {}}).display_text(), QStringLiteral("不要列削除: "));
        // A text under a list key shows nothing; list items blank after trimming are left out.
        QCOMPARE((TransformRule{RuleType::DROP_COLUMN, {{"target_columns", QString("a,b")}}}).display_text(),
                 QStringLiteral("不要列削除: "));
        // Trimming decides only whether an item is blank. The item " a" is printed with its own
        // space, which gives two spaces after the colon.
        QCOMPARE((TransformRule{RuleType::TRIM_WHITESPACE, {{"target_columns", QStringList{" a", "　", "b"}}}})
                     .display_text(),
                 QStringLiteral("空白トリム:  a, b"));
    }

    // Unlike display_text, the readers are strict: a missing key and a value of the other type
    // both throw std::out_of_range.
    void params_readers()
    {
        const TransformRule rule = rule_from_dict(json::parse(R"({"type":"drop_column","target_columns":"a"})"));
        QCOMPARE(rule.params.list(u"target_columns"), QStringList{"a"});
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, rule.params.text(u"target_columns"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, rule.params.list(u"missing"));
    }
};

QTEST_APPLESS_MAIN(TestRules)
#include "test_rules.moc"
