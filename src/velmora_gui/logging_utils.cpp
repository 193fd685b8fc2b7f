/*
 * Holds the two loggers of the process, a program logger and the root, and turns each log call
 * into lines written by their handlers. Configuration prepares a complete pair of loggers first
 * and then swaps it in, so a failure before the swap leaves the pair in force untouched.
 * Configuring, resetting and logging share one state behind one mutex. The paths of the log folder
 * and the default configuration file are derived from the running executable.
 */
#include "velmora_gui/logging_utils.h"

#include "velmora_gui/logging_config.h"
#include "velmora_gui/logging_file.h"
#include "velmora_gui/logging_handlers.h"
#include "velmora_gui/logging_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#ifdef Q_OS_WIN
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace velmora_gui {

using namespace logging_detail;

namespace {

const char *const kNoExecutablePath = "the path of the running executable cannot be read";
const char *const kRootFolder =
    "the application folder cannot be worked out: the executable %1 lies directly in a root folder";
const char *const kLogFolder = "the log folder %1 cannot be created: %2";
const char *const kOutOfMemory = "%1: not enough memory to read and apply it";
const char *const kFailed = "%1: cannot be applied: %2";

constexpr QStringView kLoggerName = u"velmora_gui";
const QString kBuiltinFormat = QStringLiteral("%(asctime)s %(levelname)s %(name)s %(message)s");
const QString kBuiltinDateFormat = QStringLiteral("%Y/%m/%d %H:%M:%S");
// The number of LogLevel::Warning: the root's level before any configuration, and the lowest level
// that reaches standard error when no handler exists.
constexpr int kWarning = 30;

double system_seconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Null means the system clock. Atomic because now_seconds() reads it without the state's mutex.
std::atomic<double (*)()> g_clock{nullptr};

double now_seconds()
{
    double (*const clock)() = g_clock.load();
    return clock ? clock() : system_seconds();
}

// relativeCreated counts from when the program's units were loaded.
const double kLoadTime = system_seconds();

// Works without a QCoreApplication: logging is configured before one exists.
QString executable_path()
{
#ifdef Q_OS_WIN
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // A path that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller length is a whole path. With MAX_PATH at 260, the next attempt has 520
        // characters.
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            throw std::runtime_error(kNoExecutablePath);
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const QString path = QString::fromStdWString(buffer);
#else
    const QString path = QStringLiteral("/proc/self/exe");
#endif
    // Resolves links, including /proc/self/exe itself, and gives an empty text when the file no
    // longer exists.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        throw std::runtime_error(kNoExecutablePath);
    return resolved;
}

// Level 0 means "not set": log_record then takes the root's level for the program logger. Handlers
// are shared because one handler may belong to both loggers.
struct Logger {
    int level = 0;
    std::vector<std::shared_ptr<Handler>> handlers;
    bool propagate = true;
};

// The program logger and the root it passes its records to. Created with the first
// use, so it exists before any configuration.
struct State {
    // Guards both loggers and the line buffer; take it before touching any of them.
    std::mutex mutex;
    Logger root{kWarning, {}, true};
    Logger program;
    const qint64 process = QCoreApplication::applicationPid();
    // Reused for every line, so a record costs no allocation once it has grown.
    QString line;
};

State &state()
{
    static State instance;
    return instance;
}

// Both loggers change under one lock, so a record meets either the old pair or the new one, never
// a mix.
void install(Logger root, Logger program)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // The old handlers (and their files) go when these temporaries do, after the lock.
    std::swap(s.root, root);
    std::swap(s.program, program);
}

const std::shared_ptr<const LineFormat> &message_only()
{
    static const auto format = std::make_shared<const LineFormat>(QStringLiteral("%(message)s"), std::nullopt);
    return format;
}

// A handler that cannot take the record (out of memory) drops it; the others still
// get it.
void write_line(State &s, Handler &handler, const RecordFields &record) noexcept
{
    try {
        s.line.truncate(0);
        handler.format->render(s.line, record);
        s.line.append(u'\n');
        handler.write_record(s.line, record.created);
    } catch (...) {
        // Drops the half-built line together with its memory; the next record starts from an empty
        // buffer.
        s.line = QString();
    }
}

QStringView level_name(LogLevel level)
{
    switch (level) {
    case LogLevel::Info: return u"INFO";
    case LogLevel::Warning: return u"WARNING";
    case LogLevel::Error: return u"ERROR";
    }
    return u"INFO";
}

// Keeps the configured order of handlers. Every name must be a key of `handlers`: value() gives an
// empty pointer for any other, and log_record dereferences the pointers unchecked.
Logger make_logger(const LoggerConfig &config, const QHash<QString, std::shared_ptr<Handler>> &handlers)
{
    Logger logger{config.level, {}, config.propagate};
    for (const QString &name : config.handlers)
        logger.handlers.push_back(handlers.value(name));
    return logger;
}

void apply(const LoggingConfig &config, const QString &file)
{
    // Opening the handlers comes before install(), so an exception here leaves the current
    // configuration working. Without a program logger in the configuration, an empty one passes
    // everything to the root.
    const auto handlers = open_handlers(config, file, message_only(), now_seconds());
    install(make_logger(config.root, handlers),
            config.program_logger ? make_logger(*config.program_logger, handlers) : Logger{});
}

// Control characters of a message shown as \xNN, and the direction marks and line
// separators that would reorder or break it as \uNNNN: a message may quote any text
// of the file, and reaches a terminal or a message box.
std::string escaped(const std::string &message)
{
    const QString text = QString::fromUtf8(message);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (u == 0x200E || u == 0x200F || (u >= 0x2028 && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out.toStdString();
}

} // namespace

// /opt/app/bin/prog gives /opt/app, and /bin/prog gives the root folder itself; only /prog is
// refused, since its folder has no parent.
QString _app_dir_of_executable(const QString &executable)
{
    const QString folder = QFileInfo(executable).absolutePath();
    if (QDir(folder).isRoot())
        throw std::runtime_error(text(kRootFolder).arg(QDir::toNativeSeparators(executable)).toStdString());
    return QFileInfo(folder).absolutePath();
}

QString resolve_app_dir() { return _app_dir_of_executable(executable_path()); }

QString _file_config_log_path(const QString &path) { return QDir::fromNativeSeparators(path); }

void configure_logging(const std::optional<QString> &config_path)
{
    const QString path = config_path.value_or(QFileInfo(executable_path()).absolutePath()
                                              + QStringLiteral("/velmora_gui/logging.ini"));
    _configure_logging_for(resolve_app_dir(), path);
}

void _configure_logging_for(const QString &app_dir, const QString &path)
{
    const QString log_dir = app_dir + QStringLiteral("/log");
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(log_dir.toStdU16String()), error);
    // create_directories reports through `error` instead of throwing, and an existing folder is no
    // error.
    if (error || !QFileInfo(log_dir).isDir()) {
        const QString reason = error ? QString::fromLocal8Bit(error.message())
                                     : QStringLiteral("a file of that name is in the way");
        throw LoggingConfigError(text(kLogFolder).arg(QDir::toNativeSeparators(log_dir), reason).toStdString());
    }
    // Only a file that does not exist is absent: one that cannot be reached is reported.
    const auto found = std::filesystem::symlink_status(std::filesystem::path(path.toStdU16String()), error);
    // symlink_status does not follow a link, so a dangling one counts as found. A status that
    // cannot be read has another type than not_found and also goes to the reader, which has to
    // report it.
    if (found.type() != std::filesystem::file_type::not_found) {
        const QHash<QString, QString> defaults{
            {QStringLiteral("log_file"), _file_config_log_path(log_dir + QStringLiteral("/app.log"))}};
        const QString shown = QDir::toNativeSeparators(path);
        try {
            apply(read_logging_config(path, defaults), path);
        } catch (const LoggingConfigError &) {
            // Must come before the std::exception handler, which would otherwise wrap a finished
            // message in a second one.
            throw;
        } catch (const std::bad_alloc &) {
            throw LoggingConfigError(text(kOutOfMemory).arg(shown).toStdString());
        } catch (const std::exception &error) {
            throw LoggingConfigError(text(kFailed).arg(shown, QString::fromUtf8(error.what())).toStdString());
        }
        return;
    }
    configure_builtin_logging();
}

void configure_builtin_logging()
{
    static const auto format = std::make_shared<const LineFormat>(kBuiltinFormat, kBuiltinDateFormat);
    // The root's 20 is LogLevel::Info. The empty program logger has level 0 and propagates, so it
    // takes that level and the root's handler.
    install(Logger{20, {std::make_shared<StreamHandler>(0, format, stderr)}, true}, Logger{});
}

void _reset_logging() { install(Logger{kWarning, {}, true}, Logger{}); }

// relativeCreated still subtracts the load time taken from the system clock, whatever clock is set
// here.
void _set_clock(double (*clock)()) { g_clock.store(clock); }

void ignore_write_signals()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

// Escaping here covers every throw, so callers pass their text raw.
LoggingConfigError::LoggingConfigError(const std::string &message) : std::runtime_error(escaped(message)) {}

void log_record(LogLevel level, const LogMessage &message, const QVariantList &args) noexcept
{
    try {
        const int levelno = int(level);
        State &s = state();
        // Held until the last handler has written, since they share one line buffer. Code that
        // runs under it must not log: the mutex is not recursive.
        std::lock_guard lock(s.mutex);
        // With the root at 30, an Info record (20) is dropped if the program level is 0, but
        // passes if it is 20.
        const int effective = s.program.level != 0 ? s.program.level : s.root.level;
        if (levelno < effective)
            return;

        const double created = now_seconds();
        RecordFields record;
        record.levelno = levelno;
        record.levelname = level_name(level);
        record.name = kLoggerName;
        record.created = created;
        record.relative_created = (created - kLoadTime) * 1000;
        record.process = s.process;
        record.thread = quint64(reinterpret_cast<quintptr>(QThread::currentThreadId()));
        record.thread_name = u"MainThread";
        record.process_name = u"MainProcess";
        record.where = message.where;
        QString filled;
        bool message_ready = false;
        // Fills the message at most once, and only when some handler wants it. `filled` lives
        // outside the lambda so that the text outlasts it.
        const auto prepare = [&] {
            if (message_ready)
                return;
            if (args.isEmpty()) {
                record.message = message.text;
            } else {
                filled = fill_message(message.text, args);
                record.message = filled;
            }
            message_ready = true;
        };

        int handlers_seen = 0;
        const auto emit_to = [&](const Logger &logger) {
            for (const std::shared_ptr<Handler> &handler : logger.handlers) {
                // Counts handlers that decline too: a warning refused by a sole handler at level
                // 40 stays silent instead of going to standard error.
                ++handlers_seen;
                if (levelno >= handler->level && !handler->discards()) {
                    prepare();
                    write_line(s, *handler, record);
                }
            }
        };
        emit_to(s.program);
        // The root's own level is not checked for passed-on records, only its handlers' levels. A
        // handler held by both loggers writes the record twice.
        if (s.program.propagate)
            emit_to(s.root);
        // Nowhere to go: warnings and errors still reach standard error, as the message.
        if (handlers_seen == 0 && levelno >= kWarning) {
            prepare();
            StreamHandler last_resort(0, message_only(), stderr);
            write_line(s, last_resort, record);
        }
    } catch (...) {
        // Logging never stops the program: the record is dropped.
    }
}

} // namespace velmora_gui
