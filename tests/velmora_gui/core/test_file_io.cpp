/*
 * Calls replace_file on real files and checks what it leaves: which file gets the content, its
 * mode and owner, the error text, and whether a stray entry stays in the folder. init() rebuilds
 * one tree in a shared temporary folder before each test, and most targets are named relative to
 * it. A save that must meet permission limits runs in a child process as the user nobody, since
 * root passes permission checks, and its failure comes back as text. Tests that need root or Unix
 * calls skip themselves elsewhere.
 */
#include "velmora_gui/core/file_io.h"
#include "velmora_gui/file_size_limit.h"
#include "velmora_gui/test_support.h"
#include "velmora_gui/child_process.h"
#include "velmora_gui/file_nodes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace velmora_gui::testing;
using namespace velmora_gui::core;

namespace {

// Who saves. Root stands for the user who runs the tests: those rows run in a child as
// RunAs::Self, and failure_reasons runs them without root too.
enum class Actor { Root, Nobody, RootWithFileSizeLimit };
// How the save in "locked" is made to end: the writer finishes, returns false or throws, or
// another descriptor already holds the lock.
enum class InPlace { Completes, WriterRefuses, WriterThrows, FileLocked };

// These 39 bytes are above the size limit of 4 and below the 59 bytes of old content in the
// in-place tests, where a missing truncation would leave a tail. The text has to begin with "new",
// which in_place_save writes as a separate first piece.
const QByteArray CONTENT("new content, longer than the size limit");

// Every entry below `root` with its size; folders as -1, links as -2.
QMap<QString, qint64> listing(const QString &root)
{
    QMap<QString, qint64> entries;
    // QDir::System brings in sockets, FIFOs, devices and links to nothing, which are left out
    // otherwise. Links to folders are listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The link test comes first because isDir() and size() look through a link at its target.
        entries.insert(QDir(root).relativeFilePath(info.filePath()),
                       info.isSymLink() ? -2 : info.isDir() ? -1 : info.size());
    }
    return entries;
}

// Sets the working folder for the life of the object.
class WorkingFolder {
public:
    // The working folder belongs to the whole process. The old one is saved before the change and
    // comes back when the object goes, also when a failed QCOMPARE leaves the test early.
    explicit WorkingFolder(const QString &path) : _saved(QDir::currentPath()) { QDir::setCurrent(path); }
    ~WorkingFolder() { QDir::setCurrent(_saved); }
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

private:
    QString _saved;
};

} // namespace

// Qt Test calls init() before and cleanup() after each test and each data row, so a test may
// change the tree in _dir without affecting the next one.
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
        // The file goes in before its folder loses write permission, as an owner other than root
        // could not add it afterwards.
        write_bytes(path("locked/old.json"), "old");
        const auto read_only = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(path("locked/old.json"), read_only | QFile::WriteOwner));
        // Mode 0555: all users may list and enter the folder, but only root, whom the mode bits do
        // not stop, may add or remove entries.
        QVERIFY(QFile::setPermissions(path("locked"), read_only | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        write_bytes(path("open/old.json"), "old");
        // Qt keeps owner, user, group and others in one hexadecimal digit each, so 0x7777 is the
        // Unix mode 0777.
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
        // The path in brackets is the folder that was asked for, plain/sub, though plain is the
        // entry in the way. For a failed write it is the target file.
        QTest::newRow("a file where a parent folder goes")
            << Actor::Root << "plain/sub/out.json" << "cannot create the folder: Not a directory [%1/plain/sub]";
        // Creating a folder does not follow a link in the last place: the name is taken, even
        // though what it points to is missing.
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
        // The folder "open" would let the user nobody rename a new file over this one. The refusal
        // must therefore come from the mode of the file itself.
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
            // Made inside the lambda, so the limit is set in the child and lasts until the save is
            // over. The optional lets the other rows run without it.
            std::optional<FileSizeLimit> limit;
            if (actor == Actor::RootWithFileSizeLimit)
                limit.emplace(4, FileSizeLimit::Signal::Default);
            replace_file(path(target), CONTENT);
        };
        // In a child: a file size limit that the save does not handle ends the process.
        const QString failure = outcome_in_child(write, actor == Actor::Nobody ? RunAs::Nobody : RunAs::Self)
                                    .value_or(QStringLiteral("<the child did not finish>"));
        QCOMPARE(failure, "filesystem error: " + message.arg(_dir.path()));
        QCOMPARE(listing(_dir.path()), before);
        // The listing holds sizes only: another three bytes in place of "old" would pass it, so
        // the contents are read as well.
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
        // Qt reports the rights of the current user beside those of the owner. Without them the
        // bits for owner, group and others remain, 0640 here.
        QCOMPARE(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), mode);
    }

    // The owner and group stay where the saving user may keep them (root may).
    void replace_keeps_the_owner()
    {
#ifdef Q_OS_UNIX
        if (!can_run_as_nobody())
            QSKIP("needs root, to give the file to nobody");
        const QString file = path("folder/theirs.csv");
        write_bytes(file, "old");
        const QByteArray name = QFile::encodeName(file);
        QVERIFY(::chown(name.constData(), NOBODY, NOBODY) == 0 && ::chmod(name.constData(), 0640) == 0);
        replace_file(file, CONTENT);
        struct stat info;
        QVERIFY(::stat(name.constData(), &info) == 0);
        // One string shows owner, group and mode together when they differ. The mask 07777 keeps
        // the set-user-ID, set-group-ID and sticky bits, so an added one is noticed.
        QCOMPARE(QString::asprintf("%u:%u %o", unsigned(info.st_uid), unsigned(info.st_gid), unsigned(info.st_mode & 07777)),
                 QString::asprintf("%u:%u 640", unsigned(NOBODY), unsigned(NOBODY)));
        QCOMPARE(read_bytes(file), CONTENT);
#else
        QSKIP("needs owners");
#endif
    }

    // In a sticky folder only a file's owner, the folder's owner and root may rename
    // onto the file: another user who may write it has it written in place.
    void sticky_folder_of_another_user_is_written_in_place()
    {
#ifdef Q_OS_UNIX
        if (!can_run_as_nobody())
            QSKIP("needs root, to write as the user nobody");
        QVERIFY(QDir().mkpath(path("sticky")));
        // The leading 1 is the sticky bit, and 777 lets everyone add files. So the user nobody can
        // create a temporary here but cannot rename it onto root's file.
        QVERIFY(::chmod(QFile::encodeName(path("sticky")).constData(), 01777) == 0);
        const QString file = path("sticky/shared.csv");
        write_bytes(file, "old content, longer than the new one and kept byte for byte");
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0);
        QCOMPARE(failure_as_nobody([&] { replace_file(file, CONTENT); }), QString());
        // The 39 new bytes cover only the start of the old 59, so the last 20 must be cut off for
        // this to hold.
        QCOMPARE(read_bytes(file), CONTENT);
        QCOMPARE(node_state(file), QStringLiteral("file 666"));
        QCOMPARE(QDir(path("sticky")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"shared.csv"});
#else
        QSKIP("needs another user");
#endif
    }

    void links_in_a_shared_sticky_folder_data()
    {
        QTest::addColumn<bool>("sticky");
        QTest::addColumn<bool>("link_of_nobody");
        QTest::addColumn<bool>("folder_of_nobody");
        QTest::addColumn<bool>("followed");

        // Refusal takes all three: a sticky folder, a link that is not the saving user's, and a
        // folder owner other than the link's. The rows below change one of them each, and the link
        // is followed.
        QTest::newRow("another user's link in a sticky folder is refused") << true << true << false << false;
        QTest::newRow("the saving user's own link in a sticky folder is followed") << true << false << false << true;
        QTest::newRow("the folder owner's link in a sticky folder is followed") << true << true << true << true;
        QTest::newRow("another user's link in a folder that is not sticky is followed") << false << true << false << true;
    }

    // A link in a sticky folder that everyone may write is followed as the kernel
    // follows it where links are protected: only the user's own or the folder
    // owner's. Root saves here, and root is held to it too.
    void links_in_a_shared_sticky_folder()
    {
#ifdef Q_OS_UNIX
        QFETCH(bool, sticky);
        QFETCH(bool, link_of_nobody);
        QFETCH(bool, folder_of_nobody);
        QFETCH(bool, followed);
        if (!can_run_as_nobody())
            QSKIP("needs root, to give links to nobody");
        const QString victim = path("victim.txt");
        write_bytes(victim, "root secret");
        QVERIFY(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner));
        const QByteArray folder = QFile::encodeName(path("shared"));
        QVERIFY(QDir().mkpath(path("shared")));
        QVERIFY(::chmod(folder.constData(), sticky ? 01777 : 0777) == 0);
        QVERIFY(!folder_of_nobody || ::chown(folder.constData(), NOBODY, NOBODY) == 0);
        const QString link = path("shared/a.csv");
        QVERIFY(QFile::link(victim, link));
        // lchown changes the link itself, where chown would follow it and give away the victim.
        QVERIFY(!link_of_nobody || ::lchown(QFile::encodeName(link).constData(), NOBODY, NOBODY) == 0);

        QString failure;
        try {
            replace_file(link, CONTENT);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        QCOMPARE(failure, followed ? QString()
                                   : QStringLiteral("filesystem error: cannot write the file: Permission denied [%1]").arg(link));
        QCOMPARE(read_bytes(victim), followed ? CONTENT : QByteArray("root secret"));
        QCOMPARE(node_state(victim), QStringLiteral("file 600"));
        QCOMPARE(node_state(link).section(u' ', 0, 0), QStringLiteral("link"));
        QCOMPARE(QDir(_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(".vm"),
                 QStringList());
#else
        QSKIP("needs symbolic links and owners");
#endif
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

    void non_regular_target_is_refused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<Node>("node");
        QTest::addColumn<bool>("through_link");
        QTest::addColumn<Actor>("actor");
        QTest::addColumn<QString>("reason");

        // "locked" takes no new files from nobody, so the save goes in place there.
        for (const char *folder : {"open", "locked"}) {
            const QString where = QString::fromLatin1(folder) == u"open" ? QStringLiteral("a folder that takes new files")
                                                                         : QStringLiteral("a folder that takes none");
            // In "open" a rename could turn the node into a regular file, while in "locked" an
            // open for writing would reach the node itself. The same kinds of target are tried in
            // both, so that neither way is left untested.
            QTest::addRow("a FIFO in %s", qPrintable(where))
                << folder + QStringLiteral("/out.csv") << Node::Fifo << false << Actor::Nobody << "Is a named pipe";
            QTest::addRow("a socket in %s", qPrintable(where))
                << folder + QStringLiteral("/out.csv") << Node::Socket << false << Actor::Nobody << "Is a socket";
            QTest::addRow("a character device in %s", qPrintable(where))
                << folder + QStringLiteral("/out.csv") << Node::CharacterDevice << false << Actor::Nobody
                << "Is a character device";
            QTest::addRow("a link to a FIFO in %s", qPrintable(where))
                << folder + QStringLiteral("/out.csv") << Node::Fifo << true << Actor::Nobody << "Is a named pipe";
        }
        QTest::newRow("a FIFO, saved by root")
            << "open/out.csv" << Node::Fifo << false << Actor::Root << "Is a named pipe";
        QTest::newRow("a link to a character device, saved by root")
            << "open/out.csv" << Node::CharacterDevice << true << Actor::Root << "Is a character device";
        QTest::newRow("/dev/null, in a folder where nobody may add files")
            << "/dev/null" << Node::CharacterDevice << false << Actor::Nobody << "Is a character device";
    }

    // Refused at once with what it is; never opened for writing, never replaced.
    void non_regular_target_is_refused()
    {
#ifdef Q_OS_UNIX
        QFETCH(QString, target);
        QFETCH(Node, node);
        QFETCH(bool, through_link);
        QFETCH(Actor, actor);
        QFETCH(QString, reason);
        if (!can_run_as_nobody())
            QSKIP("needs root, to make devices and to write as the user nobody");
        // QTemporaryDir::filePath() accepts relative names only, so /dev/null does not go through
        // path().
        const QString file = target.startsWith(u'/') ? target : path(target);
        // The node sits beside the link, which names it by a relative text.
        const QString node_path = through_link ? QFileInfo(file).absolutePath() + QStringLiteral("/node") : file;
        if (!target.startsWith(u'/'))
            QVERIFY(make_node(node_path, node));
        if (through_link)
            QVERIFY(QFile::link(QStringLiteral("node"), file));
        const QString node_before = node_state(node_path);
        const QMap<QString, qint64> before = listing(_dir.path());

        // Opening a FIFO for writing waits until someone reads it. In a child with a bounded wait
        // such a save shows up as an empty optional instead of hanging the test run.
        const std::optional<QString> failure = outcome_in_child(
            [&] { replace_file(file, CONTENT); }, actor == Actor::Nobody ? RunAs::Nobody : RunAs::Self, 5000);
        QVERIFY2(failure, "the save blocked");
        QCOMPARE(*failure, QStringLiteral("filesystem error: cannot write the file: %1 [%2]").arg(reason, file));
        // The listing covers only the temporary tree, so for /dev/null this is the check that
        // counts.
        QCOMPARE(node_state(node_path), node_before);
        QCOMPARE(listing(_dir.path()), before);
#else
        QSKIP("needs named pipes, devices and another user");
#endif
    }

    void in_place_save_data()
    {
        QTest::addColumn<InPlace>("how");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("content");

        const QByteArray old_content("old content, longer than the new one and kept byte for byte");
        QTest::newRow("a shorter content replaces the whole file") << InPlace::Completes << QString() << CONTENT;
        // A writer that returns false gives no system error to report, so the text has neither the
        // "filesystem error" prefix nor a reason. An exception, as in the next row, comes through
        // with its own text.
        QTest::newRow("a writer that refuses after its first bytes")
            << InPlace::WriterRefuses << "cannot write the file [%1]" << old_content;
        QTest::newRow("a writer that throws after its first bytes")
            << InPlace::WriterThrows << "cannot encode the rest" << old_content;
        QTest::newRow("a file that another save has locked")
            << InPlace::FileLocked << "filesystem error: cannot write the file: Resource temporarily unavailable [%1]"
            << old_content;
    }

    // In a folder that takes no new files nothing is truncated or written before
    // the whole content is there, and one save at a time writes the file.
    void in_place_save()
    {
#ifdef Q_OS_UNIX
        QFETCH(InPlace, how);
        QFETCH(QString, message);
        QFETCH(QByteArray, content);
        if (!can_run_as_nobody())
            QSKIP("needs root, to write as the user nobody");
        const QString file = path("locked/shared.json");
        write_bytes(file, "old content, longer than the new one and kept byte for byte");
        // 0x6666 is mode 0666: the user nobody may write the file but, with "locked" at 0555,
        // cannot put another in its place.
        QVERIFY(QFile::setPermissions(file, QFile::Permissions(0x6666)));
        // flock needs no write access, so O_RDONLY will do. The lock belongs to this open of the
        // file, and a separate open by the save conflicts with it.
        const int other_save = how == InPlace::FileLocked ? ::open(QFile::encodeName(file).constData(), O_RDONLY) : -1;
        QVERIFY(how != InPlace::FileLocked || ::flock(other_save, LOCK_EX | LOCK_NB) == 0);

        const QString failure = failure_as_nobody([&] {
            replace_file(file, [how](QIODevice &device) {
                // These are the first 3 bytes of CONTENT and sliced(3) is the other 36, so
                // Completes gives CONTENT exactly. The two bad endings come after this piece, when
                // content written straight to the target would already have damaged it.
                if (!write_all(device, "new"))
                    return false;
                if (how == InPlace::WriterThrows)
                    throw std::runtime_error("cannot encode the rest");
                return how != InPlace::WriterRefuses && write_all(device, CONTENT.sliced(3));
            });
        });
        // Closing the descriptor lets go of the lock. This comes before the checks, which may
        // leave the function early.
        if (other_save >= 0)
            ::close(other_save);
        QCOMPARE(failure, QString(message).replace(QStringLiteral("%1"), file));
        QCOMPARE(read_bytes(file), content);
        QCOMPARE(QDir(path("locked")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"old.json", "shared.json"}));
#else
        QSKIP("needs another user");
#endif
    }

    // In a folder that others may write, the temporary can be swapped for a link
    // while the content is written: the mode set afterwards goes to the file that
    // was opened, not to the one the link leads to.
    void mode_is_set_on_the_opened_file()
    {
#ifdef Q_OS_UNIX
        const QString file = path("open/target.json");
        const QString victim = path("victim.json");
        write_bytes(file, "old");
        write_bytes(victim, "another user's file");
        QVERIFY(QFile::setPermissions(file, QFile::Permissions(0x6644)));
        QVERIFY(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner));
        // A name that is missing here but present while the writer runs is taken for the
        // temporary.
        const QStringList before = QDir(path("open")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        replace_file(file, [&](QIODevice &device) {
            const QStringList now = QDir(path("open")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QString &name : now) {
                if (!before.contains(name)) {
                    // The rename leaves the open file the same under another name, so the later
                    // write through the device lands in moved.json. The link then takes the freed
                    // name and points to the victim.
                    QFile::rename(path("open/" + name), path("moved.json"));
                    QFile::link(victim, path("open/" + name));
                }
            }
            return write_all(device, CONTENT);
        });
        QCOMPARE(node_state(victim), QStringLiteral("file 600"));
        QCOMPARE(read_bytes(victim), QByteArray("another user's file"));
        // 644 is the mode of target.json: finding it here, and 600 on the victim, shows which file
        // the mode was set on. The check also needs a temporary to have appeared in "open", since
        // there is no moved.json without one.
        QCOMPARE(node_state(path("moved.json")), QStringLiteral("file 644"));
        QCOMPARE(read_bytes(path("moved.json")), CONTENT);
#else
        QSKIP("needs symbolic links and file modes");
#endif
    }

    void links_are_resolved_from_the_absolute_path_data()
    {
        QTest::addColumn<QString>("link_text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");

        QTest::newRow("a relative link to a folder beside it") << "sub" << "Is a directory" << QString();
        QTest::newRow("a relative link to a file beside it") << "b.csv" << QString() << "t4/b.csv";
        QTest::newRow("a relative link into a folder beside it") << "sub/c.csv" << QString() << "t4/sub/c.csv";
        // a.csv leads to chain and chain to sub/c.csv. Both texts are read from t4, which ends at
        // t4/sub/c.csv.
        QTest::newRow("a relative link to a relative link") << "chain" << QString() << "t4/sub/c.csv";
        QTest::newRow("a link to itself") << "a.csv" << "Too many levels of symbolic links" << QString();
    }

    // Saving "t4/a.csv" from the working folder: a relative link text is taken from
    // the link's own folder, t4, never from the working folder or from t4/t4.
    void links_are_resolved_from_the_absolute_path()
    {
#ifdef Q_OS_UNIX
        QFETCH(QString, link_text);
        QFETCH(QString, message);
        QFETCH(QString, written);
        QVERIFY(QDir().mkpath(path("t4/sub")));
        // Files wait where a wrong reading would lead: for the text "b.csv" these are b.csv in the
        // working folder and t4/t4/b.csv. As t4/t4/sub is a file, a wrong reading of "sub" would
        // succeed there instead of failing on a directory.
        for (const char *decoy : {"t4/t4/sub", "t4/t4/b.csv", "b.csv", "sub/c.csv", "t4/b.csv", "t4/sub/c.csv"})
            write_bytes(path(decoy), "decoy");
        QVERIFY(QFile::link(QStringLiteral("sub/c.csv"), path("t4/chain")));
        QVERIFY(QFile::link(link_text, path("t4/a.csv")));
        // Each decoy has 5 bytes and CONTENT 39, so a save that hits the wrong file shows as a
        // changed size, and a newly made file as an extra entry.
        QMap<QString, qint64> expected = listing(_dir.path());
        if (!written.isEmpty())
            expected[written] = CONTENT.size();

        const WorkingFolder working(_dir.path());
        QString failure;
        try {
            replace_file(QStringLiteral("t4/a.csv"), CONTENT);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        QCOMPARE(failure, message.isEmpty() ? QString()
                                            : QStringLiteral("filesystem error: cannot write the file: %1 [t4/a.csv]").arg(message));
        QCOMPARE(listing(_dir.path()), expected);
        if (!written.isEmpty())
            QCOMPARE(read_bytes(path(written)), CONTENT);
        // The link must still carry its old text. Both sides are absolute paths worked out from
        // t4, the folder the link is in.
        QCOMPARE(QFileInfo(path("t4/a.csv")).symLinkTarget(), QFileInfo(path("t4/" + link_text)).absoluteFilePath());
#else
        QSKIP("needs symbolic links");
#endif
    }
};

QTEST_APPLESS_MAIN(TestFileIo)
#include "test_file_io.moc"
