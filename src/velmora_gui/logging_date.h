// The date format of a line format's asctime: the C library's strftime directives,
// in the C locale on every platform, in local time.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace velmora_gui::logging_detail {

// The whole milliseconds of a time in seconds, as a float (as msecs shows them).
double msecs_of(double created);

class DateFormat {
public:
    // Throws std::invalid_argument with the reason. Without a format, times are
    // "%Y-%m-%d %H:%M:%S" followed by "," and the milliseconds as three digits.
    explicit DateFormat(const std::optional<QString> &format);

    // Appends the time `created` (seconds since the epoch).
    void append(QString &out, double created) const;

private:
    struct Part {
        char directive; // 0 for a literal
        QString literal;
    };

    void _add(char directive);
    void _add_literal(QStringView literal);

    std::vector<Part> _parts;
    bool _msecs = false;
    // The text of the last second shown: records come many per second.
    mutable qint64 _cached_second = -1;
    mutable bool _cached = false;
    mutable QString _cached_text;
};

} // namespace velmora_gui::logging_detail
