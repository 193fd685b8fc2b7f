/*
 * Checks that the codecs returned by codec_for turn bytes into text and text into bytes for cp932,
 * shift_jis, utf-8 and utf-8-sig, and that bad input is refused with an exact message. A slot
 * ending in _data fills a table of encoding, input and expected result, and QtTest then runs the
 * slot of the same base name once per row. The rejection tests catch EncodingError and compare its
 * what() text, offset or position included. The last test walks one- and two-byte sequences of the
 * two Japanese code pages and sends whatever reads through the encoder and back. The tests share
 * no state, so their order does not matter.
 */
#include "velmora_gui/core/codecs.h"

#include <QTest>

using namespace velmora_gui::core;

namespace {

// Unlike QString::fromUtf16, keeps a leading U+FEFF.
QString text(const char16_t *utf16)
{
    // The view finds its length by searching for the terminating null, so a literal passed here
    // must not hold U+0000 inside.
    return QStringView(utf16).toString();
}

// A text holding one code point outside the BMP, surrogate pair and all.
QString non_bmp(char32_t code)
{
    // The length of 1 counts code points, not UTF-16 units: U+1F600 gives a string of size 2,
    // which matters for the positions expected in encode_rejected_data.
    return QString::fromUcs4(&code, 1);
}

} // namespace

class TestCodecs : public QObject {
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // The same two bytes give different characters in the two code pages, so swapping their
        // tables would break this row and the next.
        QTest::newRow("cp932 reads 0x8160 as fullwidth tilde U+FF5E")
            << "cp932" << QByteArray("\x81\x60") << text(u"\uFF5E");
        QTest::newRow("shift_jis reads 0x8160 as wave dash U+301C")
            << "shift_jis" << QByteArray("\x81\x60") << text(u"\u301C");
        // 0x8740 and 0xFBFC are vendor extensions that cp932 has and shift_jis lacks;
        // decode_rejected_data holds the opposite rows, where shift_jis must refuse the same
        // bytes.
        QTest::newRow("cp932 reads NEC circled one 0x8740") << "cp932" << QByteArray("\x87\x40") << text(u"①");
        QTest::newRow("cp932 reads IBM extension 0xFBFC") << "cp932" << QByteArray("\xFB\xFC") << text(u"髙");
        // JIS X 0201 puts a yen sign and an overline at 0x5C and 0x7E. These rows fix the ASCII
        // reading instead, so backslashes and tildes come through unchanged.
        QTest::newRow("shift_jis reads 0x5C 0x7E as backslash and tilde")
            << "shift_jis" << QByteArray("a\\b~c") << "a\\b~c";
        QTest::newRow("cp932 reads 0x5C 0x7E as backslash and tilde") << "cp932" << QByteArray("\\~") << "\\~";
        // Seven bytes make four characters: 0x93FA is 日, 0x967B is 本, 0x8CEA is 語, and 0xB1 alone
        // is ｱ.
        QTest::newRow("shift_jis reads JIS X 0208 and half-width katakana")
            << "shift_jis" << QByteArray("\x93\xFA\x96\x7B\x8C\xEA\xB1") << text(u"日本語ｱ");
        QTest::newRow("cp932 reads JIS X 0208 and half-width katakana")
            << "cp932" << QByteArray("\x93\xFA\x96\x7B\x8C\xEA\xB1") << text(u"日本語ｱ");
        QTest::newRow("utf-8 drops a byte-order mark at the start")
            << "utf-8" << QByteArray("\xEF\xBB\xBF\xE3\x81\x82") << text(u"あ");
        // The literal is split in two because a hex escape takes as many hex digits as follow it:
        // written together, \xBF and a would be read as the single escape \xBFa.
        QTest::newRow("utf-8-sig drops a byte-order mark at the start")
            << "utf-8-sig" << QByteArray("\xEF\xBB\xBF" "a") << "a";
        QTest::newRow("utf-8-sig reads text without a byte-order mark") << "utf-8-sig" << QByteArray("a") << "a";
        // One mark at most is dropped. The second one is content and must come through as U+FEFF,
        // so stripping marks in a loop would break this row.
        QTest::newRow("utf-8 keeps a second byte-order mark")
            << "utf-8" << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a") << text(u"\uFEFFa");
        QTest::newRow("utf-8 keeps a byte-order mark after the start")
            << "utf-8" << QByteArray("a\xEF\xBB\xBF") << text(u"a\uFEFF");
        QTest::newRow("utf-8 reads a character outside the BMP")
            << "utf-8" << QByteArray("\xF0\x9F\x98\x80") << non_bmp(0x1F600);
        QTest::newRow("cp932 empty input") << "cp932" << QByteArray() << QString();
    }
    void decode()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(codec_for(encoding).decode(bytes), expected);
    }

    void encode_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("expected");
        // Under cp932 both U+301C and U+FF5E are written as 0x8160, but 0x8160 reads back only as
        // U+FF5E. A wave dash therefore comes back from cp932 as a fullwidth tilde.
        QTest::newRow("cp932 writes wave dash U+301C as 0x8160")
            << "cp932" << text(u"\u301C") << QByteArray("\x81\x60");
        QTest::newRow("shift_jis writes wave dash U+301C as 0x8160")
            << "shift_jis" << text(u"\u301C") << QByteArray("\x81\x60");
        QTest::newRow("cp932 writes fullwidth tilde U+FF5E as 0x8160")
            << "cp932" << text(u"\uFF5E") << QByteArray("\x81\x60");
        QTest::newRow("cp932 writes circled one as 0x8740") << "cp932" << text(u"①") << QByteArray("\x87\x40");
        QTest::newRow("shift_jis writes backslash and tilde as 0x5C 0x7E")
            << "shift_jis" << "\\~" << QByteArray("\x5C\x7E");
        QTest::newRow("shift_jis writes Japanese text")
            << "shift_jis" << text(u"日本語ｱ") << QByteArray("\x93\xFA\x96\x7B\x8C\xEA\xB1");
        QTest::newRow("utf-8-sig writes a byte-order mark")
            << "utf-8-sig" << text(u"あ") << QByteArray("\xEF\xBB\xBF\xE3\x81\x82");
        QTest::newRow("utf-8 writes no byte-order mark") << "utf-8" << text(u"あ") << QByteArray("\xE3\x81\x82");
        // Zero characters still give three bytes, so the mark must not depend on there being any
        // text to write.
        QTest::newRow("utf-8-sig writes the mark for empty text too")
            << "utf-8-sig" << QString() << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("utf-8 writes a character outside the BMP")
            << "utf-8" << non_bmp(0x1F600) << QByteArray("\xF0\x9F\x98\x80");
    }
    void encode()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(codec_for(encoding).encode(input), expected);
    }

    // The expected message gives the codec's name, the offset in bytes from the start of the
    // input, and the bytes found there. In these rows the listed bytes run on to the end of the
    // input: for a, 0x80, z the offset is 1 and the list is 0x80 0x7A, although z is valid by
    // itself.
    void decode_rejected_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("shift_jis rejects NEC circled one 0x8740")
            << "shift_jis" << QByteArray("ab\x87\x40") << "shift_jis: invalid byte sequence at byte offset 2 (0x87 0x40)";
        QTest::newRow("shift_jis rejects IBM extension 0xFBFC")
            << "shift_jis" << QByteArray("\xFB\xFC") << "shift_jis: invalid byte sequence at byte offset 0 (0xFB 0xFC)";
        QTest::newRow("cp932 rejects 0x80") << "cp932" << QByteArray("a\x80z")
                                            << "cp932: invalid byte sequence at byte offset 1 (0x80 0x7A)";
        QTest::newRow("cp932 rejects 0xA0") << "cp932" << QByteArray("\xA0") << "cp932: invalid byte sequence at byte offset 0 (0xA0)";
        QTest::newRow("cp932 rejects 0xFF") << "cp932" << QByteArray("\xFF") << "cp932: invalid byte sequence at byte offset 0 (0xFF)";
        // 0x2C can't be a trail byte. A decoder that took it as one would swallow the comma, and
        // with it a field separator of a CSV file.
        QTest::newRow("cp932 rejects a lead byte before a comma")
            << "cp932" << QByteArray("\x81,") << "cp932: invalid byte sequence at byte offset 0 (0x81 0x2C)";
        // A lead byte with nothing after it has its own wording, "incomplete character", while a
        // lead byte followed by a wrong byte is an "invalid byte sequence".
        QTest::newRow("cp932 rejects a lead byte at the end")
            << "cp932" << QByteArray("ab\x82") << "cp932: incomplete character at the end, byte offset 2 (0x82)";
        QTest::newRow("shift_jis rejects a lead byte at the end")
            << "shift_jis" << QByteArray("\x93") << "shift_jis: incomplete character at the end, byte offset 0 (0x93)";
        // The + binds tighter than <<, so the row gets one array of 200001 bytes. The offset must
        // count from the start of the whole input, even if a decoder works through it in pieces.
        QTest::newRow("cp932 names the offset deep in a large buffer")
            << "cp932" << QByteArray(200000, 'a') + "\x80" << "cp932: invalid byte sequence at byte offset 200000 (0x80)";
        // 0xC0 0xAF would spell the slash U+002F in two bytes, and the next row does so in three;
        // UTF-8 allows only the shortest form.
        QTest::newRow("utf-8 rejects an overlong form")
            << "utf-8" << QByteArray("a\xC0\xAF") << "utf-8: invalid byte sequence at byte offset 1 (0xC0 0xAF)";
        QTest::newRow("utf-8 rejects an overlong three-byte form")
            << "utf-8" << QByteArray("\xE0\x80\xAF") << "utf-8: invalid byte sequence at byte offset 0 (0xE0 0x80 0xAF)";
        // These three bytes would decode to U+D800, a surrogate, which UTF-8 may not hold.
        QTest::newRow("utf-8 rejects an encoded surrogate")
            << "utf-8" << QByteArray("\xED\xA0\x80") << "utf-8: invalid byte sequence at byte offset 0 (0xED 0xA0 0x80)";
        // The four bytes work out to U+110000, the first value past the end of Unicode.
        QTest::newRow("utf-8 rejects a code point above U+10FFFF")
            << "utf-8" << QByteArray("\xF4\x90\x80\x80") << "utf-8: invalid byte sequence at byte offset 0 (0xF4 0x90 0x80 0x80)";
        QTest::newRow("utf-8 rejects a lone continuation byte")
            << "utf-8" << QByteArray("ab\x80") << "utf-8: invalid byte sequence at byte offset 2 (0x80)";
        QTest::newRow("utf-8 rejects 0xFF") << "utf-8" << QByteArray("\xFF") << "utf-8: invalid byte sequence at byte offset 0 (0xFF)";
        QTest::newRow("utf-8 rejects a cut character before a comma")
            << "utf-8" << QByteArray("\xE3\x81,") << "utf-8: invalid byte sequence at byte offset 0 (0xE3 0x81 0x2C)";
        // 0xE3 needs two continuation bytes and only 0x81 follows, so the offset points at the
        // start of the cut character, 1, not at the end of the input.
        QTest::newRow("utf-8 rejects a character cut off at the end")
            << "utf-8" << QByteArray("a\xE3\x81") << "utf-8: incomplete character at the end, byte offset 1 (0xE3 0x81)";
        // The mark takes offsets 0 to 2 and the letter a offset 3, so the bad byte is at 4 even
        // though the mark never reaches the text.
        QTest::newRow("utf-8-sig counts the byte-order mark in the offset")
            << "utf-8-sig" << QByteArray("\xEF\xBB\xBF" "a\xFF") << "utf-8-sig: invalid byte sequence at byte offset 4 (0xFF)";
        QTest::newRow("utf-8 rejects CP932 bytes")
            << "utf-8" << QByteArray("\x93\xFA\x96\x7B") << "utf-8: invalid byte sequence at byte offset 0 (0x93 0xFA 0x96 0x7B)";
    }
    void decode_rejected()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // If decode returns, QFAIL records a failure, so missing validation can't pass unnoticed.
        // An exception of another type is not caught here and fails the test too.
        try {
            codec_for(encoding).decode(bytes);
            QFAIL("decoding succeeded");
        } catch (const EncodingError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }

    // Positions count UTF-16 units of the input from 0, not bytes and not code points.
    void encode_rejected_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("shift_jis cannot write circled one")
            << "shift_jis" << text(u"a①") << "shift_jis: cannot encode character U+2460 '①' at position 1";
        QTest::newRow("shift_jis cannot write fullwidth tilde U+FF5E")
            << "shift_jis" << text(u"\uFF5E") << text(u"shift_jis: cannot encode character U+FF5E '\uFF5E' at position 0");
        QTest::newRow("cp932 cannot write e with acute")
            << "cp932" << text(u"café") << "cp932: cannot encode character U+00E9 'é' at position 3";
        QTest::newRow("cp932 cannot write a byte-order mark character")
            << "cp932" << text(u"\uFEFFa") << text(u"cp932: cannot encode character U+FEFF '\uFEFF' at position 0");
        QTest::newRow("cp932 cannot write a character outside the BMP")
            << "cp932" << "ab" + non_bmp(0x1F600) << "cp932: cannot encode character U+1F600 '😀' at position 2";
        // The character is invisible when printed, so the expected message builds it from its
        // UTF-8 bytes. It must be reported as an error; dropping it would lose text without
        // notice.
        QTest::newRow("shift_jis cannot write a tag character that iconv would drop")
            << "shift_jis" << "a" + non_bmp(0xE0041) << "shift_jis: cannot encode character U+E0041 '"
                   + QString::fromUtf8("\xF3\xA0\x81\x81") + "' at position 1";
        QTest::newRow("cp932 names the position deep in a large text")
            << "cp932" << QString(200000, u'a') + text(u"é") << "cp932: cannot encode character U+00E9 'é' at position 200000";
        // A lone surrogate has no UTF-8 form, so the message says "unpaired surrogate" where other
        // rows quote the character.
        QTest::newRow("utf-8 cannot write an unpaired high surrogate")
            << "utf-8" << "a" + QString(QChar(0xD800)) + "b"
            << "utf-8: cannot encode character U+D800 (unpaired surrogate) at position 1";
        // The emoji before it fills units 0 and 1 as a valid pair, which puts the lone surrogate
        // at position 2.
        QTest::newRow("utf-8-sig cannot write an unpaired low surrogate at the end")
            << "utf-8-sig" << non_bmp(0x1F600) + QChar(0xDC00)
            << "utf-8-sig: cannot encode character U+DC00 (unpaired surrogate) at position 2";
        QTest::newRow("cp932 cannot write an unpaired surrogate")
            << "cp932" << QString(QChar(0xDC00)) << "cp932: cannot encode character U+DC00 (unpaired surrogate) at position 0";
    }
    void encode_rejected()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, input);
        QFETCH(QString, message);
        try {
            codec_for(encoding).encode(input);
            QFAIL("encoding succeeded");
        } catch (const EncodingError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }

    // Names are matched exactly: a change of case or a missing hyphen makes a name unknown, with
    // no fallback to a default codec.
    void unknown_name_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("upper case") << "UTF-8";
        QTest::newRow("no hyphen") << "utf8";
        QTest::newRow("other code page") << "euc-jp";
        QTest::newRow("empty") << "";
    }
    void unknown_name()
    {
        QFETCH(QString, encoding);
        try {
            // The lookup itself must throw, before any text is passed to a codec.
            codec_for(encoding);
            QFAIL("an unknown name gave a codec");
        } catch (const EncodingError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), "unknown encoding: " + encoding);
        }
    }

    // Every one- and two-byte sequence that reads must write back to bytes that
    // read as the same text, so read -> write -> read never changes a cell.
    void japanese_code_pages_read_back_what_they_write_data()
    {
        // The first number, 191, is the single bytes: 128 of ASCII plus 63 of half-width katakana,
        // 0xA1 to 0xDF. The second is the count of readable two-byte sequences, so a table entry
        // gained or lost changes the total.
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("readable");
        QTest::newRow("cp932") << "cp932" << 191 + 9604;
        QTest::newRow("shift_jis") << "shift_jis" << 191 + 6879;
    }
    void japanese_code_pages_read_back_what_they_write()
    {
        QFETCH(QString, encoding);
        QFETCH(int, readable);
        const TextCodec &codec = codec_for(encoding);
        int decoded = 0;
        for (int lead = 0; lead < 256; ++lead) {
            // A trail of -1 stands for the lead byte on its own; 0 to 255 then try it with each
            // second byte.
            for (int trail = -1; trail < 256; ++trail) {
                QByteArray bytes(1, char(lead));
                if (trail >= 0) {
                    // ASCII and half-width katakana are single characters: pairs add nothing.
                    if (lead < 0x80 || (lead >= 0xA1 && lead <= 0xDF))
                        break;
                    bytes.append(char(trail));
                }
                QString text;
                try {
                    text = codec.decode(bytes);
                } catch (const EncodingError &) {
                    // Refused bytes are skipped here without a failure. The total compared after
                    // the loops is what catches a codec that refuses too much or too little.
                    continue;
                }
                ++decoded;
                QCOMPARE(text.size(), 1);
                // The texts are compared rather than the bytes, because several cp932 sequences
                // read as the same character and the encoder can write only one of them.
                QCOMPARE(codec.decode(codec.encode(text)), text);
            }
        }
        QCOMPARE(decoded, readable);
    }
};

// Makes a main function without an application object. The .moc include after it is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestCodecs)
#include "test_codecs.moc"
