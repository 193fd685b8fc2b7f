// Reading a whole file that must be a regular one, of bounded size.
#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <system_error>

namespace velmora_gui::core {

// The bytes of the regular file at `path`, which may hold at most `max_bytes` of
// them. The file is opened without blocking and checked after opening, so that a
// FIFO, a device or a socket is refused without being waited on or acted upon, and
// one that grows while read (a /proc file that never ends) is refused at the cap.
// Throws std::filesystem::filesystem_error naming the path: with the system's error
// code when opening or reading fails, kind_error's for what is not a regular file
// and EFBIG for a file beyond `max_bytes`.
QByteArray read_regular_file(const QString &path, qint64 max_bytes);

// Opens `path` for reading without waiting (a FIFO has no writer to wait for) and
// checks what was opened: the descriptor of a regular file, for the caller to close,
// or -1 with `code` set, kind_error's for anything else.
int open_regular_file(const QString &path, std::error_code &code);

// What the open descriptor `fd` names; fstat's error goes to `code`.
std::filesystem::file_type type_of(int fd, std::error_code &code);

// Why the program reads or writes no entry of this kind, worded as the system words
// "Is a directory": "Is a named pipe", "Is a character device", "Is a block device",
// "Is a socket", "Not a regular file". Nothing for a regular file or none at all.
std::error_code kind_error(std::filesystem::file_type type);

} // namespace velmora_gui::core
