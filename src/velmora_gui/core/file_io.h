// Writing files so that a failure never leaves a truncated one behind.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <filesystem>
#include <functional>

class QIODevice;

namespace velmora_gui::core {

// The file-system form of a path held as text (wide on Windows).
std::filesystem::path fs_path(const QString &path);

// Writes all of `bytes`, going on after short writes; false when the device
// refuses (its errorString() says why). The device must be open unbuffered: Qt 6.4's
// buffered flush takes a short write (a full disk, a file size limit) for success.
bool write_all(QIODevice &device, QByteArrayView bytes);

// Creates the file's folder with its parents, then writes `bytes` to a temporary
// file that replaces `path` only once complete, so a failed write leaves an existing
// file as it was. In a folder that takes no new files, a file that may be written is
// written over in place instead, and a failed write can leave it partly written. A
// link is followed: the file it leads to is replaced. A read-only file is never
// replaced. Throws std::filesystem::filesystem_error naming the path (the folder's,
// when that cannot be created) with the system's error code.
void replace_file(const QString &path, QByteArrayView bytes);

// replace_file for content made piece by piece: `write` hands the pieces to
// write_all on the device (open unbuffered) and returns false once the device
// refuses one. An exception from `write` also leaves an existing file as it was.
void replace_file(const QString &path, const std::function<bool(QIODevice &)> &write);

} // namespace velmora_gui::core
