#include "velmora_gui/logging_handlers.h"

#include <cerrno>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace velmora_gui::logging_detail {

void Handler::write(const char *bytes, qsizetype size)
{
    if (_file) {
        _file->write(bytes, size);
        return;
    }
#ifndef Q_OS_WIN
    // Standard error holds nothing in its buffer (the C library leaves it
    // unbuffered), so the record can go out as one write(2), without fwrite's
    // locking and its flush on every record.
    if (_stream == stderr) {
        const int fd = fileno(_stream);
        for (qsizetype done = 0; done < size;) {
            const ssize_t count = ::write(fd, bytes + done, size_t(size - done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return;
            done += count;
        }
        return;
    }
#endif
    std::fwrite(bytes, 1, size_t(size), _stream);
    std::fflush(_stream);
}

} // namespace velmora_gui::logging_detail
