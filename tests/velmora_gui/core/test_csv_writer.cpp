/*
 * Saves small hand-made tables with save_csv and compares the file byte for byte with literal
 * expectations, which pins quoting, line ends, encoding and byte-order mark together. make_frame
 * turns rows of text into the DataFrame to save, and save_failed checks the other outcome: a
 * CsvSaveError and an untouched folder. The last two tests compare a table of megabytes with text
 * built beside it, and feed the result of load_csv back into save_csv. Each test makes its own
 * temporary folder.
 */
#include "velmora_gui/core/codecs.h"
#include "velmora_gui/core/csv_loader.h"
#include "velmora_gui/core/csv_writer.h"
#include "velmora_gui/errors.h"
#include "velmora_gui/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora_gui::testing;
using namespace velmora_gui;
using namespace velmora_gui::core;

using Rows = QList<QStringList>;

namespace {

// The names set the number of columns, so each row needs at least as many cells as there are
// names: at() does not allow an index past the end.
DataFrame make_frame(const QStringList &names, const Rows &rows)
{
    // The row count is given up front because there may be no column to imply it: the table
    // without columns still has two rows.
    DataFrame frame(rows.size());
    for (qsizetype col = 0; col < names.size(); ++col) {
        StringColumnBuilder column;
        for (const QStringList &row : rows)
            column.append(row.at(col));
        frame.append_column(names[col], column.finish());
    }
    return frame;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table first,
// and its partner without the ending then runs once per row.
class TestCsvWriter : public QObject {
    Q_OBJECT

private slots:
    void written_bytes_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("every field quoted, CR LF after every record")
            << "utf-8" << QStringList{"a", "b"} << Rows{{"1", "2"}, {"3", "4"}}
            << QByteArray("\"a\",\"b\"\r\n\"1\",\"2\"\r\n\"3\",\"4\"\r\n");
        QTest::newRow("a cell of one quote is four quotes, an empty cell two")
            << "utf-8" << QStringList{"a", "b"} << Rows{{"\"", ""}} << QByteArray("\"a\",\"b\"\r\n\"\"\"\",\"\"\r\n");
        QTest::newRow("quotes inside a value and a header are doubled")
            << "utf-8" << QStringList{"say \"x\""} << Rows{{"a\"\"b"}}
            << QByteArray("\"say \"\"x\"\"\"\r\n\"a\"\"\"\"b\"\r\n");
        // Each cell of two quotes becomes six: two doubled to four, plus the outer pair. With CR
        // LF that is 8 bytes a record, or 4,000 bytes for 500 rows that hold only 1,000
        // characters.
        QTest::newRow("many doubled quotes outgrow the first buffer")
            << "utf-8" << QStringList{"q"} << Rows(500, QStringList{"\"\""})
            << QByteArray("\"q\"\r\n") + QByteArray("\"\"\"\"\"\"\r\n").repeated(500);
        QTest::newRow("commas and line breaks are written as they are")
            << "utf-8" << QStringList{"a"} << Rows{{"x,y\r\nz\n"}} << QByteArray("\"a\"\r\n\"x,y\r\nz\n\"\r\n");
        QTest::newRow("NA and spaces are written as text")
            << "utf-8" << QStringList{"a", "b"} << Rows{{"NA", " 1 "}} << QByteArray("\"a\",\"b\"\r\n\"NA\",\" 1 \"\r\n");
        QTest::newRow("header only") << "utf-8" << QStringList{"a", "b"} << Rows{} << QByteArray("\"a\",\"b\"\r\n");
        // With no columns there is no record at all, not even an empty header line or the
        // byte-order mark that utf-8-sig otherwise puts first.
        QTest::newRow("a table without columns is an empty file")
            << "utf-8-sig" << QStringList{} << Rows{{}, {}} << QByteArray();
        QTest::newRow("utf-8-sig writes a byte-order mark")
            << "utf-8-sig" << QStringList{"名"} << Rows{} << QByteArray("\xEF\xBB\xBF\"\xE5\x90\x8D\"\r\n");
        QTest::newRow("cp932 writes circled one and U+301C")
            << "cp932" << QStringList{"①"} << Rows{{QString(QChar(0x301C))}}
            << QByteArray("\"\x87\x40\"\r\n\"\x81\x60\"\r\n");
        QTest::newRow("shift_jis writes U+301C, backslash and tilde")
            << "shift_jis" << QStringList{"a"} << Rows{{QString(QChar(0x301C)) + "\\~"}}
            << QByteArray("\"a\"\r\n\"\x81\x60\x5C\x7E\"\r\n");
    }
    void written_bytes()
    {
        QFETCH(QString, encoding);
        QFETCH(QStringList, names);
        QFETCH(Rows, rows);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        save_csv(make_frame(names, rows), {dir.filePath("out.csv"), encoding});
        QCOMPARE(read_bytes(dir.filePath("out.csv")), expected);
    }

    void creates_folders_and_replaces_files()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("new/deeper/out.csv");
        save_csv(make_frame({"a"}, {{"1"}}), {path});
        QCOMPARE(read_bytes(path), QByteArray("\"a\"\r\n\"1\"\r\n"));
        // The old file of 1,000 bytes is much longer than the new one of 5, so a tail left behind
        // the new record would show.
        write_bytes(path, QByteArray(1000, 'x'));
        save_csv(make_frame({"b"}, {}), {path});
        QCOMPARE(read_bytes(path), QByteArray("\"b\"\r\n"));
    }

    // A failed save leaves the existing file as it was and nothing else behind.
    void save_failed_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause");
        // Positions count the characters of the whole CSV text from 0. The header with its CR LF
        // takes 15, then "ok" in quotes, the comma and the opening quote take 6, so the cell
        // starts at 21 and the é of café is at 24.
        QTest::newRow("a character that cp932 cannot represent")
            << "cp932" << "café" << "out.csv" << "cp932: cannot encode character U+00E9 'é' at position 24";
        QTest::newRow("circled one in shift_jis")
            << "shift_jis" << "①" << "out.csv" << "shift_jis: cannot encode character U+2460 '①' at position 21";
        QTest::newRow("an unpaired surrogate in utf-8")
            << "utf-8" << QString(QChar(0xD800)) << "out.csv"
            << "utf-8: cannot encode character U+D800 (unpaired surrogate) at position 21";
        QTest::newRow("unknown encoding") << "windows-1252" << "x" << "out.csv" << "unknown encoding: windows-1252";
        // A cause that ends in a space is matched as a beginning only, since the path in the
        // temporary folder follows it and changes from run to run.
        QTest::newRow("a folder where the file goes")
            << "utf-8" << "x" << "folder" << "filesystem error: cannot write the file: Is a directory ";
        QTest::newRow("a file where the folder goes")
            << "utf-8" << "x" << "out.csv/inner.csv" << "filesystem error: cannot create the folder: Not a directory ";
    }
    void save_failed()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, cell);
        QFETCH(QString, name);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QByteArray old_content("\"old\"\r\n");
        write_bytes(dir.filePath("out.csv"), old_content);
        QVERIFY(QDir(dir.path()).mkpath("folder"));
        const QString path = dir.filePath(name);
        try {
            save_csv(make_frame({"new", "value"}, {{"ok", cell}}), {path, encoding});
            QFAIL("the save succeeded");
        } catch (const CsvSaveError &error) {
            QCOMPARE(error.message(), "CSV 保存に失敗しました: " + path);
            QCOMPARE(error.user_message(), "CSV の保存に失敗しました。");
            if (cause.endsWith(' '))
                QVERIFY2(cause_text(error).startsWith(cause), qPrintable(cause_text(error)));
            else if (!cause.isEmpty())
                QCOMPARE(cause_text(error), cause);
        }
        QCOMPARE(read_bytes(dir.filePath("out.csv")), old_content);
        QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"folder", "out.csv"}));
        QVERIFY(QDir(dir.filePath("folder")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // read -> write -> read gives the same table, and writing it again the same bytes.
    // The text is encoded and written a block at a time: a table far larger than one
    // block, with a byte-order mark and a quote-heavy cell, comes out whole.
    void large_table_written_whole_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("utf-8-sig") << "utf-8-sig";
        QTest::newRow("shift_jis") << "shift_jis";
    }
    void large_table_written_whole()
    {
        QFETCH(QString, encoding);
        Rows rows;
        QString expected = QStringLiteral("\"番号\",\"内容\"\r\n");
        // The 60,000 records come to about 1.5 million characters. The expected text is built
        // independently of save_csv, with the two quotes in each cell doubled by hand.
        for (int i = 0; i < 60'000; ++i) {
            const QString cell = QStringLiteral("「%1」\"改\n行\"").arg(i);
            rows.push_back({QString::number(i), cell});
            expected.append(QStringLiteral("\"%1\",\"%2\"\r\n").arg(i).arg(QString(cell).replace(u'"', QStringLiteral("\"\""))));
        }
        // One field of 700,000 characters, three bytes each in UTF-8 and two in Shift JIS, offers
        // no record end at which the text could be split.
        const QString long_cell(700'000, u'長');
        rows.push_back({QStringLiteral("end"), long_cell});
        expected.append(QStringLiteral("\"end\",\"")).append(long_cell).append(QStringLiteral("\"\r\n"));
        QTemporaryDir dir;
        save_csv(make_frame({"番号", "内容"}, rows), {dir.filePath("out.csv"), encoding});
        // For utf-8-sig the expected bytes come from Qt, not from the codec. For shift_jis they
        // come from encoding the whole text in one call, which the saved blocks must add up to.
        const QByteArray bytes = encoding == "utf-8-sig" ? QByteArray("\xEF\xBB\xBF") + expected.toUtf8()
                                                         : codec_for(encoding).encode(expected);
        QVERIFY(read_bytes(dir.filePath("out.csv")) == bytes);
    }

    void round_trip_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("text");
        // The text mixes LF, CR LF and a lone CR as record ends, has an empty line, which adds no
        // row, and two records shorter than the header. The second "a" and the empty last header
        // name come back as "a.1" and "Unnamed: 5".
        const QString common = "id,名前,\"メモ,備考\",a,a,\n"
                               "1,山田　太郎,\"改行\r\nあり\",\"\"\"引用\"\"\",C:\\tmp~,\r\n"
                               "\n"
                               "2,ｶﾀｶﾅ,,NA, 空白 \r"
                               "3";
        QTest::newRow("utf-8") << "utf-8" << common + ",①髙\u301C\uFF5E😀";
        QTest::newRow("utf-8-sig") << "utf-8-sig" << common + ",①髙\u301C\uFF5E😀";
        QTest::newRow("cp932") << "cp932" << common + ",①髙\uFF5E";
        // The second byte of 表 in Shift JIS is 5C, the same as a backslash, so bytes must not be
        // taken for characters here.
        QTest::newRow("shift_jis") << "shift_jis" << common + ",\u301C表";
    }
    void round_trip()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, text);
        QTemporaryDir dir;
        write_bytes(dir.filePath("in.csv"), codec_for(encoding).encode(text));
        const DataFrame first = load_csv({dir.filePath("in.csv"), encoding});
        QCOMPARE(first.columns(), (QStringList{"id", "名前", "メモ,備考", "a", "a.1", "Unnamed: 5"}));
        QCOMPARE(first.row_count(), 3);
        QCOMPARE(first.cell(0, 2).toString(), "改行\r\nあり");
        QCOMPARE(first.cell(0, 3).toString(), "\"引用\"");
        QCOMPARE(first.cell(0, 4).toString(), "C:\\tmp~");

        save_csv(first, {dir.filePath("out/once.csv"), encoding});
        const DataFrame second = load_csv({dir.filePath("out/once.csv"), encoding});
        QVERIFY(second == first);
        save_csv(second, {dir.filePath("out/twice.csv"), encoding});
        // The second save is held against the first, not against in.csv: the input has unquoted
        // fields and other line ends, so its bytes differ from what save_csv writes.
        QCOMPARE(read_bytes(dir.filePath("out/twice.csv")), read_bytes(dir.filePath("out/once.csv")));
    }
};

QTEST_APPLESS_MAIN(TestCsvWriter)
#include "test_csv_writer.moc"
