// A run whose results cannot be written, on a full disk or into an output folder
// that is gone, keeps every earlier output, the presets and the settings as they
// were and reports each file's failure.
#include "velmora_gui/gui/main_window_testing.h"

#include "velmora_gui/core/csv_loader.h"
#include "velmora_gui/core/preset_service.h"
#include "velmora_gui/file_size_limit.h"
#include "velmora_gui/settings.h"
#include "velmora_gui/test_support.h"

#include <QDirIterator>
#include <QMap>
#include <QtTest>

#include <optional>

using namespace velmora_gui;
using namespace velmora_gui::gui;
using namespace velmora_gui::gui::testing;
using velmora_gui::testing::read_bytes;
using velmora_gui::testing::write_bytes;

namespace {

const QString WRITE_FAILED = QStringLiteral("CSV の保存に失敗しました。");

// Maps each file below root, keyed by its path relative to root, to its bytes. Hidden files count
// too, so a leftover temporary file shows up as an extra key. A root that is missing or a link to
// nowhere gives an empty map.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), read_bytes(path));
    }
    return files;
}

} // namespace

class TestRobustnessWindow : public QObject {
    Q_OBJECT

    TestFolders _folders;

    QString in() const { return _folders.path() + QStringLiteral("/in"); }
    QString out() const { return _folders.path() + QStringLiteral("/out"); }

private slots:
    void initTestCase() { configure_builtin_logging(); }

    // Qt Test calls init and cleanup around each data row, so every row starts and finishes its
    // own folders.
    void init() { _folders.start(); }
    void cleanup() { _folders.finish(); }

    void unwritable_results_lose_nothing_data()
    {
        // A limit of 0 means none is set. box is the start of the one expected prompt: its kind, a
        // space and its text.
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("folder_gone");
        QTest::addColumn<bool>("saves_tried");
        QTest::addColumn<QString>("box");

        // The inputs give outputs of about 60 KB each, the run log stays below 4 KB.
        QTest::newRow("full disk: outputs do not fit") << qint64(16 * 1024) << false << true
                                                       << "information 実行が完了しました。";
        // With 8 bytes the run ends in the error prompt before a save is tried, so the status
        // lines of the files must be missing.
        QTest::newRow("full disk: not even the run log fits") << qint64(8) << false << false
                                                              << "critical 処理中にエラーが発生しました。";
        QTest::newRow("output folder gone behind its link") << qint64(0) << true << true
                                                            << "information 実行が完了しました。";
    }

    void unwritable_results_lose_nothing()
    {
#ifdef Q_OS_UNIX
        QFETCH(qint64, limit);
        QFETCH(bool, folder_gone);
        QFETCH(bool, saves_tried);
        QFETCH(QString, box);

        QVERIFY(QDir().mkpath(in()));
        for (const char *name : {"a.csv", "b.csv"}) {
            // The header takes 14 bytes and a row 12 to 15, as 山田 is six bytes in UTF-8 and the
            // number has one to four digits. That makes 43,904 bytes per input, already well above
            // the 16,384 of the first case.
            QByteArray bytes = QStringLiteral("名前,金額\n").toUtf8();
            for (int row = 0; row < 3000; ++row)
                bytes.append(QStringLiteral("山田%1,100\n").arg(row).toUtf8());
            write_bytes(in() + u'/' + QString::fromLatin1(name), bytes);
        }
        // One detail line per file, so that the run log stays small.
        const std::vector<core::TransformRule> rules{core::rule_from_dict(
            core::RuleDict{{"type", "rename_column"}, {"source_column", "名前"}, {"new_name", "氏名"}})};
        core::save_preset(app_path(QStringLiteral("data/presets/p.json")), rules);
        // The settings the run saves anyway, so that their file must not change either.
        save_settings(AppSettings{in(), out(), QStringLiteral("utf-8"), QStringLiteral("p")});
        if (folder_gone) {
            // The link's target is not created here, so the output path exists as a link but leads
            // nowhere.
            QVERIFY(QFile::link(_folders.path() + QStringLiteral("/unplugged"), out()));
        } else {
            QVERIFY(QDir().mkpath(out()));
            // The earlier outputs carry the names the run will write, so a failed save that had
            // already emptied its target would change the snapshot.
            write_bytes(out() + QStringLiteral("/a.csv"), "\"earlier\"\r\n\"a\"\r\n");
            write_bytes(out() + QStringLiteral("/b.csv"), "\"earlier\"\r\n\"b\"\r\n");
        }
        // Both snapshots are taken before the window exists, so whatever it writes on opening is
        // compared as well.
        const QMap<QString, QByteArray> outputs = snapshot(out());
        const QMap<QString, QByteArray> data = snapshot(app_path(QStringLiteral("data")));

        TestWindow test;
        MainWindowTestAccess access = test.access();
        access.path_edit()->setText(in());
        access.input_dir() = in();
        access.target_files() = core::list_csv_files(in());
        access.output_path_edit()->setText(out());
        {
            // The block ends the limit's life before the checks. These follow without waiting, so
            // the run must be finished when click() returns.
            std::optional<FileSizeLimit> file_size_limit;
            if (limit > 0) {
                file_size_limit.emplace(rlim_t(limit));
                QVERIFY(file_size_limit->active());
            }
            access.save_button()->click();
        }

        QCOMPARE(snapshot(out()), outputs);
        QCOMPARE(snapshot(app_path(QStringLiteral("data"))), data);
        // Searching the list matches whole lines, not parts of one. Comparing with saves_tried
        // also demands that the lines are absent when the run stopped early.
        const QStringList pane = access.status_log()->toPlainText().split(u'\n');
        QCOMPARE(pane.contains(QStringLiteral("保存失敗: a.csv / ") + WRITE_FAILED), saves_tried);
        QCOMPARE(pane.contains(QStringLiteral("保存失敗: b.csv / ") + WRITE_FAILED), saves_tried);
        QCOMPARE(pane.contains(QStringLiteral("保存結果: 成功 0 件 / スキップ 0 件 / 失敗 2 件")), saves_tried);
        if (saves_tried) {
            QCOMPARE(access.job_results().size(), size_t(2));
            for (const TransformJobResult &job : access.job_results()) {
                QCOMPARE(job.status, QStringLiteral("failure"));
                QCOMPARE(job.error_message, WRITE_FAILED);
                QVERIFY(!job.output_path);
            }
        }
        // A line the disk could not take is taken back whole: a later writer of the same
        // file must not continue it.
        const QByteArray run_log = read_bytes(app_path(QStringLiteral("log/app.log")));
        // read_bytes gives "<unreadable>" for a missing file, which does not end in a line break,
        // so the log has to exist even if it is empty.
        QVERIFY2(run_log.isEmpty() || run_log.endsWith('\n'), run_log.right(80).constData());
        QCOMPARE(test.prompts->calls.size(), size_t(1));
        const auto &call = test.prompts->calls[0];
        QVERIFY2((call.kind + u' ' + call.text).startsWith(box), qPrintable(call.text));
#else
        QSKIP("needs a file size limit and symbolic links");
#endif
    }
};

// The window needs an application object, which QTEST_MAIN creates before the tests run.
QTEST_MAIN(TestRobustnessWindow)
#include "test_robustness_window.moc"
