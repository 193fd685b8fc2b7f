/*
 * Builds a real main window in test after test and checks what it does to its widgets, the
 * settings file, the run log, standard error and the message boxes it asks for. Settings and the
 * remembered preset are read while the window is being constructed, so a test writes its files
 * first and creates TestWindow afterwards. Boxes are recorded in test.prompts instead of waiting
 * for a user, and test.access() reaches the widgets and inner state. Text sent between
 * _start_status_session and _end_status_session also lands in the run log. Slots ending in _data
 * fill the rows that the slot of the same name fetches.
 */
#include "main_window_testing.h"

#include "velmora_gui/child_process.h"

#include "velmora_gui/core/text.h"
#include "velmora_gui/errors.h"
#include "velmora_gui/logging_utils.h"
#include "velmora_gui/settings.h"

#include <QApplication>
#include <QFont>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace velmora_gui;
using namespace velmora_gui::gui;
using namespace velmora_gui::gui::testing;

// Qt Test runs these slots in order of declaration. A _data slot runs once, before init is called
// for the first row of its partner, so it should only describe files; the test body creates them.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs once for the process, before any test captures standard error and matches the INFO and
    // ERROR lines in it.
    void initTestCase() { configure_builtin_logging(); }
    // Called before every row of a data-driven test as well as before plain tests, so files
    // written by one row cannot reach the next.
    void init() { reset_app_dir(); }
    void cleanup() { reset_app_dir(); }

    void title_size_tooltips();
    void splitter_panes_keep_their_minimum();
    void smallest_size_fits_the_layout_data();
    void smallest_size_fits_the_layout();
    void no_settings_file_data();
    void no_settings_file();
    void encoding_shown_and_saved_data();
    void encoding_shown_and_saved();
    void folders_shown_untrimmed_saved_trimmed_data();
    void folders_shown_untrimmed_saved_trimmed();
    void closing_saves_nothing_data();
    void closing_saves_nothing();
    void unreadable_settings_open_with_defaults_data();
    void unreadable_settings_open_with_defaults();
    void refused_file_at_start_is_reported_data();
    void refused_file_at_start_is_reported();
    void failed_settings_save_is_shown();
    void handler_failures_are_shown_data();
    void handler_failures_are_shown();

    void status_lines_outside_recording();
    void recording_block_in_run_log();
    void two_recordings_two_blocks();
    void messages_reach_every_place_unchanged_data();
    void messages_reach_every_place_unchanged();
    void warn_and_show_error_reach_only_their_places_data();
    void warn_and_show_error_reach_only_their_places();
    void failed_recording_start_leaves_no_recording_data();
    void failed_recording_start_leaves_no_recording();
};

// The window stays hidden here: the start size, the clamping of a resize and the tooltips can be
// checked without a window system showing it.
void TestMainWindow::title_size_tooltips()
{
    TestWindow test;
    MainWindow &window = *test.window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Velmora"));
    // 900 x 620 is the wanted start size, but a larger minimum wins on each side separately: a
    // minimum of 1000 x 540 would give 1000 x 620.
    QCOMPARE(window.size(), QSize(900, 620).expandedTo(window.minimumSize()));
    QVERIFY(window.minimumWidth() >= 760 && window.minimumHeight() >= 520);
    // 400 x 300 lies below the 760 x 520 floor on both sides, so the resize has to end at the
    // minimum size.
    window.resize(400, 300);
    QCOMPARE(window.size(), window.minimumSize());
    QCOMPARE(test.access().preset_combo()->toolTip(), QStringLiteral("保存済みプリセットを選択して読込できます。"));
    QCOMPARE(test.access().save_preset_button()->toolTip(), QStringLiteral("現在のルールを名前付きで保存します。"));
    QVERIFY(test.prompts->calls.empty());
}

// Asks the splitter to shrink one pane after another to nothing and checks that none of the three
// collapses or drops below its minimum size hint.
void TestMainWindow::splitter_panes_keep_their_minimum()
{
    TestWindow test;
    test.window->show();
    // The splitter hands out real heights once the window is laid out on screen, so the sizes are
    // read after it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(test.window.get()));
    QSplitter *splitter = test.access().main_splitter();
    QCOMPARE(splitter->count(), 3);
    // Lower bounds by pane index. The comparison below is strict, so a first pane of exactly 72
    // would fail.
    const int minimum_list_heights[] = {72, 96, 96};
    for (int squeezed = 0; squeezed < 3; ++squeezed) {
        // The splitter scales these numbers to its own height. For squeezed = 1 the request is
        // {1000, 0, 1000}, which leaves the middle pane nothing but its minimum.
        QList<int> sizes{1000, 1000, 1000};
        sizes[squeezed] = 0;
        splitter->setSizes(sizes);
        for (int pane = 0; pane < 3; ++pane) {
            QWidget *widget = splitter->widget(pane);
            // Checked for all three panes, not just the squeezed one, because space given back to
            // one pane is taken from its neighbours.
            QVERIFY2(splitter->sizes()[pane] >= widget->minimumSizeHint().height(), qPrintable(widget->objectName()));
            QVERIFY(splitter->sizes()[pane] > minimum_list_heights[pane]);
        }
    }
}

// A pixel size of 0 keeps the application's own font. A false second column makes no claim about
// the minimum; it just skips the exact 760 x 520 check, since the result depends on the font.
void TestMainWindow::smallest_size_fits_the_layout_data()
{
    QTest::addColumn<int>("pixel_size");
    QTest::addColumn<bool>("fits_760_by_520");

    QTest::newRow("default font") << 0 << false;
    QTest::newRow("tiny font keeps 760 x 520") << 1 << true;
    QTest::newRow("large font grows both sides") << 40 << false;
}

// Shrinks the window as far as it goes under different fonts and checks that the contents still
// fit, so the minimum size has to follow the font and not be a fixed number.
void TestMainWindow::smallest_size_fits_the_layout()
{
    QFETCH(int, pixel_size);
    QFETCH(bool, fits_760_by_520);
    const QFont font = QApplication::font();
    // The font belongs to the whole application and a failing check returns early, so a guard puts
    // it back for the tests that follow. It refers to font, which is declared first and therefore
    // outlives it.
    const auto restore_font = qScopeGuard([&font] { QApplication::setFont(font); });
    if (pixel_size > 0) {
        QFont changed = font;
        changed.setPixelSize(pixel_size);
        // Set before the window is built, so that the minimum size is worked out with this font.
        QApplication::setFont(changed);
    }
    TestWindow test;
    MainWindow &window = *test.window;
    // With a 1-pixel font the contents need less than the floor, which shows that the minimum does
    // not sink below 760 x 520.
    if (fits_760_by_520)
        QCOMPARE(window.minimumSize(), QSize(760, 520));
    QCOMPARE(window.size(), QSize(900, 620).expandedTo(window.minimumSize()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(1, 1);
    // A shown window may get its new size from the window system later, hence the retrying
    // comparison.
    QTRY_COMPARE(window.size(), window.minimumSize());
    // Lets pending layout events run, so the child widgets have their final geometry before they
    // are inspected.
    QCoreApplication::processEvents();

    const QStringList faults = layout_faults(&window);
    // The faults are joined into the failure message, so one run names them together.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    QSplitter *splitter = test.access().main_splitter();
    for (int pane = 0; pane < splitter->count(); ++pane) {
        const QWidget *widget = splitter->widget(pane);
        QVERIFY2(widget->height() >= widget->minimumSizeHint().height(), qPrintable(widget->objectName()));
    }
}

// The presets are written in the order b, a, so the expected a proves that the list is sorted by
// name and not by creation.
void TestMainWindow::no_settings_file_data()
{
    QTest::addColumn<QStringList>("presets");
    QTest::addColumn<QString>("shown_preset");

    QTest::newRow("no preset files") << QStringList() << QString();
    QTest::newRow("two presets show the first by name") << QStringList{"b", "a"} << QStringLiteral("a");
}

// Starts without a settings file: the widgets show defaults, no box appears, and the file comes
// into being with the first explicit save.
void TestMainWindow::no_settings_file()
{
    QFETCH(QStringList, presets);
    QFETCH(QString, shown_preset);
    for (const QString &name : presets)
        write_app_file(QStringLiteral("data/presets/%1.json").arg(name),
                       R"({"schema_version": 1, "rules": [{"type": "drop_column", "target_columns": ["x"]}]})");

    TestWindow test;
    MainWindowTestAccess access = test.access();
    QCOMPARE(access.path_edit()->text(), QString());
    QCOMPARE(access.output_path_edit()->text(), QString());
    QCOMPARE(access.encoding_combo()->currentText(), QStringLiteral("UTF-8"));
    QCOMPARE(access.preset_combo()->count(), presets.size());
    QCOMPARE(access.preset_combo()->currentText(), shown_preset);
    // In the second row the combo box shows preset a, but showing is not loading: the drop_column
    // rule in its file must not turn up in the rule list.
    QVERIFY(access.rules().empty());
    QCOMPARE(access.rule_list()->count(), 0);
    // The settings in memory are still the defaults, even where the combo box already shows a
    // preset name.
    QVERIFY(access.settings() == AppSettings{});
    QVERIFY(test.prompts->calls.empty());
    // Building the window must not write the file; the save below does.
    QVERIFY(!QFile::exists(app_path(SETTINGS_FILE)));

    test.window->_save_settings();
    // The save takes what the widgets show: the codec name utf-8 instead of the label UTF-8, and
    // the shown preset as the last one used.
    QVERIFY(load_settings() == (AppSettings{{}, {}, QStringLiteral("utf-8"), shown_preset}));
}

// stored is the name in the settings file, shown the label in the combo box, saved the name
// written back. The lookup wants the exact codec name: shift_jis is found, while its label
// Shift_JIS and the capitalised UTF-8-SIG are not and end up as UTF-8.
void TestMainWindow::encoding_shown_and_saved_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");

    QTest::newRow("utf-8") << "utf-8" << "UTF-8" << "utf-8";
    QTest::newRow("utf-8-sig shows UTF-8 with BOM") << "utf-8-sig" << "UTF-8 with BOM" << "utf-8-sig";
    QTest::newRow("cp932") << "cp932" << "CP932" << "cp932";
    QTest::newRow("shift_jis") << "shift_jis" << "Shift_JIS" << "shift_jis";
    QTest::newRow("unknown name falls back to utf-8") << "latin-1" << "UTF-8" << "utf-8";
    QTest::newRow("other letter case falls back to utf-8") << "UTF-8-SIG" << "UTF-8" << "utf-8";
    QTest::newRow("a label is no codec name") << "Shift_JIS" << "UTF-8" << "utf-8";
    QTest::newRow("empty falls back to utf-8") << "" << "UTF-8" << "utf-8";
}

// Follows an encoding name from the file to the combo box and back through a save.
void TestMainWindow::encoding_shown_and_saved()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    // The values stand for input folder, output folder, encoding and last preset, in that order.
    save_settings({{}, {}, stored, {}});

    TestWindow test;
    QCOMPARE(test.access().encoding_combo()->currentText(), shown);
    // An unknown name changes just what the combo box shows. For latin-1 the settings in memory
    // keep latin-1 until the save replaces it with utf-8.
    QCOMPARE(test.access().settings().encoding, stored);
    test.window->_save_settings();
    QCOMPARE(load_settings().encoding, saved);
    QCOMPARE(test.access().settings().encoding, saved);
}

// Trimming has to know Unicode blanks such as U+3000 and U+00A0 besides ASCII ones, and must leave
// blanks inside a path alone.
void TestMainWindow::folders_shown_untrimmed_saved_trimmed_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("saved");

    QTest::newRow("ascii blanks") << QStringLiteral("  /data/in \t") << QStringLiteral("/data/in");
    QTest::newRow("ideographic and no-break spaces")
        << QStringLiteral("\u3000/データ/入力\u00a0") << QStringLiteral("/データ/入力");
    QTest::newRow("inner blanks stay") << QStringLiteral(" /my data/ in ") << QStringLiteral("/my data/ in");
    QTest::newRow("only blanks save as empty") << QStringLiteral(" \u3000\u00a0 ") << QString();
}

// Folder fields show the stored text exactly as it is; trimming happens on the way into the
// settings.
void TestMainWindow::folders_shown_untrimmed_saved_trimmed()
{
    QFETCH(QString, folder);
    QFETCH(QString, saved);
    // With the prefix in front, the leading blanks of the row become inner ones: "out  /data/in"
    // keeps its two spaces and loses just the trailing space and tab.
    const QString output = QStringLiteral("out") + folder;
    save_settings({folder, output, QStringLiteral("cp932"), {}});

    TestWindow test;
    MainWindowTestAccess access = test.access();
    QCOMPARE(access.path_edit()->text(), folder);
    QCOMPARE(access.output_path_edit()->text(), output);
    test.window->_save_settings();
    const AppSettings expected{saved, core::trimmed(output), QStringLiteral("cp932"), {}};
    QVERIFY(load_settings() == expected);
    // The save stores the trimmed values in memory as well as in the file.
    QVERIFY(access.settings() == expected);
    // Saving must not rewrite the field under the user's hands, so the blanks stay visible there.
    QCOMPARE(access.path_edit()->text(), folder);
}

void TestMainWindow::closing_saves_nothing_data()
{
    QTest::addColumn<bool>("has_file");

    QTest::newRow("no settings file") << false;
    QTest::newRow("settings file") << true;
}

// Edits that were not saved are dropped on closing: an existing file keeps its bytes, and no run
// log appears.
void TestMainWindow::closing_saves_nothing()
{
    QFETCH(bool, has_file);
    if (has_file)
        save_settings({"/in", "/out", "cp932", {}});
    const QByteArray stored = read_app_file(SETTINGS_FILE);
    {
        // The inner scope destroys the window before the file is compared, so a save made by
        // closing or by destruction would both be noticed.
        TestWindow test;
        test.window->show();
        // The new text differs from the stored /out, so any save would change the bytes.
        test.access().output_path_edit()->setText(QStringLiteral("/elsewhere"));
        test.access().encoding_combo()->setCurrentIndex(3);
        QVERIFY(test.window->close());
    }
    QCOMPARE(read_app_file(SETTINGS_FILE), stored);
    QVERIFY(!QFile::exists(app_path(LOG_FILE)));
}

// Each row breaks the file in another way, from a syntax error to well-formed JSON with a key the
// settings do not know.
void TestMainWindow::unreadable_settings_open_with_defaults_data()
{
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("not JSON") << QByteArray("{\"input_folder\": ");
    // The object after the mark is valid, so it is the byte-order mark alone that makes this file
    // unreadable.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}");
    QTest::newRow("not an object") << QByteArray("[]");
    QTest::newRow("unknown key") << QByteArray(R"({"window_size": "900x620"})");
    // A parser that calls itself for each level could run out of stack here; the start has to end
    // in an ordinary error message instead.
    QTest::newRow("100,000 nested lists") << "{\"input_folder\": " + QByteArray("[").repeated(100000);
    // The length 6 is needed because the text contains a NUL. Without it the array would end there
    // and hold just {}, a valid file.
    QTest::newRow("NUL byte after the object") << QByteArray("{}\0{{{", 6);
}

// A settings file that cannot be used costs the user one message, not the start: the window opens
// with defaults and leaves the file as it was.
void TestMainWindow::unreadable_settings_open_with_defaults()
{
    QFETCH(QByteArray, stored);
    write_app_file(SETTINGS_FILE, stored);
    const QString prefix = QStringLiteral("設定ファイルの読込に失敗しました。既定の設定で起動します。");

    // Capturing begins before the window is built, because the error is logged during
    // construction.
    StderrCapture log;
    TestWindow test;
    QCOMPARE(test.prompts->calls.size(), size_t(1));
    const ScriptedPrompts::Call &box = test.prompts->calls[0];
    QCOMPARE(box.kind, QStringLiteral("critical"));
    QCOMPARE(box.parent, test.window.get());
    QCOMPARE(box.title, QStringLiteral("エラー"));
    // The reason after the prefix differs from row to row, so the test asks just that there is
    // one.
    QVERIFY2(box.text.startsWith(prefix) && box.text.size() > prefix.size(), qPrintable(box.text));
    QVERIFY(log.text().contains(QStringLiteral(" ERROR velmora_gui ") + box.text));

    MainWindowTestAccess access = test.access();
    QVERIFY(access.settings() == AppSettings{});
    QCOMPARE(access.path_edit()->text(), QString());
    QCOMPARE(access.output_path_edit()->text(), QString());
    QCOMPARE(access.encoding_combo()->currentText(), QStringLiteral("UTF-8"));
    // The defaults must not be written over the broken file, which may still hold values the user
    // wants to recover.
    QCOMPARE(read_app_file(SETTINGS_FILE), stored);
}

// The expected messages are complete here, including the path and the position at which reading
// stopped.
void TestMainWindow::refused_file_at_start_is_reported_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes"); // empty: a FIFO
    QTest::addColumn<QString>("message");

    const QString settings = app_path(SETTINGS_FILE);
    const QString preset = app_path(QStringLiteral("data/presets/p.json"));
    const QString settings_failed = QStringLiteral("設定ファイルの読込に失敗しました。既定の設定で起動します。");
    const QString preset_failed = QStringLiteral("プリセット読込に失敗しました。");
    QTest::newRow("settings file is a FIFO")
        << settings << QByteArray()
        << settings_failed + "filesystem error: cannot read the file: Is a named pipe ["
               + settings + "]";
    // The opening text takes 10 columns and the object is level 1. The lists in columns 11 to 521
    // reach level 512, so the bracket in column 522 is the first one too deep.
    QTest::newRow("remembered preset nested 100,000 levels")
        << preset << "{\"rules\": " + QByteArray("[").repeated(100000)
        << preset_failed + preset + ": invalid JSON at line 1, column 522: nested deeper than 512 levels";
    // The length 15 keeps the NUL and the bracket behind it. The object fills columns 1 to 13,
    // which puts the NUL in column 14.
    QTest::newRow("remembered preset with a NUL byte")
        << preset << QByteArray("{\"rules\": []}\0[", 15)
        << preset_failed + preset + ": invalid JSON at line 1, column 14 (byte 0x00)";
}

// Start-up reads both files before the window can be shown: a file that blocked or
// crashed the read would keep the program from ever starting.
void TestMainWindow::refused_file_at_start_is_reported()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // The preset rows need a readable settings file that names p, so that start-up goes on to open
    // p.json.
    if (file != app_path(SETTINGS_FILE))
        write_app_file(SETTINGS_FILE, R"({"last_preset": "p"})");
    if (bytes.isEmpty()) {
        // mkfifo does not create parent folders, so they are made first.
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QVERIFY(mkfifo(QFile::encodeName(file).constData(), 0644) == 0);
    } else {
        write_bytes(file, bytes);
    }
    // The window is built in a child process, so a read that hangs or crashes fails this row and
    // the other tests still run.
    const auto outcome = velmora_gui::testing::outcome_in_child(
        [] {
            TestWindow test;
            QStringList boxes;
            for (const ScriptedPrompts::Call &call : test.prompts->calls)
                boxes.append(call.kind + u' ' + call.title + u' ' + call.text);
            // The exception carries the result out of the child: its text becomes the outcome
            // compared below. Boxes are joined by line breaks, so a second box would spoil the
            // match.
            throw std::runtime_error(boxes.join(u'\n').toStdString());
        },
        velmora_gui::testing::RunAs::Self, 5000);
    QCOMPARE(outcome.value_or("<the window was not built>"), QStringLiteral("critical エラー ") + message);
#else
    QSKIP("FIFOs are POSIX");
#endif
}

// A save that fails is reported in a box, while the values taken from the widgets stay in use for
// the running program.
void TestMainWindow::failed_settings_save_is_shown()
{
    // A folder where the settings file belongs: reading and writing both fail.
    QVERIFY(QDir().mkpath(app_path(SETTINGS_FILE)));
    TestWindow test;
    QCOMPARE(test.prompts->of_kind("critical").size(), size_t(1));
    // The first box came from the failed read at start-up. It is cleared so that the next count
    // covers the save alone.
    test.prompts->calls.clear();

    test.access().path_edit()->setText(QStringLiteral(" /in "));
    test.window->_save_settings();
    QCOMPARE(test.prompts->calls.size(), size_t(1));
    const QString prefix = QStringLiteral("設定ファイルの保存に失敗しました。");
    QCOMPARE(test.prompts->calls[0].kind, QStringLiteral("critical"));
    QCOMPARE(test.prompts->calls[0].title, QStringLiteral("エラー"));
    QVERIFY2(test.prompts->calls[0].text.startsWith(prefix) && test.prompts->calls[0].text.size() > prefix.size(),
             qPrintable(test.prompts->calls[0].text));
    // The trimmed folder is in memory although nothing could be written.
    QCOMPARE(test.access().settings().input_folder, QStringLiteral("/in"));
}

// The handlers throw the three sorts of things a slot can meet: a program error, a standard
// exception and a value that is no exception at all.
void TestMainWindow::handler_failures_are_shown_data()
{
    QTest::addColumn<std::function<void()>>("handler");
    QTest::addColumn<QString>("message");

    const QString prefix = QStringLiteral("処理中にエラーが発生しました。");
    // The error carries a technical and a user text. The box must show the second, so "technical
    // /path" stays out of it.
    QTest::newRow("program error shows its user message")
        << std::function<void()>([] { throw ValidationError("technical /path", "利用者向けの説明"); })
        << prefix + QStringLiteral("利用者向けの説明");
    QTest::newRow("other error shows its description")
        << std::function<void()>([] { throw std::runtime_error("cannot open x"); }) << prefix + QStringLiteral("cannot open x");
    // A thrown int offers no description, so a fixed text takes its place.
    QTest::newRow("unknown throw") << std::function<void()>([] { throw 42; }) << prefix + QStringLiteral("原因不明のエラーです。");
}

// guarded has to catch whatever the handler throws and turn it into one critical box and one ERROR
// line with the same text.
void TestMainWindow::handler_failures_are_shown()
{
    QFETCH(std::function<void()>, handler);
    QFETCH(QString, message);
    TestWindow test;
    StderrCapture log;
    test.access().guarded(handler);
    QCOMPARE(test.prompts->calls.size(), size_t(1));
    QCOMPARE(test.prompts->calls[0].kind, QStringLiteral("critical"));
    QCOMPARE(test.prompts->calls[0].title, QStringLiteral("エラー"));
    QCOMPARE(test.prompts->calls[0].text, message);
    QVERIFY(log.has_line("ERROR", message));
}

// Without a recording, a status line goes to the pane and to standard error, a detail line to
// standard error alone, and no log file is created.
void TestMainWindow::status_lines_outside_recording()
{
    TestWindow test;
    StderrCapture log;
    test.window->_append_status(QStringLiteral("ルール追加: 列名変更"));
    test.window->_append_detail_status(QStringLiteral("詳細行"));
    test.window->_append_status(QStringLiteral("二行目"));

    QCOMPARE(pane_lines(test.access()), (QStringList{"ルール追加: 列名変更", "二行目"}));
    const QString logged = log.text();
    // The pattern wants a whole line: start or line break, stamp, level, logger name, message,
    // line break. These messages contain no pattern characters, so they are inserted unescaped.
    for (const QString &message : QStringList{"ルール追加: 列名変更", "詳細行", "二行目"})
        QVERIFY2(QRegularExpression(QStringLiteral("(^|\\n)%1 INFO velmora_gui %2\\n").arg(STAMP, message))
                     .match(logged)
                     .hasMatch(),
                 qPrintable(logged));
    QVERIFY(!QFile::exists(app_path(LOG_FILE)));
    QVERIFY(test.prompts->calls.empty());
}

// Follows one recording from start to end; the log folder does not exist beforehand, so the start
// has to create it.
void TestMainWindow::recording_block_in_run_log()
{
    QVERIFY(!QDir(app_path("log")).exists());
    TestWindow test;
    const QString path = test.window->_start_status_session(QStringLiteral("事前チェック"));
    QCOMPARE(path, app_path(LOG_FILE));
    // The path is set while a recording runs and empty otherwise, which is how the test tells the
    // two states apart.
    QVERIFY(test.access().current_log_path() == path);
    test.window->_append_status(QStringLiteral("処理開始"));
    test.window->_append_detail_status(QStringLiteral("ルール適用 1: 詳細"));
    test.window->_end_status_session();
    QVERIFY(!test.access().current_log_path());
    test.window->_append_status(QStringLiteral("記録の後"));

    const QByteArray bytes = read_app_file(LOG_FILE);
    // The log is plain UTF-8 without a byte-order mark and with bare line feeds.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(!bytes.contains('\r'));
    // The whole file has to match, so the line appended after the end of the recording would be
    // noticed if it got in.
    verify_whole_match(QString::fromUtf8(bytes),
                       block_pattern(QStringLiteral("事前チェック"), {"処理開始", "ルール適用 1: 詳細"}));
    // The pane differs from the file in both directions: it lacks the detail line and has the line
    // that came after the recording.
    QCOMPARE(pane_lines(test.access()), (QStringList{"処理開始", "記録の後"}));
}

// Recordings are added to the end of the log, each as its own block, and text from earlier runs
// stays.
void TestMainWindow::two_recordings_two_blocks()
{
    write_app_file(LOG_FILE, "earlier content\n");
    TestWindow test;
    MainWindow &window = *test.window;
    window._start_status_session(QStringLiteral("事前チェック"));
    window._append_status(QStringLiteral("一回目"));
    window._end_status_session();
    const QString path = window._start_status_session(QStringLiteral("実行"));
    window._append_status(QStringLiteral("二回目"));
    window._end_status_session();
    // The writing of a run resumes the pass's block without a new header.
    test.access().current_log_path() = path;
    window._append_status(QStringLiteral("保存完了"));
    window._end_status_session();

    // Two blocks are expected although three stretches were recorded: the line written after the
    // path was put back belongs to the second block.
    verify_whole_match(QString::fromUtf8(read_app_file(LOG_FILE)),
                       QStringLiteral("earlier content\\n")
                           + block_pattern(QStringLiteral("事前チェック"), {"一回目"})
                           + block_pattern(QStringLiteral("実行"), {"二回目", "保存完了"}));
}

// These texts would come out changed if some step used them as a format string, rendered them as
// markup or trimmed them.
void TestMainWindow::messages_reach_every_place_unchanged_data()
{
    QTest::addColumn<QString>("message");

    QTest::newRow("percent sign alone") << QStringLiteral("進捗 100%");
    QTest::newRow("percent placeholders") << QStringLiteral("%s %d %(name)s %%");
    QTest::newRow("Qt placeholders") << QStringLiteral("%1 件 / %2");
    QTest::newRow("text that looks like markup") << QStringLiteral("<b>列</b> &amp; <i>");
    QTest::newRow("surrounding blanks") << QStringLiteral("  前後 空白\u3000");
}

// The same message must arrive character for character in the pane, on standard error and in the
// run log.
void TestMainWindow::messages_reach_every_place_unchanged()
{
    QFETCH(QString, message);
    TestWindow test;
    StderrCapture log;
    test.window->_start_status_session(QStringLiteral("実行"));
    test.window->_append_status(message);
    test.window->_end_status_session();

    // Had the pane taken the message as markup, the plain text would come back without its tags,
    // for example 列 instead of <b>列</b>.
    QCOMPARE(test.access().status_log()->toPlainText(), message);
    QVERIFY2(log.has_line("INFO", message), qPrintable(log.text()));
    verify_whole_match(QString::fromUtf8(read_app_file(LOG_FILE)), block_pattern(QStringLiteral("実行"), {message}));
}

void TestMainWindow::warn_and_show_error_reach_only_their_places_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");

    QTest::newRow("warn: warning box, nothing logged") << false << "warning" << "確認";
    QTest::newRow("show_error: logged, critical box") << true << "critical" << "エラー";
}

// Both calls happen during a recording, which shows that boxes and their texts stay out of the
// pane and the run log even then.
void TestMainWindow::warn_and_show_error_reach_only_their_places()
{
    QFETCH(bool, error);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    const QString message = QStringLiteral("入力フォルダを選択してください。 50%s");
    TestWindow test;
    test.window->_start_status_session(QStringLiteral("事前チェック"));
    // Capturing starts after the recording does, so the text holds just what the one call below
    // logs.
    StderrCapture log;
    error ? test.window->_show_error(message) : test.window->_warn(message);
    test.window->_end_status_session();

    QCOMPARE(test.prompts->calls.size(), size_t(1));
    const ScriptedPrompts::Call &box = test.prompts->calls[0];
    QCOMPARE(box.kind, kind);
    QCOMPARE(box.parent, test.window.get());
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, message);
    QCOMPARE(test.access().status_log()->toPlainText(), QString());
    // The block is there but has no lines in it.
    verify_whole_match(QString::fromUtf8(read_app_file(LOG_FILE)), block_pattern(QStringLiteral("事前チェック"), {}));
    // The pattern is anchored at both ends, so exactly one line is allowed. The message is escaped
    // because it may hold characters with a meaning in patterns.
    if (error)
        QVERIFY2(QRegularExpression(QStringLiteral("^%1 ERROR velmora_gui %2\\n$").arg(STAMP, QRegularExpression::escape(message)))
                     .match(log.text())
                     .hasMatch(),
                 qPrintable(log.text()));
    else
        QCOMPARE(log.text(), QString());
}

// blocker is the path that gets occupied and kind what is put there. The message is the full
// exception text, so it names the log folder or the log file, depending on which step failed.
void TestMainWindow::failed_recording_start_leaves_no_recording_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    const QString log_file = QDir::toNativeSeparators(app_path(LOG_FILE));
    QTest::newRow("a file where the log folder belongs")
        << QStringLiteral("log") << "file"
        << "cannot create the log folder " + QDir::toNativeSeparators(app_path(QStringLiteral("log")));
    QTest::newRow("a folder where app.log belongs")
        << LOG_FILE << "folder" << "cannot open the run log " + log_file + ": Is a directory";
    // Opened without waiting for a reader, refused for what it is.
    QTest::newRow("a FIFO where app.log belongs")
        << LOG_FILE << "fifo" << "cannot open the run log " + log_file + ": Is a named pipe";
    // Opening follows the link, so the message speaks of the pipe behind it while still giving the
    // path of app.log.
    QTest::newRow("a link to a FIFO where app.log belongs")
        << LOG_FILE << "link to fifo" << "cannot open the run log " + log_file + ": Is a named pipe";
}

// A recording that cannot start throws and leaves the window as if it had not been asked for,
// still able to show status lines.
void TestMainWindow::failed_recording_start_leaves_no_recording()
{
    QFETCH(QString, blocker);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    if (kind == u"folder")
        QVERIFY(QDir().mkpath(app_path(blocker)));
    else if (kind == u"file")
        write_app_file(blocker, "not a folder");
#ifdef Q_OS_UNIX
    // The ending covers both "fifo" and "link to fifo".
    if (kind.endsWith(u"fifo")) {
        // A plain FIFO takes the place of app.log itself. For the link row it is created as
        // log/pipe, and app.log becomes a link to it.
        const QString fifo = app_path(kind == u"fifo" ? blocker : QStringLiteral("log/pipe"));
        QVERIFY(QDir().mkpath(app_path(QStringLiteral("log"))));
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
        // The relative target is resolved from the folder of the link, so "pipe" means log/pipe.
        if (kind != u"fifo")
            QVERIFY(QFile::link(QStringLiteral("pipe"), app_path(blocker)));
    }
    TestWindow test;
    // First in a child, so that a start that waits fails the test instead of hanging it.
    const auto outcome = velmora_gui::testing::outcome_in_child(
        [&] { test.window->_start_status_session(QStringLiteral("実行")); }, velmora_gui::testing::RunAs::Self, 5000);
    QCOMPARE(outcome.value_or("<the start blocked>"), message);
#else
    if (kind.endsWith(u"fifo"))
        QSKIP("FIFOs are POSIX");
    TestWindow test;
#endif
    // Repeated in this process, because the child had its own copy of the window and the checks
    // below need the state of this one.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, test.window->_start_status_session(QStringLiteral("実行")));
    QVERIFY(!test.access().current_log_path());
    test.window->_append_status(QStringLiteral("後の行"));
    QCOMPARE(test.access().status_log()->toPlainText(), QStringLiteral("後の行"));
}

// Creates the QApplication that widgets need and runs the slots. The include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
