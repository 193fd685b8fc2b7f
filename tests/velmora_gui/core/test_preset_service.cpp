/*
 * Tests presets, which are lists of transform rules stored as JSON files in one folder, by saving,
 * loading, listing, renaming and deleting real files under a temporary directory. Before a test
 * function or data row runs, init() empties the preset folder, so none sees a preset left by
 * another. Tests reach most files through path(), which itself calls preset_path(), while some
 * write raw names or bytes to control exactly what the service finds. The _data slots supply rows
 * to the slot of the same name. Failure tests check the exception and, where files could be
 * harmed, also what is left on disk.
 */
#include "velmora_gui/core/preset_service.h"
#include "velmora_gui/child_process.h"
#include "velmora_gui/core/file_io.h"
#include "velmora_gui/errors.h"
#include "velmora_gui/file_size_limit.h"
#include "velmora_gui/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

using namespace velmora_gui::testing;
using namespace velmora_gui;
using namespace velmora_gui::core;
using json = nlohmann::ordered_json;

namespace {

// The exception class a rejected file must raise: Validation for ValidationError, Value for
// JsonValueError, Type for JsonTypeError. The rejected() test compares it inside the matching
// catch block.
enum class Failure { Validation, Value, Type };

// What can stand under a preset's file name.
enum class Entry { None, File, DanglingLink, LinkToFile, Folder, Fifo, Other };

// Makes an entry of `kind` at `path`; the links lead to `outside`, which only
// LinkToFile creates.
void make_entry(Entry kind, const QString &path, const QString &outside)
{
    // A failed check in here returns only from this helper, and the calling test goes on. A caller
    // should therefore confirm that the entry exists before it relies on it.
    switch (kind) {
    case Entry::File:
        write_bytes(path, "B");
        break;
    case Entry::LinkToFile:
        // Writing the target first is all that sets this case apart from DanglingLink; both then
        // share the link step below. Without the fallthrough no link would be made.
        write_bytes(outside, "outside");
        [[fallthrough]];
    case Entry::DanglingLink:
        QVERIFY(QFile::link(outside, path));
        break;
    case Entry::Folder:
        QVERIFY(QDir().mkdir(path));
        break;
    case Entry::Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        break;
    default:
        // None and Other are results of entry_kind() only and cannot be made, so asking for them
        // fails the test.
        QFAIL("no such entry kind");
    }
}

// The kind of the entry at `path` itself, a link not followed.
Entry entry_kind(const QString &path)
{
    // symlink_status() reports on the link itself, where status() would report on its target and
    // hide that the entry is a link.
    switch (std::filesystem::symlink_status(fs_path(path)).type()) {
    case std::filesystem::file_type::not_found:
        return Entry::None;
    case std::filesystem::file_type::regular:
        return Entry::File;
    case std::filesystem::file_type::directory:
        return Entry::Folder;
    case std::filesystem::file_type::fifo:
        return Entry::Fifo;
    case std::filesystem::file_type::symlink:
        // exists() does follow the link, so it tells the two link kinds apart. A link to anything
        // that exists counts as LinkToFile, even if its target is a folder.
        return std::filesystem::exists(fs_path(path)) ? Entry::LinkToFile : Entry::DanglingLink;
    default:
        return Entry::Other;
    }
}


// Builds a rule from JSON text through rule_from_dict(), so the tests describe rules in the same
// form as a preset file does.
TransformRule rule(const char *dict)
{
    return rule_from_dict(json::parse(dict));
}

} // namespace

// Lets the enums be stored in QTest data columns and read back by QFETCH. The macro has to stand
// at global scope, which is why it follows the unnamed namespace.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Entry)

class TestPresetService : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the run and deleted with its contents when the test object goes. Only
    // the preset folder inside it is emptied between tests; folders such as "new" and "outside"
    // stay.
    QTemporaryDir _dir;
    // The preset folder, data/presets below _dir. Set by init(), so it is valid in every test.
    QString _presets;

    // Goes through preset_path(), so a name is trimmed and an unsafe one throws here too. Tests
    // that need a file name the service would not form join the text to _presets themselves.
    QString path(const QString &name) const { return preset_path(_presets, name); }

private slots:
    // QTest calls this before each test function and before each data row, so rows cannot
    // influence one another.
    void init()
    {
        _presets = _dir.filePath(QStringLiteral("data/presets"));
        // Succeeds also when the folder does not exist, as on the first call. It needs write
        // permission on the folder, so a test that takes that away has to give it back.
        QVERIFY(QDir(_presets).removeRecursively());
        QVERIFY(QDir().mkpath(_presets));
    }

    // Fixes the file format exactly: two-space indentation, schema_version before rules, the
    // members of a rule in the order shown, and no newline after the last brace. Any change of
    // layout or order fails here even if the file still loads.
    void example_file_byte_for_byte()
    {
        const std::vector<TransformRule> rules{
            rule(R"({"type":"replace_text","target_column":"name","from_text":"a","to_text":"b"})")};
        // The folder does not exist yet: saving creates it with its parents.
        const QString file = preset_path(_dir.filePath(QStringLiteral("new/presets")), QStringLiteral("example"));
        save_preset(file, rules);
        QCOMPARE(read_bytes(file), QByteArray("{\n"
                                              "  \"schema_version\": 1,\n"
                                              "  \"rules\": [\n"
                                              "    {\n"
                                              "      \"type\": \"replace_text\",\n"
                                              "      \"target_column\": \"name\",\n"
                                              "      \"from_text\": \"a\",\n"
                                              "      \"to_text\": \"b\"\n"
                                              "    }\n"
                                              "  ]\n"
                                              "}"));
        // The exact bytes are also read back, so the writer and the reader are held to the same
        // format.
        QVERIFY(load_preset(file) == rules);
    }

    // An empty list is a valid preset. It is written as [] on one line and loads as no rules, not
    // as an error.
    void empty_rule_list()
    {
        save_preset(path("empty"), {});
        QCOMPARE(read_bytes(path("empty")), QByteArray("{\n  \"schema_version\": 1,\n  \"rules\": []\n}"));
        QVERIFY(load_preset(path("empty")).empty());
    }

    void japanese_kept_unescaped()
    {
        // The new name ends in an ideographic space (U+3000), which must be gone from the file.
        // The expected bytes below therefore end in 名前 and a quote.
        save_preset(path("週次"), {rule(R"({"type":"rename_column","source_column":"氏名","new_name":"名前　"})")});
        const QByteArray bytes = read_bytes(path("週次"));
        QVERIFY(bytes.contains("\"source_column\": \"氏名\",\n      \"new_name\": \"名前\"\n"));
        QVERIFY(!bytes.contains("\\u"));
        QVERIFY(!bytes.contains('\r'));
        QVERIFY(bytes.endsWith('}'));
    }

    // Saves one rule of each kind with values that are easy to damage: quotes, backslashes, a tab,
    // a line break, the control character 0x01, outer spaces in to_text and a column name holding
    // a comma. The loaded rules must equal those in memory.
    void round_trip_of_every_kind()
    {
        // Built from objects: backslashes and quotes in raw literals confuse moc.
        const auto make = [](json dict) { return rule_from_dict(dict); };
        const std::vector<TransformRule> rules{
            make({{"type", "rename_column"}, {"source_column", "旧\"名\""}, {"new_name", "new\\name"}}),
            make({{"type", "drop_column"}, {"target_columns", json::array({"a,b", "メモ"})}}),
            make({{"type", "reorder_columns"}, {"ordered_columns", "id, 名前, id"}}),
            make({{"type", "replace_text"}, {"target_column", "x"}, {"from_text", "a\tb"}, {"to_text", "  two  "}}),
            make({{"type", "regex_replace"}, {"target_column", "x"}, {"pattern", "(?P<y>\\d{4})/(\\d+)"},
                  {"replacement", "\\g<y>-\\2"}}),
            make({{"type", "trim_whitespace"}, {"target_columns", json::array({"x"})}}),
            make({{"type", "add_constant_column"}, {"new_column", "区分"}, {"value", "line\nbreak\x01"}}),
        };
        // Ties the list to RULE_LABELS: when a label is added there, this fails until a rule of
        // the new kind is added above.
        QCOMPARE(rules.size(), RULE_LABELS.size());
        save_preset(path("all"), rules);
        QVERIFY(load_preset(path("all")) == rules);
    }

    // Files that must load although they are incomplete or unusual. schema_version does not decide
    // anything: 99, a text or no member at all are accepted. A missing rules member means no
    // rules, and target_columns may be a single text in place of a list.
    void accepted_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::newRow("no rules member") << QByteArray(R"({"schema_version": 1})") << 0;
        QTest::newRow("empty object") << QByteArray("{}") << 0;
        QTest::newRow("schema_version 99")
            << QByteArray(R"({"schema_version": 99, "rules": [{"type": "trim_whitespace", "target_columns": "a"}]})") << 1;
        QTest::newRow("no schema_version")
            << QByteArray(R"({"rules": [{"type": "trim_whitespace", "target_columns": "a"}, )"
                          R"({"type": "drop_column", "target_columns": ["b"]}]})")
            << 2;
        QTest::newRow("schema_version of another type")
            << QByteArray(R"({"schema_version": "one", "rules": []})") << 0;
    }
    void accepted()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        write_bytes(path("p"), bytes);
        QCOMPARE(int(load_preset(path("p")).size()), count);
    }

    // Numbers standing where a text is expected must keep every digit. A double holds only about
    // 17 significant digits, so a 30-digit number that passed through one would come back changed.
    void integer_digits_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("30 digits") << QByteArray("123456789012345678901234567890") << "123456789012345678901234567890";
        QTest::newRow("30 digits, negative")
            << QByteArray("-123456789012345678901234567890") << "-123456789012345678901234567890";
        // The largest unsigned 64-bit value is 18446744073709551615, so this row is the first that
        // no 64-bit integer can hold. The row below does the same at the lower end, where the
        // smallest signed value is -9223372036854775808.
        QTest::newRow("2^64, one past the unsigned range") << QByteArray("18446744073709551616") << "18446744073709551616";
        QTest::newRow("one below the signed range") << QByteArray("-9223372036854775809") << "-9223372036854775809";
        QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << "18446744073709551615";
        // The one row whose text differs from what the file holds: -0 is read as the integer zero
        // and loses its sign.
        QTest::newRow("minus zero is zero") << QByteArray("-0") << "0";
    }
    void integer_digits()
    {
        QFETCH(QByteArray, number);
        QFETCH(QString, text);
        // The number is put in unquoted at three places: as a column name, as a constant value and
        // as an element of a list. Single texts and lists are thus both checked for the same
        // digits.
        write_bytes(path("p"), R"({"rules": [{"type": "add_constant_column", "new_column": )" + number
                                   + R"(, "value": )" + number + R"(}, {"type": "drop_column", "target_columns": [)"
                                   + number + "]}]}");
        const std::vector<TransformRule> rules = load_preset(path("p"));
        QCOMPARE(rules.at(0).params.text(u"new_column"), text);
        QCOMPARE(rules.at(0).params.text(u"value"), text);
        QCOMPARE(rules.at(1).params.list(u"target_columns"), QStringList{text});
    }

    // The rows fall into three groups. Text that cannot be decoded or parsed gives Value, sound
    // JSON whose top level or rules member has the wrong shape gives Type, and a bad rule inside a
    // proper list gives Validation. In the message column, %1 stands for the path of the file.
    void rejected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("message");
        // The first rule is valid, so this shows that one bad rule rejects the whole file; the
        // good rule is not returned alone.
        QTest::newRow("second rule of an unknown type")
            << QByteArray(R"({"rules": [{"type": "trim_whitespace", "target_columns": "a"}, {"type": "sort_rows"}]})")
            << Failure::Validation << "ルール種別が不正です。";
        QTest::newRow("rule that is not an object")
            << QByteArray(R"({"rules": ["rename_column"]})") << Failure::Validation << "ルール種別が不正です。";
        QTest::newRow("rule without its required parameter")
            << QByteArray(R"({"rules": [{"type": "rename_column", "new_name": "b"}]})") << Failure::Validation
            << "source_column は必須です。";
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF{\"schema_version\": 1, \"rules\": []}") << Failure::Value
            << "%1: the file starts with a byte-order mark (BOM), which is not allowed; save it as UTF-8 without BOM";
        // The column counts bytes from 1: {"rules": [], " takes up 15 bytes, so the byte 0x8e
        // stands in column 16.
        QTest::newRow("Shift_JIS file") << QByteArray("{\"rules\": [], \"\x8e\x81\": 1}") << Failure::Value
                                        << "%1: not valid UTF-8 at line 1, column 16 (byte 0x8e)";
        // Counted the same way, {"rules": [ fills columns 1 to 11 and the stray brace is at 12.
        QTest::newRow("broken JSON") << QByteArray("{\"rules\": [}") << Failure::Value
                                     << "%1: invalid JSON at line 1, column 12: syntax error while parsing value - "
                                        "unexpected '}'; expected '[', '{', or a literal";
        QTest::newRow("rules is a number") << QByteArray(R"({"rules": 5})") << Failure::Type
                                           << "%1: \"rules\" must be a list of rules, not 5";
        // Integers beyond 64 bits must take the same path as small ones: this row fails with the
        // same type and wording as the 5 above, with all digits shown. The next three rows put
        // such a number in place of a rule, a type and a list.
        QTest::newRow("rules is an integer beyond 64 bits")
            << QByteArray(R"({"rules": -123456789012345678901234567890})") << Failure::Type
            << "%1: \"rules\" must be a list of rules, not -123456789012345678901234567890";
        QTest::newRow("rule that is an integer beyond 64 bits")
            << QByteArray(R"({"rules": [18446744073709551616]})") << Failure::Validation << "ルール種別が不正です。";
        QTest::newRow("type that is an integer beyond 64 bits")
            << QByteArray(R"({"rules": [{"type": 18446744073709551616}]})") << Failure::Validation
            << "ルール種別が不正です。";
        // A number that is the whole value of a list key counts as no entries, hence the message
        // that at least one is needed. As an element inside a list it would be accepted, as
        // integer_digits() shows.
        QTest::newRow("list key holding an integer beyond 64 bits")
            << QByteArray(R"({"rules": [{"type": "drop_column", "target_columns": 18446744073709551616}]})")
            << Failure::Validation << "target_columns は1件以上必要です。";
        QTest::newRow("rules is true") << QByteArray(R"({"rules": true})") << Failure::Type
                                       << "%1: \"rules\" must be a list of rules, not true";
        QTest::newRow("rules is null") << QByteArray(R"({"rules": null})") << Failure::Type
                                       << "%1: \"rules\" must be a list of rules, not null";
        QTest::newRow("rules is an object") << QByteArray(R"({"rules": {"type": "drop_column"}})") << Failure::Type
                                            << "%1: \"rules\" must be a list of rules, not an object";
        QTest::newRow("rules is a text") << QByteArray(R"({"rules": "drop_column"})") << Failure::Type
                                         << "%1: \"rules\" must be a list of rules, not a text";
        QTest::newRow("top level is a list") << QByteArray("[]") << Failure::Type
                                             << "%1: the top level must be a JSON object, not a list";
    }
    void rejected()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Failure, failure);
        QFETCH(QString, message);
        write_bytes(path("p"), bytes);
        // Our own errors carry no path; the others name the file.
        const auto expected = [&] { return message.arg(QDir::toNativeSeparators(path("p"))); };
        // Each handler checks both the class and the text. An exception of any other class is not
        // caught here and fails the test by itself.
        try {
            load_preset(path("p"));
            QFAIL("load_preset accepted the file");
        } catch (const ValidationError &error) {
            QCOMPARE(failure, Failure::Validation);
            QCOMPARE(error.message(), message);
        } catch (const JsonValueError &error) {
            QCOMPARE(failure, Failure::Value);
            QCOMPARE(QString::fromUtf8(error.what()), expected());
        } catch (const JsonTypeError &error) {
            QCOMPARE(failure, Failure::Type);
            QCOMPARE(QString::fromUtf8(error.what()), expected());
        }
    }

    void missing_file_fails_to_load()
    {
        try {
            load_preset(path("missing"));
            QFAIL("load_preset read a missing file");
        } catch (const std::filesystem::filesystem_error &error) {
            // Comparing with std::errc tests the meaning of the error, not a platform's number for
            // it.
            QVERIFY(error.code() == std::errc::no_such_file_or_directory);
        }
    }

    // The folder mixes names that count with names that do not. The suffix matches in any case
    // (c.JSON gives c) and only the last one is cut (a.b.json gives a.b). notes.txt and json have
    // no such suffix and are left out.
    void listing()
    {
        for (const char *name : {"c.JSON", "a.json", "B.json", "a.b.json", "notes.txt", "json", ".hidden.json",
                                 "ｚ.json", "😀.json"})
            write_bytes(_presets + '/' + QString::fromUtf8(name), "{}");
        // A folder and a link that leads nowhere are left out despite their suffix, while a link
        // to a regular file is listed under its own name.
        QVERIFY(QDir(_presets).mkdir("x.json"));
        QVERIFY(QFile::link(_presets + "/a.json", _presets + "/link.json"));
        QVERIFY(QFile::link(_presets + "/gone", _presets + "/broken.json"));
        // Code-point order: upper case before lower case, U+FF5A before U+1F600
        // (UTF-16 code units would put the emoji first).
        QCOMPARE(list_presets(_presets),
                 (QStringList{".hidden", "B", "a", "a.b", "c", "link", QStringLiteral("ｚ"), QStringLiteral("😀")}));
        // A preset folder that was never created reads as an empty list, without an exception.
        QCOMPARE(list_presets(_dir.filePath("no such folder")), QStringList());
    }

    // The path is the folder, one separator, the trimmed name and .json. Trimming covers the
    // ideographic space U+3000 and the no-break space U+00A0 as well as the plain space, and a
    // folder that already ends in a separator gets no second one.
    void path_of_a_name_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spaces on both sides are trimmed") << "/p" << QStringLiteral(" 週次集計　") << "/p/週次集計.json";
        QTest::newRow("spaces only give .json") << "/p" << " \u00A0 " << "/p/.json";
        QTest::newRow("folder ending in a separator") << "/p/" << "a" << "/p/a.json";
        QTest::newRow("dots inside the name stay") << "/p" << "a.b" << "/p/a.b.json";
    }
    void path_of_a_name()
    {
        QFETCH(QString, directory);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(preset_path(directory, name), expected);
    }

    // Rows for is_safe_preset_name() and for the message of preset_path(). The shown column is the
    // quoted name as the error prints it: a backslash is doubled and a tab or NUL becomes an
    // escape, while DEL and U+0085 appear as they are. It is empty for safe names, which raise no
    // error.
    void unsafe_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Japanese") << QStringLiteral("週次集計") << true << QString();
        QTest::newRow("three dots") << "..." << true << QString();
        QTest::newRow("dot inside") << "a.b" << true << QString();
        QTest::newRow("surrounding spaces") << " a " << true << QString();
        QTest::newRow("slash") << "a/b" << false << "\"a/b\"";
        QTest::newRow("leading slash") << "/etc/passwd" << false << "\"/etc/passwd\"";
        QTest::newRow("backslash") << "a\\b" << false << "\"a\\\\b\"";
        // Dots are harmless because .json is always appended: the result names a file, not the
        // folder itself or its parent.
        QTest::newRow("dot names the file ..json") << "." << true << QString();
        QTest::newRow("two dots name the file ...json") << " .. " << true << QString();
        QTest::newRow("tab inside") << "a\tb" << false << "\"a\\tb\"";
        QTest::newRow("NUL inside") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false << "\"a\\u0000b\"";
        QTest::newRow("DEL") << "a\x7f" << false << "\"a\x7f\"";
        // The unpaired surrogate has no valid UTF-8 form, yet the error must still be built. It
        // shows up as three U+FFFD characters.
        QTest::newRow("slash beside an unpaired surrogate")
            << QString(QStringLiteral("a/") + QChar(0xD800)) << false << QStringLiteral("\"a/\uFFFD\uFFFD\uFFFD\"");
        QTest::newRow("C1 control") << "a\u0085b" << false << "\"a\u0085b\"";
    }
    void unsafe_names()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QFETCH(QString, shown);
        // The predicate and preset_path() are run on the same name, so they cannot come to
        // disagree unnoticed.
        QCOMPARE(is_safe_preset_name(name), safe);
        if (safe) {
            // A safe name must give a path below the preset folder.
            QVERIFY(preset_path(_presets, name).startsWith(_presets + '/'));
            return;
        }
        try {
            preset_path(_presets, name);
            QFAIL("preset_path took an unsafe name");
        } catch (const std::invalid_argument &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("preset name %1 cannot be used: it holds \"/\", \"\\\" or a control "
                                    "character")
                         .arg(shown));
        }
    }

    void rename_and_delete()
    {
        write_bytes(path("old"), "{\"rules\": []}");
        // The new name is trimmed like any other, and the path returned is that of the renamed
        // file.
        QCOMPARE(rename_preset(_presets, "old", QStringLiteral(" 新しい ")), path(QStringLiteral("新しい")));
        QCOMPARE(list_presets(_presets), QStringList{QStringLiteral("新しい")});
        // The file is moved as it is. Loading and saving it again would have added a
        // schema_version member.
        QCOMPARE(read_bytes(path(QStringLiteral("新しい"))), QByteArray("{\"rules\": []}"));
        delete_preset(_presets, QStringLiteral("新しい"));
        QCOMPARE(list_presets(_presets), QStringList());
    }

    // "." and ".." only form the file names "..json" and "...json", inside the folder.
    void dot_names_stay_in_the_folder()
    {
        // Written under its literal name, without path(), so that the file name itself is checked
        // and not only that the functions agree with each other.
        write_bytes(_presets + "/..json", "{\"rules\": []}");
        QCOMPARE(list_presets(_presets), QStringList{"."});
        QCOMPARE(path("."), _presets + "/..json");
        QVERIFY(load_preset(path(".")).empty());
        QCOMPARE(rename_preset(_presets, ".", ".."), _presets + "/...json");
        QCOMPARE(list_presets(_presets), QStringList{".."});
        save_preset(path("."), {});
        QCOMPARE(list_presets(_presets), (QStringList{".", ".."}));
        delete_preset(_presets, "..");
        delete_preset(_presets, ".");
        QCOMPARE(list_presets(_presets), QStringList());
        // Deleting "." and ".." must have removed two files and not the folder they would name as
        // paths.
        QVERIFY(QFileInfo::exists(_presets));
    }

    // Any entry of the new name counts, a link that leads nowhere included: the
    // rename is refused, and nothing is written through a link.
    void rename_onto_an_existing_name_leaves_both_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::newRow("another preset") << Entry::File;
        QTest::newRow("dangling link to a file outside") << Entry::DanglingLink;
        QTest::newRow("link to a file outside") << Entry::LinkToFile;
        QTest::newRow("empty folder") << Entry::Folder;
        QTest::newRow("fifo") << Entry::Fifo;
    }
    void rename_onto_an_existing_name_leaves_both()
    {
        QFETCH(Entry, entry);
        const QString outside = _dir.filePath(QStringLiteral("outside"));
        // init() does not clear this folder, as it lies beside data/presets, so a target.json from
        // an earlier row has to be removed here.
        QVERIFY(QDir(outside).removeRecursively() && QDir().mkpath(outside));
        const QString target = outside + QStringLiteral("/target.json");
        // The content is not valid JSON; a rename does not depend on it, so the error has to be
        // about the name.
        write_bytes(path("a"), "A");
        make_entry(entry, path("b"), target);
        // Confirms that make_entry() worked, since its own failed checks do not stop this test.
        QVERIFY(entry_exists(path("b")));
        // Empty for an entry that is not a link, so the same comparison after the rename holds for
        // all rows.
        const QString link_text = QFile::symLinkTarget(path("b"));
        // QDir::System is needed to list fifos and broken links, which would otherwise be missing
        // from the result.
        const QStringList outside_before = QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

        try {
            rename_preset(_presets, "a", "b");
            QFAIL("rename_preset replaced an existing entry");
        } catch (const std::filesystem::filesystem_error &error) {
            QVERIFY(error.code() == std::errc::file_exists);
            // The standard leaves the layout of what() to the library; this is the one libstdc++
            // uses, with the reason followed by both paths in brackets.
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("filesystem error: cannot rename preset file: File exists [%1] [%2]")
                         .arg(path("a"), path("b")));
        }
        QCOMPARE(read_bytes(path("a")), QByteArray("A"));
        // The kind, the link target and the content are compared in turn, because a replaced entry
        // could keep its name and still be another one.
        QCOMPARE(entry_kind(path("b")), entry);
        QCOMPARE(QFile::symLinkTarget(path("b")), link_text);
        // Only the regular file is read back here. Opening the fifo would wait for a writer that
        // never comes.
        if (entry == Entry::File)
            QCOMPARE(read_bytes(path("b")), QByteArray("B"));
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), outside_before);
        if (entry == Entry::LinkToFile)
            QCOMPARE(read_bytes(target), QByteArray("outside"));
        QCOMPARE(QDir(_presets).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 (QStringList{"a.json", "b.json"}));
    }

    // A rename the system refuses reports the system's own reason.
    void rename_failure_gives_the_system_reason_data()
    {
        QTest::addColumn<bool>("read_only_folder"); // tried as nobody, since root may write anyway
        QTest::addColumn<QString>("new_name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << true << QStringLiteral("b") << QStringLiteral("Permission denied");
        // With .json added the name has 305 characters, more than the 255 bytes that common file
        // systems allow.
        QTest::newRow("name too long") << false << QString(300, u'x') << QStringLiteral("File name too long");
    }
    void rename_failure_gives_the_system_reason()
    {
#ifdef Q_OS_UNIX
        QFETCH(bool, read_only_folder);
        QFETCH(QString, new_name);
        QFETCH(QString, reason);
        // Only this row needs another user; the row with the long name runs as whoever started the
        // test.
        if (read_only_folder && !can_run_as_nobody())
            QSKIP("needs root, to rename as the user nobody");
        write_bytes(path("a"), "A");
        const auto read_only = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther;
        if (read_only_folder) {
            // The read-only mode is set last so that it is the one in force. The file "a" is
            // written before, while the folder still allows it.
            QVERIFY(open_up_for_nobody(_presets));
            QVERIFY(QFile::setPermissions(_presets, read_only));
        }
        // The rename runs in a child process, so the change of user does not touch the test
        // itself. The result is the text of the exception, or no value if the child did not
        // finish.
        const QString failure =
            outcome_in_child([&] { rename_preset(_presets, "a", new_name); },
                             read_only_folder ? RunAs::Nobody : RunAs::Self)
                .value_or(QStringLiteral("<the child did not finish>"));
        // Write permission comes back before the first comparison, because a failed one returns at
        // once and would leave init() a folder it may be unable to empty.
        QVERIFY(QFile::setPermissions(_presets, read_only | QFile::WriteOwner));
        QCOMPARE(failure, QStringLiteral("filesystem error: cannot rename preset file: %1 [%2] [%3]")
                              .arg(reason, path("a"), _presets + u'/' + new_name + QStringLiteral(".json")));
        QCOMPARE(QDir(_presets).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{"a.json"});
        QCOMPARE(read_bytes(path("a")), QByteArray("A"));
#else
        QSKIP("needs another user");
#endif
    }

    void missing_file_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("rename") << true;
        QTest::newRow("delete") << false;
    }
    // Both calls must report no_such_file_or_directory and give the missing preset's path as
    // path1(). The refused rename must also leave nothing under the new name.
    void missing_file()
    {
        QFETCH(bool, rename);
        try {
            if (rename)
                rename_preset(_presets, "missing", "other");
            else
                delete_preset(_presets, "missing");
            QFAIL("a missing preset file went unnoticed");
        } catch (const std::filesystem::filesystem_error &error) {
            QVERIFY(error.code() == std::errc::no_such_file_or_directory);
            QCOMPARE(QString::fromStdString(error.path1().string()), path("missing"));
        }
        QVERIFY(!entry_exists(path("other")));
    }

    void delete_refuses_a_folder()
    {
        QVERIFY(QDir(_presets).mkdir("x.json"));
        // The folder is empty, so a plain std::filesystem::remove() would delete it; the refusal
        // has to come from a check of its own.
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, delete_preset(_presets, "x"));
        QVERIFY(QDir(_presets).exists("x.json"));
    }

    // Saving over a preset must either replace it completely or leave it alone. The test makes the
    // write fail partway and expects the old file unchanged.
    void failed_save_keeps_the_previous_preset()
    {
#ifdef Q_OS_UNIX
        const std::vector<TransformRule> rules{rule(R"({"type":"drop_column","target_columns":["列A","列B"]})")};
        save_preset(path("p"), rules);
        const QByteArray before = read_bytes(path("p"));
        {
            // An empty preset takes 40 bytes, as the text in empty_rule_list() shows, so it cannot
            // be written in full under this limit. The block ends the lifetime of the limit before
            // the checks that follow.
            FileSizeLimit limit(16);
            QVERIFY(limit.active());
            QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, save_preset(path("p"), {}));
        }
        QCOMPARE(read_bytes(path("p")), before);
        // Hidden files are listed too, so a partial or temporary file left behind under a dotted
        // name would be noticed.
        QCOMPARE(QDir(_presets).entryList(QDir::Files | QDir::Hidden), QStringList{"p.json"});
        QVERIFY(load_preset(path("p")) == rules);
#else
        QSKIP("needs a file size limit");
#endif
    }
};

// Runs the tests without creating an application object, as none of them needs an event loop.
QTEST_APPLESS_MAIN(TestPresetService)
#include "test_preset_service.moc"
