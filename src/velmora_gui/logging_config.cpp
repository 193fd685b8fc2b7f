/*
 * Turns the text of logging.ini into a checked LoggingConfig and, in a separate step, into live
 * handlers. read_logging_config loads and decodes the file and passes it to parse_logging_config,
 * which reads formatters, then handlers, then loggers, so that each stage can test the names it
 * uses against the lists read before it. open_handlers comes later: it takes the finished
 * configuration, builds the handler objects and opens their files in passes. It relies on the
 * names, formats and arguments having been checked during parsing and does not test them again.
 */
#include "velmora_gui/logging_config.h"

#include "velmora_gui/logging_args.h"
#include "velmora_gui/logging_file.h"
#include "velmora_gui/logging_ini.h"
#include "velmora_gui/logging_text.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <initializer_list>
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

// %3 is the key that held the file name, args or kwargs, and %4 the file itself; %1 is
// logging.ini.
const char *const kCannotOpen = "%1: section [%2] key \"%3\": %4 cannot be opened: %5";

// Reasons for a bad value.
const char *const kEmptyName = "the list has an empty name";
const char *const kRootNotListed = "root is not listed";
const char *const kUnknownLevel = "unknown level \"%1\"";
const char *const kBadPropagate = "propagate must be 0 or 1, found \"%1\"";
const char *const kHandlerNotListed = "handler \"%1\" is not listed in section [handlers] key \"keys\"";
const char *const kFormatterNotListed = "formatter \"%1\" is not listed in section [formatters] key \"keys\"";
const char *const kUnknownClass = "handler class \"%1\" is not supported (StreamHandler, FileHandler, NullHandler, "
                                  "handlers.RotatingFileHandler, handlers.TimedRotatingFileHandler or "
                                  "handlers.WatchedFileHandler)";
const char *const kUnknownFormatterClass = "unknown formatter class \"%1\" (logging.Formatter)";
const char *const kStyle = "the style must be %, { or $, found \"%1\"";
const char *const kBadBoolean = "must be True or False (or 1, yes, on, 0, no, off), found \"%1\"";
const char *const kStreamArgs = "the argument stream must be sys.stderr, sys.stdout or None";
const char *const kNoFileName = "%1 needs a file name";
const char *const kFileName = "the file name is empty";
const char *const kFileNul = "the file name holds a NUL character";
const char *const kFileMode = "the mode must be \"a\", \"w\", \"at\", \"wt\", \"x\" or \"xt\", found \"%1\"";
const char *const kFileEncoding = "unknown encoding \"%1\" (utf-8, utf-8-sig, cp932, shift_jis or another name of one "
                                  "of them)";
const char *const kErrors = "errors must be strict, ignore, replace, backslashreplace or xmlcharrefreplace, found "
                            "\"%1\"";
const char *const kWhen = "when must be S, M, H, D, midnight or W0 to W6, found \"%1\"";
const char *const kAtTime = "the argument atTime must be None: a time of day cannot be written without code";

// The cap counts the bytes as read, a byte-order mark included: a file of exactly 1048576 bytes
// passes, one of 1048577 is refused.
constexpr qint64 kMaxFileSize = 1024 * 1024;

// The names of a list such as keys=, in order, each once.
struct Names {
    // Keeps the order written, which becomes the order in which sections are read and the order of
    // a logger's handlers.
    QStringList list;
    // Holds the same names as list, for quick membership tests; name_list adds to both together.
    QSet<QString> set;
    bool contains(const QString &name) const { return set.contains(name); }
};

// Splits the value at commas and trims each part. An empty value is an empty list, but an empty
// part is an error: "a, b, a" gives a and b, while "a,,b" and "a,b," are refused. Dropping repeats
// matters to open_handlers, which stores handlers by name and keeps raw pointers to their files.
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

// The message names the list that asked for the section, so the caller passes where it found the
// name: for a missing formatter_plain that is formatters and keys.
void require_section(const IniDocument &ini, const QString &section, const QString &named_in,
                     const QString &key)
{
    if (!ini.has_section(section))
        throw LoggingConfigError(
            text(kMissingNamedSection).arg(ini.file(), excerpt(section), named_in, key).toStdString());
}

// The section must hold a level key, since the optional is dereferenced without a test; both
// callers ask raw() first. The name is matched exactly, so "info" in lower case is an error.
int level_value(const IniDocument &ini, const QString &section)
{
    const QString name = *ini.value(section, QStringLiteral("level"));
    const std::optional<int> level = level_of_name(name);
    if (!level)
        ini.bad_value(section, QStringLiteral("level"), text(kUnknownLevel).arg(excerpt(name)));
    return *level;
}

// Reads what the root and the named loggers have in common. `handlers` is the list from section
// [handlers], against which each name given here is tested. `default_level` applies only when the
// section has no level key: 30 for the root, 0 (not set) for the others.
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
    // The root passes records to no one: its propagate, if any, is not read.
    const std::optional<QString> propagate =
        section == u"logger_root" ? std::nullopt : ini.value(section, QStringLiteral("propagate"));
    // Without the key, and for the root, propagate keeps its initial true.
    if (propagate) {
        bool ok = false;
        const int value = propagate->trimmed().toInt(&ok);
        if (!ok)
            ini.bad_value(section, QStringLiteral("propagate"), text(kBadPropagate).arg(excerpt(*propagate)));
        logger.propagate = value != 0;
    }
    return logger;
}

// Links a class name to the kind of handler made for it and to the arguments it takes.
struct HandlerClass {
    const char16_t *name; // as the logging module or its handlers module names it
    // When true, the name needs the prefix handlers., so a bare RotatingFileHandler is not
    // recognised.
    bool in_handlers;
    HandlerKind kind;
    std::initializer_list<const char16_t *> parameters;
};

// The order of each parameter list decides what an unnamed argument means: in ('app.log', 'w') the
// second value is mode for FileHandler, but when for TimedRotatingFileHandler. The names must also
// be spelled as read_handler and read_file_arguments ask for them.
const HandlerClass kHandlerClasses[] = {
    {u"StreamHandler", false, HandlerKind::Stream, {u"stream"}},
    {u"FileHandler", false, HandlerKind::File, {u"filename", u"mode", u"encoding", u"delay", u"errors"}},
    {u"NullHandler", false, HandlerKind::Null, {}},
    {u"RotatingFileHandler", true, HandlerKind::Rotating,
     {u"filename", u"mode", u"maxBytes", u"backupCount", u"encoding", u"delay", u"errors"}},
    {u"TimedRotatingFileHandler", true, HandlerKind::TimedRotating,
     {u"filename", u"when", u"interval", u"backupCount", u"encoding", u"delay", u"utc", u"atTime", u"errors"}},
    {u"WatchedFileHandler", true, HandlerKind::Watched, {u"filename", u"mode", u"encoding", u"delay", u"errors"}},
};

// X and logging.X for the logging module's classes, handlers.X and
// logging.handlers.X for those of its handlers module.
const HandlerClass *handler_class(QStringView name)
{
    // For RotatingFileHandler `own` is handlers.RotatingFileHandler, so that and
    // logging.handlers.RotatingFileHandler match. The comparison is exact, case included.
    for (const HandlerClass &known : kHandlerClasses) {
        const QString own = (known.in_handlers ? QStringLiteral("handlers.") : QString()) + QString::fromUtf16(known.name);
        if (name == own || name == QStringLiteral("logging.") + own)
            return &known;
    }
    return nullptr;
}

// Canonical names by the names that Python's codecs also take, written in lower case
// with "_" for "-" and " ".
std::optional<QString> encoding_of(QStringView name)
{
    static const std::pair<const char16_t *, const char16_t *> names[] = {
        {u"utf_8", u"utf-8"},         {u"utf8", u"utf-8"},          {u"u8", u"utf-8"},
        {u"utf", u"utf-8"},           {u"cp65001", u"utf-8"},       {u"utf_8_sig", u"utf-8-sig"},
        {u"utf8_sig", u"utf-8-sig"},  {u"cp932", u"cp932"},         {u"932", u"cp932"},
        {u"ms932", u"cp932"},         {u"mskanji", u"cp932"},       {u"ms_kanji", u"cp932"},
        {u"windows_31j", u"cp932"},   {u"shift_jis", u"shift_jis"}, {u"shiftjis", u"shift_jis"},
        {u"sjis", u"shift_jis"},      {u"s_jis", u"shift_jis"},     {u"csshiftjis", u"shift_jis"},
    };
    // Brings the name to the form used in the table: "Shift-JIS" becomes shift_jis and "UTF-8 SIG"
    // becomes utf_8_sig. A new alias has to be entered in that form, or it can never match.
    QString key = name.trimmed().toString().toLower();
    key.replace(u'-', u'_').replace(u' ', u'_');
    for (const auto &[alias, canonical] : names) {
        if (key == QStringView(alias))
            return QString::fromUtf16(canonical);
    }
    return std::nullopt;
}

// Unlike encoding_of this neither trims nor folds case: "Strict" gives nullopt, which the caller
// reports.
std::optional<EncodingErrors> errors_of(QStringView name)
{
    static const std::pair<const char16_t *, EncodingErrors> names[] = {
        {u"strict", EncodingErrors::Strict},
        {u"ignore", EncodingErrors::Ignore},
        {u"replace", EncodingErrors::Replace},
        {u"backslashreplace", EncodingErrors::BackslashReplace},
        {u"xmlcharrefreplace", EncodingErrors::XmlCharRefReplace},
    };
    for (const auto &[known, errors] : names) {
        if (name == QStringView(known))
            return errors;
    }
    return std::nullopt;
}

// Fills in what the file handlers share and leaves the initial value of HandlerConfig where an
// optional argument is missing. handler.kind must be set beforehand, because it decides whether
// mode is looked up.
void read_file_arguments(const HandlerArguments &args, const QString &class_name, HandlerConfig &handler)
{
    const QString filename = QStringLiteral("filename");
    const std::optional<QString> path = args.text_of(filename);
    // Kept for open_handlers, which names this key when the file cannot be opened.
    handler.filename_key = args.key_of(filename);
    // None and a missing argument both arrive as nullopt; an empty text is a case of its own with
    // its own message.
    if (!path)
        args.bad(filename, text(kNoFileName).arg(class_name));
    if (path->isEmpty())
        args.bad(filename, text(kFileName));
    // The C library would end the name there and write another file.
    if (path->contains(QChar(0)))
        args.bad(filename, text(kFileNul));
    // Made absolute now, so that a later change of the working directory does not move the log
    // file.
    handler.filename = QFileInfo(*path).absoluteFilePath();

    // The timed handler has no mode parameter, so its mode stays at the initial Append.
    if (handler.kind != HandlerKind::TimedRotating) {
        const QString mode = args.text_of(QStringLiteral("mode")).value_or(QStringLiteral("a"));
        if (mode == u"a" || mode == u"at")
            handler.mode = FileMode::Append;
        else if (mode == u"w" || mode == u"wt")
            handler.mode = FileMode::Truncate;
        else if (mode == u"x" || mode == u"xt")
            handler.mode = FileMode::Exclusive;
        else
            args.bad(QStringLiteral("mode"), text(kFileMode).arg(excerpt(mode)));
    }
    if (const std::optional<QString> encoding = args.text_of(QStringLiteral("encoding"))) {
        // args.bad does not return, so `known` holds a value by the time it is dereferenced;
        // errors below follows the same pattern.
        const std::optional<QString> known = encoding_of(*encoding);
        if (!known)
            args.bad(QStringLiteral("encoding"), text(kFileEncoding).arg(excerpt(*encoding)));
        handler.encoding.name = *known;
    }
    if (const std::optional<QString> errors = args.text_of(QStringLiteral("errors"))) {
        const std::optional<EncodingErrors> known = errors_of(*errors);
        if (!known)
            args.bad(QStringLiteral("errors"), text(kErrors).arg(excerpt(*errors)));
        handler.encoding.errors = *known;
    }
    handler.delay = args.flag(QStringLiteral("delay"));
}

// The steps depend on each other: the class settles the kind and the parameter list, the list lets
// HandlerArguments match args and kwargs to names, and only then can the values be read kind by
// kind.
HandlerConfig read_handler(const IniDocument &ini, const QString &name, const Names &formatters)
{
    const QString section = QStringLiteral("handler_") + name;
    HandlerConfig handler;
    handler.name = name;
    const QString class_key = QStringLiteral("class");
    const QString class_name = ini.required(section, class_key).trimmed();
    const HandlerClass *known = handler_class(class_name);
    if (!known)
        ini.bad_value(section, class_key, text(kUnknownClass).arg(excerpt(class_name)));
    handler.kind = known->kind;

    const HandlerArguments args(ini, section, class_name, known->parameters);
    if (handler.kind == HandlerKind::Stream) {
        const QString stream = QStringLiteral("stream");
        // Leaving the argument out and writing None come to the same: the stream stays at its
        // initial stderr.
        if (const TupleItem *item = args.find(stream); item && item->kind != TupleItem::Kind::None) {
            if (item->kind != TupleItem::Kind::Stream)
                args.bad(stream, text(kStreamArgs));
            handler.stream = item->stream;
        }
    } else if (handler.to_file()) {
        read_file_arguments(args, class_name, handler);
    }
    // Has to follow read_file_arguments, because it overrides the mode read there: mode 'w' with
    // maxBytes 1000 becomes Append, while with maxBytes 0 it stays Truncate.
    if (handler.kind == HandlerKind::Rotating) {
        handler.max_bytes = args.integer(QStringLiteral("maxBytes"), 0, 0);
        // As the classic handler does: a file that rotates is never emptied at the start.
        if (handler.max_bytes > 0)
            handler.mode = FileMode::Append;
    }
    if (handler.kind == HandlerKind::Rotating || handler.kind == HandlerKind::TimedRotating)
        handler.backup_count = args.integer(QStringLiteral("backupCount"), 0, 0);
    if (handler.kind == HandlerKind::TimedRotating) {
        const QString when_key = QStringLiteral("when");
        // Upper-casing comes before the tests, so "midnight", "w0" and the default h are compared
        // as MIDNIGHT, W0 and H.
        handler.when = args.text_of(when_key).value_or(QStringLiteral("h")).toUpper();
        const bool weekday = handler.when.size() == 2 && handler.when[0] == u'W' && handler.when[1] >= u'0'
                             && handler.when[1] <= u'6';
        // W0 passes and W7 does not. The message quotes the text as it was written, and there is
        // one to quote: the default H passes, so only a given value can fail.
        if (!weekday && !QStringList{u"S"_qs, u"M"_qs, u"H"_qs, u"D"_qs, u"MIDNIGHT"_qs}.contains(handler.when))
            args.bad(when_key, text(kWhen).arg(excerpt(*args.text_of(when_key))));
        handler.interval = args.integer(QStringLiteral("interval"), 1, 1);
        handler.utc = args.flag(QStringLiteral("utc"));
        // None is let through because it equals leaving the argument out.
        if (const TupleItem *at = args.find(QStringLiteral("atTime")); at && at->kind != TupleItem::Kind::None)
            args.bad(QStringLiteral("atTime"), text(kAtTime));
    }

    if (ini.raw(section, QStringLiteral("level")))
        handler.level = level_value(ini, section);
    // A missing key and a blank value both end as an empty name, which makes open_handlers use its
    // message_only format, so only a non-empty name is looked up in the list.
    handler.formatter = ini.value(section, QStringLiteral("formatter")).value_or(QString()).trimmed();
    if (!handler.formatter.isEmpty() && !formatters.contains(handler.formatter))
        ini.bad_value(section, QStringLiteral("formatter"), text(kFormatterNotListed).arg(excerpt(handler.formatter)));
    return handler;
}

// True and False as the classic reader takes them.
std::optional<bool> boolean_of(QStringView value)
{
    // Case and outer spaces do not count, so "ON" and " yes " are both true. Any other text, an
    // empty one included, gives nullopt for the caller to report.
    const QString lower = value.trimmed().toString().toLower();
    for (const char16_t *yes : {u"1", u"yes", u"true", u"on"}) {
        if (lower == QStringView(yes))
            return true;
    }
    for (const char16_t *no : {u"0", u"no", u"false", u"off"}) {
        if (lower == QStringView(no))
            return false;
    }
    return std::nullopt;
}

// Builds each LineFormat only to learn whether the settings compile and discards it; open_handlers
// makes the lasting ones from the same four values.
FormatterConfig read_formatter(const IniDocument &ini, const QString &name)
{
    const QString section = QStringLiteral("formatter_") + name;
    FormatterConfig formatter;
    formatter.name = name;
    // format and datefmt are read raw: their %(...)s are placeholders, not references.
    formatter.format = ini.raw(section, QStringLiteral("format")).value_or(QString());
    formatter.datefmt = ini.raw(section, QStringLiteral("datefmt"));
    // An empty datefmt counts as not given.
    if (formatter.datefmt && formatter.datefmt->isEmpty())
        formatter.datefmt.reset();
    // Read raw too, since the % that names a style is also the character that begins a reference.
    // Without the key the style stays Percent.
    if (const std::optional<QString> style = ini.raw(section, QStringLiteral("style"))) {
        if (*style == u"{")
            formatter.style = FormatStyle::Brace;
        else if (*style == u"$")
            formatter.style = FormatStyle::Dollar;
        else if (*style != u"%")
            ini.bad_value(section, QStringLiteral("style"), text(kStyle).arg(excerpt(*style)));
    }
    if (const std::optional<QString> validate = ini.value(section, QStringLiteral("validate"))) {
        const std::optional<bool> value = boolean_of(*validate);
        if (!value)
            ini.bad_value(section, QStringLiteral("validate"), text(kBadBoolean).arg(excerpt(*validate)));
        formatter.validate = *value;
    }
    // A blank class counts as not given. The one accepted name selects what is used anyway, so
    // nothing is stored.
    if (const std::optional<QString> class_name = ini.value(section, QStringLiteral("class"));
        class_name && !class_name->trimmed().isEmpty() && class_name->trimmed() != u"logging.Formatter")
        ini.bad_value(section, QStringLiteral("class"), text(kUnknownFormatterClass).arg(excerpt(*class_name)));
    // Compiled first without datefmt, so that a failure here is the format's own and is reported
    // under that key.
    try {
        LineFormat(formatter.format, std::nullopt, formatter.style, formatter.validate);
    } catch (const std::invalid_argument &error) {
        ini.bad_value(section, QStringLiteral("format"), reason_of(error));
    }
    // The format has just passed alone, so a failure now is put down to datefmt. With the two
    // steps swapped, a broken format would be blamed on datefmt.
    try {
        LineFormat(formatter.format, formatter.datefmt, formatter.style, formatter.validate);
    } catch (const std::invalid_argument &error) {
        ini.bad_value(section, QStringLiteral("datefmt"), reason_of(error));
    }
    return formatter;
}

} // namespace

// --- configuration ------------------------------------------------------------------

std::optional<int> level_of_name(QStringView name)
{
    // Names are matched exactly, in upper case. FATAL and WARN are second names for 50 and 30.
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
    // The three sections are required even when their lists are empty.
    for (const char *section : {"loggers", "handlers", "formatters"}) {
        if (!ini.has_section(text(section)))
            throw LoggingConfigError(text(kMissingSection).arg(file, text(section)).toStdString());
    }
    const QString keys = QStringLiteral("keys");
    LoggingConfig config;

    const Names formatters = name_list(ini, QStringLiteral("formatters"), keys);
    for (const QString &name : formatters.list) {
        // Tested before the section is read, so that the error can name the list that asked for
        // it.
        require_section(ini, QStringLiteral("formatter_") + name, QStringLiteral("formatters"), keys);
        config.formatters.push_back(read_formatter(ini, name));
    }

    const Names handlers = name_list(ini, QStringLiteral("handlers"), keys);
    for (const QString &name : handlers.list) {
        require_section(ini, QStringLiteral("handler_") + name, QStringLiteral("handlers"), keys);
        config.handlers.push_back(read_handler(ini, name, formatters));
    }

    const Names loggers = name_list(ini, QStringLiteral("loggers"), keys);
    // Were root not listed, config.root would keep its initial values, with level 0 and no
    // handlers.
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
        // Each named logger is read and checked in full although only the one with qualname
        // velmora_gui is kept, so a mistake in an unrelated logger still refuses the file. If two
        // sections carry that qualname, the later one in the list wins.
        const QString qualname = ini.required(section, QStringLiteral("qualname")).trimmed();
        LoggerConfig logger = read_logger(ini, section, handlers, 0);
        if (qualname == u"velmora_gui")
            config.program_logger = std::move(logger);
    }
    return config;
}

LoggingConfig read_logging_config(const QString &path, const QHash<QString, QString> &defaults)
{
    // Used for messages, here and in parse_logging_config; the file itself is opened by `path`.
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
    // Tested before the size, because a failed read may leave few bytes or none, which would
    // otherwise pass for a small file.
    if (file->error() != QFileDevice::NoError)
        throw LoggingConfigError(text(kUnreadable).arg(shown, file->errorString()).toStdString());
    if (bytes.size() > kMaxFileSize)
        throw LoggingConfigError(text(kTooLarge).arg(shown).arg(kMaxFileSize).toStdString());
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Stateless makes a character cut off at the end of the data an error, instead of being held
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The bytes are converted when the result of decode becomes a QString, so hasError can only be
    // asked after this line.
    const QString content = decoder.decode(bytes);
    if (decoder.hasError())
        throw LoggingConfigError(text(kNotUtf8).arg(shown).toStdString());
    return parse_logging_config(content, shown, defaults);
}

QHash<QString, std::shared_ptr<Handler>> open_handlers(const LoggingConfig &config, const QString &file,
                                                       const std::shared_ptr<const LineFormat> &message_only,
                                                       double now)
{
    // Handlers that name the same formatter share one LineFormat. read_formatter has compiled the
    // same values before.
    QHash<QString, std::shared_ptr<const LineFormat>> formats;
    for (const FormatterConfig &formatter : config.formatters)
        formats.insert(formatter.name, std::make_shared<const LineFormat>(formatter.format, formatter.datefmt,
                                                                          formatter.style, formatter.validate));
    QHash<QString, std::shared_ptr<Handler>> handlers;
    // The file handlers for the three passes below. The pointers stay valid because config does
    // not change here and each LogFile comes from a handler that `handlers` keeps alive. That
    // needs unique handler names: a second insert under one name would drop the first handler.
    std::vector<std::pair<const HandlerConfig *, LogFile *>> files;
    for (const HandlerConfig &handler : config.handlers) {
        // value() would yield a null pointer for an unknown name; read_handler has already refused
        // those.
        const auto format = handler.formatter.isEmpty() ? message_only : formats.value(handler.formatter);
        std::shared_ptr<Handler> made;
        switch (handler.kind) {
        case HandlerKind::Stream:
            made = std::make_shared<StreamHandler>(handler.level, format,
                                                   handler.stream == StreamTarget::Stdout ? stdout : stderr);
            break;
        case HandlerKind::Null: made = std::make_shared<NullHandler>(handler.level); break;
        case HandlerKind::File:
            made = std::make_shared<FileHandler>(handler.level, format, handler.filename, handler.mode,
                                                 handler.encoding, handler.delay);
            break;
        case HandlerKind::Rotating:
            made = std::make_shared<RotatingFileHandler>(handler.level, format, handler.filename, handler.mode,
                                                         handler.encoding, handler.delay, handler.max_bytes,
                                                         handler.backup_count);
            break;
        case HandlerKind::TimedRotating:
            made = std::make_shared<TimedRotatingFileHandler>(handler.level, format, handler.filename,
                                                              handler.encoding, handler.delay, handler.when,
                                                              handler.interval, handler.backup_count, handler.utc,
                                                              now);
            break;
        case HandlerKind::Watched:
            made = std::make_shared<WatchedFileHandler>(handler.level, format, handler.filename, handler.mode,
                                                        handler.encoding, handler.delay);
            break;
        }
        if (LogFile *log_file = made->file())
            files.emplace_back(&handler, log_file);
        handlers.insert(handler.name, std::move(made));
    }

    // The five texts go into a single arg call, so a "%1" inside a path is not taken for a place
    // to fill.
    const auto cannot_open = [&](const HandlerConfig &handler, const std::exception &error) {
        return LoggingConfigError(text(kCannotOpen)
                                      .arg(QDir::toNativeSeparators(file),
                                           excerpt(QStringLiteral("handler_") + handler.name), handler.filename_key,
                                           QDir::toNativeSeparators(handler.filename), reason_of(error))
                                      .toStdString());
    };
    // The first pass checks every file before the second opens any, so a bad path in the last
    // handler stops the work with nothing to remove. A delayed file is closed again after its
    // check.
    for (const auto &[handler, log_file] : files) {
        try {
            log_file->check();
            if (handler->delay)
                log_file->close();
        } catch (const std::invalid_argument &error) {
            throw cannot_open(*handler, error);
        }
    }
    for (const auto &[handler, log_file] : files) {
        try {
            // A file that its check left open is used as it is.
            if (!handler->delay && !log_file->is_open())
                log_file->open();
        } catch (const std::invalid_argument &error) {
            // Undoes the pass as a whole: when the third of three files fails, what was created
            // for the first two is removed as well.
            for (const auto &[other, created] : files)
                created->remove_created();
            throw cannot_open(*handler, error);
        }
    }
    // Emptying a file cannot be undone, so it waits until every open has succeeded. The mode is
    // not tested here; the call is made for each file that is not delayed.
    for (const auto &[handler, log_file] : files) {
        if (!handler->delay)
            log_file->truncate();
    }
    return handlers;
}

} // namespace velmora_gui::logging_detail
