/*
 * Pins down the texts and catch behaviour of the error classes, along with the version string. A
 * slot ending in _data fills a table, and Qt Test runs the slot of the same name once per row. The
 * main function comes from QTEST_APPLESS_MAIN, so no application object exists while these tests
 * run.
 */
#include "velmora_gui/errors.h"
#include "velmora_gui/version.h"

#include <QTest>

#include <functional>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

// Declared before the first use in a data table: a later declaration is an error
// in builds without Qt's debug checks.
Q_DECLARE_METATYPE(std::function<void()>)

using namespace velmora_gui;

class TestErrors : public QObject {
    Q_OBJECT

private slots:
    void version_text() { QCOMPARE(QString(version), QStringLiteral("0.1.0")); }

    void user_message_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        // A null QString and an empty one both count as no user text, so user_message() returns
        // the technical message for either.
        QTest::newRow("none given falls back to message") << QString() << "tech /a.csv";
        QTest::newRow("empty text falls back to message") << "" << "tech /a.csv";
        QTest::newRow("non-empty kept apart") << "見せる文" << "見せる文";
    }
    void user_message()
    {
        QFETCH(QString, user);
        QFETCH(QString, expected);
        const VelmoraError error(QStringLiteral("tech /a.csv"), user);
        QCOMPARE(error.message(), QStringLiteral("tech /a.csv"));
        QCOMPARE(error.user_message(), expected);
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("tech /a.csv"));
    }

    void validation_message_alone()
    {
        const ValidationError error(QStringLiteral("ルール種別が不正です。"));
        QCOMPARE(error.user_message(), QStringLiteral("ルール種別が不正です。"));
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("ルール種別が不正です。"));
    }

    void catch_relationships_data()
    {
        QTest::addColumn<std::function<void()>>("raise");
        // The rows hold functions that throw, not exception objects, so one column type serves the
        // three classes and the throw happens inside the test's own try block.
        QTest::newRow("ValidationError") << std::function<void()>([] { throw ValidationError("v"); });
        QTest::newRow("CsvLoadError") << std::function<void()>([] { throw CsvLoadError("l", "u"); });
        QTest::newRow("CsvSaveError") << std::function<void()>([] { throw CsvSaveError("s", "u"); });
    }
    void catch_relationships()
    {
        QFETCH(std::function<void()>, raise);
        // None of ours is an input/output (std::system_error), value or type error.
        auto caught_by_standard_category = [&] {
            try {
                // std::system_error derives from std::runtime_error, so the first handler covers
                // input/output errors too.
                raise();
            } catch (const std::runtime_error &) {
                return true;
            } catch (const std::logic_error &) {
                return true;
            } catch (...) {
                return false;
            }
            // Reached only if raise() throws nothing; the second check below then fails the row.
            return false;
        };
        QVERIFY(!caught_by_standard_category());
        bool caught = false;
        try {
            raise();
        } catch (const VelmoraError &) {
            caught = true;
        }
        QVERIFY(caught);
    }

    void cause_is_kept()
    {
        const CsvLoadError error("m", "u", std::make_exception_ptr(std::runtime_error("low")));
        QVERIFY(error.cause());
        // Rethrowing shows that the stored pointer still holds the original type.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, std::rethrow_exception(error.cause()));
    }
};

QTEST_APPLESS_MAIN(TestErrors)
#include "test_errors.moc"
