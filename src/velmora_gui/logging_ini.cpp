/*
 * Splits INI text into raw section and key strings once, at construction, and replaces %(name)s
 * references only when a value is asked for. A syntax error therefore stops construction, while a
 * bad reference or an overlong value shows up at lookup. A name is sought in the section, then in
 * [DEFAULT], then among the defaults handed in by the caller. Expansion recurses through two
 * mutually calling methods that share a per-lookup cache, with limits on depth, length and the
 * number of references.
 */
#include "velmora_gui/logging_ini.h"

#include "velmora_gui/logging_format.h"
#include "velmora_gui/logging_text.h"
#include "velmora_gui/logging_utils.h"


#include <algorithm>
#include <stdexcept>

namespace velmora_gui::logging_detail {

namespace {

// QString::arg takes only a % with a number after it as a place marker, so the literal %(name)s in
// these texts survives the substitution.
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
const char *const kValueTooLong = "the value is longer than %1 characters";
const char *const kTooManyReferences = "more than %1 %(name)s references to expand in this file";
const char *const kTooLong = "the value is longer than %1 characters once its %(name)s references are replaced";

// Counts the values that contain a "%": the one asked for is level 1, and a plain value at the end
// of the chain adds none.
constexpr int kMaxDepth = 10;
// Far beyond any real configuration, and few enough to expand in milliseconds.
constexpr qsizetype kMaxReferences = 100'000;

} // namespace

IniDocument::IniDocument(QStringView content, const QString &file, const QHash<QString, QString> &defaults)
    : _file(file)
{
    // Lower case matches the keys that _parse stores; names differing only in case fall together
    // here.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        _offered[it.key().toLower()] = it.value();
    _parse(content);
}

// The key is compared as given, so callers pass it in lower case; section names keep their case.
// The result is unexpanded, with "%%" still doubled.
std::optional<QString> IniDocument::raw(const QString &section, const QString &key) const
{
    std::optional<QString> found = _own_raw(section, key);
    if (!found) {
        if (auto it = _offered.find(key); it != _offered.end())
            return *it;
        return std::nullopt;
    }
    if (found->size() > kMaxValueLength)
        bad_value(section, key, text(kValueTooLong).arg(kMaxValueLength));
    return found;
}

std::optional<Expansion> IniDocument::expanded(const QString &section, const QString &key) const
{
    const std::optional<QString> found = raw(section, key);
    if (!found)
        return std::nullopt;
    QHash<QString, Expansion> done;
    return _interpolate(section, key, *found, 1, done);
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    std::optional<Expansion> found = expanded(section, key);
    if (!found)
        return std::nullopt;
    return std::move(found->text);
}

// Only a missing key throws: an entry written "key =" gives an empty string.
QString IniDocument::required(const QString &section, const QString &key) const
{
    std::optional<QString> found = value(section, key);
    if (!found)
        throw LoggingConfigError(text(kMissingKey).arg(_file, excerpt(section), excerpt(key)).toStdString());
    return *found;
}

// Must not return: _reference dereferences its iterator straight after the call for an unknown
// name.
void IniDocument::bad_value(const QString &section, const QString &key, const QString &reason) const
{
    throw LoggingConfigError(text(kBadValue).arg(_file, excerpt(section), excerpt(key), reason).toStdString());
}

// An unknown section is no error, its keys still come from [DEFAULT]. The length is not checked
// here; raw and _interpolate do that.
std::optional<QString> IniDocument::_own_raw(const QString &section, const QString &key) const
{
    const auto entries = _sections.find(section);
    if (entries != _sections.end()) {
        if (auto it = entries->find(key); it != entries->end())
            return *it;
    }
    if (auto it = _defaults.find(key); it != _defaults.end())
        return *it;
    return std::nullopt;
}

void IniDocument::_parse(QStringView content)
{
    Section *current = nullptr;
    QString current_name;
    // The value that indented lines continue, and the blank lines met since its last
    // line: they belong to it only when an indented line follows.
    QString *open_value = nullptr;
    // Indentation of the key's own line. With a key at 2 spaces, a line at 4 continues its value
    // and another at 2 starts a new entry.
    qsizetype open_indent = 0;
    qsizetype blank_lines = 0;
    // Without the reset, an indented line after a section header would be added to the last value
    // of the section before.
    const auto close_value = [&] {
        if (!open_value)
            return;
        qsizetype keep = open_value->size();
        while (keep > 0 && open_value->at(keep - 1).isSpace())
            --keep;
        open_value->truncate(keep);
        open_value = nullptr;
    };

    qsizetype line_number = 0;
    qsizetype start = 0;
    // The bound is inclusive, so empty content and the end of a text closed by a newline give one
    // last blank line; start then passes the size and the loop ends.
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
        // Comments neither end an open value nor count as blank lines, so they vanish from inside
        // a multi-line value. A # or ; later in a line is ordinary text.
        if (stripped.isEmpty() || comment) {
            if (!comment)
                ++blank_lines;
            continue;
        }
        qsizetype indent = 0;
        while (line.at(indent).isSpace())
            ++indent;
        // Tested before headers and entries, so an indented "[x]" or "k = v" under an open value
        // is part of its text. "a", one blank line and an indented "b" give "a\n\nb".
        if (open_value && indent > open_indent) {
            open_value->append(QString(blank_lines + 1, u'\n')).append(stripped);
            blank_lines = 0;
            continue;
        }
        close_value();
        blank_lines = 0;

        if (stripped.startsWith(u'[')) {
            // The last bracket closes the name: "[a]b]" names "a]b", and text after it is ignored.
            // An empty "[]" falls through to the entry checks.
            const qsizetype close = stripped.lastIndexOf(u']');
            if (close > 1) {
                current_name = stripped.mid(1, close - 1).toString();
                // [DEFAULT] may appear again and adds to the same entries, but a key repeated
                // across its parts is still a duplicate.
                if (current_name == QLatin1String("DEFAULT")) {
                    current = &_defaults;
                } else {
                    if (_sections.contains(current_name))
                        throw LoggingConfigError(
                            text(kDuplicateSection)
                                .arg(_file, QString::number(line_number), excerpt(current_name))
                                .toStdString());
                    current = &_sections[current_name];
                }
                continue;
            }
        }
        if (!current)
            throw LoggingConfigError(
                text(kEntryBeforeSection).arg(_file, QString::number(line_number)).toStdString());

        // The first = or : splits the line, so later ones stay in the value: "a:b=c" gives key "a"
        // and value "b=c".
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
        if (current->contains(key))
            throw LoggingConfigError(text(kDuplicateKey)
                                         .arg(_file, QString::number(line_number), excerpt(current_name),
                                              excerpt(key))
                                         .toStdString());
        // No other entry goes into this section while the value is open, so the
        // pointer stays valid.
        open_value = &(*current)[key];
        *open_value = stripped.mid(delimiter + 1).trimmed().toString();
        open_indent = indent;
    }
    close_value();
}

// `done` holds the names expanded so far for this value: each is expanded once,
// however often it is referred to, and `levels` keeps the depth limit exact.
Expansion IniDocument::_interpolate(const QString &section, const QString &key, const QString &value, int depth,
                                    QHash<QString, Expansion> &done) const
{
    // This also ends circular references: with a = %(b)s and b = %(a)s neither reaches `done`,
    // which takes only finished expansions, so the depth climbs to 11 and throws.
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
        // A close of 2 is the empty name "%()s" and -1 a missing bracket; the size test keeps the
        // look at the following "s" within the text.
        const qsizetype close = rest.indexOf(u')');
        if (close <= 2 || close + 1 >= rest.size() || rest[close + 1] != u's')
            bad_value(section, key, text(kBadReference).arg(excerpt(rest)));
        // Every reference counts, the cached ones too: their copies cost as much.
        if (++_references > kMaxReferences)
            bad_value(section, key, text(kTooManyReferences).arg(kMaxReferences));
        const QString name = rest.mid(2, close - 2).toString().toLower();
        auto found = done.constFind(name);
        if (found == done.cend()) {
            Expansion expansion = _reference(section, key, name, depth, done);
            // The recursion may have inserted into `done` and invalidated the old iterator, so
            // `found` is taken anew from the insertion.
            found = done.insert(name, std::move(expansion));
        } else if (depth + found->levels > kMaxDepth) {
            // Gives the verdict a fresh expansion would: 3 cached levels met at depth 8 would run
            // at depths 9, 10 and 11, one too deep.
            bad_value(section, key, text(kTooDeep).arg(kMaxDepth));
        }
        // Has to precede the append, while the text's size is still where the piece will start:
        // after "x/", a span (0, 5) becomes (2, 5).
        for (const auto &[start, length] : found->offered)
            out.offered.emplace_back(out.text.size() + start, length);
        append(found->text);
        out.levels = std::max(out.levels, found->levels + 1);
        // Continues behind the "s" of the reference, so inserted text is not scanned again and a
        // "%" in it stays literal.
        i = percent + close + 2;
    }
    return out;
}

Expansion IniDocument::_reference(const QString &section, const QString &key, const QString &name, int depth,
                                  QHash<QString, Expansion> &done) const
{
    // The lookup uses the section first asked for, even for a name met inside a [DEFAULT] value,
    // so a section can override parts of a shared value.
    if (const std::optional<QString> own = _own_raw(section, name))
        return own->contains(u'%') ? _interpolate(section, key, *own, depth + 1, done) : Expansion{*own, {}, 0};
    const auto offered = _offered.find(name);
    if (offered == _offered.end())
        bad_value(section, key, text(kUnknownReference).arg(excerpt(name)));
    // Offered values are literal: a "%" in the log folder's path is no reference.
    Spans spans;
    // An empty value gets no span, so the spans recorded here are at least one character long.
    if (!offered->isEmpty())
        spans.emplace_back(0, offered->size());
    return Expansion{*offered, std::move(spans), 0};
}

} // namespace velmora_gui::logging_detail
