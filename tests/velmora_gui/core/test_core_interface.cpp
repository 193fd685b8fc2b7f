/*
 * Sends one small CSV file through the names of the api namespace: a rule parsed from JSON renames
 * a column of the loaded table, and the saved file is compared byte for byte.
 */
#include "velmora_gui/core/core.h"
#include "velmora_gui/test_support.h"

#include <QTemporaryDir>
#include <QTest>

namespace api = velmora_gui::core::api;

class TestCoreInterface : public QObject {
    Q_OBJECT

private slots:
    // A caller that knows only the nine names can read, transform and write a file.
    void round_trip_through_the_interface()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("in.csv");
        const QString out = dir.filePath("out.csv");
        velmora_gui::testing::write_bytes(in, "a,b\n1,2\n");

        const api::TransformRule rule = api::rule_from_dict(
            nlohmann::ordered_json::parse(R"({"type":"rename_column","source_column":"a","new_name":"x"})"));
        QCOMPARE(rule.type, api::RuleType::RENAME_COLUMN);
        QCOMPARE(api::RULE_LABELS.size(), size_t(7));

        const auto frame = api::apply_rules(api::load_csv(api::CsvLoadOptions{in}), {rule});
        api::save_csv(frame, api::CsvSaveOptions{out, QStringLiteral("utf-8")});
        // The output is not in the input's style: plain fields with LF line ends come back quoted,
        // with CR LF after each record, and the new name x stands in the header.
        QCOMPARE(velmora_gui::testing::read_bytes(out), QByteArray("\"x\",\"b\"\r\n\"1\",\"2\"\r\n"));
    }
};

QTEST_APPLESS_MAIN(TestCoreInterface)
#include "test_core_interface.moc"
