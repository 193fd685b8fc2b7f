#include "velmora_gui/logging_config.h"

#include "velmora_gui/logging_args.h"
#include "velmora_gui/logging_file.h"
#include "velmora_gui/logging_ini.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <stdexcept>
#include <utility>

namespace velmora_gui::logging_detail {

namespace {

// File-level messages: %1 is the file.
const char *const kUnreadable = "%1: cannot be read: %2";
const char *const kNotUtf8 = "%1: is not valid UTF-8";
const char *const kTooLarge = "%1: is larger than %2 bytes, far beyond any logging configuration";
const char *const kMissingSection = "%1: section [%2] is missing";
const char *const kMissingNamedSection = "%1: section [%2], named by section [%3] key \"%4\", is missing";

// Reasons for a bad value.
const char *const kEmptyName = "the list has an empty name";
const char *const kRootNotListed = "root is not listed";
const char *const kUnknownLevel = "unknown level \"%1\"";
const char *const kBadPropagate = "propagate must be 0 or 1, found \"%1\"";
const char *const kHandlerNotListed = "handler \"%1\" is not listed in section [handlers] key \"keys\"";
const char *const kFormatterNotListed = "formatter \"%1\" is not listed in section [formatters] key \"keys\"";
const char *const kUnknownClass = "unknown handler class \"%1\" (StreamHandler or FileHandler)";
const char *const kUnknownFormatterClass = "unknown formatter class \"%1\" (logging.Formatter)";
const char *const kStyle = "only the % style is supported, found \"%1\"";
const char *const kKwargs = "keyword arguments are not supported; give the values in args";
const char *const kStreamArgs = "StreamHandler takes (), (sys.stderr,) or (sys.stdout,)";
const char *const kFileArgs = "FileHandler takes (filename[, mode[, encoding]]) with texts";
const char *const kFileName = "the file name is empty";
const char *const kFileMode = "the mode must be \"a\" or \"w\", found \"%1\"";
const char *const kFileEncoding = "the encoding must be \"utf-8\", found \"%1\"";

constexpr qint64 kMaxFileSize = 1024 * 1024;

QString text(const char *latin1) { return QString::fromLatin1(latin1); }

QString reason_of(const std::exception &error) { return QString::fromUtf8(error.what()); }

// The names of a list such as keys=, in order, each once.
struct Names {
    QStringList list;
    QSet<QString> set;
    bool contains(const QString &name) const { return set.contains(name); }
};

Names name_list(const IniDocument &ini, const QString &section, const QString &key)
{
    const QString value = ini.required(section, key);
    Names names;
    if (value.isEmpty())
        return names;
    for (const QStringView part : QStringView(value).split(u',')) {
        const QString name = part.trimmed().toString();
        if (name.isEmpty())
            ini.bad_value(section, key, text(kEmptyName));
        if (!names.set.contains(name)) {
            names.set.insert(name);
            names.list.append(name);
        }
    }
    return names;
}

void require_section(const IniDocument &ini, const QString &section, const QString &named_in,
                     const QString &key)
{
    if (!ini.has_section(section))
        throw LoggingConfigError(
            text(kMissingNamedSection).arg(ini.file(), excerpt(section), named_in, key).toStdString());
}

int level_value(const IniDocument &ini, const QString &section)
{
    const QString name = *ini.value(section, QStringLiteral("level"));
    const std::optional<int> level = level_of_name(name);
    if (!level)
        ini.bad_value(section, QStringLiteral("level"), text(kUnknownLevel).arg(excerpt(name)));
    return *level;
}

LoggerConfig read_logger(const IniDocument &ini, const QString &section, const Names &handlers,
                         int default_level)
{
    LoggerConfig logger;
    logger.level = ini.raw(section, QStringLiteral("level")) ? level_value(ini, section) : default_level;
    logger.handlers = name_list(ini, section, QStringLiteral("handlers")).list;
    for (const QString &handler : logger.handlers) {
        if (!handlers.contains(handler))
            ini.bad_value(section, QStringLiteral("handlers"), text(kHandlerNotListed).arg(excerpt(handler)));
    }
    if (const std::optional<QString> propagate = ini.value(section, QStringLiteral("propagate"))) {
        bool ok = false;
        const int value = propagate->trimmed().toInt(&ok);
        if (!ok)
            ini.bad_value(section, QStringLiteral("propagate"), text(kBadPropagate).arg(excerpt(*propagate)));
        logger.propagate = value != 0;
    }
    return logger;
}

HandlerConfig read_handler(const IniDocument &ini, const QString &name, const Names &formatters)
{
    const QString section = QStringLiteral("handler_") + name;
    HandlerConfig handler;
    handler.name = name;
    const QString class_key = QStringLiteral("class");
    const QString class_name = ini.required(section, class_key).trimmed();
    if (class_name == u"StreamHandler" || class_name == u"logging.StreamHandler")
        handler.to_file = false;
    else if (class_name == u"FileHandler" || class_name == u"logging.FileHandler")
        handler.to_file = true;
    else
        ini.bad_value(section, class_key, text(kUnknownClass).arg(excerpt(class_name)));

    if (const std::optional<QString> kwargs = ini.value(section, QStringLiteral("kwargs"));
        kwargs && kwargs->trimmed() != u"{}")
        ini.bad_value(section, QStringLiteral("kwargs"), text(kKwargs));

    const QString args_key = QStringLiteral("args");
    std::vector<TupleItem> args;
    try {
        const Expansion value = ini.expanded(section, args_key).value_or(Expansion{QStringLiteral("()"), {}, 0});
        args = parse_tuple(value.text, value.offered);
    } catch (const std::invalid_argument &error) {
        ini.bad_value(section, args_key, reason_of(error));
    }
    if (!handler.to_file) {
        if (args.size() > 1 || (args.size() == 1 && args[0].kind != TupleItem::Kind::Stream))
            ini.bad_value(section, args_key, text(kStreamArgs));
        if (!args.empty())
            handler.stream = args[0].stream;
    } else {
        if (args.empty() || args.size() > 3)
            ini.bad_value(section, args_key, text(kFileArgs));
        for (const TupleItem &item : args) {
            if (item.kind != TupleItem::Kind::Text)
                ini.bad_value(section, args_key, text(kFileArgs));
        }
        if (args[0].text.isEmpty())
            ini.bad_value(section, args_key, text(kFileName));
        handler.filename = QFileInfo(args[0].text).absoluteFilePath();
        if (args.size() > 1) {
            if (args[1].text != u"a" && args[1].text != u"w")
                ini.bad_value(section, args_key, text(kFileMode).arg(excerpt(args[1].text)));
            handler.truncate = args[1].text == u"w";
        }
        if (args.size() > 2) {
            const QString encoding = args[2].text.toLower();
            if (encoding != u"utf-8" && encoding != u"utf8")
                ini.bad_value(section, args_key, text(kFileEncoding).arg(excerpt(args[2].text)));
        }
    }
    if (ini.raw(section, QStringLiteral("level")))
        handler.level = level_value(ini, section);
    handler.formatter = ini.value(section, QStringLiteral("formatter")).value_or(QString()).trimmed();
    if (!handler.formatter.isEmpty() && !formatters.contains(handler.formatter))
        ini.bad_value(section, QStringLiteral("formatter"), text(kFormatterNotListed).arg(excerpt(handler.formatter)));
    return handler;
}

FormatterConfig read_formatter(const IniDocument &ini, const QString &name)
{
    const QString section = QStringLiteral("formatter_") + name;
    FormatterConfig formatter;
    formatter.name = name;
    // format and datefmt are read raw: their %(...)s are placeholders, not references.
    formatter.format = ini.raw(section, QStringLiteral("format")).value_or(QString());
    formatter.datefmt = ini.raw(section, QStringLiteral("datefmt"));
    if (formatter.datefmt && formatter.datefmt->isEmpty())
        formatter.datefmt.reset();
    if (const std::optional<QString> style = ini.raw(section, QStringLiteral("style")); style && *style != u"%")
        ini.bad_value(section, QStringLiteral("style"), text(kStyle).arg(excerpt(*style)));
    if (const std::optional<QString> class_name = ini.value(section, QStringLiteral("class"));
        class_name && !class_name->isEmpty() && *class_name != u"logging.Formatter")
        ini.bad_value(section, QStringLiteral("class"), text(kUnknownFormatterClass).arg(excerpt(*class_name)));
    try {
        LineFormat(formatter.format, std::nullopt);
    } catch (const std::invalid_argument &error) {
        ini.bad_value(section, QStringLiteral("format"), reason_of(error));
    }
    try {
        LineFormat(formatter.format, formatter.datefmt);
    } catch (const std::invalid_argument &error) {
        ini.bad_value(section, QStringLiteral("datefmt"), reason_of(error));
    }
    return formatter;
}

} // namespace

// --- configuration ------------------------------------------------------------------

std::optional<int> level_of_name(QStringView name)
{
    static const std::pair<const char16_t *, int> levels[] = {
        {u"CRITICAL", 50}, {u"FATAL", 50}, {u"ERROR", 40}, {u"WARNING", 30}, {u"WARN", 30},
        {u"INFO", 20},     {u"DEBUG", 10}, {u"NOTSET", 0}};
    for (const auto &[level_name, value] : levels) {
        if (name == QStringView(level_name))
            return value;
    }
    return std::nullopt;
}

LoggingConfig parse_logging_config(QStringView content, const QString &file,
                                   const QHash<QString, QString> &defaults)
{
    const IniDocument ini(content, file, defaults);
    for (const char *section : {"loggers", "handlers", "formatters"}) {
        if (!ini.has_section(text(section)))
            throw LoggingConfigError(text(kMissingSection).arg(file, text(section)).toStdString());
    }
    const QString keys = QStringLiteral("keys");
    LoggingConfig config;

    const Names formatters = name_list(ini, QStringLiteral("formatters"), keys);
    for (const QString &name : formatters.list) {
        require_section(ini, QStringLiteral("formatter_") + name, QStringLiteral("formatters"), keys);
        config.formatters.push_back(read_formatter(ini, name));
    }

    const Names handlers = name_list(ini, QStringLiteral("handlers"), keys);
    for (const QString &name : handlers.list) {
        require_section(ini, QStringLiteral("handler_") + name, QStringLiteral("handlers"), keys);
        config.handlers.push_back(read_handler(ini, name, formatters));
    }

    const Names loggers = name_list(ini, QStringLiteral("loggers"), keys);
    if (!loggers.contains(QStringLiteral("root")))
        ini.bad_value(QStringLiteral("loggers"), keys, text(kRootNotListed));
    for (const QString &name : loggers.list) {
        const QString section = QStringLiteral("logger_") + name;
        require_section(ini, section, QStringLiteral("loggers"), keys);
        if (name == u"root") {
            // The root's level stays at its initial WARNING when the file gives none.
            config.root = read_logger(ini, section, handlers, 30);
            continue;
        }
        const QString qualname = ini.required(section, QStringLiteral("qualname")).trimmed();
        LoggerConfig logger = read_logger(ini, section, handlers, 0);
        if (qualname == u"velmora_gui")
            config.program_logger = std::move(logger);
    }
    return config;
}

LoggingConfig read_logging_config(const QString &path, const QHash<QString, QString> &defaults)
{
    const QString shown = QDir::toNativeSeparators(path);
    std::unique_ptr<QFile> file;
    try {
        file = open_checked(path, FileUse::Read);
    } catch (const std::invalid_argument &error) {
        throw LoggingConfigError(text(kUnreadable).arg(shown, reason_of(error)).toStdString());
    }
    // One byte more than the cap tells a file that is too large, however large it is
    // or claims to be.
    QByteArray bytes = file->read(kMaxFileSize + 1);
    if (file->error() != QFileDevice::NoError)
        throw LoggingConfigError(text(kUnreadable).arg(shown, file->errorString()).toStdString());
    if (bytes.size() > kMaxFileSize)
        throw LoggingConfigError(text(kTooLarge).arg(shown).arg(kMaxFileSize).toStdString());
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString content = decoder.decode(bytes);
    if (decoder.hasError())
        throw LoggingConfigError(text(kNotUtf8).arg(shown).toStdString());
    return parse_logging_config(content, shown, defaults);
}

} // namespace velmora_gui::logging_detail
