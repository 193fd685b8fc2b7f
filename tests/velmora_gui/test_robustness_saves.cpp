// Saves that fail halfway, on a full disk or into a folder that is gone, leave every
// file that existed as it was, leave nothing new behind, and say why they failed.
#include "velmora_gui/core/csv_writer.h"
#include "velmora_gui/core/json_file.h"
#include "velmora_gui/core/preset_service.h"
#include "velmora_gui/errors.h"
#include "velmora_gui/file_size_limit.h"
#include "velmora_gui/settings.h"
#include "velmora_gui/test_support.h"
#include "velmora_gui/child_process.h"
#include "velmora_gui/file_nodes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <functional>
#include <optional>

using namespace velmora_gui;
using namespace velmora_gui::core;
using velmora_gui::testing::Node;
using velmora_gui::testing::read_bytes;
using velmora_gui::testing::snapshot;
using velmora_gui::testing::write_bytes;

namespace {

// Saves CSV files, presets and settings under conditions that make the save fail, or nearly so,
// and compares the folder tree before and after. The helpers build content from a kind and a size;
// the same pair has to give the same bytes, because the expected content and the size limits come
// from a second save elsewhere. `init` rebuilds the tree before each test row. A typical test then
// sets up its fault, takes a snapshot, saves, lifts the fault and compares, and that order
// matters: the snapshot must include the fault but not the save.
enum class Kind { Csv, Preset, Settings };
// The first two values cap the size of files during the save; the other two replace the target's
// folder before it.
enum class Fault { NothingFits, HalfFits, FolderIsFile, FolderLinkDangles };
// The state of the target file in a folder without write permission. `WritableHalfFits` sets the
// same permissions as `Writable` and differs only in the size limit.
enum class Access { Writable, WritableHalfFits, ReadOnly, Missing };
// Whether the folder's write bits are set, which decides if a file can be created in it or renamed
// into it.
enum class Place { Writable, TakesNoNewFiles };

// The text becomes the start of each row's name, so a failing row tells which kind of save it was.
const std::pair<const char *, Kind> KINDS[] = {
    {"csv", Kind::Csv}, {"preset", Kind::Preset}, {"settings", Kind::Settings}};

// A table whose text grows with `rows`: Japanese cells, quotes and line breaks.
DataFrame table(qsizetype rows)
{
    DataFrame frame(rows);
    for (const QString &name : {QStringLiteral("名前"), QStringLiteral("備考")}) {
        StringColumnBuilder cells;
        // Row 0 of the first column reads `名前0 "引用",` and, after a line break, `改行`: the quotes,
        // the comma and the line break all need CSV quoting. Row numbers keep the cells of a
        // column distinct.
        for (qsizetype row = 0; row < rows; ++row)
            cells.append(name + QString::number(row) + QStringLiteral(" \"引用\",\n改行"));
        frame.append_column(name, cells.finish());
    }
    return frame;
}

std::vector<TransformRule> rules(qsizetype count)
{
    std::vector<TransformRule> list;
    for (qsizetype i = 0; i < count; ++i) {
        // The column name carries the index (列0, 列1 and so on), so no two rules are equal. Text
        // goes in as UTF-8.
        list.push_back(rule_from_dict(RuleDict{{"type", "replace_text"},
                                               {"target_column", "列" + std::to_string(i)},
                                               {"from_text", "全角　スペース"},
                                               {"to_text", "半角 スペース"}}));
    }
    return list;
}

AppSettings settings(qsizetype length)
{
    // Only the two folders grow with `length`; the encoding and the last field stay the same. The
    // backslashes also exercise JSON escaping.
    return AppSettings{QStringLiteral("C:\\入力\\").repeated(length), QStringLiteral("/出力/").repeated(length),
                       QStringLiteral("cp932"), QStringLiteral("週次")};
}

// Writes content of about `size` units of the kind to `path`.
void save(Kind kind, const QString &path, qsizetype size)
{
    // What `size` counts depends on the kind: table rows, preset rules, or repeats of the folder
    // texts.
    switch (kind) {
    case Kind::Csv:
        save_csv(table(size), CsvSaveOptions{path, QStringLiteral("cp932")});
        break;
    case Kind::Preset:
        save_preset(path, rules(size));
        break;
    case Kind::Settings:
        save_settings(settings(size), path);
        break;
    }
}

// Saves into a scratch folder of its own, outside the tree that the snapshots cover. It has to run
// before a size limit is in force or the user is switched, or this save would fail as well.
QByteArray saved_bytes(Kind kind, qsizetype size)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("file"));
    save(kind, path, size);
    return read_bytes(path);
}

// Half of this value serves as a limit that is sure to cut the save short.
qint64 saved_size(Kind kind, qsizetype size) { return saved_bytes(kind, size).size(); }

// A file name of exactly `bytes` bytes in UTF-8 that ends in `extension`: as many
// `character`s as fit, then ASCII letters.
QString name_of(qsizetype bytes, const QString &character, const QString &extension)
{
    QString name;
    const auto size = [&] { return (name + extension).toUtf8().size(); };
    // For 255 bytes, 週 (3 bytes) and `.csv`: 83 characters make 249 + 4 = 253 bytes, and one more
    // would make 256, so the loop stops. The next loop adds two letters to reach 255. With an
    // ASCII character this loop fills the name alone.
    while (size() + character.toUtf8().size() <= bytes)
        name += character;
    while (size() < bytes)
        name += u'a';
    return name + extension;
}

// save(), failing with the description of what went wrong: for a CSV file that of
// the cause, since the CSV error itself only names the file.
void save_or_throw_cause(Kind kind, const QString &path, qsizetype size)
{
    try {
        save(kind, path, size);
    } catch (const CsvSaveError &error) {
        // Needs a cause to be set, since rethrowing a null exception pointer is undefined. Errors
        // of presets and settings pass through this function unchanged.
        std::rethrow_exception(error.cause());
    }
}

// Saves `text` where the kind's file holds user text: the search text of a preset's
// second rule, the input folder of the settings.
void save_text(Kind kind, const QString &path, const QString &text)
{
    // Takes presets and settings only: `Kind::Csv` has no branch here and would write settings.
    if (kind == Kind::Preset) {
        std::vector<TransformRule> list = rules(2);
        // Index 1 is the one that the expected error path `/rules/1/from_text` names; change them
        // together.
        list[1].params.insert(QStringLiteral("from_text"), text);
        save_preset(path, list);
    } else {
        AppSettings values = settings(1);
        values.input_folder = text;
        save_settings(values, path);
    }
}

} // namespace

// One temporary folder serves the whole run. Tests may damage it freely, since `init` empties it
// before the next row.
class TestRobustnessSaves : public QObject {
    Q_OBJECT

    QTemporaryDir _root;

    QString path(const QString &relative) const { return _root.filePath(relative); }

    QString target(Kind kind) const
    {
        // The preset folder lies inside the settings folder, so a fault that removes the settings'
        // folder takes the presets along.
        switch (kind) {
        case Kind::Csv:
            return path(QStringLiteral("out/a.csv"));
        case Kind::Preset:
            return path(QStringLiteral("data/presets/p.json"));
        case Kind::Settings:
            break;
        }
        return path(QStringLiteral("data/settings.json"));
    }

private slots:
    // Earlier outputs, a preset and the settings, as a run finds them.
    void init()
    {
        QVERIFY(_root.isValid());
        // This removes the root folder itself too, hence the `mkpath` after it. Without the
        // emptying, a file or link left in place of a folder would break the next row.
        QVERIFY(QDir(_root.path()).removeRecursively());
        QVERIFY(QDir().mkpath(_root.path()));
        // Nothing here creates `out` or `data` first: the setup relies on the saves making missing
        // parent folders.
        save_csv(table(3), CsvSaveOptions{path(QStringLiteral("out/a.csv")), QStringLiteral("cp932")});
        // No test saves to `b.csv` or `q.json`. They are neighbours whose change or loss would
        // show that a save reached beyond its target.
        write_bytes(path(QStringLiteral("out/b.csv")), "\"x\"\r\n\"old\"\r\n");
        save_preset(path(QStringLiteral("data/presets/p.json")), rules(2));
        save_preset(path(QStringLiteral("data/presets/q.json")), rules(1));
        save_settings(settings(1), path(QStringLiteral("data/settings.json")));
    }

    void failed_save_loses_nothing_data()
    {
        // The streamed values must have exactly the column's type, which is why the sizes below
        // are wrapped in `qsizetype`.
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<qsizetype>("size");

        for (const auto &[name, kind] : KINDS) {
            // Small content stays in the file's buffer until the commit; large content
            // is written while the save runs.
            QTest::addRow("%s: full disk, no byte fits", name) << kind << Fault::NothingFits << qsizetype(4);
            QTest::addRow("%s: full disk, half of a small file fits", name) << kind << Fault::HalfFits << qsizetype(4);
            QTest::addRow("%s: full disk, half of a large file fits", name) << kind << Fault::HalfFits
                                                                              << qsizetype(20000);
            QTest::addRow("%s: folder gone, a file in its place", name) << kind << Fault::FolderIsFile << qsizetype(4);
            QTest::addRow("%s: folder gone behind its link", name) << kind << Fault::FolderLinkDangles << qsizetype(4);
        }
    }

    // Runs one save under one fault, then checks both the type of the error and that the tree is
    // unchanged.
    void failed_save_loses_nothing()
    {
#ifdef Q_OS_UNIX
        QFETCH(Kind, kind);
        QFETCH(Fault, fault);
        QFETCH(qsizetype, size);

        QString file = target(kind);
        const QString folder = QFileInfo(file).absolutePath();
        if (fault == Fault::FolderIsFile || fault == Fault::FolderLinkDangles) {
            // What was in the folder went with it; everything else must stay.
            QVERIFY(QDir(folder).removeRecursively());
            if (fault == Fault::FolderIsFile) {
                write_bytes(folder, "not a folder");
            } else {
                // The link's target `unplugged` is never created, so the folder's path exists as a
                // link but leads nowhere.
                QVERIFY(QFile::link(path(QStringLiteral("unplugged")), folder));
            }
        }
        // Taken after the folder was replaced, so the file or link in its place counts as
        // something the save must leave alone.
        const QMap<QString, QByteArray> before = snapshot(_root.path());

        // Optional, because the folder faults need no limit and because it has to be lifted before
        // the end of the function.
        std::optional<FileSizeLimit> limit;
        if (fault == Fault::NothingFits)
            limit.emplace(0, FileSizeLimit::Signal::Default);
        // `saved_size` runs as an argument, before the limit exists, so its own save is not cut
        // short.
        if (fault == Fault::HalfFits)
            limit.emplace(saved_size(kind, size) / 2, FileSizeLimit::Signal::Default);
        // Without a working limit the save would succeed, and the row would fail for the wrong
        // reason.
        QVERIFY(!limit || limit->active());

        try {
            save(kind, file, size);
            QFAIL("the save reported success");
        } catch (const CsvSaveError &error) {
            QCOMPARE(kind, Kind::Csv);
            // The text for the user names no path; the one in `message()` ends with the file. The
            // cause is checked only for being there, as its wording differs between the faults.
            QCOMPARE(error.user_message(), QStringLiteral("CSV の保存に失敗しました。"));
            QCOMPARE(error.message(), QStringLiteral("CSV 保存に失敗しました: ") + file);
            QVERIFY(!velmora_gui::testing::cause_text(error).isEmpty());
        } catch (const std::filesystem::filesystem_error &error) {
            // Presets and settings pass the file system's error on; the window words it.
            QVERIFY(kind != Kind::Csv);
            QVERIFY(error.code());
        }
        // Lifted before the snapshot, so that the checks run under normal conditions.
        limit.reset();
        QCOMPARE(snapshot(_root.path()), before);
#else
        QSKIP("needs a file size limit and symbolic links");
#endif
    }

    // A run whose saves fail halfway can be saved again once there is room.
    void save_after_a_failed_save_succeeds()
    {
#ifdef Q_OS_UNIX
        {
            // The block ends the limit before the second save. That save then has to write all
            // 20000 rows.
            FileSizeLimit limit(saved_size(Kind::Csv, 20000) / 2, FileSizeLimit::Signal::Default);
            QVERIFY(limit.active());
            QVERIFY_THROWS_EXCEPTION(CsvSaveError, save(Kind::Csv, target(Kind::Csv), 20000));
        }
        save(Kind::Csv, target(Kind::Csv), 20000);
        QCOMPARE(QFileInfo(target(Kind::Csv)).size(), saved_size(Kind::Csv, 20000));
        // Hidden files are listed too, so a temporary file left by either save would show up here.
        QCOMPARE(QDir(path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"a.csv", "b.csv"}));
#else
        QSKIP("needs a file size limit");
#endif
    }

    // Folders where the user may change files but not add any, as shared folders often
    // are: a file there that the user may write is saved in place.
    void save_into_read_only_folder_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Access>("access");
        QTest::addColumn<QString>("reason");

        // An empty reason means that the save has to succeed. The others are the system's own
        // error texts, for a file over the size limit and for refused access.
        for (const auto &[name, kind] : KINDS) {
            QTest::addRow("%s: writable file is overwritten", name) << kind << Access::Writable << QString();
            QTest::addRow("%s: writable file, half of it fits", name)
                << kind << Access::WritableHalfFits << QStringLiteral("File too large");
            QTest::addRow("%s: read-only file", name) << kind << Access::ReadOnly << QStringLiteral("Permission denied");
            QTest::addRow("%s: no file yet", name) << kind << Access::Missing << QStringLiteral("Permission denied");
        }
    }

    void save_into_read_only_folder()
    {
#ifdef Q_OS_UNIX
        // Root passes permission checks, so the folder's missing write bits would not stop a save
        // made as root.
        if (!velmora_gui::testing::can_run_as_nobody())
            QSKIP("needs root, to save as the user nobody");
        QFETCH(Kind, kind);
        QFETCH(Access, access);
        QFETCH(QString, reason);

        const QString file = target(kind);
        const QString folder = QFileInfo(file).absolutePath();
        QVERIFY(velmora_gui::testing::open_up_for_nobody(folder));
        // Five units differ from what `init` saved for every kind (3 rows, 2 rules, 1 repeat), so
        // an old file cannot pass for the new one.
        const QByteArray expected = saved_bytes(kind, 5);
        const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        const auto passable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        if (access == Access::Missing)
            QVERIFY(QFile::remove(file));
        else
            QVERIFY(QFile::setPermissions(file, access == Access::ReadOnly ? readable : readable | writable));
        // Without write bits no entry can be added, removed or renamed, so only writing into the
        // existing file can work. The execute bits still let the other user reach it.
        QVERIFY(QFile::setPermissions(folder, readable | passable));
        const QMap<QString, QByteArray> before = snapshot(_root.path());

        // The limit is built inside the callback, so it covers the save alone and not the reading
        // back below.
        const QString failure = velmora_gui::testing::failure_as_nobody([&] {
            std::optional<FileSizeLimit> limit;
            if (access == Access::WritableHalfFits)
                limit.emplace(expected.size() / 2, FileSizeLimit::Signal::Default);
            save_or_throw_cause(kind, file, 5);
        });
        // Done before the result is checked: a failing check returns at once and would leave the
        // folder closed to writing.
        QVERIFY(QFile::setPermissions(folder, readable | passable | QFile::WriteOwner));
        if (reason.isEmpty()) {
            QCOMPARE(failure, QString());
            QCOMPARE(read_bytes(file), expected);
        } else {
            // The two-argument `arg` fills both places in one pass, so a percent sign in the path
            // is not taken for a placeholder.
            QCOMPARE(failure, QStringLiteral("filesystem error: cannot write the file: %1 [%2]").arg(reason, file));
        }
        // A write in place that fails halfway cannot keep the old content.
        if (access == Access::ReadOnly || access == Access::Missing)
            QCOMPARE(snapshot(_root.path()), before);
        // Contents may differ after a write in place, but the set of paths may not: no temporary
        // file may stay and no target may vanish.
        QCOMPARE(snapshot(_root.path()).keys(), before.keys());
#else
        QSKIP("needs another user");
#endif
    }

    void unpaired_surrogate_is_refused_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");

        // A list without CSV, because `save_text` handles only these two kinds.
        const std::pair<const char *, Kind> kinds[] = {{"preset", Kind::Preset}, {"settings", Kind::Settings}};
        for (const auto &[name, kind] : kinds) {
            // Built from a QChar, since a C++ literal may not name a lone surrogate by escape.
            // Positions count from 1: after one letter the surrogate is character 2.
            QTest::addRow("%s: U+D800 alone", name)
                << kind << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << "U+D800 at character 2";
            QTest::addRow("%s: U+DC00 alone", name)
                << kind << QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b") << "U+DC00 at character 2";
            // Here no unit follows the high surrogate, so the check for its partner meets the end
            // of the text.
            QTest::addRow("%s: a high surrogate at the end", name)
                << kind << QStringLiteral("絵文字") + QChar(0xD83D) << "U+D83D at character 4";
        }
    }

    // Written as "?", the text would load back as another one.
    void unpaired_surrogate_is_refused()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        const QString file = target(kind);
        const QMap<QString, QByteArray> before = snapshot(_root.path());
        try {
            save_text(kind, file, text);
            QFAIL("the save reported success");
        } catch (const JsonValueError &error) {
            // The message has to name the file, the path of the value inside the JSON and the
            // offending unit with its position.
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("%1: the text at %2 holds an unpaired surrogate %3, which UTF-8 cannot encode")
                         .arg(QDir::toNativeSeparators(file),
                              kind == Kind::Preset ? QStringLiteral("/rules/1/from_text") : QStringLiteral("/input_folder"),
                              reason));
        }
        QCOMPARE(snapshot(_root.path()), before);
    }

    void surrogate_pair_round_trips_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("preset") << Kind::Preset;
        QTest::newRow("settings") << Kind::Settings;
    }

    void surrogate_pair_round_trips()
    {
        QFETCH(Kind, kind);
        const QString file = target(kind);
        // The emoji is U+1F600, in UTF-16 the pair D83D DE00. It begins with the same unit that is
        // refused when it stands alone.
        const QString text = QStringLiteral("絵文字😀");
        save_text(kind, file, text);
        QVERIFY(read_bytes(file).contains("\"絵文字\xF0\x9F\x98\x80\""));
        QCOMPARE(kind == Kind::Preset ? load_preset(file)[1].params.text(u"from_text") : load_settings(file).input_folder,
                 text);
    }

    void non_regular_target_is_refused_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Node>("node");
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("reason");

        // In the closed folder only a write into the node itself is possible; in the open one a
        // rename could replace it. Both ways have to be refused.
        for (const auto &[name, kind] : KINDS) {
            QTest::addRow("%s: a FIFO in a folder that takes no new files", name)
                << kind << Node::Fifo << Place::TakesNoNewFiles << "Is a named pipe";
            QTest::addRow("%s: a FIFO in a folder that takes new files", name)
                << kind << Node::Fifo << Place::Writable << "Is a named pipe";
            QTest::addRow("%s: a character device in a folder that takes new files", name)
                << kind << Node::CharacterDevice << Place::Writable << "Is a character device";
        }
    }

    // A named pipe, a device: refused at once, never written, never replaced by a
    // file that would take over its mode.
    void non_regular_target_is_refused()
    {
#ifdef Q_OS_UNIX
        if (!velmora_gui::testing::can_run_as_nobody())
            QSKIP("needs root, to make devices and to save as the user nobody");
        QFETCH(Kind, kind);
        QFETCH(Node, node);
        QFETCH(Place, place);
        QFETCH(QString, reason);
        const QString file = target(kind);
        const QString folder = QFileInfo(file).absolutePath();
        // The regular file from `init` has to go first, as the node takes over its path.
        QVERIFY(QFile::remove(file));
        QVERIFY(velmora_gui::testing::make_node(file, node));
        QVERIFY(velmora_gui::testing::open_up_for_nobody(folder));
        const auto mode = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner | QFile::ExeGroup
                          | QFile::ExeOther;
        const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        QVERIFY(QFile::setPermissions(folder, place == Place::Writable ? mode | writable : mode));
        const QMap<QString, QByteArray> before = snapshot(_root.path());

        // Opening a pipe for writing blocks until a reader opens it, and there is none. The save
        // therefore runs in a child process with a time limit, and an empty result means that it
        // never finished.
        const std::optional<QString> failure = velmora_gui::testing::outcome_in_child(
            [&] { save_or_throw_cause(kind, file, 5); }, velmora_gui::testing::RunAs::Nobody, 5000);
        QVERIFY(QFile::setPermissions(folder, mode | QFile::WriteOwner));
        QVERIFY2(failure, "the save blocked");
        QCOMPARE(*failure, QStringLiteral("filesystem error: cannot write the file: %1 [%2]").arg(reason, file));
        QCOMPARE(snapshot(_root.path()), before);
#else
        QSKIP("needs named pipes and another user");
#endif
    }

    // In a folder that takes no new files, a cell that the encoding cannot hold
    // fails the save before the old file is touched.
    void unencodable_save_in_place_keeps_the_file()
    {
#ifdef Q_OS_UNIX
        if (!velmora_gui::testing::can_run_as_nobody())
            QSKIP("needs root, to save as the user nobody");
        const QString file = target(Kind::Csv);
        const QString folder = QFileInfo(file).absolutePath();
        QVERIFY(velmora_gui::testing::open_up_for_nobody(folder));
        // Each hex digit is one class of user in Qt's flags, and 6 is read plus write, so
        // everybody may write the file. A failure then cannot come from its permissions.
        QVERIFY(QFile::setPermissions(file, QFile::Permissions(0x6666)));
        const auto passable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner
                              | QFile::ExeGroup | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(folder, passable));
        const QMap<QString, QByteArray> before = snapshot(_root.path());

        const QString failure = velmora_gui::testing::failure_as_nobody([&] {
            DataFrame frame = table(3);
            StringColumnBuilder cells;
            // Three cells for the three rows of `table(3)`. The emoji sits in the middle row, so
            // text that can be encoded comes both before and after it.
            for (const char *cell : {"a", "😀", "b"})
                cells.append(QString::fromUtf8(cell));
            frame.append_column(QStringLiteral("絵文字"), cells.finish());
            try {
                save_csv(frame, CsvSaveOptions{file, QStringLiteral("cp932")});
            } catch (const CsvSaveError &error) {
                std::rethrow_exception(error.cause());
            }
        });
        QVERIFY(QFile::setPermissions(folder, passable | QFile::WriteOwner));
        // The position counts characters of the whole CSV text from 0. The header line takes 17
        // and the first row 39, so the second row starts at 56; its first two cells with their
        // commas take 34 and the opening quote 1, which gives 91.
        QCOMPARE(failure, QStringLiteral("cp932: cannot encode character U+1F600 '😀' at position 91"));
        QCOMPARE(snapshot(_root.path()), before);
#else
        QSKIP("needs another user");
#endif
    }

    void long_file_name_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<QString>("character");

        // Common Linux file systems limit a name to 255 bytes, not characters. At 255 nothing can
        // be appended to the name, so a temporary name made by adding a suffix would be refused.
        for (const auto &[name, kind] : KINDS) {
            QTest::addRow("%s: 247 bytes of ASCII", name) << kind << qsizetype(247) << "a";
            QTest::addRow("%s: 255 bytes of ASCII", name) << kind << qsizetype(255) << "a";
            QTest::addRow("%s: 255 bytes, mostly Japanese characters", name) << kind << qsizetype(255) << "週";
        }
    }

    // Every name that the file system takes can be saved, and saved over.
    void long_file_name()
    {
        QFETCH(Kind, kind);
        QFETCH(qsizetype, bytes);
        QFETCH(QString, character);
        const QString folder = QFileInfo(target(kind)).absolutePath();
        const QString extension = kind == Kind::Csv ? QStringLiteral(".csv") : QStringLiteral(".json");
        const QString file = folder + u'/' + name_of(bytes, character, extension);
        // Checks the helper itself: a shorter name would let the row pass without testing the
        // limit.
        QCOMPARE(QFileInfo(file).fileName().toUtf8().size(), bytes);
        // The expected listing is what the folder holds now plus the new name, sorted like the
        // listings below. Anything else found there later was left by a save.
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.append(QFileInfo(file).fileName());
        names.sort();

        // The first pass creates the file and the second replaces it with longer content, so both
        // ways of saving meet the long name.
        for (const qsizetype size : {3, 5}) {
            try {
                save_or_throw_cause(kind, file, size);
            } catch (const std::exception &error) {
                QFAIL(error.what());
            }
            QCOMPARE(read_bytes(file), saved_bytes(kind, size));
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), names);
        }
    }
};

QTEST_APPLESS_MAIN(TestRobustnessSaves)
#include "test_robustness_saves.moc"
