/*
 * Drives a real main window through loading, renaming, deleting and saving presets, then compares
 * the dialogs, the log pane, the selector, the rules in memory and the files on disk with what is
 * expected. Preset files and settings have to be written before a TestWindow is built, because
 * building it already loads the last preset. Dialog answers are queued in the window's scripted
 * prompts before the action runs, and the calls recorded there are checked afterwards. The
 * settings file is often compared byte by byte, which shows that a refused or failed action wrote
 * nothing there.
 */
#include "main_window_testing.h"

#include "velmora_gui/child_process.h"

#include "velmora_gui/core/preset_service.h"
#include "velmora_gui/core/rules.h"
#include "velmora_gui/settings.h"

#include <QtTest>

#include <stdexcept>

using namespace velmora_gui;
using namespace velmora_gui::gui;
using namespace velmora_gui::gui::testing;

namespace {

// Relative to the app folder: write_app_file and read_app_file take paths in this form, while
// direct file work goes through app_path first.
const QString PRESET_DIR = QStringLiteral("data/presets");

// Only the start of the message. The loader's reason follows with no separator, so expected texts
// are built by plain concatenation.
const QString LOAD_FAILED = QStringLiteral("プリセット読込に失敗しました。");
const QString NAME_REQUIRED = QStringLiteral("プリセット名を入力してください。");
const QString NAME_UNSAFE = QStringLiteral("プリセット名に使用できない文字が含まれています。");
const QString NAME_IN_USE = QStringLiteral("同名のプリセットが既に存在します。");

QString preset_file(const QString &name) { return PRESET_DIR + u'/' + name + QStringLiteral(".json"); }

// A preset of `count` rules dropping c1, c2, ..., so that presets differ in what they hold.
QByteArray preset_of(int count)
{
    // With count 2 the result is {"schema_version": 1, "rules": [{"type": "drop_column",
    // "target_columns": ["c1"]}, {"type": "drop_column", "target_columns": ["c2"]}]}. A count of 0
    // gives an empty rules list.
    QByteArray rules;
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            rules += ", ";
        rules += R"({"type": "drop_column", "target_columns": ["c)" + QByteArray::number(i) + R"("]})";
    }
    return R"({"schema_version": 1, "rules": [)" + rules + "]}";
}

// The i-th name gets i + 1 rules.
void write_presets(const QStringList &names)
{
    // For {"a", "b"}, a drops c1 and b drops c1 and c2. The rule count alone therefore tells which
    // of the two was loaded.
    for (qsizetype i = 0; i < names.size(); ++i)
        write_app_file(preset_file(names[i]), preset_of(int(i + 1)));
}

// The rules the preset `name` holds now.
std::vector<core::TransformRule> preset_rules(const QString &name)
{
    // Reads the file at the time of the call, so a test that deletes the preset must call this
    // first and keep the result.
    return core::load_preset(app_path(preset_file(name)));
}

// What is in the preset folder, files, folders and links that lead nowhere alike.
QStringList preset_dir_entries()
{
    // Hidden is needed for names that begin with a dot, and System for links whose target does not
    // exist. Without them such entries would be missing from the list and a stray one would go
    // unnoticed.
    QStringList entries =
        QDir(app_path(PRESET_DIR)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // The same plain string order as in with_json, since the order QDir gives by default ignores
    // letter case and the two lists are compared item by item.
    entries.sort();
    return entries;
}

QStringList with_json(const QStringList &names)
{
    // The suffix goes on before sorting because it takes part in the order: "a" sorts before "a
    // b", but "a b.json" sorts before "a.json", as a space comes before a dot.
    QStringList files;
    for (const QString &name : names)
        files.append(name + QStringLiteral(".json"));
    files.sort();
    return files;
}

// Fits names without place markers only. The second arg also scans the inserted name, so "b %2"
// with a count of 2 would come out as "b 2".
QString load_line(const QString &name, int count) { return QStringLiteral("プリセット読込: %1 / %2件").arg(name).arg(count); }

// Settings with folders that a save would trim, so that a rewrite shows in the file.
AppSettings stored_settings(const QString &last_preset)
{
    return {QStringLiteral(" /in "), QStringLiteral("/out"), QStringLiteral("cp932"), last_preset};
}
// What stored_settings becomes after one save: " /in " is now "/in" and the rest is the same.
// Finding this in the file proves that the window wrote it.
AppSettings saved_settings(const QString &last_preset)
{
    return {QStringLiteral("/in"), QStringLiteral("/out"), QStringLiteral("cp932"), last_preset};
}

// Presets a and b, with a loaded at start: the state most preset actions begin in.
struct PresetsAB {
    // The order matters. The window comes after the files because it loads a while being built,
    // and that load saves the settings. The bytes are read last, so they hold the already trimmed
    // form and serve as the baseline for the action under test. Clearing the calls makes index 0
    // the first dialog of that action.
    PresetsAB()
    {
        write_presets({"a", "b"});
        save_settings(stored_settings(QStringLiteral("a")));
        test = std::make_unique<TestWindow>();
        test->prompts->calls.clear();
        settings_bytes = read_app_file(SETTINGS_FILE);
    }
    MainWindowTestAccess access() { return test->access(); }

    std::unique_ptr<TestWindow> test;
    QByteArray settings_bytes;
};

} // namespace

// Qt Test pairs each slot with the slot of the same name plus _data and runs it once per row of
// that table. QFETCH looks columns up by name and needs the exact type given to addColumn. A
// failed QVERIFY or QCOMPARE returns from the function it stands in, so the checks after it do not
// run for that row.
class TestMainWindowPresets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { configure_builtin_logging(); }
    // Runs before each row, not just before each function, and cleanup runs even after a failed
    // row. Rows can therefore reuse the names a, b and q without seeing each other's files.
    void init() { reset_app_dir(); }
    void cleanup() { reset_app_dir(); }

    void start_with_last_preset_data();
    void start_with_last_preset();
    void no_last_preset_loads_only_another_entry();
    void no_presets_no_selector_entries_no_menu();
    void load_keeps_targets_and_job_results();
    void failed_load_keeps_rules_and_settings_data();
    void failed_load_keeps_rules_and_settings();

    void context_menu_runs_the_chosen_action_data();
    void context_menu_runs_the_chosen_action();
    void rename_data();
    void rename();
    void rename_onto_any_entry_of_that_name_data();
    void rename_onto_any_entry_of_that_name();
    void rename_failure_shows_the_system_reason_data();
    void rename_failure_shows_the_system_reason();
    void delete_current_data();
    void delete_current();
    void save_refused_data();
    void save_refused();
    void save_onto_a_dangling_link_asks_first();
    void save_writes_preset_data();
    void save_writes_preset();
    void first_save_creates_the_folder();
    void file_operation_failures_data();
    void file_operation_failures();
};

void TestMainWindowPresets::start_with_last_preset_data()
{
    QTest::addColumn<QString>("last_preset");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("error");

    QTest::newRow("existing preset loads") << "b" << "b" << true << QString();
    // The fallback is a full load: the rules, the log line and the saved last preset are all those
    // of a.
    QTest::newRow("vanished preset loads the first by name") << "gone" << "a" << true << QString();
    // The file is {"rules": [ and nothing more, 11 characters long, so the parser reports the end
    // of input at column 12.
    QTest::newRow("broken preset: error, empty rules")
        << "broken" << "broken" << false
        << LOAD_FAILED + app_path(preset_file("broken"))
               + QStringLiteral(": invalid JSON at line 1, column 12: syntax error while parsing value - unexpected "
                                "end of input; expected '[', '{', or a literal");
}

void TestMainWindowPresets::start_with_last_preset()
{
    QFETCH(QString, last_preset);
    QFETCH(QString, shown);
    QFETCH(bool, loads);
    QFETCH(QString, error);
    write_presets({"a", "b"});
    // Present in every row, so the selector is also shown to list files by name without regard to
    // whether they can be read.
    write_app_file(preset_file("broken"), R"({"rules": [)");
    save_settings(stored_settings(last_preset));
    // Taken before the window exists, while the input folder still has its spaces. Any save during
    // the start would change these bytes.
    const QByteArray settings_bytes = read_app_file(SETTINGS_FILE);

    // Must be set up before the window, since the failing load happens while the window is built
    // and its log line would otherwise be missed.
    StderrCapture log;
    TestWindow test;
    MainWindowTestAccess access = test.access();
    QCOMPARE(combo_items(access.preset_combo()), (QStringList{"a", "b", "broken"}));
    QCOMPARE(access.preset_combo()->currentText(), shown);
    if (loads) {
        QVERIFY(test.prompts->calls.empty());
        const auto expected = preset_rules(shown);
        QVERIFY(access.rules() == expected);
        QCOMPARE(access.rule_list()->count(), int(expected.size()));
        // Exactly one line: filling the selector and picking the entry at start must not load the
        // preset twice.
        QCOMPARE(pane_lines(access), QStringList{load_line(shown, int(expected.size()))});
        QVERIFY(load_settings() == saved_settings(shown));
    } else {
        QCOMPARE(test.prompts->calls.size(), size_t(1));
        QCOMPARE(test.prompts->calls[0].kind, QStringLiteral("critical"));
        QCOMPARE(test.prompts->calls[0].title, QStringLiteral("エラー"));
        QCOMPARE(test.prompts->calls[0].text, error);
        QVERIFY(log.has_line("ERROR", error));
        QVERIFY(access.rules().empty());
        QCOMPARE(pane_lines(access), QStringList());
        // The broken name stays stored as the last preset, and even the untrimmed folder is left
        // as it was.
        QCOMPARE(read_app_file(SETTINGS_FILE), settings_bytes);
    }
}

void TestMainWindowPresets::no_last_preset_loads_only_another_entry()
{
    // The marker in the second name checks that the window puts names into its log line as they
    // are.
    write_presets({"a", "b %2"});
    save_settings(stored_settings({}));
    const QByteArray settings_bytes = read_app_file(SETTINGS_FILE);
    TestWindow test;
    MainWindowTestAccess access = test.access();
    // The selector shows a because it has to show something, but with no last preset stored that
    // entry is not loaded.
    QCOMPARE(access.preset_combo()->currentText(), QStringLiteral("a"));
    QVERIFY(access.rules().empty());

    // Index 0 is already current, so the combo box sees no change and nothing is loaded or saved.
    access.preset_combo()->setCurrentIndex(0);
    QVERIFY(access.rules().empty());
    QCOMPARE(pane_lines(access), QStringList());
    QCOMPARE(read_app_file(SETTINGS_FILE), settings_bytes);

    access.preset_combo()->setCurrentIndex(1);
    QVERIFY(access.rules() == preset_rules("b %2"));
    QCOMPARE(access.rule_list()->count(), 2);
    // Written out in full because load_line would replace the %2 inside the name.
    QCOMPARE(pane_lines(access), QStringList{QStringLiteral("プリセット読込: b %2 / 2件")});
    QVERIFY(load_settings() == saved_settings(QStringLiteral("b %2")));
    QVERIFY(test.prompts->calls.empty());
}

void TestMainWindowPresets::no_presets_no_selector_entries_no_menu()
{
    save_settings(stored_settings(QStringLiteral("gone")));
    const QByteArray settings_bytes = read_app_file(SETTINGS_FILE);
    TestWindow test;
    MainWindowTestAccess access = test.access();
    QCOMPARE(access.preset_combo()->count(), 0);
    QVERIFY(access.rules().empty());

    // Emitting the signal stands in for a right click. The two actions are then called directly as
    // well, because with no current preset they have to stop on their own, not just be kept out of
    // reach by the absent menu.
    emit access.preset_combo()->customContextMenuRequested(QPoint(4, 4));
    test.window->_rename_preset_file();
    test.window->_delete_preset_file();
    QVERIFY(test.prompts->calls.empty());
    QCOMPARE(pane_lines(access), QStringList());
    QCOMPARE(read_app_file(SETTINGS_FILE), settings_bytes);
    // Neither the start nor these actions create the preset folder; first_save_creates_the_folder
    // covers the action that does.
    QVERIFY(!QFileInfo::exists(app_path(PRESET_DIR)));
}

void TestMainWindowPresets::load_keeps_targets_and_job_results()
{
    PresetsAB fixture;
    MainWindowTestAccess access = fixture.access();
    const QStringList targets{"/in/x.csv", "/in/y.csv"};
    // The accessors return references into the window, so these lines set its state directly,
    // without a folder or file dialog.
    access.input_dir() = QStringLiteral("/in");
    access.target_files() = targets;
    access.job_results().push_back(TransformJobResult{.source_path = "/in/x.csv", .error_message = "失敗"});
    // Differs from the stored "/out", so the settings checked at the end can only have come from
    // the field itself.
    access.output_path_edit()->setText(QStringLiteral(" /out2 "));

    access.preset_combo()->setCurrentIndex(1);
    QVERIFY(access.rules() == preset_rules("b"));
    QCOMPARE(access.target_files(), targets);
    QVERIFY(access.input_dir() == QStringLiteral("/in"));
    QCOMPARE(access.job_results().size(), size_t(1));
    QCOMPARE(access.job_results()[0].source_path, QStringLiteral("/in/x.csv"));
    QCOMPARE(access.job_results()[0].error_message, QStringLiteral("失敗"));
    // Trimming applies to the value that is saved. The field keeps the spaces the user typed.
    QCOMPARE(access.path_edit()->text(), QStringLiteral(" /in "));
    // The selector shows the encoding in capitals while the settings keep "cp932", so a save has
    // to map the shown text back.
    QCOMPARE(access.encoding_combo()->currentText(), QStringLiteral("CP932"));
    // The folder fields and the encoding are saved as they stand.
    QVERIFY(load_settings() == (AppSettings{"/in", "/out2", "cp932", "b"}));
}

void TestMainWindowPresets::failed_load_keeps_rules_and_settings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("description"); // %1: the file's path

    // The text is 20 characters long and stops where a value should follow, hence column 21.
    QTest::newRow("not JSON") << QByteArray(R"({"rules": [{"type": )")
                              << "%1: invalid JSON at line 1, column 21: syntax error while parsing value - unexpected "
                                 "end of input; expected '[', '{', or a literal";
    QTest::newRow("not UTF-8") << QByteArray("{\"rules\": [],\n \"x\": \"\xff\"}")
                               << "%1: not valid UTF-8 at line 2, column 8 (byte 0xff)";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"rules\": []}")
                                     << "%1: the file starts with a byte-order mark (BOM), which is not allowed; "
                                        "save it as UTF-8 without BOM";
    QTest::newRow("top level not an object") << QByteArray("[]") << "%1: the top level must be a JSON object, not a list";
    QTest::newRow("rules not a list") << QByteArray(R"({"rules": 5})") << "%1: \"rules\" must be a list of rules, not 5";
    // The first rule is valid, so this row shows that a load takes all rules or none: keeping the
    // good one would replace the rules of a. Rule errors carry no file path, which is why this
    // text and the next have no %1.
    QTest::newRow("second rule of unknown type")
        << QByteArray(R"({"rules": [{"type": "trim_whitespace", "target_columns": ["a"]}, {"type": "upper"}]})")
        << "ルール種別が不正です。";
    QTest::newRow("rule missing a required parameter")
        << QByteArray(R"({"rules": [{"type": "drop_column"}]})") << "target_columns は1件以上必要です。";
}

void TestMainWindowPresets::failed_load_keeps_rules_and_settings()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, description);
    // Written before the fixture, because the selector is filled when the window is built. The
    // fixture adds a and b and leaves this file alone.
    write_app_file(preset_file("bad"), content);
    PresetsAB fixture;
    MainWindowTestAccess access = fixture.access();
    // Not empty: the start has already logged the load of a. A failed load must add nothing to it.
    const QStringList pane_before = pane_lines(access);

    StderrCapture log;
    // Looked up by text, so the test does not depend on where "bad" is sorted in.
    access.preset_combo()->setCurrentIndex(access.preset_combo()->findText(QStringLiteral("bad")));
    // The selector stays on the preset that failed, although the rules and the stored last preset
    // are still those of a.
    QCOMPARE(access.preset_combo()->currentText(), QStringLiteral("bad"));
    // Uses replace and not arg, because arg prints a warning when a text has no place marker. The
    // copy is needed since replace changes the string in place.
    const QString message = LOAD_FAILED + QString(description).replace(QStringLiteral("%1"), app_path(preset_file("bad")));
    const auto &calls = fixture.test->prompts->calls;
    QCOMPARE(calls.size(), size_t(1));
    QCOMPARE(calls[0].kind, QStringLiteral("critical"));
    QCOMPARE(calls[0].text, message);
    QVERIFY(log.has_line("ERROR", message));
    QVERIFY(access.rules() == preset_rules("a"));
    QCOMPARE(access.rule_list()->count(), 1);
    QCOMPARE(pane_lines(access), pane_before);
    QCOMPARE(read_app_file(SETTINGS_FILE), fixture.settings_bytes);
}

void TestMainWindowPresets::context_menu_runs_the_chosen_action_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("next_kind");
    QTest::addColumn<QString>("next_title");

    QTest::newRow("名前変更 asks for the new name") << "名前変更" << "text" << "名前変更";
    QTest::newRow("削除 asks to confirm") << "削除" << "question" << "削除確認";
    // An empty choice stands for a menu closed without picking anything.
    QTest::newRow("dismissed does nothing") << "" << "" << "";
}

void TestMainWindowPresets::context_menu_runs_the_chosen_action()
{
    QFETCH(QString, choice);
    QFETCH(QString, next_kind);
    QFETCH(QString, next_title);
    PresetsAB fixture;
    ScriptedPrompts &prompts = *fixture.test->prompts;
    prompts.menu_choices.push_back(choice);

    emit fixture.access().preset_combo()->customContextMenuRequested(QPoint(4, 4));
    // The menu itself is the first call. A chosen action adds exactly one dialog, and a dismissed
    // menu adds none.
    QCOMPARE(prompts.calls.size(), next_kind.isEmpty() ? size_t(1) : size_t(2));
    QCOMPARE(prompts.calls[0].kind, QStringLiteral("menu"));
    QCOMPARE(prompts.calls[0].parent, fixture.test->window.get());
    // The recorded text joins the menu entries with a bar, so this checks both their wording and
    // their order.
    QCOMPARE(prompts.calls[0].text, QStringLiteral("名前変更|削除"));
    if (!next_kind.isEmpty()) {
        QCOMPARE(prompts.calls[1].kind, next_kind);
        QCOMPARE(prompts.calls[1].title, next_title);
    }
    // Cancelled and answered No by default: nothing changed.
    QCOMPARE(preset_dir_entries(), with_json({"a", "b"}));
}

void TestMainWindowPresets::rename_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("renamed_to"); // empty: nothing renamed

    QTest::newRow("cancelled") << true << QString() << QString() << QString();
    // U+3000 is the full-width space and is trimmed like any other blank. The result equals the
    // current name, which is accepted quietly and not reported as already in use, although a.json
    // exists.
    QTest::newRow("same name with spaces: silent") << false << QStringLiteral("\u3000 a ") << QString() << QString();
    QTest::newRow("blanks only") << false << QStringLiteral(" \u00a0") << NAME_REQUIRED << QString();
    // The leading space shows that the name is trimmed before the check for an existing preset.
    // Untrimmed, " b" would pass as a new name.
    QTest::newRow("existing name") << false << QStringLiteral(" b") << NAME_IN_USE << QString();
    QTest::newRow("name with /") << false << QStringLiteral("x/y") << NAME_UNSAFE << QString();
    QTest::newRow("name with \\") << false << QStringLiteral("x\\y") << NAME_UNSAFE << QString();
    // The suffix makes it harmless: the file is "...json" inside the preset folder, not the parent
    // folder. The row below with place markers likewise checks that the name is taken literally.
    QTest::newRow("name .. is an ordinary name") << false << QStringLiteral(" .. ") << QString() << QStringLiteral("..");
    QTest::newRow("new name, trimmed") << false << QStringLiteral(" 週次 集計\u3000") << QString() << QStringLiteral("週次 集計");
    QTest::newRow("new name with placeholders") << false << QStringLiteral("%1 と %2") << QString() << QStringLiteral("%1 と %2");
    QTest::newRow("other letter case is another name") << false << QStringLiteral("A") << QString() << QStringLiteral("A");
}

void TestMainWindowPresets::rename()
{
    QFETCH(bool, cancel);
    QFETCH(QString, answer);
    QFETCH(QString, warning);
    QFETCH(QString, renamed_to);
    PresetsAB fixture;
    MainWindowTestAccess access = fixture.access();
    ScriptedPrompts &prompts = *fixture.test->prompts;
    // No value means the dialog was cancelled, which differs from an answer that is empty or
    // blank: that one leads to a warning.
    prompts.texts.push_back(cancel ? std::nullopt : std::optional<QString>(answer));
    // auto drops the reference, so this is a copy that later changes in the window cannot touch.
    const auto rules = access.rules();
    const QStringList pane_before = pane_lines(access);

    fixture.test->window->_rename_preset_file();
    QCOMPARE(prompts.calls[0].kind, QStringLiteral("text"));
    QCOMPARE(prompts.calls[0].parent, fixture.test->window.get());
    QCOMPARE(prompts.calls[0].title, QStringLiteral("名前変更"));
    QCOMPARE(prompts.calls[0].label, QStringLiteral("新しい名前"));
    // The dialog starts out with the current name filled in.
    QCOMPARE(prompts.calls[0].text, QStringLiteral("a"));
    QCOMPARE(prompts.of_kind("warning").size(), warning.isEmpty() ? size_t(0) : size_t(1));
    QCOMPARE(prompts.calls.size(), warning.isEmpty() ? size_t(1) : size_t(2));
    if (!warning.isEmpty()) {
        QCOMPARE(prompts.calls[1].title, QStringLiteral("確認"));
        QCOMPARE(prompts.calls[1].text, warning);
    }
    // Never a load: the rules stay those of a.
    QVERIFY(access.rules() == rules);
    if (renamed_to.isEmpty()) {
        QCOMPARE(preset_dir_entries(), with_json({"a", "b"}));
        QCOMPARE(access.preset_combo()->currentText(), QStringLiteral("a"));
        QCOMPARE(pane_lines(access), pane_before);
        QCOMPARE(read_app_file(SETTINGS_FILE), fixture.settings_bytes);
        QCOMPARE(access.settings().last_preset, QStringLiteral("a"));
    } else {
        QCOMPARE(preset_dir_entries(), with_json({"b", renamed_to}));
        // Compared with the list from the core, so the selector must show the new name at its
        // proper place and not where the old one stood.
        QCOMPARE(combo_items(access.preset_combo()), core::list_presets(app_path(PRESET_DIR)));
        QCOMPARE(access.preset_combo()->currentText(), renamed_to);
        // Joined with + because the new name may itself contain %1. The line is added to the
        // earlier ones, which stay.
        QCOMPARE(pane_lines(access), pane_before + QStringList{QStringLiteral("プリセット名変更: a -> ") + renamed_to});
        QVERIFY(load_settings() == saved_settings(renamed_to));
    }
}

// An entry of the new name that is no preset still counts as one: the rename is
// refused before any file work, and nothing is written through a link.
void TestMainWindowPresets::rename_onto_any_entry_of_that_name_data()
{
    QTest::addColumn<QString>("entry");
    // QFile::exists follows links and returns false here, so a plain existence check would take
    // the name for free.
    QTest::newRow("dangling link to a file outside") << "dangling link";
    QTest::newRow("link to a folder outside") << "folder link";
    QTest::newRow("empty folder") << "folder";
}

void TestMainWindowPresets::rename_onto_any_entry_of_that_name()
{
    QFETCH(QString, entry);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    PresetsAB fixture;
    MainWindowTestAccess access = fixture.access();
    ScriptedPrompts &prompts = *fixture.test->prompts;
    // The entry is created after the window was built, so the selector does not know it. The
    // refusal has to come from a look at the disk.
    const QString q = app_path(preset_file("q"));
    if (entry == u"folder")
        QVERIFY(QDir().mkpath(q));
    else
        QVERIFY(QFile::link(entry == u"folder link" ? outside.path() : outside.filePath(QStringLiteral("target.json")), q));
    // Empty for the plain folder. For the two links it lets the test see that the link was neither
    // replaced nor redirected.
    const QString link_text = QFile::symLinkTarget(q);
    const QByteArray a_bytes = read_app_file(preset_file("a"));
    const QStringList pane_before = pane_lines(access);
    prompts.texts.push_back(QStringLiteral("q"));

    fixture.test->window->_rename_preset_file();
    QCOMPARE(prompts.calls.size(), size_t(2));
    QCOMPARE(prompts.calls[1].kind, QStringLiteral("warning"));
    QCOMPARE(prompts.calls[1].text, NAME_IN_USE);
    QCOMPARE(preset_dir_entries(), with_json({"a", "b", "q"}));
    QCOMPARE(read_app_file(preset_file("a")), a_bytes);
    QCOMPARE(QFile::symLinkTarget(q), link_text);
    // Still empty, so nothing was written through the link. target.json is never created by the
    // test.
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList());
    QCOMPARE(combo_items(access.preset_combo()), (QStringList{"a", "b"}));
    QCOMPARE(access.settings().last_preset, QStringLiteral("a"));
    QCOMPARE(pane_lines(access), pane_before);
    QCOMPARE(read_app_file(SETTINGS_FILE), fixture.settings_bytes);
}

// A rename the system refuses shows the system's reason after the fixed text.
void TestMainWindowPresets::rename_failure_shows_the_system_reason_data()
{
    QTest::addColumn<bool>("read_only_folder"); // tried as nobody, since root may write anyway
    QTest::addColumn<QString>("new_name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only folder") << true << QStringLiteral("c") << QStringLiteral("Permission denied");
    // 300 letters plus the suffix exceed the 255 bytes that common Unix file systems allow for one
    // name.
    QTest::newRow("name too long") << false << QString(300, u'x') << QStringLiteral("File name too long");
}

void TestMainWindowPresets::rename_failure_shows_the_system_reason()
{
#ifdef Q_OS_UNIX
    QFETCH(bool, read_only_folder);
    QFETCH(QString, new_name);
    QFETCH(QString, reason);
    if (read_only_folder && !velmora_gui::testing::can_run_as_nobody())
        QSKIP("needs root, to rename as the user nobody");
    PresetsAB fixture;
    ScriptedPrompts &prompts = *fixture.test->prompts;
    prompts.texts.push_back(new_name);
    const QString folder = app_path(PRESET_DIR);
    // Read and enter, but no write. On Unix a rename changes the folder's entries, so it is the
    // folder's mode that counts and not that of the file.
    const auto read_only = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::ExeOther;
    if (read_only_folder) {
        QVERIFY(velmora_gui::testing::open_up_for_nobody(folder));
        // Set after opening the folder up, so that read-only is the mode in force when the rename
        // runs.
        QVERIFY(QFile::setPermissions(folder, read_only));
    }
    // The child hands back what the window showed.
    const QString shown = velmora_gui::testing::outcome_in_child(
                              [&] {
                                  // The dialog text leaves the child as the message of an
                                  // exception. Any number of error boxes other than one gives a
                                  // fixed text that cannot equal the expected message, and so does
                                  // a child that yields no result.
                                  fixture.test->window->_rename_preset_file();
                                  const auto errors = prompts.of_kind("critical");
                                  throw std::runtime_error(errors.size() == 1 ? core::to_utf8(errors[0].text)
                                                                              : "<not one error box>");
                              },
                              read_only_folder ? velmora_gui::testing::RunAs::Nobody
                                               : velmora_gui::testing::RunAs::Self)
                              .value_or(QStringLiteral("<the child did not finish>"));
    // Write access is given back before the comparisons, since a failing one returns at once and
    // cleanup still has to empty this folder.
    QVERIFY(QFile::setPermissions(folder, read_only | QFile::WriteOwner));
    // The arg form with several strings fills the markers in a single pass, so a percent sign in a
    // path is not read as another marker.
    QCOMPARE(shown, QStringLiteral("プリセット名の変更に失敗しました。filesystem error: cannot rename preset file: %1 [%2] [%3]")
                        .arg(reason, app_path(preset_file("a")), app_path(preset_file(new_name))));
    QCOMPARE(preset_dir_entries(), with_json({"a", "b"}));
    QCOMPARE(read_app_file(SETTINGS_FILE), fixture.settings_bytes);
#else
    QSKIP("needs another user");
#endif
}

void TestMainWindowPresets::delete_current_data()
{
    QTest::addColumn<QStringList>("presets");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("shown_after");

    // Only the selector moves on to a. The rules of the deleted b stay in the window until another
    // preset is loaded.
    QTest::newRow("middle of three: the first remaining shows")
        << QStringList{"a", "b", "c"} << "b" << true << "プリセット「b」を削除しますか？" << "a";
    QTest::newRow("first of two: the other shows")
        << QStringList{"a", "b"} << "a" << true << "プリセット「a」を削除しますか？" << "b";
    QTest::newRow("the only preset: none remain")
        << QStringList{"週次 集計"} << "週次 集計" << true << "プリセット「週次 集計」を削除しますか？" << "";
    QTest::newRow("answered No: nothing changes")
        << QStringList{"a", "b"} << "b" << false << "プリセット「b」を削除しますか？" << "b";
}

void TestMainWindowPresets::delete_current()
{
    QFETCH(QStringList, presets);
    QFETCH(QString, current);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QString, shown_after);
    write_presets(presets);
    save_settings(stored_settings(current));
    // Read now, because the file may be gone once the action has run.
    const auto loaded = preset_rules(current);
    // The answer is handed over at construction. The calls are not cleared afterwards, so the
    // single call counted below also shows that the start opened no dialog.
    TestWindow test([yes](ScriptedPrompts &prompts) { prompts.questions.push_back(yes ? QMessageBox::Yes : QMessageBox::No); });
    MainWindowTestAccess access = test.access();
    QVERIFY(access.rules() == loaded);
    const QStringList pane_before = pane_lines(access);
    const QByteArray settings_bytes = read_app_file(SETTINGS_FILE);

    test.window->_delete_preset_file();
    QCOMPARE(test.prompts->calls.size(), size_t(1));
    QCOMPARE(test.prompts->calls[0].kind, QStringLiteral("question"));
    QCOMPARE(test.prompts->calls[0].parent, test.window.get());
    QCOMPARE(test.prompts->calls[0].title, QStringLiteral("削除確認"));
    QCOMPARE(test.prompts->calls[0].text, question);
    QCOMPARE(access.preset_combo()->currentText(), shown_after);
    // Holds for both answers: deleting removes the file, not the rules the user is working with.
    QVERIFY(access.rules() == loaded);
    QStringList remaining = presets;
    if (!yes) {
        QCOMPARE(preset_dir_entries(), with_json(presets));
        QCOMPARE(pane_lines(access), pane_before);
        QCOMPARE(read_app_file(SETTINGS_FILE), settings_bytes);
        return;
    }
    remaining.removeOne(current);
    QCOMPARE(preset_dir_entries(), with_json(remaining));
    QCOMPARE(combo_items(access.preset_combo()), remaining);
    QCOMPARE(pane_lines(access), pane_before + QStringList{QStringLiteral("プリセット削除: ") + current});
    // The preset now shown becomes the stored one even though it was not loaded. After the only
    // preset is deleted the stored name is empty.
    QVERIFY(load_settings() == saved_settings(shown_after));

    // The next start loads the preset that was shown.
    TestWindow next;
    QCOMPARE(next.access().preset_combo()->currentText(), shown_after);
    if (shown_after.isEmpty())
        QVERIFY(next.access().rules().empty());
    else
        QVERIFY(next.access().rules() == preset_rules(shown_after));
}

void TestMainWindowPresets::save_refused_data()
{
    QTest::addColumn<bool>("no_rules");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("answer");
    // The kinds of dialog in the order they open, so each row also fixes where the save stops.
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QString>("message");

    const QString overwrite = QStringLiteral("同名のプリセットがあります。上書きしますか？");
    QTest::newRow("no rules: warning before any dialog")
        << true << false << QString() << QStringList{"warning"} << "保存するルールがありません。";
    QTest::newRow("cancelled") << false << true << QString() << QStringList{"text"} << QString();
    QTest::newRow("blanks only") << false << false << QStringLiteral("\u3000 ") << QStringList{"text", "warning"}
                                 << NAME_REQUIRED;
    QTest::newRow("name with /") << false << false << QStringLiteral("sub/x") << QStringList{"text", "warning"}
                                 << NAME_UNSAFE;
    QTest::newRow("name with \\") << false << false << QStringLiteral("sub\\x") << QStringList{"text", "warning"}
                                  << NAME_UNSAFE;
    // A control character inside the name is refused, whereas blanks at the ends are simply
    // trimmed.
    QTest::newRow("tab inside the name") << false << false << QStringLiteral("a\tb") << QStringList{"text", "warning"}
                                         << NAME_UNSAFE;
    // The name dialog offers the current name, so accepting it unchanged leads to this question.
    QTest::newRow("current preset, overwrite answered No")
        << false << false << QStringLiteral("a") << QStringList{"text", "question"} << overwrite;
}

void TestMainWindowPresets::save_refused()
{
    QFETCH(bool, no_rules);
    QFETCH(bool, cancel);
    QFETCH(QString, answer);
    QFETCH(QStringList, kinds);
    QFETCH(QString, message);
    PresetsAB fixture;
    MainWindowTestAccess access = fixture.access();
    ScriptedPrompts &prompts = *fixture.test->prompts;
    // Rules that differ from a's file, so that an overwrite would show.
    if (no_rules)
        access.rules().clear();
    else
        access.rules().push_back(preset_rules("b").back());
    // Now c1 and c2, or nothing at all in the row without rules, while the file of a still holds
    // only c1.
    const auto rules = access.rules();
    prompts.texts.push_back(cancel ? std::nullopt : std::optional<QString>(answer));
    const QByteArray a_bytes = read_app_file(preset_file("a"));
    const QStringList pane_before = pane_lines(access);

    fixture.test->window->_save_preset_file();
    QStringList called;
    for (const ScriptedPrompts::Call &call : prompts.calls)
        called.append(call.kind);
    QCOMPARE(called, kinds);
    // In the row without rules the warning comes first and the name dialog never opens, so there
    // is nothing to check here.
    if (kinds.first() == u"text") {
        QCOMPARE(prompts.calls[0].title, QStringLiteral("プリセット保存"));
        QCOMPARE(prompts.calls[0].label, QStringLiteral("プリセット名"));
        QCOMPARE(prompts.calls[0].text, QStringLiteral("a"));
    }
    if (!message.isEmpty()) {
        QCOMPARE(prompts.calls.back().title, QStringLiteral("確認"));
        QCOMPARE(prompts.calls.back().text, message);
    }
    QCOMPARE(preset_dir_entries(), with_json({"a", "b"}));
    QCOMPARE(read_app_file(preset_file("a")), a_bytes);
    QVERIFY(access.rules() == rules);
    QCOMPARE(pane_lines(access), pane_before);
    QCOMPARE(read_app_file(SETTINGS_FILE), fixture.settings_bytes);
}

// A dangling link counts as a preset of that name: the user is asked before a
// save writes where it leads.
void TestMainWindowPresets::save_onto_a_dangling_link_asks_first()
{
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    PresetsAB fixture;
    ScriptedPrompts &prompts = *fixture.test->prompts;
    const QString q = app_path(preset_file("q"));
    // Made after the window was built, so only a look at the folder can find it. No answer is
    // queued for the question, which then counts as No.
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("target.json")), q));
    prompts.texts.push_back(QStringLiteral("q"));

    fixture.test->window->_save_preset_file();
    QCOMPARE(prompts.calls.size(), size_t(2));
    QCOMPARE(prompts.calls[1].kind, QStringLiteral("question"));
    QCOMPARE(prompts.calls[1].text, QStringLiteral("同名のプリセットがあります。上書きしますか？"));
    // The target was not created, so the save really stopped at the question.
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList());
    QCOMPARE(read_app_file(SETTINGS_FILE), fixture.settings_bytes);
}

void TestMainWindowPresets::save_writes_preset_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asked");

    QTest::newRow("new name, trimmed") << QStringLiteral(" 新規\u3000") << QStringLiteral("新規") << false;
    QTest::newRow("current preset, overwrite answered Yes") << QStringLiteral("a") << QStringLiteral("a") << true;
    // The file is named "..json". It starts with a dot, so the selector check also shows that
    // hidden files are listed as presets.
    QTest::newRow("a single dot is a name") << QStringLiteral(".") << QStringLiteral(".") << false;
}

void TestMainWindowPresets::save_writes_preset()
{
    QFETCH(QString, answer);
    QFETCH(QString, name);
    QFETCH(bool, asked);
    PresetsAB fixture;
    MainWindowTestAccess access = fixture.access();
    ScriptedPrompts &prompts = *fixture.test->prompts;
    // Adds the last rule of b, giving c1 and c2. The file of a holds only c1, so the overwrite row
    // passes only if the file is really replaced.
    access.rules().push_back(preset_rules("b").back());
    const auto rules = access.rules();
    prompts.texts.push_back(answer);
    // Queued for every row, even where no question is expected. The count of questions below, not
    // a missing answer, shows that new names are saved without asking.
    prompts.questions.push_back(QMessageBox::Yes);
    const QStringList pane_before = pane_lines(access);

    fixture.test->window->_save_preset_file();
    QCOMPARE(prompts.of_kind("question").size(), asked ? size_t(1) : size_t(0));
    QCOMPARE(prompts.calls.size(), asked ? size_t(2) : size_t(1));
    // Reads the new file back through the loader, so what was written must also be valid to load.
    QVERIFY(preset_rules(name) == rules);
    QVERIFY(access.rules() == rules);
    QCOMPARE(combo_items(access.preset_combo()), core::list_presets(app_path(PRESET_DIR)));
    QCOMPARE(access.preset_combo()->currentText(), name);
    QCOMPARE(pane_lines(access), pane_before + QStringList{QStringLiteral("プリセット保存: ") + name});
    QVERIFY(load_settings() == saved_settings(name));
}

void TestMainWindowPresets::first_save_creates_the_folder()
{
    TestWindow test;
    MainWindowTestAccess access = test.access();
    // The window has started with neither presets nor settings, so the rules are put in directly;
    // with none, the save would be refused before asking for a name.
    access.rules() = {rule_of(R"({"type": "drop_column", "target_columns": ["x"]})")};
    test.prompts->texts.push_back(QStringLiteral("初回"));

    test.window->_save_preset_file();
    QCOMPARE(test.prompts->calls.size(), size_t(1));
    // With no current preset there is no name to offer, so the dialog starts out empty.
    QCOMPARE(test.prompts->calls[0].text, QString());
    QVERIFY(preset_rules("初回") == access.rules());
    QCOMPARE(combo_items(access.preset_combo()), QStringList{"初回"});
    QCOMPARE(access.preset_combo()->currentText(), QStringLiteral("初回"));
    QCOMPARE(load_settings().last_preset, QStringLiteral("初回"));
}

void TestMainWindowPresets::file_operation_failures_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");

    const QString a = app_path(preset_file("a"));
    const QString c = app_path(preset_file("c"));
    // The expected text is the fixed message, then the system's reason, then the paths in
    // brackets. A rename names both the old and the new path, a delete or a save just one.
    QTest::newRow("rename of a vanished file")
        << "rename"
        << QStringLiteral("プリセット名の変更に失敗しました。filesystem error: cannot rename preset file: No such file or "
                          "directory [%1] [%2]")
               .arg(a, c);
    QTest::newRow("delete of a vanished file")
        << "delete"
        << QStringLiteral("プリセット削除に失敗しました。filesystem error: cannot delete preset file: No such file or "
                          "directory [%1]")
               .arg(a);
    QTest::newRow("save over a folder")
        << "save" << QStringLiteral("プリセット保存に失敗しました。filesystem error: cannot write the file: Is a directory [%1]")
                                     .arg(c);
}

void TestMainWindowPresets::file_operation_failures()
{
    QFETCH(QString, action);
    QFETCH(QString, message);
    PresetsAB fixture;
    MainWindowTestAccess access = fixture.access();
    ScriptedPrompts &prompts = *fixture.test->prompts;
    MainWindow &window = *fixture.test->window;
    const auto rules = access.rules();
    const QStringList pane_before = pane_lines(access);
    // Both answers are queued for each action. A rename takes the name, a delete takes the Yes,
    // and a save takes the name and can pass an overwrite question.
    prompts.texts.push_back(QStringLiteral("c"));
    prompts.questions.push_back(QMessageBox::Yes);

    StderrCapture log;
    if (action == u"save") {
        // A folder stands where the file should go, so the write fails even for a user who may
        // write anywhere.
        QVERIFY(QDir().mkpath(app_path(preset_file("c"))));
        window._save_preset_file();
    } else {
        // Removed after the start, behind the window's back: a is still current in the selector,
        // so the action gets as far as the file work and fails there.
        QVERIFY(QFile::remove(app_path(preset_file("a"))));
        action == u"rename" ? window._rename_preset_file() : window._delete_preset_file();
    }
    const auto errors = prompts.of_kind("critical");
    QCOMPARE(errors.size(), size_t(1));
    QCOMPARE(errors[0].title, QStringLiteral("エラー"));
    QCOMPARE(errors[0].text, message);
    QVERIFY(log.has_line("ERROR", message));
    // A failure leaves the selector as it was. In the rename and delete rows it still lists a,
    // although that file is gone.
    QCOMPARE(combo_items(access.preset_combo()), (QStringList{"a", "b"}));
    QCOMPARE(access.preset_combo()->currentText(), QStringLiteral("a"));
    QCOMPARE(access.settings().last_preset, QStringLiteral("a"));
    QVERIFY(access.rules() == rules);
    QCOMPARE(pane_lines(access), pane_before);
    QCOMPARE(read_app_file(SETTINGS_FILE), fixture.settings_bytes);
}

// Supplies main with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindowPresets)
#include "test_main_window_presets.moc"
