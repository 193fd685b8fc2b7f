// Makes the process unable to write more than a few bytes into any file, so that
// tests can watch a save fail halfway without needing a read-only folder (which
// does not stop root).
#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_saved);
        // Past the limit a write fails with EFBIG instead of the process being killed.
        _handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, _saved.rlim_max};
        _active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool active() const { return _active; }

private:
    rlimit _saved{};
    void (*_handler)(int) = nullptr;
    bool _active = false;
};
#endif
