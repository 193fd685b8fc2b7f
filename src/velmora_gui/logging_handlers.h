// The handlers of the program logger: where formatted records go.
#pragma once

#include "velmora_gui/logging_format.h"

#include <QFile>
#include <QtGlobal>

#include <cstdio>
#include <memory>

namespace velmora_gui::logging_detail {

class Handler {
public:
    Handler(int level, std::shared_ptr<const LineFormat> format, std::FILE *stream)
        : level(level), format(std::move(format)), _stream(stream) {}
    Handler(int level, std::shared_ptr<const LineFormat> format, std::unique_ptr<QFile> file)
        : level(level), format(std::move(format)), _file(std::move(file)) {}

    // One record per call, flushed at once, so that a crash loses nothing written.
    // A failed write is dropped: logging must never stop the program.
    void write(const char *bytes, qsizetype size);

    const int level;
    const std::shared_ptr<const LineFormat> format;

private:
    std::FILE *_stream = nullptr;
    std::unique_ptr<QFile> _file;
};

} // namespace velmora_gui::logging_detail
