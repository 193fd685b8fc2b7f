// Saves that fail halfway, on a full disk or into a folder that is gone, leave every
// file that existed as it was, leave nothing new behind, and say why they failed.
#include "velmora_gui/core/csv_writer.h"
#include "velmora_gui/core/preset_service.h"
#include "velmora_gui/errors.h"
#include "velmora_gui/file_size_limit.h"
#include "velmora_gui/settings.h"
#include "velmora_gui/test_support.h"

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
using velmora_gui::testing::read_bytes;
using velmora_gui::testing::write_bytes;

namespace {

enum class Kind { Csv, Preset, Settings };
enum class Fault { NothingFits, HalfFits, FolderIsFile, FolderLinkDangles };

// A table whose text grows with `rows`: Japanese cells, quotes and line breaks.
DataFrame table(qsizetype rows)
{
    DataFrame frame(rows);
    for (const QString &name : {QStringLiteral("名前"), QStringLiteral("備考")}) {
        StringColumnBuilder cells;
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
        list.push_back(rule_from_dict(RuleDict{{"type", "replace_text"},
                                               {"target_column", "列" + std::to_string(i)},
                                               {"from_text", "全角　スペース"},
                                               {"to_text", "半角 スペース"}}));
    }
    return list;
}

AppSettings settings(qsizetype length)
{
    return AppSettings{QStringLiteral("C:\\入力\\").repeated(length), QStringLiteral("/出力/").repeated(length),
                       QStringLiteral("cp932"), QStringLiteral("週次")};
}

// Writes content of about `size` units of the kind to `path`.
void save(Kind kind, const QString &path, qsizetype size)
{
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

qint64 saved_size(Kind kind, qsizetype size)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("file"));
    save(kind, path, size);
    return QFileInfo(path).size();
}

// Every file below `root` with its bytes; links are listed, not followed.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        files.insert(QDir(root).relativeFilePath(path),
                     info.isSymLink() ? "link to " + info.symLinkTarget().toUtf8()
                     : info.isDir()   ? QByteArray("folder")
                                      : read_bytes(path));
    }
    return files;
}

} // namespace

class TestRobustnessSaves : public QObject {
    Q_OBJECT

    QTemporaryDir _root;

    QString path(const QString &relative) const { return _root.filePath(relative); }

    QString target(Kind kind) const
    {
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
        QVERIFY(QDir(_root.path()).removeRecursively());
        QVERIFY(QDir().mkpath(_root.path()));
        save_csv(table(3), CsvSaveOptions{path(QStringLiteral("out/a.csv")), QStringLiteral("cp932")});
        write_bytes(path(QStringLiteral("out/b.csv")), "\"x\"\r\n\"old\"\r\n");
        save_preset(path(QStringLiteral("data/presets/p.json")), rules(2));
        save_preset(path(QStringLiteral("data/presets/q.json")), rules(1));
        save_settings(settings(1), path(QStringLiteral("data/settings.json")));
    }

    void failed_save_loses_nothing_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<qsizetype>("size");

        const std::pair<const char *, Kind> kinds[] = {
            {"csv", Kind::Csv}, {"preset", Kind::Preset}, {"settings", Kind::Settings}};
        for (const auto &[name, kind] : kinds) {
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
                QVERIFY(QFile::link(path(QStringLiteral("unplugged")), folder));
            }
        }
        const QMap<QString, QByteArray> before = snapshot(_root.path());

        std::optional<FileSizeLimit> limit;
        if (fault == Fault::NothingFits)
            limit.emplace(0);
        if (fault == Fault::HalfFits)
            limit.emplace(saved_size(kind, size) / 2);
        QVERIFY(!limit || limit->active());

        try {
            save(kind, file, size);
            QFAIL("the save reported success");
        } catch (const CsvSaveError &error) {
            QCOMPARE(kind, Kind::Csv);
            QCOMPARE(error.user_message(), QStringLiteral("CSV の保存に失敗しました。"));
            QCOMPARE(error.message(), QStringLiteral("CSV 保存に失敗しました: ") + file);
            QVERIFY(!velmora_gui::testing::cause_text(error).isEmpty());
        } catch (const std::filesystem::filesystem_error &error) {
            // Presets and settings pass the file system's error on; the window words it.
            QVERIFY(kind != Kind::Csv);
            QVERIFY(error.code());
        }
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
            FileSizeLimit limit(saved_size(Kind::Csv, 20000) / 2);
            QVERIFY(limit.active());
            QVERIFY_THROWS_EXCEPTION(CsvSaveError, save(Kind::Csv, target(Kind::Csv), 20000));
        }
        save(Kind::Csv, target(Kind::Csv), 20000);
        QCOMPARE(QFileInfo(target(Kind::Csv)).size(), saved_size(Kind::Csv, 20000));
        QCOMPARE(QDir(path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"a.csv", "b.csv"}));
#else
        QSKIP("needs a file size limit");
#endif
    }
};

QTEST_APPLESS_MAIN(TestRobustnessSaves)
#include "test_robustness_saves.moc"
