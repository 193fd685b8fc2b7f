#include "velmora_gui/core/file_io.h"
#include "velmora_gui/file_size_limit.h"
#include "velmora_gui/test_support.h"
#include "velmora_gui/child_process.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <functional>

using namespace velmora_gui::testing;
using namespace velmora_gui::core;

namespace {

enum class Actor { Root, Nobody, RootWithFileSizeLimit };

const QByteArray CONTENT("new content, longer than the size limit");

// Every entry below `root` with its size; folders as -1.
QMap<QString, qint64> listing(const QString &root)
{
    QMap<QString, qint64> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries.insert(QDir(root).relativeFilePath(info.filePath()), info.isDir() ? -1 : info.size());
    }
    return entries;
}

QString failure_of(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

} // namespace

class TestFileIo : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    QString path(const QString &relative) const { return _dir.filePath(relative); }

private slots:
    // A file in place of a folder, a link to nothing, a folder in place of the file, a
    // folder "locked" that only its owner, root, may change, and a read-only file in a
    // folder "open" to everyone.
    void init()
    {
        QVERIFY(_dir.isValid());
        QVERIFY(QDir(_dir.path()).removeRecursively());
        QVERIFY(QDir().mkpath(path("folder")));
        write_bytes(path("plain"), "not a folder");
        QVERIFY(QFile::link(path("nowhere"), path("link")));
        write_bytes(path("locked/old.json"), "old");
        const auto read_only = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(path("locked/old.json"), read_only | QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(path("locked"), read_only | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        write_bytes(path("open/old.json"), "old");
        QVERIFY(QFile::setPermissions(path("open"), QFile::Permissions(0x7777)));
        QVERIFY(open_up_for_nobody(_dir.path()));
    }

    // Lets the owner empty "locked" again when the owner is not root.
    void cleanup() { QFile::setPermissions(path("locked"), QFile::permissions(path("locked")) | QFile::WriteOwner); }

    void failure_reasons_data()
    {
        QTest::addColumn<Actor>("actor");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");

        QTest::newRow("a file where the folder goes")
            << Actor::Root << "plain/out.json" << "cannot create the folder: Not a directory [%1/plain]";
        QTest::newRow("a file where a parent folder goes")
            << Actor::Root << "plain/sub/out.json" << "cannot create the folder: Not a directory [%1/plain/sub]";
        QTest::newRow("a link to nothing where the folder goes")
            << Actor::Root << "link/out.json" << "cannot create the folder: File exists [%1/link]";
        QTest::newRow("a folder where the file goes")
            << Actor::Root << "folder" << "cannot write the file: Is a directory [%1/folder]";
        QTest::newRow("a file size limit, as on a full disk")
            << Actor::RootWithFileSizeLimit << "out.json" << "cannot write the file: File too large [%1/out.json]";
        QTest::newRow("a new file in a folder that refuses new files")
            << Actor::Nobody << "locked/new.json" << "cannot write the file: Permission denied [%1/locked/new.json]";
        QTest::newRow("a read-only file in a folder that refuses new files")
            << Actor::Nobody << "locked/old.json" << "cannot write the file: Permission denied [%1/locked/old.json]";
        QTest::newRow("a read-only file in a folder that takes new files")
            << Actor::Nobody << "open/old.json" << "cannot write the file: Permission denied [%1/open/old.json]";
        QTest::newRow("a new folder in a folder that refuses new folders")
            << Actor::Nobody << "locked/sub/new.json" << "cannot create the folder: Permission denied [%1/locked/sub]";
    }

    // One reason, the system's own, and nothing left behind.
    void failure_reasons()
    {
#ifdef Q_OS_UNIX
        QFETCH(Actor, actor);
        QFETCH(QString, target);
        QFETCH(QString, message);
        if (actor == Actor::Nobody && !can_run_as_nobody())
            QSKIP("needs root, to write as the user nobody");
        const QMap<QString, qint64> before = listing(_dir.path());
        const auto write = [&] {
            std::optional<FileSizeLimit> limit;
            if (actor == Actor::RootWithFileSizeLimit)
                limit.emplace(4);
            replace_file(path(target), CONTENT);
        };
        const QString failure = actor == Actor::Nobody ? failure_as_nobody(write) : failure_of(write);
        QCOMPARE(failure, "filesystem error: " + message.arg(_dir.path()));
        QCOMPARE(listing(_dir.path()), before);
        QCOMPARE(read_bytes(path("locked/old.json")), QByteArray("old"));
        QCOMPARE(read_bytes(path("open/old.json")), QByteArray("old"));
#else
        QSKIP("needs a file size limit, symbolic links and another user");
#endif
    }

    // The replacing file takes the old one's mode, not that of a new file.
    void replace_keeps_the_mode()
    {
        const QString file = path("folder/kept.json");
        write_bytes(file, "old");
        const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(file, mode));
        replace_file(file, CONTENT);
        QCOMPARE(read_bytes(file), CONTENT);
        QCOMPARE(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), mode);
    }

    // Saving through a link replaces the file it leads to; the link stays.
    void replace_through_a_link()
    {
        write_bytes(path("folder/real.json"), "old");
        QVERIFY(QFile::link(path("folder/real.json"), path("alias.json")));
        replace_file(path("alias.json"), CONTENT);
        QCOMPARE(read_bytes(path("folder/real.json")), CONTENT);
        QCOMPARE(QFileInfo(path("alias.json")).symLinkTarget(), path("folder/real.json"));
    }
};

QTEST_APPLESS_MAIN(TestFileIo)
#include "test_file_io.moc"
