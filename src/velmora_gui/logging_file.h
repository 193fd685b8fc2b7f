// Opening the files of logging.ini and its handlers.
#pragma once

#include <QFile>
#include <QString>

#include <memory>

namespace velmora_gui::logging_detail {

enum class FileUse {
    Read,
    Append, // creating nothing: null for a missing file whose folder would take it
    Create, // for appending, created here: one that exists is refused (EEXIST)
};

// Opens `path` without ever blocking: what it names is checked before the open and
// again on the opened file, and the open itself cannot wait for a FIFO put in its
// place meanwhile. Only a regular file passes, and for writing the null device too;
// never one of a pseudo file system such as /proc or /sys.
// Throws std::invalid_argument with the reason.
std::unique_ptr<QFile> open_checked(const QString &path, FileUse use);

} // namespace velmora_gui::logging_detail
