#include "velmora_gui/core/json_file.h"
#include "velmora_gui/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <system_error>

using namespace velmora_gui::testing;
using namespace velmora_gui::core;
using json = nlohmann::ordered_json;

Q_DECLARE_METATYPE(std::errc)

class TestJsonFile : public QObject {
    Q_OBJECT

private:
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
        write_json_file(path, json::object({{"k", "短い"}}));
        QCOMPARE(read_bytes(path), QByteArray("{\n  \"k\": \"短い\"\n}"));
        QCOMPARE(QDir(file(QStringLiteral("新規/a/b"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"file.json"});
        QVERIFY(read_json_file(path) == json::object({{"k", "短い"}}));
    }

    void write_into_a_file_as_folder_fails()
    {
        write_bytes(file("plain"), "x");
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error,
                                 write_json_file(file("plain/file.json"), json::object()));
    }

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
        QTest::newRow("truncated at the end") << QByteArray("[\"\xE3\x81") << false
                                              << "%1: not valid UTF-8 at line 1, column 3 (byte 0xe3)";
        QTest::newRow("UTF-16 byte-order mark") << QByteArray("\xFF\xFE{\0}\0", 6) << false
                                                << "%1: not valid UTF-8 at line 1, column 1 (byte 0xff)";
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
        QTest::newRow("top level is a list") << QByteArray("[]") << true
                                             << "%1: the top level must be a JSON object, not a list";
        QTest::newRow("top level is null") << QByteArray("null") << true
                                           << "%1: the top level must be a JSON object, not null";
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
            QFAIL("read_json_object accepted the file");
        } catch (const JsonValueError &error) {
            QVERIFY(!type_error);
            QCOMPARE(QString::fromUtf8(error.what()), expected);
        } catch (const JsonTypeError &error) {
            QVERIFY(type_error);
            QCOMPARE(QString::fromUtf8(error.what()), expected);
        }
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
        QVERIFY(QDir(_dir.path()).mkpath("folder.json"));
        try {
            read_json_file(file(name));
            QFAIL("read_json_file read nothing");
        } catch (const std::filesystem::filesystem_error &error) {
            QVERIFY(error.code() == code);
            QCOMPARE(QString::fromStdString(error.path1().string()), file(name));
            QVERIFY(QByteArray(error.what()).contains(file(name).toUtf8()));
        }
    }
};

QTEST_APPLESS_MAIN(TestJsonFile)
#include "test_json_file.moc"
