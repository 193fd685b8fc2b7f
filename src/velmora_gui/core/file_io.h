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
// file as it was. The replacement is a new file with the old one's mode, and its
// owner and group where the user may give them (root may); other hard links keep the
// old content. In a folder that takes no new files, or a sticky one where the user
// owns neither the file nor the folder, a file that may be written is written over in
// place instead, once the whole content is made: a failed write can leave it partly
// written, and a file that another save is writing in place is refused. A link is
// followed from the absolute path: the file it leads to is replaced; in a sticky
// folder that everyone may write, a link that is neither the user's nor the folder
// owner's is refused (EACCES), as the kernel refuses it where links are protected.
// Only a regular file is written or replaced; anything else (a folder, a
// named pipe, a device, a socket) is refused before it is opened for writing, and a
// read-only file is never replaced. A file size limit fails the write (EFBIG) instead
// of ending the process. Throws std::filesystem::filesystem_error naming the path
// (the folder's, when that cannot be created) with the system's error code, or
// "Is a named pipe" and the like for what is not a regular file.
void replace_file(const QString &path, QByteArrayView bytes);

// replace_file for content made piece by piece: `write` hands the pieces to
// write_all on the device (open unbuffered) and returns false once the device
// refuses one. A `write` that returns false or throws leaves an existing file as it
// was, also in place.
void replace_file(const QString &path, const std::function<bool(QIODevice &)> &write);

} // namespace velmora_gui::core
