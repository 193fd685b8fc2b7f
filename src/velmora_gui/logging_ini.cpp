#include "velmora_gui/logging_ini.h"

#include "velmora_gui/logging_format.h"
#include "velmora_gui/logging_utils.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace velmora_gui::logging_detail {

namespace {

const char *const kEntryBeforeSection = "%1, line %2: an entry before the first [section] header";
const char *const kDuplicateSection = "%1, line %2: section [%3] appears twice";
const char *const kDuplicateKey = "%1, line %2: section [%3] key \"%4\" appears twice";
const char *const kNotAnEntry = "%1, line %2: neither a [section] header nor a key = value entry: %3";
const char *const kMissingKey = "%1: section [%2] key \"%3\" is missing";
const char *const kBadValue = "%1: section [%2] key \"%3\": %4";
const char *const kBadReference = "bad interpolation reference %1; write %(name)s";
const char *const kLonePercentValue = "a % must be followed by % or (name)s, found: %1";
const char *const kUnknownReference = "no value named \"%1\" in this section or in [DEFAULT]";
const char *const kTooDeep = "interpolation nested more than %1 levels deep";
const char *const kTooLong = "the value is longer than %1 characters once its %(name)s references are replaced";

constexpr int kMaxDepth = 10;
// Far beyond any real configuration, and a few hundred bytes of references to
// references can no longer grow into gigabytes.
constexpr qsizetype kMaxValueLength = 64 * 1024;

QString text(const char *latin1) { return QString::fromLatin1(latin1); }

} // namespace

IniDocument::IniDocument(QStringView content, const QString &file, const QHash<QString, QString> &defaults)
    : _file(file)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        _offered[it.key().toLower()] = it.value();
    _parse(content);
}

std::optional<QString> IniDocument::raw(const QString &section, const QString &key) const
{
    if (std::optional<QString> own = _own_raw(section, key))
        return own;
    if (auto it = _offered.find(key); it != _offered.end())
        return it->second;
    return std::nullopt;
}

std::optional<Expansion> IniDocument::expanded(const QString &section, const QString &key) const
{
    const std::optional<QString> found = raw(section, key);
    if (!found)
        return std::nullopt;
    std::map<QString, Expansion> done;
    return _interpolate(section, key, *found, 1, done);
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    std::optional<Expansion> found = expanded(section, key);
    if (!found)
        return std::nullopt;
    return std::move(found->text);
}

QString IniDocument::required(const QString &section, const QString &key) const
{
    std::optional<QString> found = value(section, key);
    if (!found)
        throw LoggingConfigError(text(kMissingKey).arg(_file, excerpt(section), excerpt(key)).toStdString());
    return *found;
}

void IniDocument::bad_value(const QString &section, const QString &key, const QString &reason) const
{
    throw LoggingConfigError(text(kBadValue).arg(_file, excerpt(section), excerpt(key), reason).toStdString());
}

std::optional<QString> IniDocument::_own_raw(const QString &section, const QString &key) const
{
    const Section &entries = _sections.at(section);
    if (auto it = entries.find(key); it != entries.end())
        return it->second;
    if (auto it = _defaults.find(key); it != _defaults.end())
        return it->second;
    return std::nullopt;
}

void IniDocument::_parse(QStringView content)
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
Expansion IniDocument::_interpolate(const QString &section, const QString &key, const QString &value, int depth,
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

Expansion IniDocument::_reference(const QString &section, const QString &key, const QString &name, int depth,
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

} // namespace velmora_gui::logging_detail
