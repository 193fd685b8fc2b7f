// The args value of a logging.ini handler: a literal tuple, never evaluated.
#pragma once

#include "velmora_gui/logging_ini.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace velmora_gui::logging_detail {

enum class StreamTarget { Stderr, Stdout };

struct TupleItem {
    enum class Kind { Text, Number, Bool, None, Stream } kind;
    QString text;
    double number = 0; // a Number, or 1 and 0 for True and False
    StreamTarget stream = StreamTarget::Stderr;
    std::optional<qint64> integer; // exactly, for a whole number written as one that fits 64 bits
};

// `s` as a tuple of quoted texts (with the escapes of a Python text), numbers,
// True, False, None, sys.stderr and sys.stdout. Inside a quoted text an offered value (`offered`, as
// IniDocument::expanded gives them) stays exactly as offered. Throws
// std::invalid_argument with the reason.
std::vector<TupleItem> parse_tuple(QStringView s, const Spans &offered);

// `s` as a literal dict {'name': value, ...} of the values that parse_tuple reads,
// in the order written. Throws std::invalid_argument with the reason.
std::vector<std::pair<QString, TupleItem>> parse_kwargs(QStringView s, const Spans &offered);

// The arguments of one [handler_X] by parameter name, from its args and kwargs as a
// call of its class (`class_name`, taking `parameters` in order) would take them.
// Every failure is a LoggingConfigError naming the key that holds the argument.
class HandlerArguments {
public:
    HandlerArguments(const IniDocument &ini, const QString &section, const QString &class_name,
                     const std::initializer_list<const char16_t *> &parameters);

    // "args" or "kwargs": where `name` was given.
    QString key_of(const QString &name) const;
    [[noreturn]] void bad(const QString &name, const QString &reason) const;

    const TupleItem *find(const QString &name) const;
    // A quoted text; nullopt for None or when not given.
    std::optional<QString> text_of(const QString &name) const;
    // A whole number of at least `least` that fits 64 bits; `fallback` when not given.
    qint64 integer(const QString &name, qint64 fallback, qint64 least) const;
    // True, False, None or a number; false when not given.
    bool flag(const QString &name) const;

private:
    const IniDocument &_ini;
    QString _section;
    QHash<QString, TupleItem> _values;
    QSet<QString> _from_kwargs;
};

} // namespace velmora_gui::logging_detail
