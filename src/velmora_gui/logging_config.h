// The logging.ini reader.
#pragma once

#include "velmora_gui/logging_args.h"
#include "velmora_gui/logging_format.h"
#include "velmora_gui/logging_utils.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace velmora_gui::logging_detail {

struct HandlerConfig {
    QString name;
    bool to_file = false;
    StreamTarget stream = StreamTarget::Stderr;
    QString filename; // absolute
    bool truncate = false; // mode "w"
    int level = 0;
    QString formatter; // empty: "%(message)s"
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
};

// A checked configuration: every handler and formatter that a logger names exists,
// every format compiles, every args tuple suits its class.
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

// Reads `path` as UTF-8 (a leading byte-order mark is dropped) and parses it.
LoggingConfig read_logging_config(const QString &path, const QHash<QString, QString> &defaults);

} // namespace velmora_gui::logging_detail
