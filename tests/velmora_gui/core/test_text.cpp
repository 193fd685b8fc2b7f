/*
 * Converts strings to UTF-8 and back and compares both directions with exact expected values. The
 * rows centre on surrogates and a leading U+FEFF, which ordinary converters may replace or drop.
 */
#include "velmora_gui/core/text.h"

#include <QTest>

using namespace velmora_gui::core;

class TestText : public QObject {
    Q_OBJECT

private slots:
    // Texts reach rules as UTF-8 (the rule dialog goes through a rule dictionary), so
    // the conversion must give back any text, even one that no file may hold.
    void utf8_round_trip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("Japanese") << QStringLiteral("全角　空白") << QByteArray("全角　空白");
        QTest::newRow("a pair: one four-byte sequence") << QStringLiteral("a😀") << QByteArray("a\xF0\x9F\x98\x80");
        QTest::newRow("U+FEFF first stays") << QStringLiteral("\uFEFFx") << QByteArray("\xEF\xBB\xBFx");
        // A lone surrogate gets the plain three-byte pattern, ED A0 80 for U+D800, which strict
        // UTF-8 forbids. The literal is split before b because b is a hex digit and would
        // otherwise extend \x80.
        QTest::newRow("U+D800 alone") << QStringLiteral("a") + QChar(0xD800) + u'b' << QByteArray("a\xED\xA0\x80" "b");
        QTest::newRow("U+DFFF alone at the start") << QChar(0xDFFF) + QStringLiteral("b") << QByteArray("\xED\xBF\xBF" "b");
        QTest::newRow("a high surrogate at the end") << QStringLiteral("字") + QChar(0xDBFF)
                                                     << QByteArray("字\xED\xAF\xBF");
        // The order is wrong for a pair, so two three-byte sequences are expected, not one of four
        // bytes.
        QTest::newRow("low before high is two lone ones")
            << QString(QChar(0xDC00)) + QChar(0xD800) << QByteArray("\xED\xB0\x80\xED\xA0\x80");
    }
    void utf8_round_trip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, utf8);
        QCOMPARE(QByteArray::fromStdString(to_utf8(text)), utf8);
        QCOMPARE(from_utf8(to_utf8(text)), text);
    }
};

QTEST_APPLESS_MAIN(TestText)
#include "test_text.moc"
