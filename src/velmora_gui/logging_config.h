// The logging.ini reader.
#pragma once

#include "velmora_gui/logging_args.h"
#include "velmora_gui/logging_file.h"
#include "velmora_gui/logging_format.h"
#include "velmora_gui/logging_handlers.h"
#include "velmora_gui/logging_utils.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace velmora_gui::logging_detail {

enum class HandlerKind { Stream, Null, File, Rotating, TimedRotating, Watched };

// One [handler_X] with its arguments, checked for its class.
struct HandlerConfig {
    QString name;
    HandlerKind kind = HandlerKind::Stream;
    StreamTarget stream = StreamTarget::Stderr;
    QString filename;     // absolute
    QString filename_key; // "args" or "kwargs": where it was given
    FileMode mode = FileMode::Append;
    FileEncoding encoding;
    bool delay = false;
    qint64 max_bytes = 0;  // RotatingFileHandler
    qint64 backup_count = 0; // both rotating handlers
    QString when = QStringLiteral("H"); // TimedRotatingFileHandler: S M H D MIDNIGHT W0-W6
    qint64 interval = 1;
    bool utc = false;
    int level = 0;
    QString formatter; // empty: "%(message)s"

    bool to_file() const { return kind != HandlerKind::Stream && kind != HandlerKind::Null; }
};

struct LoggerConfig {
    int level = 0; // 0: not set
    QStringList handlers;
    bool propagate = true;
};

struct FormatterConfig {
    QString name;
    QString format;
    std::optional<QString> datefmt;
    FormatStyle style = FormatStyle::Percent;
    bool validate = true;
};

// A checked configuration: every handler and formatter that a logger names exists,
// every format compiles, the args and kwargs of every handler suit its class.
struct LoggingConfig {
    std::vector<FormatterConfig> formatters;
    std::vector<HandlerConfig> handlers;
    LoggerConfig root;
    // The [logger_X] whose qualname is velmora_gui, if any.
    std::optional<LoggerConfig> program_logger;
};

// The level a name stands for (DEBUG 10 ... CRITICAL 50, NOTSET 0), or nullopt.
std::optional<int> level_of_name(QStringView name);

// Parses `text` (the content of `file`, which only names it in messages) in the
// classic logging configuration layout. `defaults` are offered as literal values
// under [DEFAULT]; the file's own [DEFAULT] entries take precedence. Inside a quoted
// text of args an offered value stays exactly as offered: no character of it ends
// the text or begins an escape. Throws
// LoggingConfigError naming the file, section and key.
LoggingConfig parse_logging_config(QStringView text, const QString &file,
                                   const QHash<QString, QString> &defaults);

// The handlers of `config` by name, each file open (or, when delayed, checked). Every
// file is checked before any is created, a file created here is removed when a later
// one fails, and files of mode 'w' are emptied last, so that a refused configuration
// leaves every file as it was. `file` names logging.ini in messages; `now` is the
// time that timed rotation counts from when its file does not exist. Throws
// LoggingConfigError.
QHash<QString, std::shared_ptr<Handler>> open_handlers(const LoggingConfig &config, const QString &file,
                                                       const std::shared_ptr<const LineFormat> &message_only,
                                                       double now);

// Reads `path` as UTF-8 (a leading byte-order mark is dropped) and parses it.
LoggingConfig read_logging_config(const QString &path, const QHash<QString, QString> &defaults);

} // namespace velmora_gui::logging_detail
