/*
 * Checks loading and saving of the settings by comparing whole files, whole messages and the
 * loaded values. A typical test puts bytes into data/settings.json, calls load_settings or
 * save_settings and then looks at the result and at what is left on disk. The two paths are worked
 * out once at the start and shared by the tests, while the data folder is removed before each test
 * and each data row, so no case sees the file of another. Cases that could block or need a full
 * disk run in a child process or under a file size limit.
 */
#include "velmora_gui/settings.h"
#include "velmora_gui/child_process.h"
#include "velmora_gui/core/json_file.h"
#include "velmora_gui/file_size_limit.h"
#include "velmora_gui/logging_utils.h"
#include "velmora_gui/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace velmora_gui::testing;
using namespace velmora_gui;
using velmora_gui::core::JsonTypeError;
using velmora_gui::core::JsonValueError;

namespace {


// The order is input folder, output folder, encoding, preset. All four are strings, so swapped
// arguments would still compile.
AppSettings make(const QString &input, const QString &output, const QString &encoding, const QString &preset)
{
    return AppSettings{input, output, encoding, preset};
}

const QByteArray DEFAULTS_TEXT = "{\n"
                                 "  \"input_folder\": \"\",\n"
                                 "  \"output_folder\": \"\",\n"
                                 "  \"encoding\": \"utf-8\",\n"
                                 "  \"last_preset\": \"\"\n"
                                 "}";

} // namespace

// Lets a test table hold AppSettings: addColumn and QFETCH store the values as QVariant, which
// needs a registered type.
Q_DECLARE_METATYPE(AppSettings)

namespace QTest {
// QCOMPARE prints both sides through this when they differ. The one arg() call fills all four
// places at once, so a value that itself contains "%1" is shown unchanged. The caller owns the
// returned text.
template <>
char *toString(const AppSettings &s)
{
    return QTest::toString(QStringLiteral("{%1 | %2 | %3 | %4}")
                               .arg(s.input_folder, s.output_folder, s.encoding, s.last_preset));
}
} // namespace QTest

class TestSettings : public QObject {
    Q_OBJECT

private:
    QString _data;
    QString _file;

private slots:
    void initTestCase()
    {
        // The test's own application folder: the parent of its bin/ folder.
        const QString app_dir = resolve_app_dir();
        // init() removes the data folder below app_dir, so the folder's name is checked before the
        // first test; a failure here keeps the test functions from running.
        QCOMPARE(QFileInfo(app_dir).fileName(), QStringLiteral("test_settings"));
        _data = app_dir + QStringLiteral("/data");
        _file = _data + QStringLiteral("/settings.json");
    }

    // Removing a folder that does not exist counts as success, so this also holds before the first
    // test. Tests that write the file directly have to create the folder again.
    void init() { QVERIFY(QDir(_data).removeRecursively()); }
    void cleanupTestCase() { QDir(_data).removeRecursively(); }

    void no_file_gives_defaults_and_creates_data()
    {
        // This load has to come first: init() removed the data folder, and the checks below show
        // that loading creates it but writes no settings file.
        QCOMPARE(load_settings(), AppSettings());
        QCOMPARE(AppSettings().encoding, QStringLiteral("utf-8"));
        QVERIFY(QFileInfo(_data).isDir());
        QVERIFY(!QFileInfo::exists(_file));
        QCOMPARE(settings_path(), _file);
    }

    void saved_defaults_byte_for_byte()
    {
        save_settings(AppSettings());
        QCOMPARE(read_bytes(_file), DEFAULTS_TEXT);
        QCOMPARE(load_settings(), AppSettings());
    }

    void backslashes_doubled_and_japanese_unchanged()
    {
        const AppSettings settings = make(QStringLiteral("C:\\データ\\入力"), QStringLiteral("/出力/\"引用\""),
                                          "cp932", QStringLiteral("週次\t集計"));
        save_settings(settings);
        QCOMPARE(read_bytes(_file), QByteArray("{\n"
                                               "  \"input_folder\": \"C:\\\\データ\\\\入力\",\n"
                                               "  \"output_folder\": \"/出力/\\\"引用\\\"\",\n"
                                               "  \"encoding\": \"cp932\",\n"
                                               "  \"last_preset\": \"週次\\t集計\"\n"
                                               "}"));
        QCOMPARE(load_settings(), settings);
    }

    void explicit_path_creates_its_folders()
    {
        QTemporaryDir dir;
        // Neither a nor b exists yet, so the save has to create both. The default file must stay
        // absent, which shows that an explicit path replaces it.
        const QString path = dir.filePath(QStringLiteral("a/b/設定.json"));
        const AppSettings settings = make("/in", "/out", "shift_jis", "p");
        save_settings(settings, path);
        QCOMPARE(load_settings(path), settings);
        QVERIFY(!QFileInfo::exists(_file));
    }

    void loaded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<AppSettings>("expected");
        QTest::newRow("all four keys") << QByteArray(R"({"input_folder": "/i", "output_folder": "/o", )"
                                                     R"("encoding": "cp932", "last_preset": "週次"})")
                                       << make("/i", "/o", "cp932", QStringLiteral("週次"));
        QTest::newRow("keys in another order, some missing")
            << QByteArray(R"({"last_preset": "p", "encoding": "shift_jis"})") << make("", "", "shift_jis", "p");
        QTest::newRow("csv_path gives its folder")
            << QByteArray("{\"csv_path\": \"/data/月次/sales.csv\"}") << make(QStringLiteral("/data/月次"), "", "utf-8", "");
        QTest::newRow("csv_path is trimmed first")
            << QByteArray(R"({"csv_path": " \u3000/data/in/sales.csv "})") << make("/data/in", "", "utf-8", "");
        QTest::newRow("csv_path next to input_folder is dropped")
            << QByteArray(R"({"csv_path": "/old/a.csv", "input_folder": "/new"})") << make("/new", "", "utf-8", "");
        // Text that is empty after trimming gives no folder at all, whereas a bare file name
        // further down gives ".", the folder it would lie in.
        QTest::newRow("csv_path of spaces only") << QByteArray(R"({"csv_path": "   "})") << make("", "", "utf-8", "");
        QTest::newRow("empty csv_path") << QByteArray(R"({"csv_path": ""})") << make("", "", "utf-8", "");
        QTest::newRow("bare file name gives .") << QByteArray(R"({"csv_path": "sales.csv"})") << make(".", "", "utf-8", "");
        QTest::newRow("file in the root folder") << QByteArray(R"({"csv_path": "/sales.csv"})") << make("/", "", "utf-8", "");
        // Doubled separators, "." and the trailing slash drop out, which leaves a/b/c; its last
        // part counts as the file name, so the folder is a/b.
        QTest::newRow("trailing and doubled separators")
            << QByteArray("{\"csv_path\": \"a//b/./c/\"}") << make("a/b", "", "utf-8", "");
        QTest::newRow("relative path with ..") << QByteArray(R"({"csv_path": "../in/x.csv"})") << make("../in", "", "utf-8", "");
        QTest::newRow("null csv_path") << QByteArray(R"({"csv_path": null})") << make("", "", "utf-8", "");
        // The number becomes the text "5", which is then handled like a bare file name; null above
        // counts as no value.
        QTest::newRow("number csv_path reads as a bare name")
            << QByteArray(R"({"csv_path": 5})") << make(".", "", "utf-8", "");
        QTest::newRow("save_path gives output_folder")
            << QByteArray(R"({"save_path": "/out/result.csv", "input_folder": "/in"})") << make("/in", "/out", "utf-8", "");
        // The presence of output_folder decides, not its content: even an empty one wins over
        // save_path.
        QTest::newRow("save_path next to output_folder is dropped")
            << QByteArray(R"({"save_path": "/old/r.csv", "output_folder": ""})") << make("", "", "utf-8", "");
        // These two keys are accepted and dropped, unlike an unknown key, which makes the load
        // fail.
        QTest::newRow("only delimiter and has_header")
            << QByteArray(R"({"delimiter": ",", "has_header": true})") << AppSettings();
        QTest::newRow("number and boolean read as their JSON text")
            << QByteArray(R"({"encoding": 932, "last_preset": false})") << make("", "", "932", "false");
        // The first number is 2^64, one above the unsigned 64-bit range, and the second lies one
        // below the signed range. Reading them as doubles would lose digits.
        QTest::newRow("integers beyond 64 bits read as their digits")
            << QByteArray(R"({"input_folder": 18446744073709551616, "output_folder": -9223372036854775809, )"
                          R"("encoding": 123456789012345678901234567890, "last_preset": -123456789012345678901234567890})")
            << make("18446744073709551616", "-9223372036854775809", "123456789012345678901234567890",
                    "-123456789012345678901234567890");
        // 9e9999 and 400 nines would overflow a double and -1E-400 would shrink to zero, so the
        // text from the file is kept, including its capital E.
        QTest::newRow("numbers beyond a double's range read as their text")
            << "{\"input_folder\": 9e9999, \"output_folder\": " + QByteArray("9").repeated(400)
                   + ", \"encoding\": -1E-400}"
            << make("9e9999", QString(400, u'9'), "-1E-400", "");
        QTest::newRow("csv_path out of range reads as a bare name") << QByteArray(R"({"csv_path": 1e400})")
                                                                    << make(".", "", "utf-8", "");
        // The sign is lost here, as -0 is read as an integer, while the out-of-range numbers above
        // keep their spelling.
        QTest::newRow("minus zero reads as 0") << QByteArray(R"({"encoding": -0})") << make("", "", "0", "");
        QTest::newRow("null, list and object keep the default")
            << QByteArray(R"({"encoding": null, "input_folder": ["/a"], "output_folder": {"x": 1}})") << AppSettings();
        QTest::newRow("empty object") << QByteArray("{}") << AppSettings();
    }
    void loaded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(AppSettings, expected);
        QVERIFY(QDir().mkpath(_data));
        write_bytes(_file, bytes);
        QCOMPARE(load_settings(), expected);
        // Loading must not write: old keys are converted in memory and the file stays as it was
        // until the next save.
        QCOMPARE(read_bytes(_file), bytes);
    }

    void migrated_file_is_rewritten_with_four_members()
    {
        QVERIFY(QDir().mkpath(_data));
        write_bytes(_file, R"({"csv_path": "/in/a.csv", "save_path": "/out/b.csv", "delimiter": ";", "has_header": false})");
        // The conversion reaches the disk through the save. csv_path and save_path turn into their
        // folders, and delimiter and has_header disappear.
        save_settings(load_settings());
        QCOMPARE(read_bytes(_file), QByteArray("{\n"
                                               "  \"input_folder\": \"/in\",\n"
                                               "  \"output_folder\": \"/out\",\n"
                                               "  \"encoding\": \"utf-8\",\n"
                                               "  \"last_preset\": \"\"\n"
                                               "}"));
    }

    void rejected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Selects the expected exception: JsonTypeError for well-formed JSON with a wrong key or
        // top level, JsonValueError for bytes that are not acceptable JSON text. In message, %1
        // stands for the file's path.
        QTest::addColumn<bool>("type_error");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown key") << QByteArray(R"({"input_folder": "/in", "window_size": [900, 620]})") << true
                                     << "%1: unknown setting \"window_size\"; the file may hold only input_folder, "
                                        "output_folder, encoding and last_preset";
        QTest::newRow("key in another letter case") << QByteArray(R"({"Encoding": "utf-8"})") << true
                                                    << "%1: unknown setting \"Encoding\"; the file may hold only "
                                                       "input_folder, output_folder, encoding and last_preset";
        // z_width comes first in the file but last in the alphabet, so a parser that sorts its
        // keys would name a_height instead.
        QTest::newRow("first unknown key in file order")
            << QByteArray(R"({"z_width": 900, "a_height": 620})") << true
            << "%1: unknown setting \"z_width\"; the file may hold only input_folder, output_folder, encoding "
               "and last_preset";
        QTest::newRow("top level is a list") << QByteArray(R"(["/in"])") << true
                                             << "%1: the top level must be a JSON object, not a list";
        QTest::newRow("byte-order mark before a valid file")
            << QByteArray("\xEF\xBB\xBF") + DEFAULTS_TEXT << false
            << "%1: the file starts with a byte-order mark (BOM), which is not allowed; save it as UTF-8 without BOM";
        // The text up to and including the opening quotation mark of the value is 18 characters
        // long, which puts byte 0x83 in column 19.
        QTest::newRow("CP932 text") << QByteArray("{\"input_folder\": \"\x83\x66\"}") << false
                                    << "%1: not valid UTF-8 at line 1, column 19 (byte 0x83)";
        // The length of 4 is needed because a QByteArray made from plain text would end at the NUL
        // byte.
        QTest::newRow("NUL byte after a valid file")
            << DEFAULTS_TEXT + QByteArray("\0{{{", 4) << false << "%1: invalid JSON at line 6, column 2 (byte 0x00)";
        // 17 characters precede the first bracket, so column 529 holds bracket 512. With the outer
        // object as level 1, that bracket opens level 513.
        QTest::newRow("100,000 nested lists") << "{\"input_folder\": " + QByteArray("[").repeated(100000) << false
                                              << "%1: invalid JSON at line 1, column 529: nested deeper than 512 levels";
        QTest::newRow("invalid JSON") << QByteArray("{\"input_folder\": \"/in\",}") << false
                                      << "%1: invalid JSON at line 1, column 24: syntax error while parsing object "
                                         "key - unexpected '}'; expected string literal";
    }
    void rejected()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, type_error);
        QFETCH(QString, message);
        QVERIFY(QDir().mkpath(_data));
        write_bytes(_file, bytes);
        const QString expected = message.arg(QDir::toNativeSeparators(_file));
        try {
            // Each handler also checks type_error, so the right message in the wrong exception
            // class still fails.
            load_settings();
            QFAIL("load_settings accepted the file");
        } catch (const JsonValueError &error) {
            QVERIFY(!type_error);
            QCOMPARE(QString::fromUtf8(error.what()), expected);
        } catch (const JsonTypeError &error) {
            QVERIFY(type_error);
            QCOMPARE(QString::fromUtf8(error.what()), expected);
        }
        QCOMPARE(read_bytes(_file), bytes);
    }

    // A FIFO kept the window from ever appearing; a huge file was read whole.
    void refused_files_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << true << ": Is a named pipe";
        QTest::newRow("64 MiB and one byte") << false << " (larger than 64 MiB): File too large";
    }
    void refused_files()
    {
#ifdef Q_OS_UNIX
        QFETCH(bool, fifo);
        QFETCH(QString, reason);
        QVERIFY(QDir().mkpath(_data));
        if (fifo) {
            // Opening a pipe for reading waits for a writer, and none exists here. A load that
            // hangs on it would block this process too, hence the child below.
            QVERIFY(mkfifo(QFile::encodeName(_file).constData(), 0644) == 0);
        } else {
            write_bytes(_file, "{}");
            // Growing the file by resizing avoids writing 64 MiB of data. The size is one byte
            // above the limit, the smallest that must be refused.
            QVERIFY(QFile::resize(_file, core::JSON_MAX_BYTES + 1));
        }
        const auto outcome = outcome_in_child([] { load_settings(); }, RunAs::Self, 2000);
        // An empty outcome means the child did not end in time, and the placeholder text makes
        // that visible in the comparison.
        QCOMPARE(outcome.value_or("<did not finish>"),
                 QStringLiteral("filesystem error: cannot read the file%1 [%2]").arg(reason, _file));
#else
        QSKIP("FIFOs are POSIX");
#endif
    }

    void unreadable_file_fails()
    {
        // Creates a folder named settings.json, so both reading and replacing the file must fail,
        // whatever the user's permissions are.
        QVERIFY(QDir().mkpath(_file));
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, load_settings());
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, save_settings(AppSettings()));
    }

    void failed_save_keeps_the_previous_file()
    {
#ifdef Q_OS_UNIX
        const AppSettings before = make("/in", "/out", "cp932", "p");
        save_settings(before);
        {
            // 16 bytes are fewer than the key names alone take, so the new text cannot fit. The
            // earlier settings are saved before the limit starts.
            FileSizeLimit limit(16);
            QVERIFY(limit.active());
            QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error,
                                     save_settings(make("/a/much/longer/input/folder", "/out", "utf-8", "")));
        }
        QCOMPARE(load_settings(), before);
        // Hidden files are listed too, so a temporary file left by the failed save would show up
        // here.
        QCOMPARE(QDir(_data).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
#else
        QSKIP("needs a file size limit");
#endif
    }
};

// No application object is created, so loading and saving run without one here.
QTEST_APPLESS_MAIN(TestSettings)
#include "test_settings.moc"
