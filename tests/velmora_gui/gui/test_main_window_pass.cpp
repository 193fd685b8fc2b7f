/*
 * Drives the main window's pre-check and run actions against real CSV files in a temporary folder
 * and checks what the user and the disk get: prompts, pane lines, run log, settings, job results
 * and output files. Most tests set the window's loaded state directly, click a button and then
 * compare. A pre-check reads the files and applies the rules; a run does the same and then saves
 * the results as a second phase. Expected texts are spelled out here or worked out by running the
 * engine separately. Each data row starts with fresh folders, and the working folder is put back
 * afterwards.
 */
#include "main_window_testing.h"

#include "velmora_gui/child_process.h"
#include "velmora_gui/file_nodes.h"

#include "velmora_gui/core/codecs.h"
#include "velmora_gui/core/csv_loader.h"
#include "velmora_gui/core/text.h"
#include "velmora_gui/core/transform_engine.h"
#include "velmora_gui/logging_utils.h"
#include "velmora_gui/settings.h"

#include <QtTest>

using namespace velmora_gui;
using namespace velmora_gui::gui;
using namespace velmora_gui::gui::testing;

namespace {

// The two labels double as test data: a row's action picks the button to click, and the same word
// is expected in the start and result lines, the log header and the completion text.
const QString PRE_CHECK = QStringLiteral("事前チェック");
const QString RUN = QStringLiteral("実行");
const QString READ_FAILED = QStringLiteral("CSV の読込に失敗しました。ファイル形式、内容、文字コードを確認してください。");
const QString WRITE_FAILED = QStringLiteral("CSV の保存に失敗しました。");
// Only a prefix: the window puts the text of the caught error straight after it, so tests append
// or match the rest.
const QString UNEXPECTED = QStringLiteral("処理中にエラーが発生しました。");
const QString SAME_FOLDERS = QStringLiteral("入力フォルダと出力フォルダは同じにできません。");

// Not UTF-8, so the reader fails on it.
const QByteArray UNREADABLE("\xff\xfe,\x82\n1,2\n");
// The inputs are unquoted with LF line ends, while the writer quotes each field and ends lines
// with CRLF. An output that was merely copied from its input therefore cannot match the expected
// bytes.
const QByteArray A_CSV = QStringLiteral("名前,金額\n山田,100\n").toUtf8();
const QByteArray B_CSV = QStringLiteral("名前,金額\n佐藤,200\n").toUtf8();
const QByteArray C_CSV = QStringLiteral("名前,金額\n鈴木,300\n").toUtf8();
// No column 名前: the rename below skips it.
const QByteArray NO_NAME_CSV = QStringLiteral("氏名,金額\n田中,400\n").toUtf8();
// Applied to A_CSV this turns the header 名前,金額 into 氏名,金額 and leaves the data row alone.
const QString RENAME = QStringLiteral(R"([{"type": "rename_column", "source_column": "名前", "new_name": "氏名"}])");

// The table a load left before the pass, so that a test sees whether the pass replaced it.
core::DataFrame earlier_table()
{
    // One row and a column name that none of the test files has, so this table cannot be equal to
    // one read from a file.
    core::DataFrame frame(1);
    frame.append_column(QStringLiteral("前回の表"), core::StringColumn::filled(u"x", 1));
    return frame;
}

// The window's state as a successful load of `folder` leaves it.
void load(MainWindowTestAccess access, const QString &folder, const std::vector<core::TransformRule> &rules)
{
    // Sets the members directly instead of clicking the load button, so no CSV content is read
    // before the pass. The target list is taken from the folder at this moment, which means the
    // input files have to be written before this call.
    access.path_edit()->setText(folder);
    access.input_dir() = folder;
    access.target_files() = core::list_csv_files(folder);
    access.job_results().clear();
    access.source_frame() = earlier_table();
    access.rules() = rules;
}

// Gives one word per job in job order. A test with a local variable named statuses has to call
// this as ::statuses, because the local name hides the function.
QStringList statuses(MainWindowTestAccess access)
{
    QStringList words;
    for (const TransformJobResult &job : access.job_results())
        words.append(job.current_status());
    return words;
}

// Folders are listed as well as files, so an unexpected subfolder also fails a comparison. Sorting
// by name makes the order fixed, and a folder that does not exist gives an empty list.
QStringList files_in(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// For a run over three files with one failure: 実行が完了しました。, a line break, then 成功 2 件 / スキップ 0 件 /
// 失敗 1 件.
QString completion_text(const QString &label, const QString &counts)
{
    return label + QStringLiteral("が完了しました。\n") + counts;
}

// The lines the engine sends for `file` and the lines the window adds per rule,
// worked out by running the engine on the file as the pass reads it.
struct EngineLines {
    // Lines passed to the engine's callback while it works. They are expected in the run log but
    // not in the pane.
    QStringList progress;
    // For each rule its summary line followed by its detail lines, in the order in which the
    // window logs them.
    QStringList per_rule;
    // The detail lines of per_rule once more, without the summaries, so that a test can take
    // exactly these out of what the pane should show.
    QStringList details;
};

// Reads the file itself, so it has to be called while the file still has the content that the pass
// will see, and only for files that can be read: a failed load would throw out of the test.
EngineLines engine_lines(const QString &path, const std::vector<core::TransformRule> &rules)
{
    EngineLines lines;
    const QString name = QFileInfo(path).fileName();
    // The callback fills lines.progress while the engine runs. The transformed table is not used
    // here; only the report matters.
    const auto [frame, report] = core::apply_rules_with_report(core::load_csv({path}), rules,
                                                               [&](const QString &line) { lines.progress.append(line); });
    for (const core::RuleExecutionReport &rule : report.rule_reports) {
        // Gives for example "a.csv / 列名変更: 1件適用 / 0件スキップ". Name and label go in through one arg
        // call, so that a per cent sign followed by a digit in the name is not taken as a place
        // for the label.
        lines.per_rule.append(QStringLiteral("%1 / %2: %3件適用 / %4件スキップ")
                                  .arg(name, rule.label())
                                  .arg(rule.applied_count)
                                  .arg(rule.skipped_count));
        // The same text goes into both lists, since the pane check later removes lines by exact
        // match.
        for (const QString &detail : rule.detail_lines.to_list()) {
            lines.per_rule.append(name + QStringLiteral(" / ") + detail);
            lines.details.append(name + QStringLiteral(" / ") + detail);
        }
    }
    return lines;
}

} // namespace

// Qt Test calls init and cleanup around each data row, not just around each test function, so rows
// cannot see one another's files, settings or log.
class TestMainWindowPass : public QObject {
    Q_OBJECT

private slots:
    // Done once before the first test, because several tests read the INFO and ERROR messages that
    // logging sends to stderr.
    void initTestCase() { configure_builtin_logging(); }
    void init();
    void cleanup();

    void preconditions_warn_and_do_nothing_data();
    void preconditions_warn_and_do_nothing();
    void pass_over_files_data();
    void pass_over_files();
    void target_made_a_fifo_since_the_load_fails_alone();
    void run_log_holds_engine_and_detail_lines_data();
    void run_log_holds_engine_and_detail_lines();
    void source_table_after_pass_data();
    void source_table_after_pass();
    void first_file_unchanged_since_load_held_once_data();
    void first_file_unchanged_since_load_held_once();
    void encoding_taken_at_pass_time_data();
    void encoding_taken_at_pass_time();
    void job_status_message_data();
    void job_status_message();
    void foreign_error_ends_the_pass_data();
    void foreign_error_ends_the_pass();

    void output_folder_against_input_folder_data();
    void output_folder_against_input_folder();
    void output_files_written_data();
    void output_files_written();
    void failed_writes_fail_their_job_only_data();
    void failed_writes_fail_their_job_only();
    void nothing_to_save_warns();
    void foreign_error_ends_the_save_phase();

private:
    // The paths are computed from the current temporary folder on each call, so they must not be
    // kept from one row to the next. Nothing here creates the output folder; several tests rely on
    // its absence to show that nothing was saved.
    QString root() const { return _folders.path(); }
    QString in() const { return root() + QStringLiteral("/in"); }
    QString out() const { return root() + QStringLiteral("/out"); }
    // `{root}` in a row stands for the temporary folder.
    QString rooted(QString text) const { return text.replace(QStringLiteral("{root}"), root()); }
    void write_inputs(const QStringList &names, const QByteArrayList &contents);

    TestFolders _folders;
    // Some tests make the temporary folder the working folder, so the one to go back to is
    // remembered here.
    QString _working_folder;
};

void TestMainWindowPass::init()
{
    _folders.start();
    _working_folder = QDir::currentPath();
}

void TestMainWindowPass::cleanup()
{
    // Leave the temporary folder before it is removed: a process whose working folder is gone can
    // no longer resolve relative paths, and some systems refuse to remove a folder that is in use
    // this way.
    QDir::setCurrent(_working_folder);
    _folders.finish();
}

void TestMainWindowPass::write_inputs(const QStringList &names, const QByteArrayList &contents)
{
    // Names and contents are paired by index, so contents needs at least as many entries as names.
    for (qsizetype i = 0; i < names.size(); ++i)
        write_bytes(in() + u'/' + names[i], contents[i]);
}

// ---- Pass ----

void TestMainWindowPass::preconditions_warn_and_do_nothing_data()
{
    // loaded and input_dir are separate switches: the first empties the target list, the second
    // drops the remembered input folder. This lets a row have targets without an input folder.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("input_dir");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("warning");

    const QString no_targets = QStringLiteral("先に対象CSVを読み込んでください。");
    const QString no_rules = QStringLiteral("変換ルールを1件以上設定してください。");
    const QString no_output = QStringLiteral("出力フォルダを指定してください。");
    QTest::newRow("pre-check, nothing loaded") << PRE_CHECK << false << false << RENAME << "{root}/out" << no_targets;
    QTest::newRow("pre-check, no rule") << PRE_CHECK << true << true << "[]" << "{root}/out" << no_rules;
    QTest::newRow("run, nothing loaded") << RUN << false << false << RENAME << "{root}/out" << no_targets;
    QTest::newRow("run, no rule") << RUN << true << true << "[]" << "{root}/out" << no_rules;
    // Two things are wrong at once here, which pins the order of the checks: the missing rule is
    // reported and the empty output field is not mentioned.
    QTest::newRow("run, no rule before an empty output field") << RUN << true << true << "[]" << "" << no_rules;
    QTest::newRow("run, empty output field") << RUN << true << true << RENAME << "" << no_output;
    // An ideographic space, a tab and a no-break space count as blanks too, so the field is
    // treated as empty rather than as a folder with an odd name.
    QTest::newRow("run, output field of blanks, ideographic ones included")
        << RUN << true << true << RENAME << " \u3000\t\u00a0" << no_output;
    QTest::newRow("run, no input folder loaded")
        << RUN << true << false << RENAME << "{root}/out" << QStringLiteral("先に入力フォルダを読み込んでください。");
}

void TestMainWindowPass::preconditions_warn_and_do_nothing()
{
    QFETCH(QString, action);
    QFETCH(bool, loaded);
    QFETCH(bool, input_dir);
    QFETCH(QString, rules);
    QFETCH(QString, output);
    QFETCH(QString, warning);
    write_inputs({"a.csv"}, {A_CSV});
    TestWindow test;
    MainWindowTestAccess access = test.access();
    load(access, in(), rules_of(rules));
    // Starting from a complete load and taking one thing away makes sure that the warning comes
    // from the part under test.
    if (!loaded)
        access.target_files().clear();
    if (!input_dir)
        access.input_dir().reset();
    access.output_path_edit()->setText(rooted(output));
    // A marker from an earlier pass. If it is still the only job afterwards, the refused action
    // did not clear or refill the results.
    access.job_results().push_back({.source_path = QStringLiteral("earlier.csv")});

    StderrCapture log;
    (action == RUN ? access.save_button() : access.run_button())->click();

    // Exactly one prompt: the first failed check ends the action, so neither a second warning nor
    // a completion message follows.
    QCOMPARE(test.prompts->calls.size(), size_t(1));
    QCOMPARE(test.prompts->calls[0].kind, QStringLiteral("warning"));
    QCOMPARE(test.prompts->calls[0].title, QStringLiteral("確認"));
    QCOMPARE(test.prompts->calls[0].text, warning);
    // A failed precondition is told to the user only. It leaves no trace on stderr, in the pane,
    // in the run log or in the settings, and the output folder is not created.
    QCOMPARE(log.text(), QString());
    QCOMPARE(pane_lines(access), QStringList());
    QVERIFY(!QFile::exists(app_path(LOG_FILE)));
    QVERIFY(!QFile::exists(app_path(SETTINGS_FILE)));
    QVERIFY(!QFileInfo::exists(out()));
    QCOMPARE(access.job_results().size(), size_t(1));
    QVERIFY(access.source_frame() == earlier_table());
}

void TestMainWindowPass::pass_over_files_data()
{
    // pane holds the complete expected pane text in order, with {out} standing for the output
    // folder, and written holds the files expected in that folder. A pre-check row leaves written
    // empty.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArrayList>("contents");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QStringList>("pane");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QStringList>("written");

    const QStringList abc{"a.csv", "b.csv", "c.csv"};
    // The lines between start and result are the same for both actions, so they are shared. The
    // failed file gets a line with the reason and no rule line, and the pass goes on to c.csv.
    const QStringList second_unreadable{
        "処理中: a.csv",
        "成功: a.csv",
        "a.csv / 列名変更: 1件適用 / 0件スキップ",
        "処理中: b.csv",
        "失敗: b.csv / " + READ_FAILED,
        "処理中: c.csv",
        "成功: c.csv",
        "c.csv / 列名変更: 1件適用 / 0件スキップ",
    };
    const QString two_ok_one_failed = QStringLiteral("成功 2 件 / スキップ 0 件 / 失敗 1 件");
    QTest::newRow("pre-check, second of three files unreadable")
        << PRE_CHECK << abc << QByteArrayList{A_CSV, UNREADABLE, C_CSV}
        << QStringList{"success", "failure", "success"}
        << QStringList{"事前チェック開始"} + second_unreadable
               + QStringList{"事前チェック結果: " + two_ok_one_failed, "詳細ログ: app.log"}
        << two_ok_one_failed << QStringList();
    // The save phase has lines for a.csv and c.csv only. b.csv has no table to write, yet it is
    // still counted, so the save result repeats 2 / 0 / 1.
    QTest::newRow("run, second of three files unreadable")
        << RUN << abc << QByteArrayList{A_CSV, UNREADABLE, C_CSV} << QStringList{"success", "failure", "success"}
        << QStringList{"実行開始"} + second_unreadable
               + QStringList{"実行結果: " + two_ok_one_failed, "詳細ログ: app.log", "保存完了: {out}/a.csv",
                             "保存完了: {out}/c.csv", "保存結果: " + two_ok_one_failed, "詳細ログ: app.log"}
        << two_ok_one_failed << QStringList{"a.csv", "c.csv"};

    // b.csv has no column 名前, so its only rule is applied 0 times and skipped once. One skipped
    // rule is enough to give the whole file the skip status.
    const QStringList one_skips{
        "処理中: a.csv",
        "成功: a.csv",
        "a.csv / 列名変更: 1件適用 / 0件スキップ",
        "処理中: b.csv",
        "スキップあり: b.csv",
        "b.csv / 列名変更: 0件適用 / 1件スキップ",
    };
    const QString one_ok_one_skip = QStringLiteral("成功 1 件 / スキップ 1 件 / 失敗 0 件");
    QTest::newRow("pre-check, a rule skips in one file")
        << PRE_CHECK << QStringList{"a.csv", "b.csv"} << QByteArrayList{A_CSV, NO_NAME_CSV}
        << QStringList{"success", "skip"}
        << QStringList{"事前チェック開始"} + one_skips
               + QStringList{"事前チェック結果: " + one_ok_one_skip, "詳細ログ: app.log"}
        << one_ok_one_skip << QStringList();
    QTest::newRow("run, a file with a skip is still written and counted as a skip")
        << RUN << QStringList{"a.csv", "b.csv"} << QByteArrayList{A_CSV, NO_NAME_CSV} << QStringList{"success", "skip"}
        << QStringList{"実行開始"} + one_skips
               + QStringList{"実行結果: " + one_ok_one_skip, "詳細ログ: app.log", "保存完了: {out}/a.csv",
                             "保存完了: {out}/b.csv", "保存結果: " + one_ok_one_skip, "詳細ログ: app.log"}
        << one_ok_one_skip << QStringList{"a.csv", "b.csv"};

    const QStringList all_fail{
        "処理中: a.csv",
        "失敗: a.csv / " + READ_FAILED,
        "処理中: b.csv",
        "失敗: b.csv / " + READ_FAILED,
    };
    const QString two_failed = QStringLiteral("成功 0 件 / スキップ 0 件 / 失敗 2 件");
    QTest::newRow("pre-check, every file fails")
        << PRE_CHECK << QStringList{"a.csv", "b.csv"} << QByteArrayList{UNREADABLE, UNREADABLE}
        << QStringList{"failure", "failure"}
        << QStringList{"事前チェック開始"} + all_fail + QStringList{"事前チェック結果: " + two_failed, "詳細ログ: app.log"}
        << two_failed << QStringList();
    // With nothing to write, the save phase still adds its result line, and the user still gets
    // the ordinary completion message with 失敗 2 件.
    QTest::newRow("run, every file fails")
        << RUN << QStringList{"a.csv", "b.csv"} << QByteArrayList{UNREADABLE, UNREADABLE}
        << QStringList{"failure", "failure"}
        << QStringList{"実行開始"} + all_fail
               + QStringList{"実行結果: " + two_failed, "詳細ログ: app.log", "保存結果: " + two_failed, "詳細ログ: app.log"}
        << two_failed << QStringList();
}

void TestMainWindowPass::pass_over_files()
{
    QFETCH(QString, action);
    QFETCH(QStringList, names);
    QFETCH(QByteArrayList, contents);
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, pane);
    QFETCH(QString, counts);
    QFETCH(QStringList, written);
    write_inputs(names, contents);
    // Values that differ from all that the test sets later. A pre-check has to leave this file
    // byte for byte as it is, and a run has to replace folders and encoding alike.
    save_settings({QStringLiteral("earlier"), QStringLiteral("earlier out"), QStringLiteral("cp932"), {}});
    const QByteArray earlier_settings = read_app_file(SETTINGS_FILE);
    TestWindow test;
    MainWindowTestAccess access = test.access();
    // Chosen after the window exists, so that the files are read as UTF-8 whatever encoding the
    // settings file names.
    select_encoding(access, QStringLiteral("utf-8"));
    load(access, in(), rules_of(RENAME));
    // The pre-check does not look at the output field: not even the input folder is refused.
    access.output_path_edit()->setText(action == RUN ? u'\u3000' + out() + u' ' : in());

    (action == RUN ? access.save_button() : access.run_button())->click();

    // The window shows paths with the platform's separators, so the placeholder is filled in the
    // same form.
    pane.replaceInStrings(QStringLiteral("{out}"), QDir::toNativeSeparators(out()));
    QCOMPARE(pane_lines(access), pane);
    QCOMPARE(::statuses(access), statuses);
    // A failed job carries an error text and neither table nor report; a job that succeeded or
    // skipped has both and an empty error text. The output path is set by the save phase alone, so
    // it stays unset after a pre-check.
    for (const TransformJobResult &job : access.job_results()) {
        const bool failed = job.current_status() == u"failure";
        QCOMPARE(job.error_message, failed ? READ_FAILED : QString());
        QCOMPARE(job.frame.has_value(), !failed);
        QCOMPARE(job.report.has_value(), !failed);
        QCOMPARE(job.output_path.has_value(), action == RUN && !failed);
    }
    // One message for the whole action: a run reports after saving and not once more between the
    // pass and the save phase.
    QCOMPARE(test.prompts->calls.size(), size_t(1));
    QCOMPARE(test.prompts->calls[0].kind, QStringLiteral("information"));
    QCOMPARE(test.prompts->calls[0].parent, test.window.get());
    QCOMPARE(test.prompts->calls[0].title, QStringLiteral("完了"));
    QCOMPARE(test.prompts->calls[0].text, completion_text(action, counts));
    // The run log must be released when the action ends; otherwise later status lines would still
    // be added to this block.
    QVERIFY(!access.current_log_path());
    // The header appears once even for a run, because the save phase continues the block that the
    // pass opened.
    QCOMPARE(QString::fromUtf8(read_app_file(LOG_FILE)).count(QStringLiteral("] ===== ") + action + QStringLiteral(" =====")), 1);

    if (action == PRE_CHECK) {
        QVERIFY(!QFileInfo::exists(out()));
        QCOMPARE(files_in(in()), names);
        QCOMPARE(read_app_file(SETTINGS_FILE), earlier_settings);
        return;
    }
    // Also holds when nothing was written: a missing output folder lists as empty, just like an
    // empty one.
    QCOMPARE(files_in(out()), written);
    // Jobs stay in the order of the targets, so a file's place in names is also its job's place.
    // c.csv is the second file written in the failing row but belongs to job 2, counted from 0.
    for (const QString &name : written)
        QCOMPARE(access.job_results()[size_t(names.indexOf(name))].output_path.value_or(QString()), QDir::toNativeSeparators(out() + u'/' + name));
    if (written.contains(QStringLiteral("a.csv")))
        QCOMPARE(read_bytes(out() + QStringLiteral("/a.csv")), QByteArray("\"氏名\",\"金額\"\r\n\"山田\",\"100\"\r\n"));
    // The field held the folder with an ideographic space before it and a space after it. The
    // settings keep the trimmed path.
    QVERIFY(load_settings() == (AppSettings{in(), out(), QStringLiteral("utf-8"), {}}));
}

// The target list is fixed at the load: a file swapped for a named pipe since then
// fails on its own, without the pass waiting for a writer.
void TestMainWindowPass::target_made_a_fifo_since_the_load_fails_alone()
{
#ifdef Q_OS_UNIX
    using namespace velmora_gui::testing;
    write_inputs({"a.csv", "b.csv", "c.csv"}, {A_CSV, B_CSV, C_CSV});
    TestWindow test;
    MainWindowTestAccess access = test.access();
    select_encoding(access, QStringLiteral("utf-8"));
    load(access, in(), rules_of(RENAME));
    // Has to come after load, which is when b.csv gets into the target list. The pass then meets a
    // pipe under a name it took for a file.
    QVERIFY(QFile::remove(in() + QStringLiteral("/b.csv")));
    QVERIFY(make_node(in() + QStringLiteral("/b.csv"), Node::Fifo));

    // The click runs in a child process with a time limit, since opening a pipe that has no writer
    // could block for good. An empty outcome means that the child did not finish in time.
    const std::optional<QString> outcome = outcome_in_child(
        [&] {
            access.run_button()->click();
            QStringList seen = pane_lines(access) + ::statuses(access);
            for (const ScriptedPrompts::Call &call : test.prompts->calls)
                seen.append(call.kind + u' ' + call.text);
            // The child's copy of the window is out of the parent's reach, so the pane lines,
            // statuses and prompts travel back as the text of this exception. Throwing is the
            // normal end here, not a failure.
            throw std::runtime_error(seen.join(u'\n').toStdString());
        },
        RunAs::Self, 5000);
    QVERIFY2(outcome, "the pass blocked");
    const QString counts = QStringLiteral("成功 2 件 / スキップ 0 件 / 失敗 1 件");
    // In the order in which the child collects them: the pane lines, one status per job, then the
    // single prompt as its kind and text.
    const QStringList expected{
        "事前チェック開始", "処理中: a.csv", "成功: a.csv", "a.csv / 列名変更: 1件適用 / 0件スキップ", "処理中: b.csv",
        "失敗: b.csv / " + READ_FAILED, "処理中: c.csv", "成功: c.csv", "c.csv / 列名変更: 1件適用 / 0件スキップ",
        "事前チェック結果: " + counts, "詳細ログ: app.log", "success", "failure", "success",
        "information " + completion_text(PRE_CHECK, counts)};
    QCOMPARE(*outcome, expected.join(u'\n'));
#else
    QSKIP("needs named pipes");
#endif
}

void TestMainWindowPass::run_log_holds_engine_and_detail_lines_data()
{
    QTest::addColumn<QString>("action");

    QTest::newRow("pre-check") << PRE_CHECK;
    QTest::newRow("run: the writing continues the pass's block") << RUN;
}

void TestMainWindowPass::run_log_holds_engine_and_detail_lines()
{
    QFETCH(QString, action);
    // The three files cover the three outcomes: both rules apply in a.csv, b.csv cannot be read,
    // and c.csv has neither 名前 nor 備考, so both of its rules skip.
    write_inputs({"a.csv", "b.csv", "c.csv"},
                 {QStringLiteral("名前,備考\n山田,x\n佐藤,x\n").toUtf8(), UNREADABLE, NO_NAME_CSV});
    // The log must be extended and not replaced: this line is expected in front of the new block.
    write_app_file(LOG_FILE, "earlier block\n");
    const std::vector<core::TransformRule> rules = rules_of(QStringLiteral(
        R"([{"type": "rename_column", "source_column": "名前", "new_name": "氏名"},
            {"type": "replace_text", "target_column": "備考", "from_text": "x", "to_text": "100%"}])"));
    TestWindow test;
    MainWindowTestAccess access = test.access();
    load(access, in(), rules);
    access.output_path_edit()->setText(out());

    // Worked out before the click and without the window, so the expected lines do not depend on
    // how the window passes them on. b.csv is left out because its load would throw.
    const EngineLines a = engine_lines(in() + QStringLiteral("/a.csv"), rules);
    const EngineLines c = engine_lines(in() + QStringLiteral("/c.csv"), rules);
    // Pins one line in full, so that the comparison below does not rest entirely on text produced
    // by the engine itself.
    QCOMPARE(a.progress.first(), QStringLiteral("ルール適用 1: 列名変更: 名前 -> 氏名"));
    // Guards against an empty proof: without detail lines, checking that the pane hides them would
    // say nothing.
    QVERIFY(a.details.size() >= 3 && c.details.size() >= 2);
    const QString native_out = QDir::toNativeSeparators(out());
    // For each file the engine's progress lines come after 処理中 and before the status line, because
    // they are sent while the rules run. Rule summaries and details follow the status, since they
    // need the finished report.
    const QStringList expected = QStringList{action + QStringLiteral("開始"), "処理中: a.csv"} + a.progress
                                 + QStringList{"成功: a.csv"} + a.per_rule
                                 + QStringList{"処理中: b.csv", "失敗: b.csv / " + READ_FAILED, "処理中: c.csv"}
                                 + c.progress + QStringList{"スキップあり: c.csv"} + c.per_rule
                                 + QStringList{action + QStringLiteral("結果: 成功 1 件 / スキップ 1 件 / 失敗 1 件"),
                                               "詳細ログ: app.log"}
                                 + (action == RUN ? QStringList{"保存完了: " + native_out + "/a.csv",
                                                                "保存完了: " + native_out + "/c.csv",
                                                                "保存結果: 成功 1 件 / スキップ 1 件 / 失敗 1 件",
                                                                "詳細ログ: app.log"}
                                                  : QStringList());

    // The capture has to exist before the click, as it is to hold the messages from the start line
    // on.
    StderrCapture log;
    (action == RUN ? access.save_button() : access.run_button())->click();
    // A line added after the action. It has to reach stderr and the pane but not the run log,
    // which shows that the log was let go.
    test.window->_append_status(QStringLiteral("記録の後"));

    // Matched from beginning to end, so a second header, a missing line or the line added
    // afterwards would all fail here.
    verify_whole_match(QString::fromUtf8(read_app_file(LOG_FILE)),
                       QStringLiteral("earlier block\\n") + block_pattern(action, expected));
    QCOMPARE(log.messages(QStringLiteral("INFO")), expected + QStringList{"記録の後"});
    // The pane gets what stderr gets, less the progress and detail lines. removeOne takes out a
    // single occurrence per hidden line, so if a text occurs twice, the number of repeats still
    // counts.
    QStringList shown = expected;
    for (const QStringList *hidden : {&a.progress, &a.details, &c.progress, &c.details})
        for (const QString &line : *hidden)
            shown.removeOne(line);
    QCOMPARE(pane_lines(access), shown + QStringList{"記録の後"});
    // A second check by content that does not use the engine's lists: it would also catch a hidden
    // kind of line that those lists happened to miss.
    for (const QString &line : pane_lines(access))
        QVERIFY2(!line.startsWith(QStringLiteral("ルール適用")) && !line.contains(QStringLiteral("行=")), qPrintable(line));
}

void TestMainWindowPass::source_table_after_pass_data()
{
    QTest::addColumn<QByteArrayList>("contents");
    QTest::addColumn<QString>("source");

    // The source table is the first file that could be read, before the rules touch it: its
    // columns are still 名前,金額 and not 氏名,金額.
    QTest::newRow("first file read: its table as read, not as transformed") << QByteArrayList{A_CSV, B_CSV} << "a.csv";
    QTest::newRow("first file fails: the second file's table as read")
        << QByteArrayList{UNREADABLE, B_CSV, C_CSV} << "b.csv";
    QTest::newRow("first file only skips: still its table") << QByteArrayList{NO_NAME_CSV, B_CSV} << "a.csv";
    // The table from the earlier load is dropped, not kept, when a completed pass could read none
    // of the files.
    QTest::newRow("every file fails: an empty table") << QByteArrayList{UNREADABLE, UNREADABLE} << "";
}

void TestMainWindowPass::source_table_after_pass()
{
    QFETCH(QByteArrayList, contents);
    QFETCH(QString, source);
    // Uses as many names as there are contents: two contents give a.csv and b.csv.
    const QStringList names = QStringList{"a.csv", "b.csv", "c.csv"}.mid(0, contents.size());
    write_inputs(names, contents);
    TestWindow test;
    MainWindowTestAccess access = test.access();
    load(access, in(), rules_of(RENAME));

    access.run_button()->click();

    QCOMPARE(test.prompts->of_kind("information").size(), size_t(1));
    const core::DataFrame expected = source.isEmpty() ? core::DataFrame() : core::load_csv({in() + u'/' + source});
    // The columns are compared first because QCOMPARE can print both lists when they differ, while
    // the QVERIFY below only says that the tables are unequal.
    QCOMPARE(access.source_frame().columns(), expected.columns());
    QVERIFY(access.source_frame() == expected);
}

void TestMainWindowPass::first_file_unchanged_since_load_held_once_data()
{
    // Empty content means that the file is not touched between load and pass.
    QTest::addColumn<QByteArray>("rewritten");
    QTest::addColumn<bool>("shared");

    QTest::newRow("unchanged: the load's table, no second copy") << QByteArray() << true;
    QTest::newRow("rewritten after the load: the table as read now") << B_CSV << false;
}

// A million-row file is a few hundred megabytes: the load's table and the pass's
// must not both stay alive when they are the same.
void TestMainWindowPass::first_file_unchanged_since_load_held_once()
{
    QFETCH(QByteArray, rewritten);
    QFETCH(bool, shared);
    write_inputs({"a.csv", "b.csv"}, {A_CSV, C_CSV});
    TestWindow test;
    MainWindowTestAccess access = test.access();
    access.path_edit()->setText(in());
    // The real load is needed here, unlike in the other tests: the load helper puts in a made-up
    // table, which could not share anything with what the pass reads.
    access.load_button()->click();
    access.rules() = rules_of(RENAME);
    // The address of the text 100 in row 0, column 1. Two tables share a buffer if this address is
    // the same in both; it is only compared and not read through, as the table behind it may be
    // replaced.
    const char16_t *loaded = access.source_frame().cell(0, 1).utf16();
    if (!rewritten.isEmpty())
        write_bytes(in() + QStringLiteral("/a.csv"), rewritten);

    access.run_button()->click();

    // The content has to match the file as it is now in both rows. Sharing is allowed only where
    // the file did not change.
    QVERIFY(access.source_frame() == core::load_csv({in() + QStringLiteral("/a.csv")}));
    QCOMPARE(access.source_frame().cell(0, 1).utf16() == loaded, shared);
    // The column that no rule touches is one buffer in the job result and the window.
    QCOMPARE(access.job_results().front().frame->cell(0, 1).utf16(), access.source_frame().cell(0, 1).utf16());
}

void TestMainWindowPass::encoding_taken_at_pass_time_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QStringList>("statuses");

    QTest::newRow("CP932 chosen after a load as UTF-8: read and written as CP932")
        << "cp932" << QStringList{"success", "success"};
    QTest::newRow("CP932 files with UTF-8 still chosen fail their read") << "utf-8" << QStringList{"failure", "failure"};
}

void TestMainWindowPass::encoding_taken_at_pass_time()
{
    QFETCH(QString, codec);
    QFETCH(QStringList, statuses);
    const core::TextCodec &cp932 = core::codec_for(u"cp932");
    // The same text as the usual fixtures, but stored as CP932 bytes, which do not form valid
    // UTF-8 for these names.
    write_inputs({"a.csv", "b.csv"}, {cp932.encode(QString::fromUtf8(A_CSV)), cp932.encode(QString::fromUtf8(B_CSV))});
    TestWindow test;
    MainWindowTestAccess access = test.access();
    // UTF-8 is in force during the load and the row's codec is chosen only afterwards. A pass that
    // used the encoding remembered from the load would fail the first row.
    select_encoding(access, QStringLiteral("utf-8"));
    load(access, in(), rules_of(RENAME));
    access.output_path_edit()->setText(out());
    select_encoding(access, codec);

    access.save_button()->click();

    QCOMPARE(::statuses(access), statuses);
    // Both reads failed, so there was nothing to save and not even the output folder is created.
    if (codec == u"utf-8") {
        QVERIFY(!QFileInfo::exists(out()));
        return;
    }
    // The output uses the encoding that was read, so the expected text is encoded with the same
    // codec before comparing bytes.
    QCOMPARE(read_bytes(out() + QStringLiteral("/a.csv")), cp932.encode(u"\"氏名\",\"金額\"\r\n\"山田\",\"100\"\r\n"));
    QCOMPARE(read_bytes(out() + QStringLiteral("/b.csv")), cp932.encode(u"\"氏名\",\"金額\"\r\n\"佐藤\",\"200\"\r\n"));
    QCOMPARE(load_settings().encoding, QStringLiteral("cp932"));
}

void TestMainWindowPass::job_status_message_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("success") << "success" << "成功: 売上.csv";
    QTest::newRow("skip") << "skip" << "スキップあり: 売上.csv";
    QTest::newRow("failure") << "failure" << "失敗: 売上.csv";
    // The method translates three known words and passes others through unchanged, so an unknown
    // status stays visible instead of turning into an empty label.
    QTest::newRow("another word stands for itself") << "pending" << "pending: 売上.csv";
}

void TestMainWindowPass::job_status_message()
{
    QFETCH(QString, status);
    QFETCH(QString, message);
    TestWindow test;
    QCOMPARE(test.window->_job_status_message(QStringLiteral("売上.csv"), status), message);
}

void TestMainWindowPass::foreign_error_ends_the_pass_data()
{
    QTest::addColumn<QString>("action");

    QTest::newRow("pre-check") << PRE_CHECK;
    QTest::newRow("run: nothing written, no settings saved") << RUN;
}

void TestMainWindowPass::foreign_error_ends_the_pass()
{
    QFETCH(QString, action);
    // a.csv fails its read, which the pass survives. b.csv can be read and brings the engine to
    // the broken rule, and c.csv must no longer be started.
    write_inputs({"a.csv", "b.csv", "c.csv"}, {UNREADABLE, B_CSV, C_CSV});
    TestWindow test;
    MainWindowTestAccess access = test.access();
    // A rule the rule reader would never build: the engine fails on it with an error of its own kind.
    load(access, in(), {core::TransformRule{core::RuleType::RENAME_COLUMN, {}}});
    access.output_path_edit()->setText(out());

    StderrCapture log;
    (action == RUN ? access.save_button() : access.run_button())->click();
    test.window->_append_status(QStringLiteral("記録の後"));

    // The text of the engine's error is shown after the general prefix, and the same full message
    // goes to stderr as one ERROR entry.
    const QString message = UNEXPECTED + QStringLiteral("rule has no text parameter source_column");
    QCOMPARE(test.prompts->calls.size(), size_t(1));
    QCOMPARE(test.prompts->calls[0].kind, QStringLiteral("critical"));
    QCOMPARE(test.prompts->calls[0].title, QStringLiteral("エラー"));
    QCOMPARE(test.prompts->calls[0].text, message);
    QCOMPARE(log.messages(QStringLiteral("ERROR")), QStringList{message});
    QVERIFY(!access.current_log_path());
    // The lines stop at 処理中: b.csv. There is no status for that file and no result line, because
    // the error leaves the pass instead of becoming a job's failure.
    const QStringList pass_lines{action + QStringLiteral("開始"), "処理中: a.csv", "失敗: a.csv / " + READ_FAILED,
                                 "処理中: b.csv"};
    QCOMPARE(pane_lines(access), pass_lines + QStringList{"記録の後"});
    // The log has one line more than the pane: the engine announces a rule before applying it.
    // With no parameters in the rule, both names in that line are empty.
    verify_whole_match(QString::fromUtf8(read_app_file(LOG_FILE)),
                       block_pattern(action, pass_lines + QStringList{"ルール適用 1: 列名変更:  -> "}));
    // The failed read of a.csv is kept, but b.csv, in which the pass broke off, adds no job.
    QCOMPARE(::statuses(access), QStringList{"failure"});
    // The source table is replaced only by a pass that reaches its end, so after an abort the
    // earlier one is still in place.
    QVERIFY(access.source_frame() == earlier_table());
    QVERIFY(!QFileInfo::exists(out()));
    QVERIFY(!QFile::exists(app_path(SETTINGS_FILE)));
}

// ---- Saving results ----

void TestMainWindowPass::output_folder_against_input_folder_data()
{
    // input is the folder as loaded, while field is what the path field shows at the time of the
    // run. Having both lets a row tell which of them the output folder is compared with.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("refused");

    // The working folder is {root}; {root}/link is a link to {root}/in.
    QTest::newRow("same text") << "{root}/in" << "" << "{root}/in" << true;
    QTest::newRow("trailing separator") << "{root}/in" << "" << "{root}/in/" << true;
    QTest::newRow("trailing separator on the loaded folder") << "{root}/in/" << "" << "{root}/in" << true;
    QTest::newRow("doubled separators") << "{root}/in" << "" << "{root}//in//" << true;
    QTest::newRow("dot steps") << "{root}/in" << "" << "{root}/./in/." << true;
    QTest::newRow("dot-dot step") << "{root}/in" << "" << "{root}/in/../in" << true;
    // The file system cannot resolve this path because {root}/missing does not exist. The dot-dot
    // has to be removed as text before the two folders are seen to be the same.
    QTest::newRow("dot-dot step past a missing folder") << "{root}/in" << "" << "{root}/missing/../in" << true;
    QTest::newRow("relative to the working folder") << "{root}/in" << "" << "in" << true;
    QTest::newRow("relative loaded folder") << "./in" << "" << "{root}/in" << true;
    QTest::newRow("link to the input folder") << "{root}/in" << "" << "{root}/link" << true;
    QTest::newRow("link with a trailing separator") << "{root}/in" << "" << "{root}/link/" << true;
    QTest::newRow("input loaded through the link") << "{root}/link" << "" << "in" << true;
    // Needs two steps in order: reducing the text gives {root}/link, and following that link gives
    // {root}/in.
    QTest::newRow("link behind a dot-dot past a missing folder") << "{root}/in" << "" << "{root}/missing/../link" << true;
    QTest::newRow("compared with the loaded folder, not the field") << "{root}/in" << "{root}/other" << "{root}/in" << true;
#ifdef Q_OS_WIN
    QTest::newRow("other letter case") << "{root}/in" << "" << "{root}/IN" << true;
#else
    QTest::newRow("other letter case is another folder") << "{root}/in" << "" << "{root}/IN" << false;
#endif
    QTest::newRow("the field names the output folder") << "{root}/in" << "{root}/other" << "{root}/other" << false;
    // Only the input folder itself is refused. Folders inside it or around it are accepted, since
    // a file written there does not land on its source.
    QTest::newRow("folder inside the input folder") << "{root}/in" << "" << "{root}/in/out" << false;
    QTest::newRow("folder holding the input folder") << "{root}/in" << "" << "{root}" << false;
    // {root}/in2 begins with the text {root}/in, so a comparison by prefix would refuse it. The
    // whole path has to be equal.
    QTest::newRow("name that begins with the input folder's") << "{root}/in" << "" << "{root}/in2" << false;
    QTest::newRow("missing folder beside the input folder") << "{root}/in" << "" << "{root}/out/new" << false;
    // Both ways of reading the path lead to {root}/in2: dropping link/.. as text, or following the
    // link to {root}/in and going up one step.
    QTest::newRow("dot-dot out of the link leads beside the input folder")
        << "{root}/in" << "" << "{root}/link/../in2" << false;
}

void TestMainWindowPass::output_folder_against_input_folder()
{
    QFETCH(QString, input);
    QFETCH(QString, field);
    QFETCH(QString, output);
    QFETCH(bool, refused);
    write_inputs({"a.csv"}, {A_CSV});
    QVERIFY(QFile::link(in(), root() + QStringLiteral("/link")));
    // Relative rows such as "in" or "./in" only have a meaning from here on; cleanup goes back to
    // the earlier folder.
    QVERIFY(QDir::setCurrent(root()));
    TestWindow test;
    MainWindowTestAccess access = test.access();
    load(access, rooted(input), rules_of(RENAME));
    // Overwrites the text that load has put in the field, with an empty string in most rows. The
    // remembered input folder stays as it was.
    access.path_edit()->setText(rooted(field));
    access.output_path_edit()->setText(rooted(output));
    access.job_results().push_back({.source_path = QStringLiteral("earlier.csv")});

    StderrCapture log;
    access.save_button()->click();

    QCOMPARE(test.prompts->calls.size(), size_t(1));
    if (!refused) {
        QCOMPARE(test.prompts->calls[0].kind, QStringLiteral("information"));
        QCOMPARE(read_bytes(rooted(output) + QStringLiteral("/a.csv")), QByteArray("\"氏名\",\"金額\"\r\n\"山田\",\"100\"\r\n"));
        // The source has to keep its bytes even when the output folder lies inside or around the
        // input folder.
        QCOMPARE(read_bytes(in() + QStringLiteral("/a.csv")), A_CSV);
        return;
    }
    QCOMPARE(test.prompts->calls[0].kind, QStringLiteral("critical"));
    QCOMPARE(test.prompts->calls[0].title, QStringLiteral("エラー"));
    QCOMPARE(test.prompts->calls[0].text, SAME_FOLDERS);
    // Unlike a failed precondition, this refusal is logged as an ERROR. It still comes before the
    // pass: no pane line, no run log, no saved settings, and the marker job is untouched.
    QCOMPARE(log.messages(QStringLiteral("ERROR")), QStringList{SAME_FOLDERS});
    QCOMPARE(pane_lines(access), QStringList());
    QVERIFY(!QFile::exists(app_path(LOG_FILE)));
    QVERIFY(!QFile::exists(app_path(SETTINGS_FILE)));
    QCOMPARE(access.job_results().size(), size_t(1));
    QCOMPARE(files_in(in()), QStringList{"a.csv"});
    QCOMPARE(read_bytes(in() + QStringLiteral("/a.csv")), A_CSV);
}

void TestMainWindowPass::output_files_written_data()
{
    // output is typed into the field, folder is where the file must really end up, and line is how
    // the pane names it. They differ when the typed path is relative or ends with a separator.
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("line");

    // The working folder is {root}.
    QTest::newRow("missing output folders are created") << "{root}/out/nested/deeper" << "{root}/out/nested/deeper"
                                                        << "保存完了: {root}/out/nested/deeper/a.csv";
    QTest::newRow("existing file is replaced without a question") << "{root}/out" << "{root}/out"
                                                                  << "保存完了: {root}/out/a.csv";
    QTest::newRow("trailing separator: one separator before the name") << "{root}/out/" << "{root}/out"
                                                                       << "保存完了: {root}/out/a.csv";
    // The file goes to {root}/out, but the line repeats the path as it was typed instead of making
    // it absolute.
    QTest::newRow("relative output folder stays relative in the line") << "out" << "{root}/out" << "保存完了: out/a.csv";
}

void TestMainWindowPass::output_files_written()
{
    QFETCH(QString, output);
    QFETCH(QString, folder);
    QFETCH(QString, line);
    write_inputs({"a.csv"}, {A_CSV});
    // The old content has 44 bytes and the new one 35, so a write that did not cut the file would
    // leave 9 old bytes at the end and fail the byte comparison.
    write_bytes(out() + QStringLiteral("/a.csv"), "old content that is longer than the new one\n");
    // A neighbour that belongs to no job: saving replaces files by name and must not clear the
    // folder.
    write_bytes(out() + QStringLiteral("/keep.txt"), "kept");
    QVERIFY(QDir::setCurrent(root()));
    TestWindow test;
    MainWindowTestAccess access = test.access();
    load(access, in(), rules_of(RENAME));
    access.output_path_edit()->setText(rooted(output));

    access.save_button()->click();

    QCOMPARE(test.prompts->calls.size(), size_t(1));
    QCOMPARE(test.prompts->calls[0].text, completion_text(RUN, QStringLiteral("成功 1 件 / スキップ 0 件 / 失敗 0 件")));
    QCOMPARE(read_bytes(rooted(folder) + QStringLiteral("/a.csv")), QByteArray("\"氏名\",\"金額\"\r\n\"山田\",\"100\"\r\n"));
    QCOMPARE(read_bytes(out() + QStringLiteral("/keep.txt")), QByteArray("kept"));
    QVERIFY(pane_lines(access).contains(QDir::toNativeSeparators(rooted(line))));
    // The path is stored as typed, including a trailing separator or a relative form.
    QCOMPARE(load_settings().output_folder, rooted(output));
}

void TestMainWindowPass::failed_writes_fail_their_job_only_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QByteArrayList>("contents");
    QTest::addColumn<QString>("rules");
    // Name of a folder to create inside the output folder before the run; empty for none. A folder
    // with a job's file name makes the write of that job fail.
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("counts");

    // c.csv failed in the pass, so the save phase has no line for it, but its failure is added to
    // that of a.csv: 1 / 0 / 2.
    QTest::newRow("a folder stands where the first file goes")
        << "utf-8" << QByteArrayList{A_CSV, B_CSV, UNREADABLE} << RENAME << "a.csv"
        << QStringList{"保存失敗: a.csv / " + WRITE_FAILED, "保存完了: {out}/b.csv",
                       "保存結果: 成功 1 件 / スキップ 0 件 / 失敗 2 件"}
        << QStringList{"failure", "success", "failure"} << "成功 1 件 / スキップ 0 件 / 失敗 2 件";
    // Both inputs fit CP932. In a.csv the rule turns 王 into ♔, which CP932 lacks, so the pass
    // succeeds and the write fails. b.csv contains no 王, so its rule skips, the file is written,
    // and the count is 0 / 1 / 1.
    QTest::newRow("cp932 cannot hold a character one file's replace made")
        << "cp932" << QByteArrayList{QStringLiteral("名前\n王\n").toUtf8(), QStringLiteral("名前\n村人\n").toUtf8()}
        << R"([{"type": "replace_text", "target_column": "名前", "from_text": "王", "to_text": "♔"}])"
        << ""
        << QStringList{"保存失敗: a.csv / " + WRITE_FAILED, "保存完了: {out}/b.csv",
                       "保存結果: 成功 0 件 / スキップ 1 件 / 失敗 1 件"}
        << QStringList{"failure", "skip"} << "成功 0 件 / スキップ 1 件 / 失敗 1 件";
    // The rule adds ♔ to both files, so both writes fail. The second is still attempted after the
    // first has failed.
    QTest::newRow("cp932 cannot hold a constant added by a rule to every file")
        << "cp932" << QByteArrayList{A_CSV, B_CSV}
        << R"([{"type": "add_constant_column", "new_column": "記号", "value": "♔"}])"
        << ""
        << QStringList{"保存失敗: a.csv / " + WRITE_FAILED, "保存失敗: b.csv / " + WRITE_FAILED,
                       "保存結果: 成功 0 件 / スキップ 0 件 / 失敗 2 件"}
        << QStringList{"failure", "failure"} << "成功 0 件 / スキップ 0 件 / 失敗 2 件";
}

void TestMainWindowPass::failed_writes_fail_their_job_only()
{
    QFETCH(QString, codec);
    QFETCH(QByteArrayList, contents);
    QFETCH(QString, rules);
    QFETCH(QString, blocker);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, statuses);
    QFETCH(QString, counts);
    const QStringList names = QStringList{"a.csv", "b.csv", "c.csv"}.mid(0, contents.size());
    // The fixtures are kept as UTF-8 and recoded to the row's codec so that the reads succeed. The
    // unreadable bytes must stay raw, or they would turn into valid text.
    for (QByteArray &content : contents)
        if (content != UNREADABLE)
            content = core::codec_for(codec).encode(QString::fromUtf8(content));
    write_inputs(names, contents);
    if (!blocker.isEmpty())
        QVERIFY(QDir().mkpath(out() + u'/' + blocker));
    TestWindow test;
    MainWindowTestAccess access = test.access();
    select_encoding(access, codec);
    load(access, in(), rules_of(rules));
    access.output_path_edit()->setText(out());

    access.save_button()->click();

    // Lines of the save phase are the ones that begin with 保存; the lines of the pass before it are
    // left out here.
    QStringList save_lines;
    for (const QString &line : pane_lines(access))
        if (line.startsWith(QStringLiteral("保存")))
            save_lines.append(line);
    lines.replaceInStrings(QStringLiteral("{out}"), QDir::toNativeSeparators(out()));
    QCOMPARE(save_lines, lines);
    QCOMPARE(::statuses(access), statuses);
    // A job's status, its output path and the file on disk have to agree. In the blocked row a.csv
    // does exist in the output folder, but as a folder, so isFile is false for it.
    for (const TransformJobResult &job : access.job_results()) {
        const bool written = job.current_status() != u"failure";
        QCOMPARE(job.output_path.has_value(), written);
        QCOMPARE(QFileInfo(out() + u'/' + QFileInfo(job.source_path).fileName()).isFile(), written);
        if (!written) {
            QCOMPARE(job.status, QStringLiteral("failure"));
            // The reason tells the phases apart: a file that could not be read keeps its read
            // error, and one that could not be saved gets the write error.
            QVERIFY(job.error_message == WRITE_FAILED || job.error_message == READ_FAILED);
        }
    }
    if (!blocker.isEmpty())
        QVERIFY(QFileInfo(out() + u'/' + blocker).isDir());
    // Failed writes do not change how the run ends: the user gets the ordinary completion message
    // with the counts, and the settings are saved even if no file was written.
    QCOMPARE(test.prompts->calls.size(), size_t(1));
    QCOMPARE(test.prompts->calls[0].kind, QStringLiteral("information"));
    QCOMPARE(test.prompts->calls[0].text, completion_text(RUN, counts));
    QCOMPARE(load_settings().output_folder, out());
}

void TestMainWindowPass::nothing_to_save_warns()
{
    TestWindow test;
    MainWindowTestAccess access = test.access();
    // Called directly with no jobs in the window. It returns false before it touches the log path
    // it was given, so no log file is created.
    QVERIFY(!test.window->_save_job_results(app_path(LOG_FILE), out()));
    QCOMPARE(test.prompts->calls.size(), size_t(1));
    QCOMPARE(test.prompts->calls[0].kind, QStringLiteral("warning"));
    QCOMPARE(test.prompts->calls[0].text, QStringLiteral("保存する結果がありません。"));
    QVERIFY(!access.current_log_path());
    QVERIFY(!QFile::exists(app_path(LOG_FILE)));
    QVERIFY(!QFile::exists(app_path(SETTINGS_FILE)));
}

void TestMainWindowPass::foreign_error_ends_the_save_phase()
{
    write_inputs({"a.csv"}, {A_CSV});
    TestWindow test;
    MainWindowTestAccess access = test.access();
    load(access, in(), rules_of(RENAME));
    access.output_path_edit()->setText(out());
    // The pass succeeds first and leaves one job to save. It shows no prompt of its own, which is
    // why a single prompt is expected at the end.
    QVERIFY(test.window->_run_transform_session(RUN));
    // A folder where the run log should be: the first save line cannot be appended.
    const QString log_folder = root() + QStringLiteral("/log folder");
    QVERIFY(QDir().mkpath(log_folder));

    // guarded turns an error that leaves the save phase into the critical message; without it the
    // exception would escape from the test function.
    access.guarded([&] { test.window->_save_job_results(log_folder, out()); });
    test.window->_append_status(QStringLiteral("記録の後"));

    QCOMPARE(test.prompts->calls.size(), size_t(1));
    QCOMPARE(test.prompts->calls[0].kind, QStringLiteral("critical"));
    // Only the beginning is compared, because what follows depends on the path and the system. The
    // full text is given to QVERIFY2 so that a mismatch can be read.
    QVERIFY2(test.prompts->calls[0].text.startsWith(UNEXPECTED + QStringLiteral("cannot open the run log")),
             qPrintable(test.prompts->calls[0].text));
    // The log path must be released when an error ends the phase, too. Otherwise the status line
    // added above would have tried the same folder again.
    QVERIFY(!access.current_log_path());
    QCOMPARE(pane_lines(access).last(), QStringLiteral("記録の後"));
    // Settings are saved only by a save phase that gets to its end.
    QVERIFY(!QFile::exists(app_path(SETTINGS_FILE)));
}

QTEST_MAIN(TestMainWindowPass)
#include "test_main_window_pass.moc"
