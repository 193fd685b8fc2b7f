/*
 * Renders a timestamp in seconds since the epoch as local date and time text. The constructor
 * parses a strftime-style format once into literal and directive parts, and throws
 * std::invalid_argument on a directive it does not know. append() then walks those parts and keeps
 * the finished text, so further calls within the same second copy it and work out just the
 * milliseconds. That cache changes although append() is const, so calls on one object share state.
 */
#include "velmora_gui/logging_date.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string_view>

namespace velmora_gui::logging_detail {

namespace {

// QString::arg() replaces %1 alone; the listed directives have no digit after the percent sign and
// stay as written.
const char *const kDateDirective = "unsupported directive %1 (%a %A %b %B %c %C %d %D %e %F %g %G %h %H %I %j %m %M "
                                   "%n %p %R %s %S %t %T %u %U %V %w %W %x %X %y %Y %z %Z %%)";
const char *const kDateLonePercent = "a lone % at the end";

// Directives that stand for others, in the C locale.
struct Composite {
    char directive;
    const char *expansion;
};
constexpr Composite kComposites[] = {{'c', "a b e H:M:S Y"}, {'x', "m/d/y"}, {'X', "H:M:S"}, {'D', "m/d/y"},
                                     {'F', "Y-m-d"},         {'R', "H:M"},   {'T', "H:M:S"}, {'h', "b"}};
// Each letter here needs a case in append_directive(), which appends nothing for a letter it
// lacks. None may also be a key in kComposites, or _add() would expand it instead.
constexpr std::string_view kSimple = "aAbBCdeGgHIjmMpsSuUVwWyYzZ";

// Indexed by tm_wday, where 0 is Sunday; the short names are the first three letters.
constexpr const char *kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char *kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// `digits` is a minimum width: longer numbers keep all their digits.
void append_number(QString &out, long long value, int digits, QChar fill = u'0')
{
    out.append(QStringLiteral("%1").arg(value, digits, 10, fill));
}

// A year has 53 ISO weeks when it ends on a Thursday, or starts on one because the year before
// ended on a Wednesday. For 2020: (2020 + 505 - 20 + 5) % 7 = 4, so 53.
int iso_weeks_in(int year)
{
    const auto weekday_of_dec31 = [](int y) { return (y + y / 4 - y / 100 + y / 400) % 7; };
    return weekday_of_dec31(year) == 4 || weekday_of_dec31(year - 1) == 3 ? 53 : 52;
}

// The ISO 8601 week-numbering year and week.
std::pair<int, int> iso_week(const std::tm &time)
{
    int year = time.tm_year + 1900;
    const int weekday = (time.tm_wday + 6) % 7 + 1;
    // May give 0 or 53 near New Year, which the branches below move to the neighbouring year.
    // Friday 1 January 2021 gives (1 - 5 + 10) / 7 = 0, so it belongs to week 53 of 2020.
    int week = (time.tm_yday + 1 - weekday + 10) / 7;
    if (week < 1) {
        --year;
        week = iso_weeks_in(year);
    } else if (week > iso_weeks_in(year)) {
        ++year;
        week = 1;
    }
    return {year, week};
}

void append_directive(QString &out, char directive, const std::tm &time, qint64 second)
{
    const int year = time.tm_year + 1900;
    switch (directive) {
    case 'a': out.append(QLatin1StringView(kDays[time.tm_wday], 3)); break;
    case 'A': out.append(QLatin1StringView(kDays[time.tm_wday])); break;
    case 'b': out.append(QLatin1StringView(kMonths[time.tm_mon], 3)); break;
    case 'B': out.append(QLatin1StringView(kMonths[time.tm_mon])); break;
    case 'C': append_number(out, year / 100, 2); break;
    case 'd': append_number(out, time.tm_mday, 2); break;
    case 'e': append_number(out, time.tm_mday, 2, u' '); break;
    case 'G': out.append(QString::number(iso_week(time).first)); break;
    case 'g': append_number(out, iso_week(time).first % 100, 2); break;
    case 'H': append_number(out, time.tm_hour, 2); break;
    case 'I': append_number(out, time.tm_hour % 12 == 0 ? 12 : time.tm_hour % 12, 2); break;
    case 'j': append_number(out, time.tm_yday + 1, 3); break;
    case 'm': append_number(out, time.tm_mon + 1, 2); break;
    case 'M': append_number(out, time.tm_min, 2); break;
    case 'p': out.append(time.tm_hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM")); break;
    case 's': out.append(QString::number(second)); break;
    case 'S': append_number(out, time.tm_sec, 2); break;
    case 'u': out.append(QString::number(time.tm_wday == 0 ? 7 : time.tm_wday)); break;
    // Days before the year's first Sunday fall in week 0; %W does the same with Monday. In 2021,
    // Friday 1 January gives (0 + 7 - 5) / 7 = 0 and Sunday 3 January gives (2 + 7 - 0) / 7 = 1.
    case 'U': append_number(out, (time.tm_yday + 7 - time.tm_wday) / 7, 2); break;
    case 'V': append_number(out, iso_week(time).second, 2); break;
    case 'w': out.append(QString::number(time.tm_wday)); break;
    case 'W': append_number(out, (time.tm_yday + 7 - (time.tm_wday + 6) % 7) / 7, 2); break;
    case 'y': append_number(out, year % 100, 2); break;
    case 'Y': out.append(QString::number(year)); break;
#ifdef Q_OS_WIN
    case 'z':
    case 'Z': {
        char buffer[128] = {};
        const char format[] = {'%', directive, 0};
        std::strftime(buffer, sizeof buffer, format, &time);
        out.append(QString::fromLocal8Bit(buffer));
        break;
    }
#else
    case 'z': {
        // The sign is written separately, so the split works on the absolute offset in minutes:
        // -12600 seconds become 210 and show as -0330.
        const long offset = std::labs(time.tm_gmtoff) / 60;
        out.append(time.tm_gmtoff < 0 ? u'-' : u'+');
        append_number(out, offset / 60, 2);
        append_number(out, offset % 60, 2);
        break;
    }
    case 'Z': out.append(QString::fromLocal8Bit(time.tm_zone ? time.tm_zone : "")); break;
#endif
    }
}

} // namespace

// Counts up from the floored second, also before the epoch: -0.25 is 750 ms into second -1. A tiny
// negative time rounds to a fraction of 1.0, and the cap keeps that at three digits.
double msecs_of(double created) { return std::min(std::floor((created - std::floor(created)) * 1000), 999.0); }

// Extends a preceding literal part, so neighbouring literals become one; directive 0 marks a part
// as literal.
void DateFormat::_add_literal(QStringView literal)
{
    if (_parts.empty() || _parts.back().directive != 0)
        _parts.push_back({0, {}});
    _parts.back().literal.append(literal);
}

void DateFormat::_add(char directive)
{
    for (const Composite &composite : kComposites) {
        if (composite.directive != directive)
            continue;
        // Letters found in kSimple become directives and other characters literals, so "H:M:S"
        // yields five parts. The recursion ends after one level because no simple directive is a
        // composite.
        for (const char *c = composite.expansion; *c; ++c) {
            if (kSimple.find(*c) != std::string_view::npos)
                _add(*c);
            else
                _add_literal(QString(QLatin1Char(*c)));
        }
        return;
    }
    _parts.push_back({directive, {}});
}

DateFormat::DateFormat(const std::optional<QString> &format)
{
    // Milliseconds go with the default format only; a given format, even an empty one, shows none.
    _msecs = !format;
    const QString text = format.value_or(QStringLiteral("%Y-%m-%d %H:%M:%S"));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            const qsizetype next = text.indexOf(u'%', i);
            const qsizetype end = next < 0 ? text.size() : next;
            _add_literal(QStringView(text).mid(i, end - i));
            // The loop's ++i then lands on the next percent sign, or on the end of the text.
            i = end - 1;
            continue;
        }
        if (++i >= text.size())
            throw std::invalid_argument(kDateLonePercent);
        const char16_t c = text[i].unicode();
        // The c < 128 test must precede the casts to char: U+0141 could otherwise narrow to 'A'
        // and pass as %A. In the error, a surrogate pair is quoted whole.
        if (c == u'%' || c == u'n' || c == u't')
            _add_literal(c == u'%' ? u"%" : c == u'n' ? u"\n" : u"\t");
        else if (c < 128 && (kSimple.find(char(c)) != std::string_view::npos
                             || std::any_of(std::begin(kComposites), std::end(kComposites),
                                            [c](const Composite &k) { return k.directive == char(c); })))
            _add(char(c));
        else
            throw std::invalid_argument(
                QString::fromLatin1(kDateDirective)
                    .arg(u'%' + text.mid(i, text[i].isHighSurrogate() ? 2 : 1))
                    .toStdString());
    }
}

void DateFormat::append(QString &out, double created) const
{
    // Rounds down as msecs_of() does, so that seconds and milliseconds agree for times before the
    // epoch.
    const qint64 second = qint64(std::floor(created));
    if (!_cached || second != _cached_second) {
        const std::time_t time = std::time_t(second);
        std::tm local{};
#ifdef Q_OS_WIN
        localtime_s(&local, &time);
#else
        localtime_r(&time, &local);
#endif
        _cached_text.truncate(0);
        for (const Part &part : _parts) {
            if (part.directive == 0)
                _cached_text.append(part.literal);
            else
                append_directive(_cached_text, part.directive, local, second);
        }
        // Recorded after the text is complete. The separate flag is needed because every value of
        // the second, 0 included, is a possible time.
        _cached_second = second;
        _cached = true;
    }
    out.append(_cached_text);
    if (_msecs) {
        const int msecs = int(msecs_of(created));
        // Pads by hand to three digits, 7 giving ",007"; this relies on msecs_of() staying below
        // 1000.
        out.append(u',').append(QChar(u'0' + msecs / 100)).append(QChar(u'0' + msecs / 10 % 10))
            .append(QChar(u'0' + msecs % 10));
    }
}

} // namespace velmora_gui::logging_detail
