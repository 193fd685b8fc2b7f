#include "velmora_gui/logging_handlers.h"

#include "velmora_gui/core/codecs.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <ctime>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora_gui::logging_detail {

namespace {

constexpr qint64 kDay = 24 * 60 * 60;

// `line` as UTF-8 into `bytes`, reusing what `bytes` holds.
void encode_utf8(QStringView line, QByteArray &bytes)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    if (const qsizetype room = encoder.requiredSpace(line.size()); bytes.size() < room)
        bytes.resize(room);
    bytes.truncate(encoder.appendToBuffer(bytes.data(), line) - bytes.data());
}

// A character that the encoding cannot represent, as `errors` writes it.
QString replacement(char32_t code, EncodingErrors errors)
{
    switch (errors) {
    case EncodingErrors::Ignore: return QString();
    case EncodingErrors::Replace: return QStringLiteral("?");
    case EncodingErrors::XmlCharRefReplace: return QStringLiteral("&#%1;").arg(quint32(code));
    case EncodingErrors::BackslashReplace:
        if (code <= 0xFF)
            return QStringLiteral("\\x%1").arg(quint32(code), 2, 16, QLatin1Char('0'));
        if (code <= 0xFFFF)
            return QStringLiteral("\\u%1").arg(quint32(code), 4, 16, QLatin1Char('0'));
        return QStringLiteral("\\U%1").arg(quint32(code), 8, 16, QLatin1Char('0'));
    case EncodingErrors::Strict: break;
    }
    return QString();
}

std::tm broken_down(double seconds, bool utc)
{
    const std::time_t t = std::time_t(seconds);
    std::tm tm {};
#ifdef Q_OS_WIN
    utc ? gmtime_s(&tm, &t) : localtime_s(&tm, &t);
#else
    utc ? gmtime_r(&t, &tm) : localtime_r(&t, &tm);
#endif
    return tm;
}

// How far local time is ahead of UTC at `seconds`.
qint64 utc_offset(double seconds)
{
    const std::tm local = broken_down(seconds, false);
    const std::tm utc = broken_down(seconds, true);
    const auto day = [](const std::tm &tm) { return QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).toJulianDay(); };
    return (day(local) - day(utc)) * kDay + ((local.tm_hour - utc.tm_hour) * 60 + local.tm_min - utc.tm_min) * 60
        + local.tm_sec - utc.tm_sec;
}

} // namespace

void StreamHandler::write_record(QStringView line, double)
{
    encode_utf8(line, _bytes);
    const char *const bytes = _bytes.constData();
    const qsizetype size = _bytes.size();
#ifndef Q_OS_WIN
    // Standard error holds nothing in its buffer (the C library leaves it
    // unbuffered), so the record can go out as one write(2), without fwrite's
    // locking and its flush on every record.
    if (_stream == stderr) {
        const int fd = fileno(_stream);
        for (qsizetype done = 0; done < size;) {
            const ssize_t count = ::write(fd, bytes + done, size_t(size - done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return;
            done += count;
        }
        return;
    }
#endif
    // A stream that failed (EPIPE) takes the next record afresh.
    if (std::fwrite(bytes, 1, size_t(size), _stream) != size_t(size) || std::fflush(_stream) != 0)
        std::clearerr(_stream);
}

FileHandler::FileHandler(int level, std::shared_ptr<const LineFormat> format, const QString &path, FileMode mode,
                         FileEncoding encoding, bool delay)
    : Handler(level, std::move(format)), _file(path, mode), _encoding(std::move(encoding)), _delay(delay),
      _empty_when_opened(delay && mode == FileMode::Truncate)
{
}

bool FileHandler::_encode(QStringView line)
{
    if (_encoding.name.startsWith(u"utf-8")) {
        encode_utf8(line, _bytes);
        return true;
    }
    const core::TextCodec &codec = core::codec_for(_encoding.name);
    try {
        _bytes = codec.encode(line);
        return true;
    } catch (const core::EncodingError &) {
        if (_encoding.errors == EncodingErrors::Strict)
            return false;
    }
    // Character by character only for a line that needs it.
    _bytes.clear();
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype length = line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate() ? 2 : 1;
        const QStringView character = line.mid(i, length);
        try {
            _bytes += codec.encode(character);
        } catch (const core::EncodingError &) {
            const char32_t code = length == 2 ? QChar::surrogateToUcs4(line[i], line[i + 1]) : line[i].unicode();
            _bytes += codec.encode(replacement(code, _encoding.errors));
        }
        i += length;
    }
    return true;
}

void FileHandler::write_record(QStringView line, double created)
{
    if (!_encode(line))
        return;
    if (!_file.is_open()) {
        // A delayed file is created with the first record; a file that could not be
        // reopened is tried again.
        try {
            _file.open();
        } catch (const std::invalid_argument &) {
            return;
        }
        if (_empty_when_opened)
            _file.truncate();
        _empty_when_opened = false;
    }
    _before_write(_bytes.size(), created);
    if (!_file.is_open())
        return;
    if (_encoding.name == u"utf-8-sig" && _file.is_regular() && _file.size() == 0)
        _file.write("\xEF\xBB\xBF", 3);
    _file.write(_bytes.constData(), _bytes.size());
}

void FileHandler::_before_write(qsizetype, double) {}

RotatingFileHandler::RotatingFileHandler(int level, std::shared_ptr<const LineFormat> format, const QString &path,
                                         FileMode mode, FileEncoding encoding, bool delay, qint64 max_bytes,
                                         qint64 backup_count)
    : FileHandler(level, std::move(format), path, mode, std::move(encoding), delay), _max_bytes(max_bytes),
      _backup_count(backup_count)
{
}

void RotatingFileHandler::_before_write(qsizetype size, double)
{
    if (_max_bytes <= 0 || _backup_count <= 0 || !_file.is_regular())
        return;
    const qint64 current = _file.size();
    // An empty file stays: moving it would only push a backup out.
    if (current == 0 || current + size < _max_bytes)
        return;
    const QString &base = _file.path();
    const auto numbered = [&](qint64 n) { return base + u'.' + QString::number(n); };
    // Only the backups there are moved, so that a rotation costs what they are,
    // whatever backupCount allows; one past a gap is left where it is.
    qint64 last = 0;
    while (last < _backup_count - 1 && QFileInfo::exists(numbered(last + 1)))
        ++last;
    // A backup that cannot be moved on (a folder in its place or in the next one)
    // would be written over: the file then grows instead, and nothing is lost.
    for (qint64 n = last; n >= 1; --n) {
        if (!move_file(numbered(n), numbered(n + 1)))
            return;
    }
    _file.rotate_to(numbered(1));
}

TimedRotatingFileHandler::TimedRotatingFileHandler(int level, std::shared_ptr<const LineFormat> format,
                                                   const QString &path, FileEncoding encoding, bool delay,
                                                   const QString &when, qint64 interval, qint64 backup_count, bool utc,
                                                   double now)
    : FileHandler(level, std::move(format), path, FileMode::Append, std::move(encoding), delay), _when(when),
      _backup_count(backup_count), _utc(utc)
{
    qint64 unit = 7 * kDay;
    _suffix = QStringLiteral("%Y-%m-%d");
    if (when == u"S") {
        unit = 1;
        _suffix = QStringLiteral("%Y-%m-%d_%H-%M-%S");
    } else if (when == u"M") {
        unit = 60;
        _suffix = QStringLiteral("%Y-%m-%d_%H-%M");
    } else if (when == u"H") {
        unit = 60 * 60;
        _suffix = QStringLiteral("%Y-%m-%d_%H");
    } else if (when == u"D" || when == u"MIDNIGHT") {
        unit = kDay;
    }
    // Past some 30,000 years an interval never ends, and times stay within reach.
    constexpr qint64 kNever = qint64(1) << 40;
    _interval = interval > kNever / unit ? kNever : unit * interval;
    // An existing file's interval began when it was last written. Time counts in
    // whole seconds, so that boundaries fall on them (midnight at 00:00:00).
    const QFileInfo existing(path);
    const double start = existing.isFile() ? double(existing.lastModified().toSecsSinceEpoch()) : std::floor(now);
    _rollover_at = _next_rollover(start);
}

double TimedRotatingFileHandler::_next_rollover(double from) const
{
    if (_when != u"MIDNIGHT" && !_when.startsWith(u'W'))
        return from + double(_interval);
    std::tm tm = broken_down(from, _utc);
    int days = 1;
    if (_when.startsWith(u'W')) {
        const int day = (tm.tm_wday + 6) % 7; // Monday 0
        const int wanted = _when.at(1).digitValue();
        if (day != wanted)
            days += day < wanted ? wanted - day : 6 - day + wanted + 1;
    }
    const double result = from + double(kDay * days - ((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec));
    if (_utc)
        return result;
    // Local midnight, which a day with a daylight-saving change moves by the change.
    tm.tm_mday += days;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&tm);
    return midnight == std::time_t(-1) ? result : double(midnight);
}

void TimedRotatingFileHandler::_before_write(qsizetype, double created)
{
    const double second = std::floor(created);
    if (second < _rollover_at)
        return;
    // The backup is named by the start of the interval that has ended, on the wall
    // clock: an interval across a daylight-saving change is that much longer or
    // shorter there.
    double start = _rollover_at - double(_interval);
    if (!_utc)
        start += double(utc_offset(_rollover_at) - utc_offset(start));
    const std::tm named = broken_down(start, _utc);
    char suffix[64];
    const size_t length = std::strftime(suffix, sizeof suffix, _suffix.toLatin1().constData(), &named);
    const QString target = _file.path() + u'.' + QString::fromLatin1(suffix, qsizetype(length));
    // A name taken already (an hour that comes twice) would lose that backup: the
    // file then goes on into the next interval instead.
    if (!QFileInfo::exists(target)) {
        _file.rotate_to(target);
        if (_backup_count > 0)
            _remove_old_backups();
    }
    double next = _next_rollover(second);
    while (next <= second)
        next += double(_interval);
    _rollover_at = next;
}

void TimedRotatingFileHandler::_remove_old_backups() const
{
    const QFileInfo base(_file.path());
    const QString prefix = base.fileName() + u'.';
    // The suffix holds nothing but directives, "-" and "_".
    QString pattern = _suffix;
    pattern.replace(QStringLiteral("%Y"), QStringLiteral("\\d{4}"));
    for (const char *field : {"%m", "%d", "%H", "%M", "%S"})
        pattern.replace(QLatin1String(field), QStringLiteral("\\d{2}"));
    const QRegularExpression backup(QRegularExpression::anchoredPattern(pattern));
    QStringList backups;
    for (const QString &name : QDir(base.absolutePath()).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name.startsWith(prefix) && backup.match(QStringView(name).mid(prefix.size())).hasMatch())
            backups.append(name);
    }
    for (qint64 i = 0; i < backups.size() - _backup_count; ++i)
        QFile::remove(base.absolutePath() + u'/' + backups[i]);
}

void WatchedFileHandler::_before_write(qsizetype, double)
{
    if (_file.replaced())
        _file.reopen();
}

} // namespace velmora_gui::logging_detail
