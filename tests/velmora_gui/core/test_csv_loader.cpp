/*
 * Checks load_csv and list_csv_files by writing files into temporary folders and comparing what
 * comes back. The load tests cover header names, parsing, encodings and a file large enough to be
 * read in several parts. The failure tests look at three texts of a CsvLoadError: the message
 * naming the path, the fixed user message and the cause read through cause_text. The listing tests
 * cover order, extensions, links and folders that can't be listed. Tests that use path() share one
 * folder for the whole class, so they must write their own input first, and the names missing and
 * missing.csv must never be created in it.
 */
#include "velmora_gui/core/codecs.h"
#include "velmora_gui/core/csv_loader.h"
#include "velmora_gui/errors.h"
#include "velmora_gui/test_support.h"
#include "velmora_gui/child_process.h"
#include "velmora_gui/file_nodes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <unistd.h>

using namespace velmora_gui::testing;
using namespace velmora_gui;
using namespace velmora_gui::core;

using Rows = QList<QStringList>;

namespace {

// The same text is expected for each load failure below, whatever the cause; the details are only
// in the message and the cause.
const QString LOAD_USER_MESSAGE = "CSV の読込に失敗しました。ファイル形式、内容、文字コードを確認してください。";

// Copies the cells into plain lists, so a whole table can be compared with the expected rows at
// once.
Rows rows_of(const DataFrame &frame)
{
    Rows rows;
    for (qsizetype row = 0; row < frame.row_count(); ++row) {
        QStringList cells;
        for (qsizetype col = 0; col < frame.column_count(); ++col)
            cells.append(frame.cell(row, col).toString());
        rows.append(cells);
    }
    return rows;
}


} // namespace

class TestCsvLoader : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so files stay between tests and between rows; in.csv and
    // bad.csv are written again for each row.
    QTemporaryDir _dir;

    QString path(const QString &name) const { return _dir.filePath(name); }

private slots:
    void load_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<Rows>("rows");
        // The first use of a name keeps it, and later ones get a number: the second a becomes a.1
        // and the third a.2.
        QTest::newRow("header a,b,a,a names a, b, a.1, a.2")
            << QByteArray("a,b,a,a\n") << QStringList{"a", "b", "a.1", "a.2"} << Rows{};
        // Names are settled from left to right. The second x takes x.1, so the x.1 that stands in
        // the file finds its name used and becomes x.1.1.
        QTest::newRow("header x,x,x.1 names x, x.1, x.1.1")
            << QByteArray("x,x,x.1\n") << QStringList{"x", "x.1", "x.1.1"} << Rows{};
        // The last a would become a.1, but the file already has that name, so a further suffix is
        // added to it, giving a.1.1 and not a.2.
        QTest::newRow("header a,a.1,a names a, a.1, a.1.1")
            << QByteArray("a,a.1,a\n") << QStringList{"a", "a.1", "a.1.1"} << Rows{};
        // The number is the field's position counted from 0, so the empty second field becomes
        // Unnamed: 1.
        QTest::newRow("header a,,b names Unnamed: 1")
            << QByteArray("a,,b\n") << QStringList{"a", "Unnamed: 1", "b"} << Rows{};
        QTest::newRow("header with empty first and quoted empty last field")
            << QByteArray(",a,\"\"\n") << QStringList{"Unnamed: 0", "a", "Unnamed: 2"} << Rows{};
        // A made-up name takes part in the duplicate check like a written one: the empty first
        // field takes Unnamed: 0, and the same name in the file gets .1.
        QTest::newRow("header naming an Unnamed column twice")
            << QByteArray(",Unnamed: 0\n") << QStringList{"Unnamed: 0", "Unnamed: 0.1"} << Rows{};
        QTest::newRow("header of spaces keeps its spaces")
            << QByteArray(" a , b\n") << QStringList{" a ", " b"} << Rows{};
        // Markers such as NA, NaN and NULL are often read as missing values; here they must stay
        // the text that was written.
        QTest::newRow("NA, empty and a quoted comma and line break stay text")
            << QByteArray("a,b,c,d\nNA,,\"x,\ny\",NaN\nNULL,-,null,None\n") << QStringList{"a", "b", "c", "d"}
            << Rows{{"NA", "", "x,\ny", "NaN"}, {"NULL", "-", "null", "None"}};
        QTest::newRow("short rows get empty cells")
            << QByteArray("a,b,c\n1\n1,2\n") << QStringList{"a", "b", "c"} << Rows{{"1", "", ""}, {"1", "2", ""}};
        // Blank lines are skipped before the header as well as after it, whichever line end they
        // use. Here LF and CR LF come before the header a, and a CR LF and a lone CR stand between
        // 1 and 2.
        QTest::newRow("blank lines are no rows")
            << QByteArray("\n\r\na\n\n1\r\n\r\n\r2\n\n") << QStringList{"a"} << Rows{{"1"}, {"2"}};
        QTest::newRow("CR LF line ends") << QByteArray("a,b\r\n1,2\r\n3,4\r\n") << QStringList{"a", "b"}
                                         << Rows{{"1", "2"}, {"3", "4"}};
        QTest::newRow("lone CR line ends") << QByteArray("a,b\r1,2\r3,4") << QStringList{"a", "b"}
                                           << Rows{{"1", "2"}, {"3", "4"}};
        QTest::newRow("no line end after the last record")
            << QByteArray("a\n1") << QStringList{"a"} << Rows{{"1"}};
        QTest::newRow("header only") << QByteArray("a,b\n") << QStringList{"a", "b"} << Rows{};
        QTest::newRow("header only without a line end") << QByteArray("a,b") << QStringList{"a", "b"} << Rows{};
        QTest::newRow("quoted header field holds a comma")
            << QByteArray("\"a,b\",c\n") << QStringList{"a,b", "c"} << Rows{};
        // Inside quotes two quotes stand for one. The second record is four quotes: the outer two
        // enclose the field and the inner two give a single quote character.
        QTest::newRow("doubled quotes inside a quoted field")
            << QByteArray("a\n\"say \"\"hi\"\"\"\n\"\"\"\"\n") << QStringList{"a"} << Rows{{"say \"hi\""}, {"\""}};
        QTest::newRow("quoted line ends are kept as written")
            << QByteArray("a\n\"x\r\ny\rz\n\"\n") << QStringList{"a"} << Rows{{"x\r\ny\rz\n"}};
        // Quotes have meaning only at the start of a field. The doubled quote after d therefore
        // stays two characters instead of becoming one.
        QTest::newRow("quote inside an unquoted field is an ordinary character")
            << QByteArray("a,b\nab\"c,d\"\"\n") << QStringList{"a", "b"} << Rows{{"ab\"c", "d\"\""}};
        // As the quotes are ordinary here, the comma between x and y separates fields, and each
        // half keeps its quote.
        QTest::newRow("a leading space makes the quotes ordinary")
            << QByteArray("a,b\n \"x,y\"\n") << QStringList{"a", "b"} << Rows{{" \"x", "y\""}};
        // After the closing quote the rest of the field is read as unquoted: "x"y"z" gives x, then
        // y"z" with its quotes kept.
        QTest::newRow("text after the closing quote is appended")
            << QByteArray("a,b\n\"ab\"cd,\"x\"y\"z\"\n") << QStringList{"a", "b"} << Rows{{"abcd", "xy\"z\""}};
        QTest::newRow("spaces around fields are kept")
            << QByteArray("a,b\n 1 ,\t2\t\n") << QStringList{"a", "b"} << Rows{{" 1 ", "\t2\t"}};
        // Only a line with no characters counts as blank. These lines hold one field of white
        // space, and the second column is filled with an empty cell.
        QTest::newRow("a line of spaces is a data row")
            << QByteArray("a,b\n  \n\t\n") << QStringList{"a", "b"} << Rows{{"  ", ""}, {"\t", ""}};
        QTest::newRow("a trailing comma fills the last field")
            << QByteArray("a,b\n1,\n") << QStringList{"a", "b"} << Rows{{"1", ""}};
        // Both a blank line and this one come down to a single empty field, so the parser has to
        // remember that quotes were seen.
        QTest::newRow("a quoted empty field is a row, not a blank line")
            << QByteArray("a\n\"\"\n") << QStringList{"a"} << Rows{{""}};
        QTest::newRow("byte-order mark is not part of the first name")
            << QByteArray("\xEF\xBB\xBF" "a,b\n1,2\n") << QStringList{"a", "b"} << Rows{{"1", "2"}};
        // The mark must be gone before parsing begins. If it stood before the quote, the field
        // would not start with a quote and the quotes would become part of the name.
        QTest::newRow("byte-order mark before a quoted first name")
            << QByteArray("\xEF\xBB\xBF\"a\"\n1\n") << QStringList{"a"} << Rows{{"1"}};
        QTest::newRow("Japanese names and cells")
            << QByteArray("氏名,住所\n山田　太郎,東京都\n") << QStringList{"氏名", "住所"} << Rows{{"山田　太郎", "東京都"}};
    }
    void load()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, columns);
        QFETCH(Rows, rows);
        write_bytes(path("in.csv"), bytes);
        // No encoding is given, so these rows also depend on the default of the options, which has
        // to read UTF-8 and drop a leading mark.
        const DataFrame frame = load_csv({path("in.csv")});
        QCOMPARE(frame.columns(), columns);
        QCOMPARE(frame.row_count(), rows.size());
        QCOMPARE(rows_of(frame), rows);
    }

    // The two Japanese code pages differ in both directions on the same bytes.
    void load_encoding_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("cell");
        QTest::newRow("cp932 reads 0x8160 as U+FF5E")
            << "cp932" << QByteArray("a\n\x81\x60\n") << QString(QChar(0xFF5E));
        QTest::newRow("shift_jis reads 0x8160 as U+301C")
            << "shift_jis" << QByteArray("a\n\x81\x60\n") << QString(QChar(0x301C));
        QTest::newRow("cp932 reads circled one") << "cp932" << QByteArray("a\n\x87\x40\n") << "①";
        QTest::newRow("shift_jis reads 0x5C 0x7E as ASCII")
            << "shift_jis" << QByteArray("a\nC:\\tmp~1\n") << "C:\\tmp~1";
        // The character 表 is 0x95 0x5C, and its second byte equals an ASCII backslash. Handling
        // the bytes one at a time would break the character apart.
        QTest::newRow("cp932 trail byte 0x5C is no separator or backslash")
            << "cp932" << QByteArray("a\n\"\x95\x5C\"\n") << "表";
        QTest::newRow("utf-8-sig reads a file without the mark")
            << "utf-8-sig" << QByteArray("a\n\xE3\x81\x82\n") << "あ";
    }
    void load_encoding()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, cell);
        write_bytes(path("in.csv"), bytes);
        const DataFrame frame = load_csv({path("in.csv"), encoding});
        QCOMPARE(frame.columns(), QStringList{"a"});
        QCOMPARE(rows_of(frame), Rows{{cell}});
    }

    void load_failed_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("cause");
        QTest::newRow("zero-byte file") << "utf-8" << QByteArray() << "the file has no header record";
        QTest::newRow("blank lines only") << "utf-8" << QByteArray("\n\r\n\r") << "the file has no header record";
        // The mark is dropped first, which leaves nothing to read as a header.
        QTest::newRow("byte-order mark only")
            << "utf-8-sig" << QByteArray("\xEF\xBB\xBF") << "the file has no header record";
        // Data rows count from 1 without the header, so the fourth line of the file is data row 3.
        // The number in brackets is the header's field count.
        QTest::newRow("third data row longer than the header")
            << "utf-8" << QByteArray("a,b\n1,2\n3,4\n5,6,7\n")
            << "data row 3 has more fields than the header (2)";
        // The trailing comma opens a third field, and even an empty one is too many. With only
        // "1," the same comma would just fill the second column.
        QTest::newRow("first data row longer than the header")
            << "utf-8" << QByteArray("a,b\n1,2,\n") << "data row 1 has more fields than the header (2)";
        QTest::newRow("quoted field open at the end")
            << "utf-8" << QByteArray("a\n\"abc\n") << "a quoted field is not closed at the end of the file";
        // The offset counts from the start of the file, so the two bytes of the header line put
        // the bad byte at 2. The line feed after it is listed as 0x0A.
        QTest::newRow("invalid UTF-8 byte")
            << "utf-8" << QByteArray("a\n\x82\xA0\n") << "utf-8: invalid byte sequence at byte offset 2 (0x82 0xA0 0x0A)";
        QTest::newRow("invalid cp932 byte")
            << "cp932" << QByteArray("a\n\xFF\n") << "cp932: invalid byte sequence at byte offset 2 (0xFF 0x0A)";
        QTest::newRow("shift_jis rejects circled one")
            << "shift_jis" << QByteArray("a\n\x87\x40\n") << "shift_jis: invalid byte sequence at byte offset 2 (0x87 0x40 0x0A)";
        // The unknown name also arrives as a CsvLoadError with the codec's text as its cause, so
        // callers of load_csv have one type to catch.
        QTest::newRow("unknown encoding") << "latin-1" << QByteArray("a\n") << "unknown encoding: latin-1";
    }
    void load_failed()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, cause);
        write_bytes(path("bad.csv"), bytes);
        try {
            load_csv({path("bad.csv"), encoding});
            QFAIL("the load succeeded");
        } catch (const CsvLoadError &error) {
            QCOMPARE(error.message(), "CSV 読込に失敗しました: " + path("bad.csv"));
            QCOMPARE(error.user_message(), LOAD_USER_MESSAGE);
            QCOMPARE(cause_text(error), cause);
        }
    }

    void load_unreadable_path_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << "missing.csv";
        QTest::newRow("a folder") << "folder.csv";
    }
    void load_unreadable_path()
    {
        QFETCH(QString, name);
        // Runs for both rows; mkpath also succeeds when the folder is already there.
        QVERIFY(QDir(_dir.path()).mkpath("folder.csv"));
        try {
            load_csv({path(name)});
            QFAIL("the load succeeded");
        } catch (const CsvLoadError &error) {
            QCOMPARE(error.message(), "CSV 読込に失敗しました: " + path(name));
            QCOMPARE(error.user_message(), LOAD_USER_MESSAGE);
            // Only the opening word is compared, which leaves the rest free to differ between a
            // missing file and a folder.
            QVERIFY2(cause_text(error).startsWith("cannot "), qPrintable(cause_text(error)));
        }
    }

    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so a
    // loader that simply opened and read these would hang. Each cause names the kind of node
    // found, and a link is judged by what it leads to.
    void load_refuses_what_is_not_a_regular_file_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("cause");
        QTest::newRow("a FIFO") << "fifo.csv" << "cannot open the file: Is a named pipe";
        QTest::newRow("a link to a FIFO") << "link to fifo.csv" << "cannot open the file: Is a named pipe";
        QTest::newRow("/dev/zero") << "/dev/zero" << "cannot open the file: Is a character device";
        QTest::newRow("a folder") << "folder.csv" << "cannot open the file: Is a directory";
    }
    // What the name leads to can have changed since the folder was listed: it is
    // refused at once, never waited on or read.
    void load_refuses_what_is_not_a_regular_file()
    {
#ifdef Q_OS_UNIX
        QFETCH(QString, target);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        QVERIFY(make_node(dir.filePath("fifo.csv"), Node::Fifo));
        QVERIFY(QFile::link(dir.filePath("fifo.csv"), dir.filePath("link to fifo.csv")));
        QVERIFY(QDir(dir.path()).mkpath("folder.csv"));
        // A target with a leading slash is used as it stands; the others are names inside this
        // test's own folder.
        const QString file = target.startsWith(u'/') ? target : dir.filePath(target);
        // The load runs in a child process with a limit of 5000, so a load that waits forever
        // fails this row instead of stopping the whole test run.
        const std::optional<QString> failure = outcome_in_child(
            [&] {
                try {
                    load_csv({file});
                } catch (const CsvLoadError &error) {
                    const QString seen = error.message() + u'|' + error.user_message() + u'|' + cause_text(error);
                    // Only the text of an exception comes back from the child, so the three texts
                    // are joined with | into one and compared as a whole below.
                    throw std::runtime_error(seen.toStdString());
                }
            },
            RunAs::Self, 5000);
        QVERIFY2(failure, "the load blocked");
        QCOMPARE(*failure, "CSV 読込に失敗しました: " + file + u'|' + LOAD_USER_MESSAGE + u'|' + cause);
#else
        QSKIP("needs named pipes");
#endif
    }

    // Files are read in parts of a few megabytes: records, quoted line breaks, blank
    // lines and a field longer than a part must come out the same across the seams.
    void load_over_many_parts_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("utf-8") << "utf-8";
        QTest::newRow("cp932") << "cp932";
    }
    void load_over_many_parts()
    {
        QFETCH(QString, encoding);
        QStringList ids;
        QStringList notes;
        QString text = QStringLiteral("id,備考\r\n");
        // The size counts UTF-16 units. The files are larger in bytes, as a Japanese character
        // takes three bytes in UTF-8 and two in cp932.
        for (int i = 0; text.size() < 3'500'000; ++i) {
            ids.append(QString::number(i));
            // This is the cell as it should be read, while the next line writes the same cell in
            // CSV form with its inner quotes doubled. The two literals must be changed together.
            notes.append(QStringLiteral("東京都%1\n二行目, \"引用\"").arg(i));
            text.append(ids.last()).append(QStringLiteral(",\"東京都%1\n二行目, \"\"引用\"\"\"\r\n").arg(i));
            // Puts two blank lines after every thousandth record, the first included, so skipped
            // lines also occur deep in the file.
            if (i % 1000 == 0)
                text.append(QStringLiteral("\r\n\n"));
        }
        // Five million characters make about 15 MB in UTF-8 and 10 MB in cp932, so this one quoted
        // field runs over several parts. The line break and 末 at its end show that the tail is not
        // lost.
        const QString long_note = QString(5'000'000, u'長').append(u'\n').append(u'末');
        ids.append(QStringLiteral("last"));
        notes.append(long_note);
        text.append(QStringLiteral("last,\"")).append(long_note).append(QStringLiteral("\"\r\n"));
        write_bytes(path("in.csv"), encoding == "utf-8" ? text.toUtf8() : codec_for(encoding).encode(text));

        const DataFrame frame = load_csv({path("in.csv"), encoding});
        QCOMPARE(frame.columns(), QStringList({"id", "備考"}));
        // Must pass before the loop, because the loop uses the frame's row numbers as indexes into
        // ids and notes.
        QCOMPARE(frame.row_count(), ids.size());
        for (qsizetype row = 0; row < frame.row_count(); ++row) {
            // A mismatch reports only the row number; the last cell alone is 5,000,002 characters
            // long.
            if (frame.cell(row, 0) != ids[row] || frame.cell(row, 1) != notes[row])
                QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(row)));
        }
    }

    void list_files_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Data.CSV only, not notes.txt, old.csv.bak or folder sub.csv")
            << QStringList{"Data.CSV", "notes.txt", "old.csv.bak"} << QStringList{"sub.csv"} << QStringList{"Data.CSV"};
        // Capitals come first, then the underscore, then small letters. a.b.Csv stands before
        // a.csv because b sorts before c at the third character, and the extension matches in any
        // mix of case.
        QTest::newRow("code-point order puts B.csv before a.csv")
            << QStringList{"a.csv", "b.csv", "B.csv", "A.csv", "a.b.Csv", "_.csv"} << QStringList{}
            << QStringList{"A.csv", "B.csv", "_.csv", "a.b.Csv", "a.csv", "b.csv"};
        // In UTF-16 the emoji starts with 0xD83D, which is less than 0xFF21, so comparing units
        // would put it before the full-width A. By code point, U+1F600 comes after U+FF21.
        QTest::newRow("code points, not UTF-16 units, above the BMP")
            << QStringList{"\xF0\x9F\x98\x80.csv", "\xEF\xBC\xA1.csv", "\xC3\x84.csv"} << QStringList{}
            << QStringList{"\xC3\x84.csv", "\xEF\xBC\xA1.csv", "\xF0\x9F\x98\x80.csv"};
        // A leading dot marks a hidden name and doesn't start an extension, so .csv is left out.
        // ..csv and .x.csv have something before their last dot and are listed.
        QTest::newRow("a name that is only .csv has no extension")
            << QStringList{".csv", "..csv", ".x.csv", "a.csv.", "acsv", "a.csvx"} << QStringList{}
            << QStringList{"..csv", ".x.csv"};
        QTest::newRow("files in subfolders are not looked at")
            << QStringList{"sub/inner.csv"} << QStringList{"sub"} << QStringList{};
        QTest::newRow("an empty folder gives an empty list") << QStringList{} << QStringList{} << QStringList{};
    }
    void list_files()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        // Folders are made before files, because a file such as sub/inner.csv needs its folder to
        // exist.
        for (const QString &folder : folders)
            QVERIFY(QDir(dir.path()).mkpath(folder));
        for (const QString &file : files)
            write_bytes(dir.filePath(file), "a\n");
        QStringList expected_paths;
        for (const QString &name : expected)
            expected_paths.append(dir.path() + '/' + name);
        QCOMPARE(list_csv_files(dir.path()), expected_paths);
    }

    // The link's own name decides the extension, while its target decides whether it is a file:
    // to_file.csv is listed although it leads to target.txt. The link to a folder and the broken
    // link are left out without an error.
    void list_follows_links()
    {
        QTemporaryDir dir;
        write_bytes(dir.filePath("target.txt"), "a\n");
        QVERIFY(QDir(dir.path()).mkpath("folder"));
        QVERIFY(QFile::link(dir.filePath("target.txt"), dir.filePath("to_file.csv")));
        QVERIFY(QFile::link(dir.filePath("folder"), dir.filePath("to_folder.csv")));
        QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("broken.csv")));
        QCOMPARE(list_csv_files(dir.path()), QStringList{dir.filePath("to_file.csv")});
    }

    void list_missing_folder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing path") << "missing";
        QTest::newRow("a file path") << "file.csv";
        QTest::newRow("below a file") << "file.csv/sub";
        QTest::newRow("empty path") << "";
    }
    void list_missing_folder()
    {
        QFETCH(QString, name);
        // The rows "a file path" and "below a file" need a real file here; without it they would
        // only repeat the missing path.
        write_bytes(path("file.csv"), "a\n");
        try {
            // The empty name is passed on as it is, since path() would turn it into the shared
            // folder, which exists.
            list_csv_files(name.isEmpty() ? name : path(name));
            QFAIL("the listing succeeded");
        } catch (const ValidationError &error) {
            QCOMPARE(error.message(), "入力フォルダが存在しません。");
            QCOMPARE(error.user_message(), "入力フォルダが存在しません。");
        }
    }

    // A name of 300 characters is over the usual limit of 255, so the lookup itself fails. That is
    // not the same as a folder that doesn't exist, and must not be reported as a ValidationError.
    void list_path_that_cannot_be_looked_up_passes_the_io_error()
    {
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, list_csv_files(path(QString(300, u'x'))));
    }

    void list_unreadable_folder_passes_the_io_error()
    {
        // Root may read a folder whatever its permissions are, so the error expected below would
        // never come.
        if (geteuid() == 0)
            QSKIP("permissions do not bind root");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("locked"));
        // An empty set of permissions takes away all rights, the owner's included; the folder
        // still exists but can't be listed.
        QVERIFY(QFile::setPermissions(dir.filePath("locked"), QFileDevice::Permissions()));
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, list_csv_files(dir.filePath("locked")));
        // Gives the owner the rights back before dir goes out of scope and removes the folder
        // tree.
        QFile::setPermissions(dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ExeOwner);
    }
};

QTEST_APPLESS_MAIN(TestCsvLoader)
#include "test_csv_loader.moc"
