// Inputs that fuzzing found mishandled: each row is a file or a rule that once
// crashed a load or lost a character.
#include "velmora_gui/core/json_file.h"
#include "velmora_gui/core/preset_service.h"
#include "velmora_gui/core/transform_engine.h"
#include "velmora_gui/settings.h"
#include "velmora_gui/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora_gui;
using namespace velmora_gui::core;
using velmora_gui::testing::write_bytes;

// Loads presets and settings that hold numbers too large for a double, or text that begins with
// U+FEFF, and checks that the text survives. Qt Test first runs the function whose name ends in
// `_data`, then the function of the same name once per row, where QFETCH picks the columns by
// name. The files go into one temporary folder that lives as long as the test object, so the rows
// of a test reuse the same path.
class TestRobustnessInputs : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    QString path(const char *name) const { return _dir.filePath(QString::fromUtf8(name)); }

private slots:
    // A number beyond the range of a double escaped the JSON reader as the parser's
    // own exception, and later made the whole file unreadable; it reads as its text.
    void out_of_range_number_reads_as_its_text_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("read");

        // A double ends near 1.8e308, so it cannot hold 1e400. With no rules the joined text is
        // empty, so this row only checks that the load throws nothing.
        QTest::newRow("preset: huge schema_version") << false << QByteArray(R"({"schema_version": 1e400, "rules": []})")
                                                     << QString();
        // The expected text keeps the sign and the capital E: the number has to be shown as the
        // file spells it, not reformatted.
        QTest::newRow("preset: huge number as a parameter")
            << false << QByteArray(R"({"rules": [{"type": "drop_column", "target_columns": [-2E999]}]})")
            << QStringLiteral("不要列削除: -2E999");
        QTest::newRow("settings: huge number as a folder") << true << QByteArray(R"({"input_folder": 9e9999})")
                                                           << QStringLiteral("9e9999");
    }

    void out_of_range_number_reads_as_its_text()
    {
        QFETCH(bool, settings);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, read);

        const QString file = path("file.json");
        write_bytes(file, bytes);
        if (settings) {
            QCOMPARE(load_settings(file).input_folder, read);
        } else {
            QStringList texts;
            for (const TransformRule &rule : load_preset(file))
                texts.append(rule.display_text());
            QCOMPARE(texts.join(u'\n'), read);
        }
    }

    // The JSON layer's UTF-8 decoding dropped a U+FEFF at the start of every text, so
    // a rule that removes stray byte-order marks from cells lost its search text.
    void leading_feff_survives_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("replace: search text is one U+FEFF")
            << QByteArray(R"({"type": "replace_text", "target_column": "a", "from_text": "\ufeff"})") << "from_text"
            << QStringLiteral("\uFEFF");
        QTest::newRow("replace: replacement begins with U+FEFF")
            << QByteArray(R"({"type": "replace_text", "target_column": "a", "from_text": "x", "to_text": "\ufeffy"})")
            << "to_text" << QStringLiteral("\uFEFFy");
        QTest::newRow("regex: template begins with U+FEFF")
            << QByteArray(R"({"type": "regex_replace", "target_column": "a", "pattern": "x", "replacement": "\ufeff\\g<0>"})")
            << "replacement" << QStringLiteral("\uFEFF\\g<0>");
        // Two marks in a row, so that losing just the first one still shows: one character would
        // be left instead of two.
        QTest::newRow("constant: value begins with U+FEFF")
            << QByteArray(R"({"type": "add_constant_column", "new_column": "c", "value": "\ufeff\ufeff"})") << "value"
            << QStringLiteral("\uFEFF\uFEFF");
        QTest::newRow("rename: new name begins with U+FEFF")
            << QByteArray(R"({"type": "rename_column", "source_column": "a", "new_name": "\ufeffa"})") << "new_name"
            << QStringLiteral("\uFEFFa");
    }

    void leading_feff_survives()
    {
        QFETCH(QByteArray, rule);
        QFETCH(QString, key);
        QFETCH(QString, expected);

        const TransformRule made = rule_from_dict(RuleDict::parse(rule.toStdString()));
        // Compared before a file is involved, so a mark lost in parsing is told apart from one
        // lost in saving or loading.
        QCOMPARE(made.params.text(key), expected);

        const QString file = path("preset.json");
        save_preset(file, {made});
        const std::vector<TransformRule> loaded = load_preset(file);
        // Guards the index below: a failing QCOMPARE leaves the function.
        QCOMPARE(loaded.size(), size_t(1));
        QCOMPARE(loaded[0].params.text(key), expected);
    }

    void stray_feff_is_removed_from_cells()
    {
        // The rule has no `to_text`, and the matches are expected to be replaced by nothing.
        write_bytes(path("strip.json"),
                    R"({"rules": [{"type": "replace_text", "target_column": "a", "from_text": "\ufeff"}]})");
        DataFrame frame(1);
        StringColumnBuilder cells;
        cells.append(QStringLiteral("\uFEFF品番\uFEFF"));
        frame.append_column(QStringLiteral("a"), cells.finish());

        const auto [result, report] = apply_rules_with_report(frame, load_preset(path("strip.json")));
        QCOMPARE(result.cell(0, 0).toString(), QStringLiteral("品番"));
        // Two marks leave the cell but the count is 1, so it does not count occurrences.
        QCOMPARE(report.total_applied_count(), qsizetype(1));
    }

    void settings_keep_a_leading_feff()
    {
        // The last field is the mark alone; if it were dropped, the field would load as empty
        // text.
        const AppSettings saved{QStringLiteral("\uFEFF入力"), QStringLiteral("out"), QStringLiteral("utf-8"),
                                QStringLiteral("\uFEFF")};
        save_settings(saved, path("settings.json"));
        QCOMPARE(load_settings(path("settings.json")), saved);
    }
};

QTEST_APPLESS_MAIN(TestRobustnessInputs)
#include "test_robustness_inputs.moc"
