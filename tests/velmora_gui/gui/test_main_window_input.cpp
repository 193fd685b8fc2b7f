/*
 * Fills the folder fields of a real main window, clicks its load and browse buttons and checks the
 * result. A load trims the typed path, lists the CSV files in that folder and reads the first one;
 * it then replaces targets, table and job results together and saves the settings, or changes none
 * of them. Test rows carry Setup functions, which create their files when the test body calls
 * them, after init has started the temporary folders. Boxes and folder choosers are answered and
 * recorded by test.prompts.
 */
#include "main_window_testing.h"

#include "velmora_gui/core/csv_loader.h"
#include "velmora_gui/core/rules.h"
#include "velmora_gui/core/text.h"
#include "velmora_gui/logging_utils.h"
#include "velmora_gui/settings.h"

#include <QtTest>

#include <filesystem>
#include <functional>
#include <utility>

#include <unistd.h>

using namespace velmora_gui;
using namespace velmora_gui::gui;
using namespace velmora_gui::gui::testing;

namespace {

// These are the exact texts the user sees, so a change of wording in the window has to be repeated
// here.
const QString SELECT_FOLDER = QStringLiteral("入力フォルダを選択してください。");
const QString MISSING_FOLDER = QStringLiteral("入力フォルダが存在しません。");
const QString NO_CSV = QStringLiteral("入力フォルダにCSVがありません。");
const QString LOAD_FAILED = QStringLiteral("CSV の読込に失敗しました。ファイル形式、内容、文字コードを確認してください。");
// Only the beginning of a message: the description of the error follows it.
const QString UNEXPECTED = QStringLiteral("処理中にエラーが発生しました。");

// Two columns and two rows, the numbers that load_data expects wherever this file is read first.
const QByteArray GOOD = "id,name\n1,a\n2,b\n";
// The bytes 0xFF and 0xFE do not occur in UTF-8, so decoding must fail.
const QByteArray NOT_UTF8 = "id,name\n1,\xff\xfe\n";
// The literal is split before c because a hex escape takes as many hex digits as it finds: \x93c
// would be read as one escape.
const QByteArray CP932 = "\x96\xbc\x91O,\x92l\r\n\x8eR\x93" "c,1\r\n"; // 名前,値 / 山田,1

// Builds files under a folder and returns the text to type into the input field.
using Setup = std::function<QString(const QString &folder)>;

// A folder holding `files` (name, content), typed as the folder's path.
Setup folder_with(const QList<QPair<QString, QByteArray>> &files, const QString &before = {}, const QString &after = {})
{
    // Captures copies, since the function runs long after the arguments of this call are gone.
    return [=](const QString &folder) {
        // Created even when the list is empty, which is what the row for an empty folder needs.
        QDir().mkpath(folder);
        for (const auto &[name, bytes] : files)
            write_bytes(folder + u'/' + name, bytes);
        // The text before and after goes into the input field but is not part of the folder's real
        // name.
        return before + folder + after;
    };
}

// Creates nothing and ignores the folder, for rows where the typed text alone matters.
Setup typed(const QString &text)
{
    return [=](const QString &) { return text; };
}

// State a load must replace together or leave alone: a rule and a stale job result.
void give_earlier_work(MainWindowTestAccess access)
{
    access.rules().push_back(rule_of(R"({"type":"drop_column","target_columns":["x"]})"));
    access.job_results().push_back(TransformJobResult{QStringLiteral("/old/a.csv")});
}

// Expects give_earlier_work to have run: the one stale result must still be there, while the
// target list, the table and the pane are as empty as in a new window.
void verify_nothing_loaded(MainWindowTestAccess access)
{
    QVERIFY(!access.input_dir());
    QVERIFY(access.target_files().isEmpty());
    QCOMPARE(access.target_list()->count(), 0);
    QVERIFY(access.source_frame() == core::DataFrame());
    QCOMPARE(access.job_results().size(), size_t(1));
    QVERIFY(pane_lines(access).isEmpty());
    // A failed load does not save, so the settings file must not have appeared.
    QVERIFY(!QFile::exists(app_path(SETTINGS_FILE)));
}

} // namespace

// init and cleanup start and finish _folders around each row, so every row works in folders of its
// own.
class TestMainWindowInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { configure_builtin_logging(); }
    void init() { _folders.start(); }
    void cleanup() { _folders.finish(); }

    void load_data();
    void load();
    void failed_load_keeps_the_earlier_one_data();
    void failed_load_keeps_the_earlier_one();
    void reload_replaces_targets_and_results();
    void unlistable_folder_is_shown_data();
    void unlistable_folder_is_shown();
    void choosers_data();
    void choosers();

private:
    // Gives a path and creates nothing. It is asked for in the test bodies, because _folders is
    // started anew for each row.
    QString folder() const { return _folders.path() + QStringLiteral("/in"); }
    TestFolders _folders;
};

// An empty box column marks a row that must load; otherwise targets, columns and rows are unused
// and box and message say what the user is shown.
void TestMainWindowInput::load_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("codec");
    // Success: the bare names of the targets and the first file's table; failure:
    // the box kind and its text.
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("message");

    const QString utf8 = QStringLiteral("utf-8");
    const QStringList id_name{"id", "name"};
    QTest::newRow("empty field warns") << typed({}) << utf8 << QStringList() << QStringList() << 0 << "warning"
                                       << SELECT_FOLDER;
    QTest::newRow("blank field warns") << typed(QStringLiteral(" \t ")) << utf8 << QStringList() << QStringList() << 0
                                       << "warning" << SELECT_FOLDER;
    QTest::newRow("full-width and no-break blanks warn")
        << typed(QStringLiteral("\u3000\u00a0\u3000")) << utf8 << QStringList() << QStringList() << 0 << "warning"
        << SELECT_FOLDER;
    // The typed text has blanks of several sorts around the path, including the control character
    // 0x1F, and all of them have to go before the folder is looked up.
    QTest::newRow("surrounding spaces load the folder")
        << folder_with({{"a.csv", GOOD}}, QStringLiteral(" \u3000\x1f"), QStringLiteral("\u00a0 ")) << utf8
        << QStringList{"a.csv"} << id_name << 2 << QString() << QString();
    // The extension counts in any letter case, but it must be the last part of the name and belong
    // to a file. B.CSV comes before a.Csv because capitals have lower code points.
    QTest::newRow("capital extensions load, other files and a folder named .csv do not")
        << folder_with({{"B.CSV", GOOD}, {"a.Csv", GOOD}, {"c.txt", GOOD}, {"d.csv.bak", GOOD}, {"sub.csv/x.csv", GOOD}})
        << utf8 << QStringList{"B.CSV", "a.Csv"} << id_name << 2 << QString() << QString();
    // Z is 0x5A and a is 0x61, so Z.csv is first although an alphabetical order would put it last.
    // Its columns z, y and its three rows show that it is the file that was read.
    QTest::newRow("three files in code-point order, the first one read")
        << folder_with({{"b.csv", "x\n1\n"}, {"Z.csv", "z,y\n1,2\n3,4\n5,6\n"}, {"a.csv", GOOD}}) << utf8
        << QStringList{"Z.csv", "a.csv", "b.csv"} << QStringList{"z", "y"} << 3 << QString() << QString();
    QTest::newRow("header only loads with no rows")
        << folder_with({{"a.csv", "id,name\n"}}) << utf8 << QStringList{"a.csv"} << id_name << 0 << QString()
        << QString();
    // Loading reads the first file and just lists the others, so bad bytes in b.csv do not matter
    // yet.
    QTest::newRow("unreadable later file still loads")
        << folder_with({{"a.csv", GOOD}, {"b.csv", NOT_UTF8}}) << utf8 << QStringList{"a.csv", "b.csv"} << id_name
        << 2 << QString() << QString();
    QTest::newRow("selected encoding reads the first file")
        << folder_with({{"a.csv", CP932}}) << QStringLiteral("cp932") << QStringList{"a.csv"}
        << QStringList{"名前", "値"} << 1 << QString() << QString();

    QTest::newRow("unreadable first file fails")
        << folder_with({{"a.csv", NOT_UTF8}, {"b.csv", GOOD}}) << utf8 << QStringList() << QStringList() << 0
        << "critical" << LOAD_FAILED;
    // The first byte, 0x96, cannot begin a character in UTF-8, so the file is refused and not
    // shown garbled.
    QTest::newRow("first file in another encoding fails")
        << folder_with({{"a.csv", CP932}}) << utf8 << QStringList() << QStringList() << 0 << "critical" << LOAD_FAILED;
    QTest::newRow("empty folder") << folder_with({}) << utf8 << QStringList() << QStringList() << 0 << "critical"
                                  << NO_CSV;
    QTest::newRow("only subfolders and other files")
        << folder_with({{"notes.txt", GOOD}, {"sub/a.csv", GOOD}}) << utf8 << QStringList() << QStringList() << 0
        << "critical" << NO_CSV;
    QTest::newRow("missing folder") << typed(QStringLiteral("/nonexistent/velmora/in")) << utf8 << QStringList()
                                    << QStringList() << 0 << "critical" << MISSING_FOLDER;
    // Neither a file nor a path leading through a file is a folder, and both get the same message
    // as a missing one.
    for (const auto &[row, tail] : {std::pair{"a file path", "/a.csv"}, std::pair{"a path through a file", "/a.csv/in"}}) {
        // The ending is copied into the function as a QString, because the function is called
        // after this loop has ended.
        const Setup file_path = [tail = QString::fromUtf8(tail)](const QString &folder) {
            write_bytes(folder + QStringLiteral("/a.csv"), GOOD);
            return folder + tail;
        };
        QTest::newRow(row) << file_path << utf8 << QStringList() << QStringList() << 0 << "critical" << MISSING_FOLDER;
    }
}

// One click on the load button, checked for both outcomes.
void TestMainWindowInput::load()
{
    QFETCH(Setup, setup);
    QFETCH(QString, codec);
    QFETCH(QStringList, targets);
    QFETCH(QStringList, columns);
    QFETCH(int, rows);
    QFETCH(QString, box);
    QFETCH(QString, message);
    const QString typed_text = setup(folder());

    TestWindow test;
    MainWindowTestAccess access = test.access();
    // A new window has nothing to lose, so a rule and a result are planted first: a good load
    // clears the result, a failed one keeps it, and the rule survives both.
    give_earlier_work(access);
    const auto earlier_rules = access.rules();
    access.path_edit()->setText(typed_text);
    select_encoding(access, codec);
    // Capturing starts after the window is built, so the lines come from the load alone.
    StderrCapture log;
    access.load_button()->click();

    // The field keeps the text as typed, blanks included, even though the trimmed path is used.
    QCOMPARE(access.path_edit()->text(), typed_text);
    QVERIFY(access.rules() == earlier_rules);
    if (!box.isEmpty()) {
        QCOMPARE(test.prompts->calls.size(), size_t(1));
        const ScriptedPrompts::Call &call = test.prompts->calls[0];
        QCOMPARE(call.kind, box);
        QCOMPARE(call.parent, test.window.get());
        QCOMPARE(call.title, box == u"warning" ? QStringLiteral("確認") : QStringLiteral("エラー"));
        QCOMPARE(call.text, message);
        // An error is logged as well as shown; a warning is just shown. The comparison checks both
        // directions at once.
        QCOMPARE(log.has_line("ERROR", message), box == u"critical");
        verify_nothing_loaded(access);
        return;
    }

    QVERIFY(test.prompts->calls.empty());
    // Everything that follows from the load uses the trimmed path: the input folder, the target
    // paths and the saved settings.
    const QString loaded = core::trimmed(typed_text);
    QCOMPARE(access.input_dir(), std::optional<QString>(loaded));
    QStringList paths;
    for (const QString &name : targets)
        paths.append(loaded + u'/' + name);
    QCOMPARE(access.target_files(), paths);
    QCOMPARE(item_texts(access.target_list()), targets);
    // The list is filled without selecting a row.
    QCOMPARE(access.target_list()->currentRow(), -1);
    QCOMPARE(access.source_frame().columns(), columns);
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(access.source_frame().row_count(), qsizetype(rows));
    QVERIFY(access.job_results().empty());
    const QString line = QStringLiteral("対象CSV読込完了: %1件を対象に設定しました。").arg(targets.size());
    QCOMPARE(pane_lines(access), QStringList{line});
    QVERIFY(log.has_line("INFO", line));
    // A good load also saves the settings, with the trimmed folder and the codec name that was
    // selected.
    QVERIFY(load_settings() == (AppSettings{loaded, {}, codec, {}}));
}

// The rows fail at three different steps: finding the folder, finding a CSV file in it, and
// reading the first file.
void TestMainWindowInput::failed_load_keeps_the_earlier_one_data()
{
    QTest::addColumn<Setup>("second");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing folder") << typed(QStringLiteral("/nonexistent/velmora/in")) << MISSING_FOLDER;
    QTest::newRow("folder without CSV") << folder_with({{"a.txt", GOOD}}) << NO_CSV;
    QTest::newRow("unreadable first file") << folder_with({{"a.csv", NOT_UTF8}}) << LOAD_FAILED;
}

// Loads a good folder, then a bad one, and checks that the targets, the table, the results and the
// settings of the first load are still in place.
void TestMainWindowInput::failed_load_keeps_the_earlier_one()
{
    QFETCH(Setup, second);
    QFETCH(QString, message);
    const QString first = folder_with({{"a.csv", GOOD}, {"b.csv", GOOD}})(folder());
    // Placed beside the first folder, so preparing the second does not disturb the files of the
    // first.
    const QString other = second(_folders.path() + QStringLiteral("/other"));

    TestWindow test;
    MainWindowTestAccess access = test.access();
    access.path_edit()->setText(first);
    access.load_button()->click();
    QVERIFY(test.prompts->calls.empty());
    const QByteArray stored = read_app_file(SETTINGS_FILE);
    const core::DataFrame table = access.source_frame();
    const QStringList targets = access.target_files();
    // Added after the first load, because a good load empties the results.
    access.job_results().push_back(TransformJobResult{targets.front()});

    access.path_edit()->setText(other);
    // The output folder and the encoding are changed too, so a save made by the failed load would
    // show in the file as well as in memory.
    access.output_path_edit()->setText(QStringLiteral("/out"));
    access.encoding_combo()->setCurrentIndex(2);
    access.load_button()->click();

    QCOMPARE(test.prompts->calls.size(), size_t(1));
    QCOMPARE(test.prompts->calls[0].text, message);
    QCOMPARE(access.input_dir(), std::optional<QString>(first));
    QCOMPARE(access.target_files(), targets);
    QCOMPARE(item_texts(access.target_list()), (QStringList{"a.csv", "b.csv"}));
    QVERIFY(access.source_frame() == table);
    QCOMPARE(access.job_results().size(), size_t(1));
    QCOMPARE(read_app_file(SETTINGS_FILE), stored);
    // Still the values of the first load: no output folder and utf-8, although the widgets show
    // something else by now.
    QVERIFY(access.settings() == (AppSettings{first, {}, QStringLiteral("utf-8"), {}}));
    // The one line is the success message of the first load; the failure adds none to the pane.
    QCOMPARE(pane_lines(access).size(), 1);
}

// Loads three times in one window, going to another folder and then reading that folder again.
void TestMainWindowInput::reload_replaces_targets_and_results()
{
    const QString first = folder_with({{"a.csv", GOOD}, {"b.csv", GOOD}, {"c.csv", GOOD}})(folder());
    const QString second = folder_with({{"x.csv", "only\nv\n"}})(_folders.path() + QStringLiteral("/second"));
    TestWindow test;
    MainWindowTestAccess access = test.access();

    access.path_edit()->setText(first);
    access.load_button()->click();
    QCOMPARE(item_texts(access.target_list()), (QStringList{"a.csv", "b.csv", "c.csv"}));

    // Another folder: nothing of the first stays in the list.
    access.job_results().push_back(TransformJobResult{first + QStringLiteral("/a.csv")});
    access.path_edit()->setText(second);
    access.load_button()->click();
    QCOMPARE(item_texts(access.target_list()), QStringList{"x.csv"});
    QCOMPARE(access.source_frame().columns(), QStringList{"only"});
    QVERIFY(access.job_results().empty());

    // The same folder again picks up a file added since.
    write_bytes(second + QStringLiteral("/w.csv"), GOOD);
    // The field has not changed, so this shows that a click lists the folder afresh. w.csv sorts
    // before x.csv and becomes the file that is read, which turns the columns from only into id
    // and name.
    access.load_button()->click();
    QCOMPARE(item_texts(access.target_list()), (QStringList{"w.csv", "x.csv"}));
    QCOMPARE(access.source_frame().columns(), (QStringList{"id", "name"}));
    QVERIFY(test.prompts->calls.empty());
    // The counts are those of each load, 3, 1 and 2, and earlier lines stay in the pane.
    QCOMPARE(pane_lines(access), (QStringList{"対象CSV読込完了: 3件を対象に設定しました。",
                                              "対象CSV読込完了: 1件を対象に設定しました。",
                                              "対象CSV読込完了: 2件を対象に設定しました。"}));
}

// In these rows the listing itself fails with a file-system error, unlike a missing folder, which
// has its own message.
void TestMainWindowInput::unlistable_folder_is_shown_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("needs_permissions");

    // Permissions do not bind a superuser; a link loop and an over-long name fail the
    // listing for everyone.
    QTest::newRow("link that leads to itself") << Setup([](const QString &folder) {
        QDir().mkpath(folder);
        const QString link = folder + QStringLiteral("/loop");
        QFile::link(link, link);
        return link;
    }) << false;
    QTest::newRow("name longer than the system allows")
        << Setup([](const QString &folder) {
               // 300 characters exceed the usual limit of 255 for one name.
               QDir().mkpath(folder);
               return folder + u'/' + QString(300, u'n');
           })
        << false;
    QTest::newRow("folder that may not be read") << Setup([](const QString &folder) {
        QDir().mkpath(folder + QStringLiteral("/locked"));
        write_bytes(folder + QStringLiteral("/locked/a.csv"), GOOD);
        // With write permission alone the folder exists but its entries cannot be read.
        QFile::setPermissions(folder + QStringLiteral("/locked"), QFileDevice::WriteOwner);
        return folder + QStringLiteral("/locked");
    }) << true;
}

// An error the load has no text of its own for still reaches the user with its description, and
// the earlier load stays.
void TestMainWindowInput::unlistable_folder_is_shown()
{
    QFETCH(Setup, setup);
    QFETCH(bool, needs_permissions);
    if (needs_permissions && ::geteuid() == 0)
        QSKIP("permissions do not bind the superuser");
    const QString good = folder_with({{"a.csv", GOOD}})(folder());
    const QString bad = setup(_folders.path() + QStringLiteral("/bad"));
    QString description;
    // The same listing is called directly to learn the description, because its wording depends on
    // the system. Any other exception leaves the text empty and fails the check after it.
    try {
        core::list_csv_files(bad);
    } catch (const std::filesystem::filesystem_error &error) {
        description = QString::fromUtf8(error.what());
    } catch (...) {
    }
    QVERIFY2(!description.isEmpty(), "the listing did not fail with a file-system error");

    TestWindow test;
    MainWindowTestAccess access = test.access();
    access.path_edit()->setText(good);
    access.load_button()->click();
    const QByteArray stored = read_app_file(SETTINGS_FILE);
    const core::DataFrame table = access.source_frame();

    access.path_edit()->setText(bad);
    StderrCapture log;
    access.load_button()->click();
    // Given back before the checks, since a failing check returns at once and a locked folder
    // could not be emptied in cleanup.
    QFile::setPermissions(bad, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(test.prompts->calls.size(), size_t(1));
    QCOMPARE(test.prompts->calls[0].kind, QStringLiteral("critical"));
    QCOMPARE(test.prompts->calls[0].title, QStringLiteral("エラー"));
    // The general prefix plus the description is expected here, not LOAD_FAILED, which is for
    // files that cannot be read as CSV.
    QCOMPARE(test.prompts->calls[0].text, UNEXPECTED + description);
    QVERIFY(log.text().contains(QStringLiteral(" ERROR velmora_gui ") + UNEXPECTED + description));
    QCOMPARE(access.input_dir(), std::optional<QString>(good));
    QCOMPARE(item_texts(access.target_list()), QStringList{"a.csv"});
    QVERIFY(access.source_frame() == table);
    QCOMPARE(read_app_file(SETTINGS_FILE), stored);
    QCOMPARE(access.settings().input_folder, good);
    QCOMPARE(pane_lines(access).size(), 1);
}

// An empty answer stands for a cancelled chooser. start is the folder the chooser must open in.
void TestMainWindowInput::choosers_data()
{
    QTest::addColumn<bool>("output");
    QTest::addColumn<QString>("input_text");
    QTest::addColumn<QString>("output_text");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("start"); // empty: the working folder

    QTest::newRow("input: empty field starts in the working folder") << false << "" << "/o" << "/chosen" << "";
    QTest::newRow("input: full-width blanks start in the working folder")
        << false << "\u3000 \u00a0" << "/o" << "/chosen" << "";
    QTest::newRow("input: trimmed field") << false << " /data/入力\u3000" << "/o" << "/chosen" << "/data/入力";
    QTest::newRow("input: cancel leaves the field") << false << " /data/in " << "" << "" << "/data/in";
    QTest::newRow("input: cancel leaves an empty field") << false << "" << "" << "" << "";
    QTest::newRow("output: trimmed output field") << true << "/i" << " /data/out " << "/chosen" << "/data/out";
    // The input field steps in for a blank output field and is trimmed as well, so the chooser
    // starts in /data/in.
    QTest::newRow("output: blank output falls back to the input field")
        << true << "\u3000/data/in " << " \u3000" << "/chosen" << "/data/in";
    QTest::newRow("output: both blank start in the working folder") << true << " " << "\u00a0" << "/chosen" << "";
    QTest::newRow("output: cancel leaves the field") << true << "/i" << " /data/out " << "" << "/data/out";
}

// Clicks one of the two browse buttons and checks where the chooser starts and which field takes
// the answer.
void TestMainWindowInput::choosers()
{
    QFETCH(bool, output);
    QFETCH(QString, input_text);
    QFETCH(QString, output_text);
    QFETCH(QString, answer);
    QFETCH(QString, start);
    TestWindow test;
    MainWindowTestAccess access = test.access();
    access.path_edit()->setText(input_text);
    access.output_path_edit()->setText(output_text);
    // Queued before the click, because the chooser asks for its answer while the click is being
    // handled.
    test.prompts->directories.push_back(answer);
    (output ? access.output_browse_button() : access.browse_button())->click();

    QCOMPARE(test.prompts->calls.size(), size_t(1));
    const ScriptedPrompts::Call &call = test.prompts->calls[0];
    QCOMPARE(call.kind, QStringLiteral("directory"));
    QCOMPARE(call.parent, test.window.get());
    QCOMPARE(call.title, output ? QStringLiteral("出力フォルダを選択") : QStringLiteral("入力フォルダを選択"));
    // For a chooser, the recorded text is the folder it starts in. Blank fields give the working
    // folder, so the path is absolute in every row.
    QCOMPARE(call.text, start.isEmpty() ? QDir::currentPath() : start);
    QVERIFY(QDir(call.text).isAbsolute());

    // The answer goes into the field of the clicked button; the other field, and both after a
    // cancel, keep their text with its blanks.
    QCOMPARE(access.path_edit()->text(), !output && !answer.isEmpty() ? answer : input_text);
    QCOMPARE(access.output_path_edit()->text(), output && !answer.isEmpty() ? answer : output_text);
    // Choosing a folder just fills in the field: nothing is loaded and nothing is saved until the
    // user asks for it.
    QVERIFY(!access.input_dir());
    QCOMPARE(access.target_list()->count(), 0);
    QVERIFY(!QFile::exists(app_path(SETTINGS_FILE)));
}

// Creates the QApplication for the widgets and runs the slots of the class, whose generated code
// is included right after.
QTEST_MAIN(TestMainWindowInput)
#include "test_main_window_input.moc"
