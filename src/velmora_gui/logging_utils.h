// The application folder and the program logger.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace velmora_gui {

// The parent of the folder that holds the running executable; absolute, links
// resolved, worked out afresh on every call. Creates nothing.
QString resolve_app_dir();

// Creates log/ under the application folder, then applies
// <exe dir>/velmora_gui/logging.ini when it exists, else the built-in configuration.
void configure_logging(const std::optional<QString> &config_path = std::nullopt);

enum class LogLevel { Info = 20, Warning = 30, Error = 40 };

// One record on the logger "velmora_gui"; %-placeholders in `message` are filled
// from `args` only when a handler writes it, and not at all when `args` is empty.
void log_record(LogLevel level, const QString &message, const QVariantList &args);

template <typename... Args>
void log_info(const QString &message, const Args &...args)
{
    log_record(LogLevel::Info, message, QVariantList{QVariant::fromValue(args)...});
}
template <typename... Args>
void log_warning(const QString &message, const Args &...args)
{
    log_record(LogLevel::Warning, message, QVariantList{QVariant::fromValue(args)...});
}
template <typename... Args>
void log_error(const QString &message, const Args &...args)
{
    log_record(LogLevel::Error, message, QVariantList{QVariant::fromValue(args)...});
}

} // namespace velmora_gui
