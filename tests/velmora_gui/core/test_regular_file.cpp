/*
 * Tests read_regular_file(), which returns the bytes of a regular file up to a cap and refuses
 * every other kind of entry in the rows without waiting on it. initTestCase() creates one entry of
 * each kind once, and the rows of read_data() share them and only read. Each row runs in a child
 * process, so a read that hangs or needs another user cannot disturb the test, and comes back as a
 * text: empty for success, otherwise the message of the exception.
 */
#include "velmora_gui/core/regular_file.h"
#include "velmora_gui/child_process.h"
#include "velmora_gui/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace velmora_gui::testing;
using namespace velmora_gui::core;

// Needed to keep RunAs in a data column.
Q_DECLARE_METATYPE(RunAs)

class TestRegularFile : public QObject {
    Q_OBJECT

private:
    // Holds the entries that all rows share. Nothing resets them between rows, so a row must not
    // change them.
    QTemporaryDir _dir;

    QString file(const char *name) const { return _dir.filePath(QString::fromUtf8(name)); }

private slots:
    // Runs once before the rows. A skip or failure in here keeps read() from running at all.
    void initTestCase()
    {
#ifdef Q_OS_UNIX
        QVERIFY(_dir.isValid());
        // The user nobody must be able to enter the folder. Otherwise the row for the private file
        // would be refused because of the folder and prove nothing about the file.
        QVERIFY(open_up_for_nobody(_dir.path()));
        write_bytes(file("sixteen"), "0123456789abcdef");
        write_bytes(file("empty"), "");
        write_bytes(file("private"), "secret");
        QVERIFY(QFile::setPermissions(file("private"), QFile::ReadOwner | QFile::WriteOwner));
        write_bytes(file("sparse"), "");
        // The shift binds tighter than the |, so the size is 67108864 + 1 = 67108865 bytes.
        // Growing the file by resize leaves a hole, which takes hardly any disk space where the
        // file system supports it.
        QVERIFY(QFile::resize(file("sparse"), 64 << 20 | 1));
        QVERIFY(QDir(_dir.path()).mkdir("folder"));
        QVERIFY(mkfifo(QFile::encodeName(file("fifo")).constData(), 0644) == 0);
        // The link targets are relative and resolve from the folder the link is in, not from the
        // working directory.
        QVERIFY(QFile::link("fifo", file("link to fifo")));
        QVERIFY(QFile::link("sixteen", file("link to sixteen")));
        QVERIFY(QFile::link("missing", file("dangling link")));
        const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socket_path = QFile::encodeName(file("socket"));
        // sun_path is a short fixed array. The strict comparison leaves room for the closing NUL
        // that qstrcpy() writes.
        QVERIFY(size_t(socket_path.size()) < sizeof address.sun_path);
        qstrcpy(address.sun_path, socket_path.constData());
        // bind() is what creates the entry in the file system. It remains after close(), with
        // nobody listening on it.
        QVERIFY(bind(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
        close(sock);
#else
        QSKIP("FIFOs, sockets and /proc are POSIX");
#endif
    }

    // An empty failure means that the read must succeed and give content; otherwise failure is the
    // full exception text. The cap is inclusive: 16 bytes pass with a cap of 16 and fail with 15.
    void read_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<RunAs>("as");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("failure");

        const auto failure = [](const char *what, const char *reason, const QString &path) {
            return QStringLiteral("filesystem error: %1: %2 [%3]").arg(QString::fromUtf8(what), QString::fromUtf8(reason), path);
        };
        QTest::newRow("regular file at the cap") << file("sixteen") << qint64(16) << RunAs::Self
                                                 << QByteArray("0123456789abcdef") << QString();
        QTest::newRow("empty file") << file("empty") << qint64(16) << RunAs::Self << QByteArray() << QString();
        QTest::newRow("link to a regular file") << file("link to sixteen") << qint64(16) << RunAs::Self
                                                << QByteArray("0123456789abcdef") << QString();
        QTest::newRow("one byte beyond the cap")
            << file("sixteen") << qint64(15) << RunAs::Self << QByteArray()
            << failure("cannot read the file (larger than 15 bytes)", "File too large", file("sixteen"));
        // One byte above the cap of 67108864. The message gives this cap as 64 MiB, where small
        // ones are given in bytes.
        QTest::newRow("64 MiB and one byte, refused by its size")
            << file("sparse") << qint64(64 << 20) << RunAs::Self << QByteArray()
            << failure("cannot read the file (larger than 64 MiB)", "File too large", file("sparse"));
        // Such a file reports size 0 but yields data, so a check of the size alone would let it
        // through. The cap must also hold for the bytes actually read.
        QTest::newRow("/proc file that says it is empty, beyond the cap")
            << QStringLiteral("/proc/self/maps") << qint64(16) << RunAs::Self << QByteArray()
            << failure("cannot read the file (larger than 16 bytes)", "File too large", "/proc/self/maps");
        QTest::newRow("missing file") << file("missing") << qint64(16) << RunAs::Self << QByteArray()
                                      << failure("cannot read the file", "No such file or directory", file("missing"));
        QTest::newRow("dangling link") << file("dangling link") << qint64(16) << RunAs::Self << QByteArray()
                                       << failure("cannot read the file", "No such file or directory", file("dangling link"));
        QTest::newRow("folder") << file("folder") << qint64(16) << RunAs::Self << QByteArray()
                                << failure("cannot read the file", "Is a directory", file("folder"));
        // A plain open for reading would block here until a writer appears, so the kind has to be
        // found without waiting.
        QTest::newRow("FIFO without a writer") << file("fifo") << qint64(16) << RunAs::Self << QByteArray()
                                               << failure("cannot read the file", "Is a named pipe", file("fifo"));
        QTest::newRow("link to a FIFO") << file("link to fifo") << qint64(16) << RunAs::Self << QByteArray()
                                        << failure("cannot read the file", "Is a named pipe", file("link to fifo"));
        // A socket cannot be opened as a file, so the reason is the system's own error and does
        // not name the kind, unlike the rows for the folder, the FIFO and the device.
        QTest::newRow("socket, which does not open")
            << file("socket") << qint64(16) << RunAs::Self << QByteArray()
            << failure("cannot read the file", "No such device or address", file("socket"));
        QTest::newRow("device that never ends") << QStringLiteral("/dev/zero") << qint64(16) << RunAs::Self
                                                << QByteArray()
                                                << failure("cannot read the file", "Is a character device", "/dev/zero");
        QTest::newRow("file that nobody may read") << file("private") << qint64(16) << RunAs::Nobody << QByteArray()
                                                   << failure("cannot read the file", "Permission denied", file("private"));
    }
    void read()
    {
#ifdef Q_OS_UNIX
        QFETCH(QString, path);
        QFETCH(qint64, cap);
        QFETCH(RunAs, as);
        QFETCH(QByteArray, content);
        QFETCH(QString, failure);
        if (as == RunAs::Nobody && !can_run_as_nobody())
            QSKIP("only root can become nobody");
        QElapsedTimer timer;
        timer.start();
        // The time limit turns a read that never returns into a missing outcome, which the check
        // below reports.
        const std::optional<QString> outcome = outcome_in_child(
            [&] {
                // The child can only report through its exception, so wrong bytes are thrown as an
                // error and then differ from the expected text.
                if (read_regular_file(path, cap) != content)
                    throw std::runtime_error("read other bytes");
            },
            as, 5000);
        QVERIFY2(outcome, "the read did not end");
        QCOMPARE(*outcome, failure);
        // Stricter than the child's limit: a read that ends with the right error but only after a
        // long wait fails too.
        QVERIFY(timer.elapsed() < 2000);
#endif
    }
};

QTEST_APPLESS_MAIN(TestRegularFile)
#include "test_regular_file.moc"
