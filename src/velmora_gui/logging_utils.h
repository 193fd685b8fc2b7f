// The application folder and the program logger.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include "velmora_gui/source_location.h"
#include <stdexcept>
#include <string>
#include <type_traits>

namespace velmora_gui {

// A logging configuration that cannot be applied: the log folder cannot be created,
// or logging.ini is unreadable or rejected. what() is UTF-8 and names the file and,
// where one applies, the section and the key. Control characters in it are shown
// as \xNN, direction marks and line separators as \uNNNN.
class LoggingConfigError : public std::runtime_error {
public:
    explicit LoggingConfigError(const std::string &message);
};

// The parent of the folder that holds the running executable; absolute, links
// resolved, worked out afresh on every call. Creates nothing. Throws
// std::runtime_error for an executable directly in a root folder.
QString resolve_app_dir();

// The application folder for an executable at `executable` (an absolute path, links
// already resolved): the parent of its folder. Throws std::runtime_error for an
// executable directly in a root folder.
QString _app_dir_of_executable(const QString &executable);

// `path` with forward slashes as separators.
QString _file_config_log_path(const QString &path);

// Creates log/ under the application folder, then applies
// <exe dir>/velmora_gui/logging.ini when it exists, else the built-in configuration.
// Only a file that does not exist counts as absent: one that exists but cannot be
// reached or read is rejected. Log files are created or emptied only once the whole
// configuration is accepted.
// Throws LoggingConfigError (and std::runtime_error from resolve_app_dir); on a
// failure the configuration in force stays as it was.
void configure_logging(const std::optional<QString> &config_path = std::nullopt);

// configure_logging with `app_dir` as the application folder and `config_path` as the
// configuration file; configure_logging passes resolve_app_dir() and its own path.
// For tests.
void _configure_logging_for(const QString &app_dir, const QString &config_path);

// The built-in configuration: the root at INFO, one handler on standard error with
// "%(asctime)s %(levelname)s %(name)s %(message)s" and "%Y/%m/%d %H:%M:%S".
// Never fails; start-up falls back to it when configure_logging throws.
void configure_builtin_logging();

// Back to the state before any configuration: no handlers, root at WARNING, so that
// only warnings and errors reach standard error, as the bare message. For tests.
void _reset_logging();

// Keeps a write that cannot go through from ending the process: past a file size
// limit it fails with EFBIG, into a pipe whose reader has gone with EPIPE, and the
// record is dropped like one on a full disk. Called first thing by the program.
void ignore_write_signals();

// Records take their time from `clock` (seconds since the epoch), and timed rotation
// counts from it; nullptr restores the system clock. For tests.
void _set_clock(double (*clock)());

enum class LogLevel { Info = 20, Warning = 30, Error = 40 };

// A message with the place it is logged from, which line formats can show.
struct LogMessage {
    template <typename Text>
        requires std::is_constructible_v<QString, const Text &>
    LogMessage(const Text &text, SourceLocation where = SourceLocation::current())
        : text(text), where(where) {}

    QString text;
    SourceLocation where;
};

// One record on the logger "velmora_gui"; %-placeholders in `message` are filled
// from `args` only when a handler writes it, and not at all when `args` is empty.
// Never throws: a record that cannot be formatted or written (out of memory
// included) is dropped, so that logging can report from inside a catch block.
void log_record(LogLevel level, const LogMessage &message, const QVariantList &args) noexcept;

namespace detail {
template <typename T>
QVariant log_arg(const T &value)
{
    if constexpr (std::is_convertible_v<const T &, const char *>)
        return QString::fromUtf8(static_cast<const char *>(value));
    else if constexpr (std::is_same_v<T, std::string>)
        return QString::fromStdString(value);
    else
        return QVariant::fromValue(value);
}
} // namespace detail

template <typename... Args>
void log_info(const LogMessage &message, const Args &...args) noexcept
{
    try {
        log_record(LogLevel::Info, message, QVariantList{detail::log_arg(args)...});
    } catch (...) {
        // The arguments could not be kept: the record is dropped.
    }
}
template <typename... Args>
void log_warning(const LogMessage &message, const Args &...args) noexcept
{
    try {
        log_record(LogLevel::Warning, message, QVariantList{detail::log_arg(args)...});
    } catch (...) {
        // The arguments could not be kept: the record is dropped.
    }
}
template <typename... Args>
void log_error(const LogMessage &message, const Args &...args) noexcept
{
    try {
        log_record(LogLevel::Error, message, QVariantList{detail::log_arg(args)...});
    } catch (...) {
        // The arguments could not be kept: the record is dropped.
    }
}

} // namespace velmora_gui
