// The few text helpers every unit of the program log's configuration uses.
#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace velmora_gui::logging_detail {

// A message constant (ASCII) as text.
inline QString text(const char *latin1) { return QString::fromLatin1(latin1); }

// The reason an exception gives, as text.
inline QString reason_of(const std::exception &error) { return QString::fromUtf8(error.what()); }

// Refuses what is being read, with `reason`.
[[noreturn]] inline void invalid(const QString &reason) { throw std::invalid_argument(reason.toStdString()); }

} // namespace velmora_gui::logging_detail
