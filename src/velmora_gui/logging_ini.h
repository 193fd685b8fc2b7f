// The INI document of logging.ini: sections, keys and %(name)s references.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace velmora_gui::logging_detail {

// The longest value, as written or once its references are replaced: far beyond any
// real configuration, and a few hundred bytes of references to references can no
// longer grow into gigabytes.
constexpr qsizetype kMaxValueLength = 64 * 1024;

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
    // `defaults` are offered as literal values under [DEFAULT]; the file's own
    // [DEFAULT] entries take precedence. `file` only names the file in messages.
    // Throws LoggingConfigError.
    IniDocument(QStringView content, const QString &file, const QHash<QString, QString> &defaults);

    const QString &file() const { return _file; }
    bool has_section(const QString &name) const { return _sections.contains(name); }

    // The value as written, or nullopt when neither the section nor [DEFAULT] has it.
    // Every value read counts against one budget of references for the document.
    std::optional<QString> raw(const QString &section, const QString &key) const;
    // The value with its references replaced, with where offered values lie in it.
    std::optional<Expansion> expanded(const QString &section, const QString &key) const;
    std::optional<QString> value(const QString &section, const QString &key) const;
    // value(), or LoggingConfigError when the key is missing.
    QString required(const QString &section, const QString &key) const;

    // Throws LoggingConfigError naming the file, the section and the key.
    [[noreturn]] void bad_value(const QString &section, const QString &key, const QString &reason) const;

private:
    using Section = QHash<QString, QString>;

    std::optional<QString> _own_raw(const QString &section, const QString &key) const;
    void _parse(QStringView content);
    Expansion _interpolate(const QString &section, const QString &key, const QString &value, int depth,
                           QHash<QString, Expansion> &done) const;
    Expansion _reference(const QString &section, const QString &key, const QString &name, int depth,
                         QHash<QString, Expansion> &done) const;

    QString _file;
    QHash<QString, Section> _sections;
    Section _defaults; // the file's own
    Section _offered;
    mutable qsizetype _references = 0; // expanded so far
};

} // namespace velmora_gui::logging_detail
