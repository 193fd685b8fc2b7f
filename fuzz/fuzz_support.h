// What the fuzz targets share: a scratch file per process, and the one way a
// target reports a broken contract.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace velmora_fuzz {

// Prints why and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void broken(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "contract broken: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline void check(bool ok, const char *what, const QString &detail = QString())
{
    if (!ok)
        broken(what, detail);
}

// A private folder for the life of the process; several fuzzing jobs each get one.
inline const QTemporaryDir &scratch_dir()
{
    static const QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/velmora-fuzz-XXXXXX"));
    check(dir.isValid(), "scratch folder", dir.errorString());
    return dir;
}

inline QString scratch_path(const QString &name)
{
    return scratch_dir().filePath(name);
}

// Replaces the file with exactly these bytes.
inline QString write_scratch(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = scratch_path(name);
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "open scratch file", file.errorString());
    const auto written = file.write(reinterpret_cast<const char *>(data), qint64(size));
    check(written == qint64(size), "write scratch file", file.errorString());
    return path;
}

} // namespace velmora_fuzz
