// Small file and error helpers shared by the tests.
#pragma once

#include "velmora_gui/errors.h"
#include "velmora_gui/file_nodes.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QTest>

#include <exception>

namespace velmora_gui::testing {

// Writes `bytes` to the file at `path`, creating its folder.
inline void write_bytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The bytes of the file at `path`, or "<unreadable>" when it cannot be read.
inline QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The description of the lower-level failure an error was made from.
inline QString cause_text(const VelmoraError &error)
{
    try {
        std::rethrow_exception(error.cause());
    } catch (const std::exception &cause) {
        return QString::fromUtf8(cause.what());
    } catch (...) {
    }
    return QString();
}

// Every file below `root` with its bytes; links are listed, not followed.
inline QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // A named pipe is not read: that would wait for a writer.
        files.insert(QDir(root).relativeFilePath(path),
                     info.isSymLink() ? "link to " + info.symLinkTarget().toUtf8()
                     : info.isDir()   ? QByteArray("folder")
                     : info.isFile()  ? read_bytes(path)
                                      : node_state(path).toUtf8());
    }
    return files;
}

} // namespace velmora_gui::testing
