/*
 * Exercises the JSON writer, the JSON reader and the preset loader through real files in one
 * temporary folder. The data-driven tests come in pairs: a _data slot fills a table, and the slot
 * of the same name runs once per row, writes the row's bytes to a file, loads it and compares the
 * result. Failures are compared as complete messages, so wording, line and column all count as
 * behaviour. Loads that could hang or overflow the stack run in a child, whose outcome comes back
 * as text. The nesting limit of 512, the 80-character quotes and the literals kept as text recur
 * across the tables, so changing one of them affects several tests.
 */
#include "velmora_gui/core/json_file.h"
#include "velmora_gui/core/preset_service.h"
#include "velmora_gui/child_process.h"
#include "velmora_gui/test_support.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace velmora_gui::testing;
using namespace velmora_gui::core;
using json = nlohmann::ordered_json;

// Qt Test stores the cells of a data table as meta-type values, so addColumn and QFETCH accept
// these two types only once they are declared here, ahead of the first use.
Q_DECLARE_METATYPE(std::errc)
Q_DECLARE_METATYPE(json)

namespace {

// A number literal as read_json_file keeps it when no double or 64-bit integer can.
json literal(const QByteArray &text)
{
    // A binary value never equals a JSON text with the same characters, so the comparisons can
    // tell the number 1e400 from the string "1e400". literal("1e400") holds the five bytes of that
    // spelling.
    return json::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Repeats the piece, not single bytes: 100,000 times "あ" is 300,000 bytes but 100,000 characters,
// which matters where an expected column counts characters. The piece ends at its first NUL, so it
// cannot contain one.
QByteArray repeated(const char *piece, int count)
{
    return QByteArray(piece).repeated(count);
}

// Runs `action` on a thread whose stack is `bytes` large, as Windows gives its main
// thread 1 MiB; what() of what it threw, "" when it returned.
QString outcome_on_small_stack(const std::function<void()> &action, uint bytes = 1 << 20)
{
    // Written by the thread and read by the caller without a lock; that works because wait()
    // returns only after the thread has ended.
    QString outcome;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // An exception that left the thread function would terminate the process. Only types
        // derived from std::exception are turned into text here.
        try {
            action();
        } catch (const std::exception &error) {
            outcome = QString::fromUtf8(error.what());
        }
    }));
    // The stack size has to be set before start(), since it applies when the thread is created.
    thread->setStackSize(bytes);
    thread->start();
    thread->wait();
    return outcome;
}

} // namespace

// Qt Test runs the private slots as tests; file() sits outside that section, so it stays a plain
// helper.
class TestJsonFile : public QObject {
    Q_OBJECT

private:
    // Shared by all tests and removed together with the test object. Each test uses file names of
    // its own, and rows of one test overwrite the same file. The name missing.json must stay
    // unused, because unreadable() relies on its absence.
    QTemporaryDir _dir;

    QString file(const QString &name) const { return _dir.filePath(name); }

private slots:
    void layout()
    {
        json value = json::object();
        value["text"] = "quote\" backslash\\ slash/ tab\t lf\n cr\r bs\b ff\f nul\x01 us\x1f del\x7f";
        value["日本語"] = "全角　スペースと「かぎ括弧」";
        value["number"] = 1;
        value["empty_object"] = json::object();
        value["empty_list"] = json::array();
        value["nested"] = json::array({json::object({{"a", json::array({"x", "y"})}}), "z"});
        // Members appear in the order they were added, since ordered_json keeps insertion order.
        // Empty containers stay on one line, and no newline follows the last brace.
        const std::string expected = "{\n"
                                     "  \"text\": \"quote\\\" backslash\\\\ slash/ tab\\t lf\\n cr\\r bs\\b ff\\f "
                                     "nul\\u0001 us\\u001f del\x7f\",\n"
                                     "  \"日本語\": \"全角　スペースと「かぎ括弧」\",\n"
                                     "  \"number\": 1,\n"
                                     "  \"empty_object\": {},\n"
                                     "  \"empty_list\": [],\n"
                                     "  \"nested\": [\n"
                                     "    {\n"
                                     "      \"a\": [\n"
                                     "        \"x\",\n"
                                     "        \"y\"\n"
                                     "      ]\n"
                                     "    },\n"
                                     "    \"z\"\n"
                                     "  ]\n"
                                     "}";
        QCOMPARE(json_file_text(value), expected);
    }

    void write_creates_folders_and_replaces()
    {
        const QString path = file(QStringLiteral("新規/a/b/file.json"));
        write_json_file(path, json::object({{"k", "長いほうの値"}}));
        // The second value is shorter than the first, so bytes left over from the earlier content
        // would show up in the comparison below.
        write_json_file(path, json::object({{"k", "短い"}}));
        QCOMPARE(read_bytes(path), QByteArray("{\n  \"k\": \"短い\"\n}"));
        // Hidden files are listed too, so a temporary file left behind by the writer fails the
        // test as well.
        QCOMPARE(QDir(file(QStringLiteral("新規/a/b"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"file.json"});
        QVERIFY(read_json_file(path) == json::object({{"k", "短い"}}));
    }

    void write_into_a_file_as_folder_fails()
    {
        write_bytes(file("plain"), "x");
        // "plain" is a regular file, so no folder of that name can be created for file.json; the
        // writer has to report this instead of returning quietly.
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error,
                                 write_json_file(file("plain/file.json"), json::object()));
    }

    // In each message %1 is the path, filled in by rejected(). Lines and columns start at 1, and
    // columns count characters. type_error tells which of the two exception types is due:
    // JsonTypeError for well-formed JSON whose top level is not an object, JsonValueError for the
    // rest.
    void rejected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("type_error");
        QTest::addColumn<QString>("message");
        QTest::newRow("byte-order mark before a valid object")
            << QByteArray("\xEF\xBB\xBF{}") << false
            << "%1: the file starts with a byte-order mark (BOM), which is not allowed; save it as UTF-8 without BOM";
        QTest::newRow("Shift_JIS bytes after Japanese text count characters")
            << QByteArray("{\n  \"名前\": \"\x82\xa0\"\n}") << false
            << "%1: not valid UTF-8 at line 2, column 10 (byte 0x82)";
        QTest::newRow("overlong slash") << QByteArray("{\"a\": \"\xC0\xAF\"}") << false
                                        << "%1: not valid UTF-8 at line 1, column 8 (byte 0xc0)";
        QTest::newRow("encoded surrogate") << QByteArray("[\"\xED\xA0\x80\"]") << false
                                           << "%1: not valid UTF-8 at line 1, column 3 (byte 0xed)";
        QTest::newRow("beyond U+10FFFF") << QByteArray("[\"\xF4\x90\x80\x80\"]") << false
                                         << "%1: not valid UTF-8 at line 1, column 3 (byte 0xf4)";
        // The sequence lacks its last byte; the position is that of its first byte, not the end of
        // the file.
        QTest::newRow("truncated at the end") << QByteArray("[\"\xE3\x81") << false
                                              << "%1: not valid UTF-8 at line 1, column 3 (byte 0xe3)";
        QTest::newRow("UTF-16 byte-order mark") << QByteArray("\xFF\xFE{\0}\0", 6) << false
                                                << "%1: not valid UTF-8 at line 1, column 1 (byte 0xff)";
        // A syntax error points at the last character of the offending token: "c" with its quotes
        // covers columns 3 to 5, so 5 is reported.
        QTest::newRow("missing comma, position of the end of the unexpected key")
            << QByteArray("{\n  \"a\": \"日本\",\n  \"b\": 1\n  \"c\": 2\n}") << false
            << "%1: invalid JSON at line 4, column 5: syntax error while parsing object - unexpected string "
               "literal; expected '}'";
        QTest::newRow("column counts Japanese characters, not bytes")
            << QByteArray("{\"名前\": x}") << false
            << "%1: invalid JSON at line 1, column 8: syntax error while parsing value - invalid literal; "
               "last read: '\"名前\": x'";
        QTest::newRow("empty file") << QByteArray() << false
                                    << "%1: invalid JSON at line 1, column 1: syntax error while parsing value - "
                                       "unexpected end of input; expected '[', '{', or a literal";
        QTest::newRow("text after the value")
            << QByteArray("{}\n{}") << false
            << "%1: invalid JSON at line 2, column 1: syntax error while parsing value - unexpected '{'; "
               "expected end of input";
        // The explicit length keeps the bytes after the NUL, which a plain C string would drop: 8
        // for the object, 1 for the NUL and 12 for the rest make 21.
        QTest::newRow("NUL byte after a valid object")
            << QByteArray("{\"a\": 1}\0{{{ not JSON", 21) << false << "%1: invalid JSON at line 1, column 9 (byte 0x00)";
        QTest::newRow("NUL byte in a text counts characters")
            << QByteArray("{\n  \"名前\": \"a\0b\"\n}", 21) << false
            << "%1: invalid JSON at line 2, column 11 (byte 0x00)";
        // This row and the next hold the same two faults in opposite order; the one that comes
        // first in the file decides the message.
        QTest::newRow("NUL byte before a broken byte") << QByteArray("[\"\0\", \"\x82\"]", 10) << false
                                                      << "%1: invalid JSON at line 1, column 3 (byte 0x00)";
        QTest::newRow("broken byte before a NUL byte") << QByteArray("[\"\x82\", \"\0\"]", 10) << false
                                                      << "%1: not valid UTF-8 at line 1, column 3 (byte 0x82)";
        // The smallest depth that is refused. The table of read() holds the matching 512 lists
        // that must still load.
        QTest::newRow("513 nested lists") << repeated("[", 513) + repeated("]", 513) << false
                                          << "%1: invalid JSON at line 1, column 513: nested deeper than 512 levels";
        QTest::newRow("100,000 nested lists and a key") << repeated("[", 100000) + "{\"a\": 1}" << false
                                                        << "%1: invalid JSON at line 1, column 513: nested deeper than 512 levels";
        // Each repeated piece is six characters and ends in a brace. The first brace is level 1 at
        // column 1, so level 513 is at 1 + 6 * 512 = 3073.
        QTest::newRow("100,000 nested objects") << "{" + repeated("\"a\": {", 100000) << false
                                                << "%1: invalid JSON at line 1, column 3073: nested deeper than 512 levels";
        QTest::newRow("100,000 nested lists, one a line") << repeated("[\n", 100000) << false
                                                          << "%1: invalid JSON at line 513, column 1: nested deeper than 512 levels";
        // The stray x comes before the depth limit is exceeded, so the syntax error has to win
        // although the nesting behind it is too deep.
        QTest::newRow("syntax error before the nesting gets too deep")
            << "[x" + repeated("[", 1000) << false
            << "%1: invalid JSON at line 1, column 2: syntax error while parsing value - invalid literal; last read: '[x'";
        // The column must still refer to the file as written after a literal that is kept as text:
        // 1e400 fills columns 2 to 6, the first 0 is column 9 and the unexpected second 0 is
        // column 10.
        QTest::newRow("error after an out-of-range literal keeps its column")
            << QByteArray("[1e400, 00]") << false
            << "%1: invalid JSON at line 1, column 10: syntax error while parsing array - unexpected number literal; "
               "expected ']'";
        QTest::newRow("long literal quoted as its first 80 characters")
            << repeated("7", 100000) + "." << false
            << "%1: invalid JSON at line 1, column 100002: syntax error while parsing value - invalid number; expected "
               "digit after '.'; last read: '" + QString::fromUtf8(repeated("7", 80)) + "...'";
        // The 80 quoted characters include the opening quote, which leaves 79 of "あ". The cut
        // counts characters, so it does not split one in the middle of its three bytes.
        QTest::newRow("long open text quoted as its first 80 characters")
            << "[\"" + repeated("あ", 100000) << false
            << "%1: invalid JSON at line 1, column 100003: syntax error while parsing value - invalid string: missing "
               "closing quote; last read: '\"" + QString::fromUtf8(repeated("あ", 79)) + "...'";
        QTest::newRow("long key quoted as its first 80 characters before what was expected")
            << "{\"" + repeated("k", 100000) + "\x01\": 1}" << false
            << "%1: invalid JSON at line 1, column 100003: syntax error while parsing object key - invalid string: "
               "control character U+0001 (SOH) must be escaped to \\u0001; last read: '\"" + QString::fromUtf8(repeated("k", 79))
                   + "...'; expected string literal";
        QTest::newRow("top level is an integer of 100,000 digits")
            << repeated("9", 100000) << true
            << "%1: the top level must be a JSON object, not " + QString::fromUtf8(repeated("9", 80)) + "...";
        QTest::newRow("top level is a float out of range") << QByteArray("-1E400") << true
                                                           << "%1: the top level must be a JSON object, not -1E400";
        QTest::newRow("top level is a list") << QByteArray("[]") << true
                                             << "%1: the top level must be a JSON object, not a list";
        QTest::newRow("top level is null") << QByteArray("null") << true
                                           << "%1: the top level must be a JSON object, not null";
        // One below the smallest signed 64-bit integer. A double could only approximate it, so the
        // exact digits in the message show that the literal was kept.
        QTest::newRow("top level is an integer beyond 64 bits")
            << QByteArray("-9223372036854775809") << true
            << "%1: the top level must be a JSON object, not -9223372036854775809";
        QTest::newRow("top level is a text") << QByteArray("\"x\"") << true
                                             << "%1: the top level must be a JSON object, not a text";
    }
    void rejected()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, type_error);
        QFETCH(QString, message);
        const QString path = file("broken.json");
        write_bytes(path, bytes);
        const QString expected = message.arg(QDir::toNativeSeparators(path));
        try {
            read_json_object(path);
            // QFAIL is needed because a file that is accepted throws nothing and would otherwise
            // pass.
            QFAIL("read_json_object accepted the file");
        } catch (const JsonValueError &error) {
            // The exception type is checked along with the text, so the right message thrown as
            // the wrong type still fails.
            QVERIFY(!type_error);
            QCOMPARE(QString::fromUtf8(error.what()), expected);
        } catch (const JsonTypeError &error) {
            QVERIFY(type_error);
            QCOMPARE(QString::fromUtf8(error.what()), expected);
        }
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<json>("value");
        const QByteArray digits = repeated("9", 400);
        const QByteArray many_digits = "-" + repeated("1234567890", 10000);
        QTest::newRow("integer of 400 digits keeps its digits") << "{\"n\": " + digits + "}"
                                                                << json::object({{"n", literal(digits)}});
        QTest::newRow("negative integer of 100,000 digits") << "[" + many_digits + "]" << json::array({literal(many_digits)});
        // Out of range works in both directions: 1.5e-400 is too small for a double and would
        // become 0. 10.5e308 equals 1.05e309, above the largest double of about 1.8e308, although
        // its exponent alone looks acceptable.
        QTest::newRow("floats out of range read as their text")
            << QByteArray("[1e400, -2E+999, 1.5e-400, 10.5e308]")
            << json::array({literal("1e400"), literal("-2E+999"), literal("1.5e-400"), literal("10.5e308")});
        // 0e000 is as long as 1e400 and comes before it, yet only the second element may turn into
        // a literal.
        QTest::newRow("zeros spelled like the stand-in stay zeros")
            << QByteArray("[0e000, 1e400, 0e0, 0.0e1]") << json::array({0.0, literal("1e400"), 0.0, 0.0});
        QTest::newRow("largest double and smallest one stay numbers")
            << QByteArray("[1.7976931348623157e308, 5e-324]") << json::array({1.7976931348623157e308, 5e-324});
        // The escaped quote does not end the text, so 2e999 still belongs to it. Only 3e999,
        // outside the quotes, is a number.
        QTest::newRow("out-of-range spellings inside texts stay texts")
            << QByteArray("{\"1e400\": \"1e400 \\\" 2e999\", \"k\": 3e999}")
            << json::object({{"1e400", "1e400 \" 2e999"}, {"k", literal("3e999")}});
        QTest::newRow("512 nested lists") << repeated("[", 512) + repeated("]", 512)
                                          << json::parse(repeated("[", 512) + repeated("]", 512));
        // Holds 1,200 opening brackets inside one text, followed by an escaped quote; treating
        // that quote as the end of the text would misplace everything after it.
        QTest::newRow("brackets inside texts do not nest")
            << "[\"" + repeated("[{", 600) + "\\\"\", 1]" << json::array({repeated("[{", 600).toStdString() + "\"", 1});
        // Opens 1,801 lists in total but is never more than four deep, so the limit has to apply
        // to the lists open at one time.
        QTest::newRow("closed lists do not add up")
            << "[" + repeated("[[[]]], ", 600) + "0]" << json::parse("[" + repeated("[[[]]], ", 600) + "0]");
    }
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(json, value);
        const QString path = file("read.json");
        write_bytes(path, bytes);
        // The dumps are compared first because they give a readable failure and also tell 0.0 from
        // 0, which the == of the JSON library treats as equal.
        QCOMPARE(QString::fromStdString(read_json_file(path).dump()), QString::fromStdString(value.dump()));
        QVERIFY(read_json_file(path) == value);
    }

    // What a preset file may hold that its rules never read, and what it may not hold.
    void preset_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("outcome");
        const QByteArray digits = repeated("8", 400);
        QTest::newRow("schema_version 1e400 is not read")
            << QByteArray(R"({"schema_version": 1e400, "rules": [{"type": "drop_column", "target_columns": ["a"]}]})")
            << "不要列削除: a";
        QTest::newRow("integer of 400 digits names a column")
            << R"({"rules": [{"type": "drop_column", "target_columns": [)" + digits + "]}]}"
            << "不要列削除: " + QString::fromLatin1(digits);
        QTest::newRow("float out of range names a column")
            << QByteArray(R"({"rules": [{"type": "drop_column", "target_columns": [-2E999]}]})") << "不要列削除: -2E999";
        QTest::newRow("NUL byte after the preset")
            << QByteArray("{\"rules\": []}\0{{{ not JSON", 26) << "%1: invalid JSON at line 1, column 14 (byte 0x00)";
        // The outer object is level 1 and takes ten characters up to the first bracket. Level 513
        // is therefore bracket 512, at column 10 + 512 = 522.
        QTest::newRow("100,000 nested lists as rules") << "{\"rules\": " + repeated("[", 100000) << "%1: invalid JSON at line "
                                                         "1, column 522: nested deeper than 512 levels";
        // Three levels are open before the repeated part, which starts at column 41. Level 513 is
        // its 510th brace: 41 + 6 * 509 = 3095.
        QTest::newRow("100,000 nested objects in a rule")
            << R"({"rules": [{"type": "drop_column", "x": )" + repeated("{\"a\": ", 100000)
            << "%1: invalid JSON at line 1, column 3095: nested deeper than 512 levels";
    }
    void preset()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, outcome);
        const QString path = file("preset.json");
        write_bytes(path, bytes);
        try {
            QStringList texts;
            for (const TransformRule &rule : load_preset(path))
                texts.append(rule.display_text());
            // No flag for success or failure is needed: if a load succeeds where an error is due,
            // its display texts are compared with the message and differ.
            QCOMPARE(texts.join(u'\n'), outcome);
        } catch (const JsonValueError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), outcome.arg(QDir::toNativeSeparators(path)));
        }
    }

    // Copying a value recurses, and a member added after a deep one copies it while
    // the ordered object grows: 1 MiB of stack, Windows' default, must take the
    // deepest nesting read and refuse any deeper one before it is built.
    void deep_nesting_on_a_small_stack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        // Builds objects nested in "a", each with "b" after it; members(2) gives {"a": {"a": 1,
        // "b": 2}, "b": 2}. The late "b" is what makes the ordered object grow and copy the deep
        // member.
        const auto members = [](int levels) {
            return repeated("{\"a\": ", levels) + "1" + repeated(", \"b\": 2}", levels);
        };
        // Filled in two steps: arg("%1", "518") sets the column and puts %1 back, so that the path
        // can be inserted in the test itself.
        const QString too_deep = QStringLiteral("%1: invalid JSON at line 1, column %2: nested deeper than 512 levels");
        QTest::newRow("512 levels, each with a member after the deep one") << members(512) << QString();
        QTest::newRow("100,000 lists, then a member")
            << "{\"k\": " + repeated("[", 100000) + repeated("]", 100000) + ", \"a\": 1}" << too_deep.arg("%1", "518");
        QTest::newRow("100,000 levels, each with a member after the deep one")
            << members(100000) << too_deep.arg("%1", "3073");
        // Each piece adds two levels in seven characters, so level 513 is the list that opens
        // piece 257, at 7 * 256 + 1 = 1793.
        QTest::newRow("100,000 lists and objects, unclosed") << repeated("[{\"a\": ", 50000) << too_deep.arg("%1", "1793");
    }
    void deep_nesting_on_a_small_stack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        const QString path = file("deep.json");
        write_bytes(path, bytes);
        const QString expected = failure.arg(QDir::toNativeSeparators(path));
        // In a child, so that a stack overflow fails the row instead of ending the test.
        const auto outcome = outcome_in_child([&] {
            const QString read = outcome_on_small_stack([&] { read_json_file(path); });
            const QString loaded = outcome_on_small_stack([&] { load_preset(path); });
            // Both results leave the child as the text of one exception. For the row that must
            // load, both parts are empty and only the separator remains.
            throw std::runtime_error((read + u'|' + loaded).toStdString());
        });
        QCOMPARE(outcome.value_or("<did not finish>"), expected + u'|' + expected);
    }

    // A FIFO used to block the reader until something wrote to it; a huge file was
    // read whole before the parser saw it.
    void refused_files_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo" << ": Is a named pipe";
        QTest::newRow("64 MiB and one byte") << "huge" << " (larger than 64 MiB): File too large";
    }
    void refused_files()
    {
#ifdef Q_OS_UNIX
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = file(kind + ".json");
        if (kind == u"fifo") {
            QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
        } else {
            write_bytes(path, "{}");
            // Growing the file adds zero bytes after "{}". If the parser got to see them it would
            // complain about a NUL byte, so the expected size message also shows that the size is
            // checked first.
            QVERIFY(QFile::resize(path, JSON_MAX_BYTES + 1));
        }
        const QString expected = QStringLiteral("filesystem error: cannot read the file%1 [%2]").arg(reason, path);
        // Wrapping both lambdas in std::function gives them a common type, which the braced list
        // needs. An empty result from the child becomes "<did not finish>", so a blocked read
        // fails the comparison.
        for (const auto &read : {std::function<void()>([&] { read_json_file(path); }), std::function<void()>([&] { load_preset(path); })})
            QCOMPARE(outcome_in_child(read, RunAs::Self, 2000).value_or("<did not finish>"), expected);
#else
        QSKIP("FIFOs are POSIX");
#endif
    }

    void unreadable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::errc>("code");
        QTest::newRow("missing file") << "missing.json" << std::errc::no_such_file_or_directory;
        QTest::newRow("folder") << "folder.json" << std::errc::is_a_directory;
    }
    void unreadable()
    {
        QFETCH(QString, name);
        QFETCH(std::errc, code);
        // Runs for both rows; mkpath also succeeds when the folder already exists.
        QVERIFY(QDir(_dir.path()).mkpath("folder.json"));
        try {
            read_json_file(file(name));
            QFAIL("read_json_file read nothing");
        } catch (const std::filesystem::filesystem_error &error) {
            // Comparing with std::errc goes through the generic error condition, so the check does
            // not depend on the platform's native error number.
            QVERIFY(error.code() == code);
            QCOMPARE(QString::fromStdString(error.path1().string()), file(name));
            QVERIFY(QByteArray(error.what()).contains(file(name).toUtf8()));
        }
    }
};

// Runs the tests without creating an application object, so they must not rely on one. The moc
// include below is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestJsonFile)
#include "test_json_file.moc"
