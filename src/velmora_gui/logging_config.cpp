#include "velmora_gui/logging_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <stdexcept>
#include <utility>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora_gui::logging_detail {

namespace {

// File-level messages: %1 is the file.
const char *const kUnreadable = "%1: cannot be read: %2";
const char *const kNotUtf8 = "%1: is not valid UTF-8";
const char *const kEntryBeforeSection = "%1, line %2: an entry before the first [section] header";
const char *const kDuplicateSection = "%1, line %2: section [%3] appears twice";
const char *const kDuplicateKey = "%1, line %2: section [%3] key \"%4\" appears twice";
const char *const kNotAnEntry = "%1, line %2: neither a [section] header nor a key = value entry: %3";
const char *const kMissingSection = "%1: section [%2] is missing";
const char *const kMissingNamedSection = "%1: section [%2], named by section [%3] key \"%4\", is missing";
const char *const kMissingKey = "%1: section [%2] key \"%3\" is missing";
const char *const kBadValue = "%1: section [%2] key \"%3\": %4";

// Reasons for kBadValue.
const char *const kBadReference = "bad interpolation reference %1; write %(name)s";
const char *const kLonePercentValue = "a % must be followed by % or (name)s, found: %1";
const char *const kUnknownReference = "no value named \"%1\" in this section or in [DEFAULT]";
const char *const kTooDeep = "interpolation nested more than %1 levels deep";
const char *const kTooLong = "the value is longer than %1 characters once its %(name)s references are replaced";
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

// Reasons for a file that open_checked refuses.
const char *const kNotRegularFile = "it is not a regular file";
const char *const kNotLogFile = "it is neither a regular file nor the null device";

// Reasons for a malformed args tuple.
const char *const kNotTuple = "not a literal tuple of quoted texts and numbers: %1";
const char *const kTupleStart = "it must start with \"(\"";
const char *const kTupleEnd = "\")\" is missing at the end";
const char *const kTupleTrailing = "text after the closing \")\" at position %1";
const char *const kTupleSingle = "a single value needs a comma after it, as in ('app.log',)";
const char *const kTupleSeparator = "\",\" or \")\" expected at position %1";
const char *const kTupleItem = "\"%1\" at position %2 is neither a quoted text, a number, sys.stderr nor sys.stdout";
const char *const kTupleUnclosed = "the text starting at position %1 has no closing quote";
const char *const kTupleEscape = "bad escape \\%1 at position %2";


constexpr int kMaxDepth = 10;
// Far beyond any real configuration, and a few hundred bytes of references to
// references can no longer grow into gigabytes.
constexpr qsizetype kMaxValueLength = 64 * 1024;

QString text(const char *latin1) { return QString::fromLatin1(latin1); }

[[noreturn]] void invalid(const QString &reason) { throw std::invalid_argument(reason.toStdString()); }

QString reason_of(const std::exception &error) { return QString::fromUtf8(error.what()); }

// --- INI ------------------------------------------------------------------------

using Section = std::map<QString, QString>;
// (start, length) of each offered value in a value, in order.
using Spans = std::vector<std::pair<qsizetype, qsizetype>>;

// A value with its %(name)s references replaced; `levels` is how deep they nested.
struct Expansion {
    QString text;
    Spans offered;
    int levels = 0;
};

// The classic layout: [section] headers; "key = value" or "key: value" with keys in
// any letter case; full-line comments "#" and ";" (no inline comments, so "a ; b" is a
// value); lines indented deeper than their key continue its value; %(name)s is
// replaced from the section and [DEFAULT] when a value is read.
class IniDocument {
public:
    IniDocument(QStringView content, const QString &file, const QHash<QString, QString> &defaults)
        : _file(file)
    {
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            _offered[it.key().toLower()] = it.value();
        _parse(content);
    }

    const QString &file() const { return _file; }
    bool has_section(const QString &name) const { return _sections.count(name) != 0; }

    std::optional<QString> raw(const QString &section, const QString &key) const
    {
        if (std::optional<QString> own = _own_raw(section, key))
            return own;
        if (auto it = _offered.find(key); it != _offered.end())
            return it->second;
        return std::nullopt;
    }

    std::optional<Expansion> expanded(const QString &section, const QString &key) const
    {
        const std::optional<QString> found = raw(section, key);
        if (!found)
            return std::nullopt;
        std::map<QString, Expansion> done;
        return _interpolate(section, key, *found, 1, done);
    }

    std::optional<QString> value(const QString &section, const QString &key) const
    {
        std::optional<Expansion> found = expanded(section, key);
        if (!found)
            return std::nullopt;
        return std::move(found->text);
    }

    QString required(const QString &section, const QString &key) const
    {
        std::optional<QString> found = value(section, key);
        if (!found)
            throw LoggingConfigError(text(kMissingKey).arg(_file, excerpt(section), excerpt(key)).toStdString());
        return *found;
    }

    [[noreturn]] void bad_value(const QString &section, const QString &key, const QString &reason) const
    {
        throw LoggingConfigError(text(kBadValue).arg(_file, excerpt(section), excerpt(key), reason).toStdString());
    }

private:
    std::optional<QString> _own_raw(const QString &section, const QString &key) const
    {
        const Section &entries = _sections.at(section);
        if (auto it = entries.find(key); it != entries.end())
            return it->second;
        if (auto it = _defaults.find(key); it != _defaults.end())
            return it->second;
        return std::nullopt;
    }

    void _parse(QStringView content)
    {
        QString current_name;
        QSet<QString> seen;  // sections and "section\nkey", as they appear
        QStringList *open_value = nullptr;
        qsizetype open_indent = 0;
        std::map<QString, std::map<QString, QStringList>> lines_of;
        std::map<QString, QStringList> default_lines;
        std::map<QString, QStringList> *current_lines = nullptr;

        qsizetype line_number = 0;
        qsizetype start = 0;
        while (start <= content.size()) {
            qsizetype end = content.indexOf(u'\n', start);
            if (end < 0)
                end = content.size();
            QStringView line = content.mid(start, end - start);
            start = end + 1;
            if (line.endsWith(u'\r'))
                line.chop(1);
            ++line_number;

            const QStringView stripped = line.trimmed();
            const bool comment = stripped.startsWith(u'#') || stripped.startsWith(u';');
            if (stripped.isEmpty() || comment) {
                // A blank line belongs to an open value only when an indented line follows;
                // trailing ones are cut when the value is joined.
                if (!comment && open_value)
                    open_value->append(QString());
                continue;
            }
            qsizetype indent = 0;
            while (line.at(indent).isSpace())
                ++indent;
            if (open_value && indent > open_indent) {
                open_value->append(stripped.toString());
                continue;
            }
            open_value = nullptr;

            if (stripped.startsWith(u'[')) {
                const qsizetype close = stripped.lastIndexOf(u']');
                if (close > 1) {
                    current_name = stripped.mid(1, close - 1).toString();
                    if (current_name == QLatin1String("DEFAULT")) {
                        current_lines = &default_lines;
                    } else {
                        if (seen.contains(current_name))
                            throw LoggingConfigError(
                                text(kDuplicateSection)
                                    .arg(_file, QString::number(line_number), excerpt(current_name))
                                    .toStdString());
                        seen.insert(current_name);
                        current_lines = &lines_of[current_name];
                    }
                    continue;
                }
            }
            if (!current_lines)
                throw LoggingConfigError(
                    text(kEntryBeforeSection).arg(_file, QString::number(line_number)).toStdString());

            qsizetype delimiter = -1;
            for (qsizetype i = 0; i < stripped.size(); ++i) {
                if (stripped[i] == u'=' || stripped[i] == u':') {
                    delimiter = i;
                    break;
                }
            }
            const QString key = delimiter < 0 ? QString() : stripped.left(delimiter).trimmed().toString().toLower();
            if (key.isEmpty())
                throw LoggingConfigError(
                    text(kNotAnEntry).arg(_file, QString::number(line_number), excerpt(stripped)).toStdString());
            const QString seen_key = current_name + u'\n' + key;
            if (seen.contains(seen_key))
                throw LoggingConfigError(text(kDuplicateKey)
                                             .arg(_file, QString::number(line_number), excerpt(current_name),
                                                  excerpt(key))
                                             .toStdString());
            seen.insert(seen_key);
            open_value = &(*current_lines)[key];
            *open_value = QStringList{stripped.mid(delimiter + 1).trimmed().toString()};
            open_indent = indent;
        }

        const auto join = [](const QStringList &lines) {
            QString joined = lines.join(u'\n');
            qsizetype keep = joined.size();
            while (keep > 0 && joined.at(keep - 1).isSpace())
                --keep;
            joined.truncate(keep);
            return joined;
        };
        for (const auto &[name, lines] : default_lines)
            _defaults[name] = join(lines);
        for (const auto &[section, entries] : lines_of) {
            Section &target = _sections[section];
            for (const auto &[key, lines] : entries)
                target[key] = join(lines);
        }
    }

    // `done` holds the names expanded so far for this value: each is expanded once,
    // however often it is referred to, and `levels` keeps the depth limit exact.
    Expansion _interpolate(const QString &section, const QString &key, const QString &value, int depth,
                           std::map<QString, Expansion> &done) const
    {
        if (depth > kMaxDepth)
            bad_value(section, key, text(kTooDeep).arg(kMaxDepth));
        Expansion out{{}, {}, 1};
        const auto append = [&](QStringView piece) {
            if (out.text.size() + piece.size() > kMaxValueLength)
                bad_value(section, key, text(kTooLong).arg(kMaxValueLength));
            out.text.append(piece);
        };
        qsizetype i = 0;
        while (i < value.size()) {
            const qsizetype percent = value.indexOf(u'%', i);
            if (percent < 0) {
                append(QStringView(value).mid(i));
                break;
            }
            append(QStringView(value).mid(i, percent - i));
            const QStringView rest = QStringView(value).mid(percent);
            if (rest.startsWith(u"%%")) {
                append(u"%");
                i = percent + 2;
                continue;
            }
            if (!rest.startsWith(u"%("))
                bad_value(section, key, text(kLonePercentValue).arg(excerpt(rest)));
            const qsizetype close = rest.indexOf(u')');
            if (close <= 2 || close + 1 >= rest.size() || rest[close + 1] != u's')
                bad_value(section, key, text(kBadReference).arg(excerpt(rest)));
            const QString name = rest.mid(2, close - 2).toString().toLower();
            auto found = done.find(name);
            if (found == done.end())
                found = done.emplace(name, _reference(section, key, name, depth, done)).first;
            else if (depth + found->second.levels > kMaxDepth)
                bad_value(section, key, text(kTooDeep).arg(kMaxDepth));
            for (const auto &[start, length] : found->second.offered)
                out.offered.emplace_back(out.text.size() + start, length);
            append(found->second.text);
            out.levels = std::max(out.levels, found->second.levels + 1);
            i = percent + close + 2;
        }
        return out;
    }

    Expansion _reference(const QString &section, const QString &key, const QString &name, int depth,
                         std::map<QString, Expansion> &done) const
    {
        if (const std::optional<QString> own = _own_raw(section, name))
            return own->contains(u'%') ? _interpolate(section, key, *own, depth + 1, done) : Expansion{*own, {}, 0};
        const auto offered = _offered.find(name);
        if (offered == _offered.end())
            bad_value(section, key, text(kUnknownReference).arg(excerpt(name)));
        // Offered values are literal: a "%" in the log folder's path is no reference.
        Spans spans;
        if (!offered->second.isEmpty())
            spans.emplace_back(0, offered->second.size());
        return Expansion{offered->second, std::move(spans), 0};
    }

    QString _file;
    std::map<QString, Section> _sections;
    Section _defaults; // the file's own
    Section _offered;
};

// --- args -----------------------------------------------------------------------

struct TupleItem {
    enum class Kind { Text, Number, Stream } kind;
    QString text;
    double number = 0;
    StreamTarget stream = StreamTarget::Stderr;
};

bool is_word_char(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }

int hex_value(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The length of the offered value that starts at `at`, or 0.
qsizetype offered_at(const Spans &offered, qsizetype at)
{
    const auto it = std::lower_bound(offered.begin(), offered.end(), std::pair<qsizetype, qsizetype>(at, 0));
    return it != offered.end() && it->first == at ? it->second : 0;
}

// A quoted text at s[i] (a prefix r/R/u/U allowed), with the escapes of a Python text.
// An offered value is copied as it stands, and a backslash before one is a backslash.
QString parse_quoted(QStringView s, qsizetype &i, const Spans &offered)
{
    const qsizetype begin = i;
    bool raw = false;
    if (s[i] == u'r' || s[i] == u'R')
        raw = true;
    if (s[i] != u'\'' && s[i] != u'"')
        ++i;
    const QChar quote = s[i++];
    QString out;
    const auto unclosed = [&] { invalid(text(kNotTuple).arg(text(kTupleUnclosed).arg(begin + 1))); };
    const auto bad_escape = [&](QChar e, qsizetype at) {
        invalid(text(kNotTuple).arg(text(kTupleEscape).arg(QString(e), QString::number(at))));
    };
    for (;;) {
        if (const qsizetype length = offered_at(offered, i)) {
            out.append(s.mid(i, length));
            i += length;
            continue;
        }
        if (i >= s.size() || s[i] == u'\n')
            unclosed();
        const QChar c = s[i];
        if (c == quote) {
            ++i;
            return out;
        }
        if (c != u'\\' || offered_at(offered, i + 1)) {
            out.append(c);
            ++i;
            continue;
        }
        if (i + 1 >= s.size())
            unclosed();
        const QChar e = s[i + 1];
        const qsizetype escape_at = i + 1;
        i += 2;
        if (raw) {
            out.append(c).append(e);
            continue;
        }
        const auto hex_digits = [&](int count) {
            char32_t code = 0;
            for (int k = 0; k < count; ++k) {
                const int digit = i < s.size() ? hex_value(s[i]) : -1;
                if (digit < 0)
                    bad_escape(e, escape_at);
                code = code * 16 + char32_t(digit);
                ++i;
            }
            if (code > 0x10FFFF)
                bad_escape(e, escape_at);
            out.append(QString::fromUcs4(&code, 1));
        };
        switch (e.unicode()) {
        case u'\n': break;
        case u'\\': out.append(u'\\'); break;
        case u'\'': out.append(u'\''); break;
        case u'"': out.append(u'"'); break;
        case u'a': out.append(u'\a'); break;
        case u'b': out.append(u'\b'); break;
        case u'f': out.append(u'\f'); break;
        case u'n': out.append(u'\n'); break;
        case u'r': out.append(u'\r'); break;
        case u't': out.append(u'\t'); break;
        case u'v': out.append(u'\v'); break;
        case u'x': hex_digits(2); break;
        case u'u': hex_digits(4); break;
        case u'U': hex_digits(8); break;
        case u'N': bad_escape(e, escape_at); break;
        default:
            if (e >= u'0' && e <= u'7') {
                char32_t code = e.unicode() - u'0';
                for (int k = 0; k < 2 && i < s.size() && s[i] >= u'0' && s[i] <= u'7'; ++k)
                    code = code * 8 + char32_t(s[i++].unicode() - u'0');
                out.append(QString::fromUcs4(&code, 1));
            } else {
                out.append(c).append(e);  // an unknown escape keeps its backslash
            }
        }
    }
}

// `args` as a literal tuple; nothing is ever evaluated.
std::vector<TupleItem> parse_tuple(QStringView s, const Spans &offered)
{
    const auto not_tuple = [](const QString &detail) { invalid(text(kNotTuple).arg(detail)); };
    qsizetype i = 0;
    const auto skip_space = [&] {
        while (i < s.size() && s[i].isSpace())
            ++i;
    };
    skip_space();
    if (i >= s.size() || s[i] != u'(')
        not_tuple(text(kTupleStart));
    ++i;
    std::vector<TupleItem> items;
    bool comma_after_last = false;
    for (;;) {
        skip_space();
        if (i >= s.size())
            not_tuple(text(kTupleEnd));
        if (s[i] == u')') {
            ++i;
            break;
        }
        if (!items.empty() && !comma_after_last)
            not_tuple(text(kTupleSeparator).arg(i + 1));
        const QChar c = s[i];
        const bool prefixed = (c == u'r' || c == u'R' || c == u'u' || c == u'U') && i + 1 < s.size()
                              && (s[i + 1] == u'\'' || s[i + 1] == u'"');
        TupleItem item{TupleItem::Kind::Text, {}, 0, StreamTarget::Stderr};
        if (c == u'\'' || c == u'"' || prefixed) {
            item.text = parse_quoted(s, i, offered);
        } else {
            const qsizetype begin = i;
            while (i < s.size() && (is_word_char(s[i]) || s[i] == u'+' || s[i] == u'-'))
                ++i;
            const QStringView word = s.mid(begin, i - begin);
            bool number = false;
            const double value = word.toDouble(&number);
            if (word == u"sys.stderr" || word == u"sys.stdout") {
                item.kind = TupleItem::Kind::Stream;
                item.stream = word == u"sys.stdout" ? StreamTarget::Stdout : StreamTarget::Stderr;
            } else if (number && !word.contains(u'_') && std::isfinite(value)) {
                item.kind = TupleItem::Kind::Number;
                item.number = value;
            } else {
                const QString shown = word.isEmpty() ? QString(c) : excerpt(word);
                not_tuple(text(kTupleItem).arg(shown, QString::number(begin + 1)));
            }
        }
        items.push_back(std::move(item));
        skip_space();
        comma_after_last = i < s.size() && s[i] == u',';
        if (comma_after_last)
            ++i;
    }
    if (items.size() == 1 && !comma_after_last)
        not_tuple(text(kTupleSingle));
    skip_space();
    if (i < s.size())
        not_tuple(text(kTupleTrailing).arg(i + 1));
    return items;
}

QStringList name_list(const IniDocument &ini, const QString &section, const QString &key)
{
    const QString value = ini.required(section, key);
    QStringList names;
    if (value.isEmpty())
        return names;
    for (const QString &part : value.split(u',')) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            ini.bad_value(section, key, text(kEmptyName));
        if (!names.contains(name))
            names.append(name);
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

LoggerConfig read_logger(const IniDocument &ini, const QString &section, const QStringList &handlers,
                         int default_level)
{
    LoggerConfig logger;
    logger.level = ini.raw(section, QStringLiteral("level")) ? level_value(ini, section) : default_level;
    logger.handlers = name_list(ini, section, QStringLiteral("handlers"));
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

HandlerConfig read_handler(const IniDocument &ini, const QString &name, const QStringList &formatters)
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

#ifndef Q_OS_WIN
bool is_null_device(const struct stat &info)
{
    struct stat null_device {};
    return S_ISCHR(info.st_mode) && ::stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode)
           && info.st_rdev == null_device.st_rdev;
}
#endif

} // namespace


std::unique_ptr<QFile> open_checked(const QString &path, FileUse use)
{
    const bool writing = use != FileUse::Read;
    const QIODevice::OpenMode mode = writing ? QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text
                                                   | QIODevice::Unbuffered
                                             : QIODevice::OpenMode(QIODevice::ReadOnly);
    auto file = std::make_unique<QFile>(path);
#ifdef Q_OS_WIN
    // Nothing here holds an open the way a FIFO does; a missing file's folder is
    // only found out when the file is created.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        invalid(text(writing ? kNotLogFile : kNotRegularFile));
    if (!info.exists() && use == FileUse::Append)
        return nullptr;
    if (!file->open(mode))
        invalid(file->errorString());
#else
    const QByteArray native = QFile::encodeName(path);
    const auto fail = [](int error) { invalid(QString::fromLocal8Bit(std::strerror(error))); };
    // Opening a device can act on it, and opening a FIFO waits for its other end.
    const auto check = [writing](const struct stat &info) {
        if (!S_ISREG(info.st_mode) && !(writing && is_null_device(info)))
            invalid(text(writing ? kNotLogFile : kNotRegularFile));
    };
    struct stat info {};
    if (::stat(native.constData(), &info) == 0) {
        check(info);
    } else if (errno != ENOENT || use == FileUse::Read) {
        fail(errno);
    } else if (use == FileUse::Append) {
        if (::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK | X_OK) != 0)
            fail(errno);
        return nullptr;
    }
    const int flags = (writing ? O_WRONLY | O_APPEND : O_RDONLY) | (use == FileUse::Create ? O_CREAT : 0);
    const int fd = ::open(native.constData(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        fail(errno);
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        invalid(file->errorString());
    }
    if (::fstat(fd, &info) != 0)
        fail(errno);
    check(info);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    return file;
}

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

    const QStringList formatters = name_list(ini, QStringLiteral("formatters"), keys);
    for (const QString &name : formatters) {
        require_section(ini, QStringLiteral("formatter_") + name, QStringLiteral("formatters"), keys);
        config.formatters.push_back(read_formatter(ini, name));
    }

    const QStringList handlers = name_list(ini, QStringLiteral("handlers"), keys);
    for (const QString &name : handlers) {
        require_section(ini, QStringLiteral("handler_") + name, QStringLiteral("handlers"), keys);
        config.handlers.push_back(read_handler(ini, name, formatters));
    }

    const QStringList loggers = name_list(ini, QStringLiteral("loggers"), keys);
    if (!loggers.contains(u"root"))
        ini.bad_value(QStringLiteral("loggers"), keys, text(kRootNotListed));
    for (const QString &name : loggers) {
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
    QByteArray bytes = file->readAll();
    if (file->error() != QFileDevice::NoError)
        throw LoggingConfigError(text(kUnreadable).arg(shown, file->errorString()).toStdString());
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString content = decoder.decode(bytes);
    if (decoder.hasError())
        throw LoggingConfigError(text(kNotUtf8).arg(shown).toStdString());
    return parse_logging_config(content, shown, defaults);
}

} // namespace velmora_gui::logging_detail
