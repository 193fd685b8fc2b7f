// The args value of a logging.ini handler: a literal tuple, never evaluated.
#pragma once

#include "velmora_gui/logging_ini.h"

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

namespace velmora_gui::logging_detail {

enum class StreamTarget { Stderr, Stdout };

struct TupleItem {
    enum class Kind { Text, Number, Bool, None, Stream } kind;
    QString text;
    double number = 0; // a Number, or 1 and 0 for True and False
    StreamTarget stream = StreamTarget::Stderr;
};

// `s` as a tuple of quoted texts (with the escapes of a Python text), numbers,
// True, False, None, sys.stderr and sys.stdout. Inside a quoted text an offered value (`offered`, as
// IniDocument::expanded gives them) stays exactly as offered. Throws
// std::invalid_argument with the reason.
std::vector<TupleItem> parse_tuple(QStringView s, const Spans &offered);

// `s` as a literal dict {'name': value, ...} of the values that parse_tuple reads,
// in the order written. Throws std::invalid_argument with the reason.
std::vector<std::pair<QString, TupleItem>> parse_kwargs(QStringView s, const Spans &offered);

} // namespace velmora_gui::logging_detail
