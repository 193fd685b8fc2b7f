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
    // What SIGXFSZ does past the limit: ignored, as the program's entry has it
    // before any window exists, or its default, which ends the process, so that
    // the code under test has to keep it from doing so on its own.
    enum class Signal { IgnoredAsAtStart, Default };

    explicit FileSizeLimit(rlim_t bytes, Signal signal = Signal::IgnoredAsAtStart)
    {
        getrlimit(RLIMIT_FSIZE, &_saved);
        _handler = std::signal(SIGXFSZ, signal == Signal::Default ? SIG_DFL : SIG_IGN);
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
