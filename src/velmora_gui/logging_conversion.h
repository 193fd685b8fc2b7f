// How one placeholder shows one value: %-conversions and {}-format specifiers.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace velmora_gui::logging_detail {

// A value that a placeholder shows. Texts are viewed, not owned: the view must
// outlive the call that shows it.
struct FieldValue {
    enum class Kind : std::uint8_t { Text, Integer, Real };
    Kind kind = Kind::Text;
    // A text's characters; for a number, what str() shows instead of its digits
    // ("True"), or empty.
    QStringView text;
    bool text_is_repr = false; // repr() shows the text unquoted (None, a list)
    qint64 integer = 0;
    double real = 0;

    static FieldValue of_text(QStringView text) { return {Kind::Text, text, false, 0, 0}; }
    static FieldValue of_integer(qint64 value) { return {Kind::Integer, {}, false, value, 0}; }
    static FieldValue of_real(double value) { return {Kind::Real, {}, false, 0, value}; }
};

// What a kind is called in a message: "a text", "a whole number", "a float".
QString kind_name(FieldValue::Kind kind);

// str(value), repr(value) or ascii(value), as conversion 's', 'r' or 'a' asks.
void append_str(QString &out, const FieldValue &value, char conversion = 's');
// A text the way repr() shows it: quoted, control characters escaped, and with
// `ascii` every other character beyond ASCII as \x, \u or \U too.
void append_repr(QString &out, QStringView value, bool ascii = false);

// The largest width or precision a placeholder may ask for.
constexpr int kMaxWidth = 65536;

// One %-placeholder: %[(name)][flags][width][.precision][h|l|L]conversion.
struct PercentSpec {
    bool left = false;      // '-'
    bool zero = false;      // '0'
    bool alternate = false; // '#'
    char sign = 0;          // '+' or ' ', for numbers
    int width = 0;
    int precision = -1; // none
    char conversion = 's';
};

// Reads the flags, width, precision and conversion starting at `pos`; returns the
// position after the conversion, or -1 (with `error` set) when malformed.
qsizetype parse_spec(QStringView text, qsizetype pos, PercentSpec &fmt, QString &error);
// Whether the conversion can show a value of `kind` at all.
bool percent_suits(char conversion, FieldValue::Kind kind);
// Appends the value as `fmt` shows it; false (nothing appended) when it cannot:
// a conversion that does not suit the kind, %c of a text that is not one character.
bool append_percent(QString &out, const PercentSpec &fmt, const FieldValue &value);

// One {}-field's conversion and format specifier:
// [[fill]align][sign][z][#][0][width][grouping][.precision][type].
struct BraceSpec {
    char conversion = 0; // 'r', 's', 'a' or none
    char32_t fill = U' ';
    bool fill_given = false;
    char align = 0; // '<', '>', '^', '=' or none
    char sign = 0;  // '+', '-', ' ' or none
    bool z = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    char grouping = 0; // ',', '_' or none
    int precision = -1;
    char type = 0; // none

    bool plain() const;
};

// Reads a format specifier (the text after ':'); false with `error` set when malformed.
bool parse_brace_spec(QStringView fmt, BraceSpec &out, QString &error);
// Why `fmt` cannot show a value of `kind` (after its conversion), or empty.
QString brace_spec_error(const BraceSpec &fmt, FieldValue::Kind kind);
// Appends the value as a checked `fmt` shows it.
void append_brace(QString &out, const BraceSpec &fmt, const FieldValue &value);

} // namespace velmora_gui::logging_detail
