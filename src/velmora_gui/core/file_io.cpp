#include "velmora_gui/core/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace velmora_gui::core {

std::filesystem::path fs_path(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool write_all(QIODevice &device, QByteArrayView bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 count = device.write(bytes.data() + done, bytes.size() - done);
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

void replace_file(const QString &path, QByteArrayView bytes)
{
    replace_file(path, [bytes](QIODevice &device) { return write_all(device, bytes); });
}

void replace_file(const QString &path, const std::function<bool(QIODevice &)> &write)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::filesystem::filesystem_error("cannot create the folder", fs_path(folder),
                                                std::make_error_code(std::errc::io_error));
    QSaveFile out(path);
    const bool written = out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && write(out);
    if (!written || !out.commit()) {
        // QSaveFile keeps only a description of the failure, no system error code.
        throw std::filesystem::filesystem_error("cannot write the file (" + out.errorString().toStdString() + ")", fs_path(path),
                                                std::make_error_code(std::errc::io_error));
    }
}

} // namespace velmora_gui::core
