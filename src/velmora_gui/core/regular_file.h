// Reading a whole file that must be a regular one, of bounded size.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmora_gui::core {

// The bytes of the regular file at `path`, which may hold at most `max_bytes` of
// them. The file is opened without blocking and checked after opening, so that a
// FIFO, a device or a socket is refused without being waited on or acted upon, and
// one that grows while read (a /proc file that never ends) is refused at the cap.
// Throws std::filesystem::filesystem_error naming the path: with the system's error
// code when opening or reading fails, EISDIR for a folder, ENOTSUP for anything else
// that is not a regular file and EFBIG for a file beyond `max_bytes`.
QByteArray read_regular_file(const QString &path, qint64 max_bytes);

} // namespace velmora_gui::core
