/*
 * Checks the code that turns a log record into a line of text in the percent, brace and dollar
 * styles. LineFormat parses a format in its constructor and throws std::invalid_argument for a bad
 * one; render then appends the line for one record to a string. A fixed record gives the tables
 * known values, and the tables of bad formats compare the exact reason. Dates, file names,
 * function names and message arguments are also tested through their own helpers. The expected
 * times need the process to stay in UTC, so a test that changes the zone must put it back.
 */
#include "velmora_gui/logging_format.h"

#include <QElapsedTimer>
#include <QTest>

#include <ctime>
#include <source_location>
#include <string>

using namespace velmora_gui::logging_detail;

// Makes the enum usable as a column type of the data tables. The macro belongs at global scope,
// before the first table that uses the type.
Q_DECLARE_METATYPE(FormatStyle)

namespace {

// The call site that the fixed record names.
std::source_location call_site() { return std::source_location::current(); }

// The text mixes cases that render differently: in ascii output é, 日 and 😀 need escapes of two,
// four and eight hex digits, the tab is escaped by repr, and the single quotes make repr choose
// double quotes. The emoji is a surrogate pair, so size() is 14 although the text has 13
// characters.
const std::u16string_view kMessage = u"héllo 'w'\t日本😀";

// 2025-12-18 23:20:00.0456 UTC, a Thursday.
RecordFields fixed_record()
{
    RecordFields record;
    record.levelno = 20;
    record.levelname = u"INFO";
    record.name = u"velmora_gui";
    record.message = kMessage;
    // The fraction .0456 tells cutting from rounding: the expected milliseconds are 45, where
    // rounding would give 46.
    record.created = 1766100000.0456;
    record.relative_created = 1234.5678;
    record.process = 4242;
    // Needs more than 32 bits and lies above U+10FFFF, the last character, which the rows on %c
    // and {:c} of this field rely on.
    record.thread = 140234567890;
    record.thread_name = u"MainThread";
    record.process_name = u"MainProcess";
    // source_location::current() is evaluated in the body of call_site, so the record names that
    // function and its line, not this one.
    record.where = call_site();
    return record;
}

QString rendered(const LineFormat &format, const RecordFields &record = fixed_record())
{
    // render appends to the string it is given, so a fresh one is needed to get a single line
    // alone.
    QString out;
    format.render(out, record);
    return out;
}

std::optional<QString> date_format(const QVariant &value)
{
    // A null QVariant in the datefmt column means that no date format is passed, which selects the
    // default one with milliseconds.
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

void set_time_zone(const char *zone)
{
    // Changing the variable is not enough: the C library takes over the new zone when tzset runs.
    // The setting holds for the whole process, so it outlives the test that made it.
    qputenv("TZ", zone);
#ifdef Q_OS_WIN
    _tzset();
#else
    tzset();
#endif
}

} // namespace

class TestLoggingFormat : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the other tests, so the expected times below do not
    // depend on the zone of the machine.
    void initTestCase() { set_time_zone("UTC"); }

    void renders_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<FormatStyle>("style");
        QTest::addColumn<QVariant>("datefmt");
        QTest::addColumn<bool>("validate");
        QTest::addColumn<QString>("expected");
        // Floats appear with the fewest digits that give the same value back, and whole ones keep
        // a ".0", hence 45.0 for msecs. The default asctime ends in a comma and three digits of
        // milliseconds.
        QTest::newRow("every record field as %s")
            << QString::fromUtf16(u"%(asctime)s|%(levelname)s|%(name)s|%(message)s|%(levelno)s|%(created)s|%(msecs)s|%(relativeCreated)s|%(process)s|%(processName)s|%(thread)s|%(threadName)s") << FormatStyle::Percent << QVariant() << true
            << QString::fromUtf16(u"2025-12-18 23:20:00,045|INFO|velmora_gui|héllo 'w'\t日本😀|20|1766100000.0456|45.0|1234.5678|4242|MainProcess|140234567890|MainThread");
        // 20 is 24 in octal and 14 in hexadecimal. The # flag puts 0o in front of octal, not the
        // bare 0 of C, and the prefix of %#X is in capitals.
        QTest::newRow("integer conversions d i u o x X and #")
            << QString::fromUtf16(u"%(levelno)d %(levelno)i %(levelno)u %(levelno)o %(levelno)#o %(levelno)x %(levelno)#x %(levelno)X %(levelno)#X") << FormatStyle::Percent << QVariant() << true
            << QString::fromUtf16(u"20 20 20 24 0o24 14 0x14 14 0X14");
        QTest::newRow("%c of a number is its character")
            << QString::fromUtf16(u"[%(levelno)c]") << FormatStyle::Percent << QVariant() << true
            << QString::fromUtf16(u"[\x14" u"]");
        // A width counts the prefix but a precision counts digits only: %#06x of 20 gives 0x0014,
        // six characters, while %#.6x of 4242 gives 0x001092. Where flags compete, + wins over the
        // space and - wins over 0.
        QTest::newRow("integer width, flags and precision")
            << QString::fromUtf16(u"%(levelno)5d|%(levelno)-5d|%(levelno)05d|%(levelno)+d|%(levelno) d|%(levelno)+ d|%(levelno).3d|%(levelno)#06x|%(levelno)-#6o|%(levelno)-05d|%(process)#.6x") << FormatStyle::Percent << QVariant() << true
            << QString::fromUtf16(u"   20|20   |00020|+20| 20|+20|020|0x0014|0o24  |20   |0x001092");
        // %g drops trailing zeros, and # keeps them up to six significant digits, hence 20.0000.
        // With no decimals, # still keeps the point.
        QTest::newRow("float conversions of an integer")
            << QString::fromUtf16(u"%(levelno)e %(levelno)E %(levelno)f %(levelno)F %(levelno)g %(levelno)G %(levelno)#g %(levelno)#.0f") << FormatStyle::Percent << QVariant() << true
            << QString::fromUtf16(u"2.000000e+01 2.000000E+01 20.000000 20.000000 20 20 20.0000 20.");
        // %d cuts the fraction off. %g turns to an exponent because the number has ten digits
        // before the point and only six are significant; with .12g it fits and shows
        // 1766100000.05. %a is the ascii form of the value, not the hexadecimal float of C.
        QTest::newRow("float conversions of created")
            << QString::fromUtf16(u"%(created)f|%(created).3e|%(created)E|%(created)g|%(created)#g|%(created).12g|%(created)d|%(created)r|%(created).2f|%(created)18.1f|%(created)-18.1f|%(created)+.0f|%(created)#.0f|%(created)018.2f|%(created).0e|%(created)#.0e|%(created)a") << FormatStyle::Percent << QVariant() << true
            << QString::fromUtf16(u"1766100000.045600|1.766e+09|1.766100E+09|1.7661e+09|1.76610e+09|1766100000.05|1766100000|1766100000.0456|1766100000.05|      1766100000.0|1766100000.0      |+1766100000|1766100000.|000001766100000.05|2e+09|2.e+09|1766100000.0456");
        // The value is 45.0, without the rest of the fraction, so %.1f shows 45.0 and not 45.6. A
        // width never shortens: %5.1e needs seven characters and gets them.
        QTest::newRow("msecs is a float of whole milliseconds")
            << QString::fromUtf16(u"%(msecs)d|%(msecs)03d|%(msecs)s|%(msecs).1f|%(msecs)g|%(msecs)#g|%(msecs)5.1e") << FormatStyle::Percent << QVariant() << true
            << QString::fromUtf16(u"45|045|45.0|45.0|45|45.0000|4.5e+01");
        QTest::newRow("relativeCreated conversions")
            << QString::fromUtf16(u"%(relativeCreated)d|%(relativeCreated)s|%(relativeCreated).2f|%(relativeCreated)e|%(relativeCreated).3g|%(relativeCreated)G|%(relativeCreated).10g") << FormatStyle::Percent << QVariant() << true
            << QString::fromUtf16(u"1234|1234.5678|1234.57|1.234568e+03|1.23e+03|1234.57|1234.5678");
        // For a text the precision cuts first and the width pads afterwards: 12.8 takes the eight
        // characters of "héllo 'w" and puts four spaces before them. The 0 flag pads a text with
        // spaces, as %08s shows.
        QTest::newRow("text width, precision, repr and ascii")
            << QString::fromUtf16(u"%(levelname)-8s|%(levelname)8s|%(levelname).2s|%(levelname)r|%(levelname)a|%(levelname)-8r|%(levelname)08s|%(message)r|%(message)a|%(message).3s|%(message)12.8s|%(processName)s|%(threadName)-12s|") << FormatStyle::Percent << QVariant() << true
            << QString::fromUtf16(u"INFO    |    INFO|IN|'INFO'|'INFO'|'INFO'  |    INFO|\"héllo 'w'\\t日本😀\"|\"h\\xe9llo 'w'\\t\\u65e5\\u672c\\U0001f600\"|hél|    héllo 'w|MainProcess|MainThread  |");
        // The length modifiers h, l and L are accepted and change nothing, so %ld shows the same
        // as %d.
        QTest::newRow("%% and length modifiers")
            << QString::fromUtf16(u"100%% %(levelno)ld %(levelno)hd %(levelno)Lf%%") << FormatStyle::Percent << QVariant() << true
            << QString::fromUtf16(u"100% 20 20 20.000000%");
        // The time is handled as a text of 23 characters here: a width of 30 adds seven spaces,
        // and a precision of 10 leaves only the date.
        QTest::newRow("asctime with width and precision")
            << QString::fromUtf16(u"[%(asctime)30s][%(asctime)-25s][%(asctime).10s]") << FormatStyle::Percent << QVariant() << true
            << QString::fromUtf16(u"[       2025-12-18 23:20:00,045][2025-12-18 23:20:00,045  ][2025-12-18]");
        // An empty format passes validation although it has no placeholder, unlike a plain text,
        // which the rejected rows refuse.
        QTest::newRow("empty format shows the message")
            << QString() << FormatStyle::Percent << QVariant() << true
            << QString::fromUtf16(u"héllo 'w'\t日本😀");
        // With validation off a format may have no field, but doubled percent signs still become
        // one.
        QTest::newRow("plain text without validation")
            << QString::fromUtf16(u"plain 100%% text") << FormatStyle::Percent << QVariant() << false
            << QString::fromUtf16(u"plain 100% text");
        QTest::newRow("brace default fields")
            << QString::fromUtf16(u"{asctime} {levelname:<8} {name} {message}") << FormatStyle::Brace << QVariant() << true
            << QString::fromUtf16(u"2025-12-18 23:20:00,045 INFO     velmora_gui héllo 'w'\t日本😀");
        // Numbers are aligned right by default. Centring two characters in five leaves three
        // spaces, and the odd one goes to the right. With = the padding goes between sign and
        // digits, and the width of #010x includes the 0x.
        QTest::newRow("brace integer specifiers")
            << QString::fromUtf16(u"{levelno:d}|{levelno:5}|{levelno:<5}|{levelno:^5}|{levelno:*^6}|{levelno:=+6}|{levelno:+}|{levelno: }|{levelno:06}|{levelno:b}|{levelno:#b}|{levelno:o}|{levelno:#o}|{levelno:x}|{levelno:#X}|{levelno:n}|{levelno:e}|{levelno:.2f}|{levelno:%}|{levelno:g}|{levelno:#010x}|{levelno:-}") << FormatStyle::Brace << QVariant() << true
            << QString::fromUtf16(u"20|   20|20   | 20  |**20**|+   20|+20| 20|000020|10100|0b10100|24|0o24|14|0X14|20|2.000000e+01|20.00|2000.000000%|20|0x00000014|20");
        // As the field is a number, its character is aligned right, unlike a text.
        QTest::newRow("brace c of a number")
            << QString::fromUtf16(u"[{levelno:c}][{levelno:3c}]") << FormatStyle::Brace << QVariant() << true
            << QString::fromUtf16(u"[\x14" u"][  \x14" u"]");
        // Decimal digits are grouped by three, but binary, octal and hexadecimal ones by four.
        // Zero padding is grouped as well, and a separator may not come first: 010, gives
        // 00,004,242 with exactly ten characters, while 012_ would begin with a separator at
        // twelve and so grows to the thirteen of 0_000_004_242.
        QTest::newRow("brace grouping")
            << QString::fromUtf16(u"{process:,}|{process:_}|{thread:,}|{thread:_x}|{process:010,}|{process:#_b}|{thread:_o}|{process:,d}|{process:012_}") << FormatStyle::Brace << QVariant() << true
            << QString::fromUtf16(u"4,242|4_242|140,234,567,890|20_a6a1_b0d2|00,004,242|0b1_0000_1001_0010|2_0246_5033_0322|4,242|0_000_004_242");
        // Without a type letter the shortest digits are kept, grouped or not, but a precision then
        // counts significant digits, so .3 gives 1.77e+09. The odd tail of the percentage comes
        // from the binary value of the float times 100. The z flag matters only for a negative
        // zero and leaves this value alone.
        QTest::newRow("brace float specifiers")
            << QString::fromUtf16(u"{created}|{created:.3f}|{created:,.2f}|{created:e}|{created:.3}|{created:g}|{created:.12g}|{created:%}|{created:20.1f}|{created:<20.1f}|{created:020.1f}|{created:z.1f}|{created:#.0f}|{created:_}|{created:.3E}|{created:G}|{created:F}|{created:#}|{created:+.1f}|{created:=20,.1f}|{created:020,.1f}") << FormatStyle::Brace << QVariant() << true
            << QString::fromUtf16(u"1766100000.0456|1766100000.046|1,766,100,000.05|1.766100e+09|1.77e+09|1.7661e+09|1766100000.05|176610000004.559998%|        1766100000.0|1766100000.0        |000000001766100000.0|1766100000.0|1766100000.|1_766_100_000.0456|1.766E+09|1.7661E+09|1766100000.045600|1766100000.0456|+1766100000.0|     1,766,100,000.0|00,001,766,100,000.0");
        // A precision without a type letter is close to g but turns to an exponent earlier: .2
        // shows 45 as 4.5e+01. With one digit, 45 is a tie and goes to the even 4e+01, and a
        // precision of 0 counts as 1. Twenty digits show the binary value behind 1234.5678.
        QTest::newRow("brace msecs and relativeCreated")
            << QString::fromUtf16(u"{msecs}|{msecs:.0f}|{msecs:03.0f}|{msecs:#}|{msecs:.1}|{msecs:.2}|{msecs:.0}|{msecs:#.0}|{relativeCreated:_.2f}|{relativeCreated:.3}|{relativeCreated:G}|{relativeCreated:n}|{relativeCreated:E}|{relativeCreated:.2%}|{relativeCreated:.20}|{relativeCreated:#.3g}") << FormatStyle::Brace << QVariant() << true
            << QString::fromUtf16(u"45.0|45|045|45.0|4e+01|4.5e+01|4e+01|4.e+01|1_234.57|1.23e+03|1234.57|1234.57|1.234568E+03|123456.78%|1234.5678000000000338|1.23e+03");
        // Here a 0 before the width fills with zeros, on the right because a text is aligned left,
        // hence INFO0000; with > they come first. A conversion makes a number a text, so
        // created!s:.4 cuts it to 1766. Widths count characters, not UTF-16 units: the repr of the
        // message is 16 characters long and gets 14 spaces to reach 30.
        QTest::newRow("brace text specifiers and conversions")
            << QString::fromUtf16(u"{levelname!r}|{levelname!s}|{levelname!a}|{message!a}|{message!r:>30}|{levelname:>8}|{levelname:^9}|{levelname:.2}|{levelname:08}|{levelname:x>8}|{levelno!r:>4}|{created!s:.4}|{levelname:s}|{levelname:日^8}|{levelname:>08}|{message:.7}|") << FormatStyle::Brace << QVariant() << true
            << QString::fromUtf16(u"'INFO'|INFO|'INFO'|\"h\\xe9llo 'w'\\t\\u65e5\\u672c\\U0001f600\"|              \"héllo 'w'\\t日本😀\"|    INFO|  INFO   |IN|INFO0000|xxxxINFO|  20|1766|INFO|日日INFO日日|0000INFO|héllo '|");
        // Doubled braces are read in pairs from the left, so a closing pair directly followed by
        // an opening pair gives one of each.
        QTest::newRow("brace doubled braces")
            << QString::fromUtf16(u"{{literal}} {message} }}{{") << FormatStyle::Brace << QVariant() << true
            << QString::fromUtf16(u"{literal} héllo 'w'\t日本😀 }{");
        QTest::newRow("brace plain text without validation")
            << QString::fromUtf16(u"no {{fields}} here") << FormatStyle::Brace << QVariant() << false
            << QString::fromUtf16(u"no {fields} here");
        QTest::newRow("dollar names and braced names")
            << QString::fromUtf16(u"$asctime $levelname ${name}: $message $$5") << FormatStyle::Dollar << QVariant() << true
            << QString::fromUtf16(u"2025-12-18 23:20:00,045 INFO velmora_gui: héllo 'w'\t日本😀 $5");
        // Braces are needed where a letter follows: $levelnox would be read as one longer name. A
        // dot, hyphen or slash ends a name by itself.
        QTest::newRow("dollar name ends at a non-identifier")
            << QString::fromUtf16(u"${levelno}x $levelno.5 $created-$msecs/$relativeCreated $process $thread $processName $threadName") << FormatStyle::Dollar << QVariant() << true
            << QString::fromUtf16(u"20x 20.5 1766100000.0456-45.0/1234.5678 4242 140234567890 MainProcess MainThread");
        QTest::newRow("dollar plain text without validation")
            << QString::fromUtf16(u"cost $$5") << FormatStyle::Dollar << QVariant() << false
            << QString::fromUtf16(u"cost $5");
        // The week numbers differ by rule: %U counts from the first Sunday and %W from the first
        // Monday, and both give 50 here, while the ISO week in the next but one row is 51. %w
        // gives Thursday as 4, counted from Sunday as 0.
        QTest::newRow("date directives")
            << QString::fromUtf16(u"%(asctime)s") << FormatStyle::Percent << QVariant(QString::fromUtf16(u"%a %A %b %B %d %H %I %j %m %M %p %S %U %w %W %y %Y %z %Z %%")) << true
            << QString::fromUtf16(u"Thu Thursday Dec December 18 23 11 352 12 20 PM 00 50 4 50 25 2025 +0000 UTC %");
        QTest::newRow("date composites c x X")
            << QString::fromUtf16(u"%(asctime)s") << FormatStyle::Percent << QVariant(QString::fromUtf16(u"%c|%x|%X")) << true
            << QString::fromUtf16(u"Thu Dec 18 23:20:00 2025|12/18/25|23:20:00");
        // %s is the time in whole seconds since 1970, so the fraction of the record is gone. %n
        // and %t stand for a newline and a tab.
        QTest::newRow("date extra directives")
            << QString::fromUtf16(u"%(asctime)s") << FormatStyle::Percent << QVariant(QString::fromUtf16(u"%e|%D|%T|%F|%R|%h|%C|%G|%g|%V|%u|%s|%n|%t|")) << true
            << QString::fromUtf16(u"18|12/18/25|23:20:00|2025-12-18|23:20|Dec|20|2025|25|51|4|1766100000|\n|\t|");
        // A date format without directives is legal and is shown as it stands, also outside ASCII.
        QTest::newRow("date without directives")
            << QString::fromUtf16(u"%(asctime)s") << FormatStyle::Percent << QVariant(QString::fromUtf16(u"plain, 日本")) << true
            << QString::fromUtf16(u"plain, 日本");
        // A date format of one's own gets no milliseconds added, so the time has 19 characters and
        // eleven spaces fill it up to 30.
        QTest::newRow("date format in the brace style")
            << QString::fromUtf16(u"{asctime:>30}") << FormatStyle::Brace << QVariant(QString::fromUtf16(u"%Y/%m/%d %H:%M:%S")) << true
            << QString::fromUtf16(u"           2025/12/18 23:20:00");
        QTest::newRow("date format in the dollar style")
            << QString::fromUtf16(u"${asctime}") << FormatStyle::Dollar << QVariant(QString::fromUtf16(u"%d.%m.%Y")) << true
            << QString::fromUtf16(u"18.12.2025");
        QTest::newRow("empty brace format shows the message")
            << QString() << FormatStyle::Brace << QVariant() << true << QStringView(kMessage).toString();
        QTest::newRow("empty dollar format shows the message")
            << QString() << FormatStyle::Dollar << QVariant() << true << QStringView(kMessage).toString();
        // Out of the range of characters the classic formatting fails at emit time.
        QTest::newRow("%c beyond the last character is the replacement character")
            << QStringLiteral("%(thread)c {thread:c}") << FormatStyle::Percent << QVariant() << true
            << QStringLiteral("\uFFFD {thread:c}");
        // 140234567890 is far above U+10FFFF. The field is accepted when the format is parsed, and
        // the line still gets a visible character instead of an error.
        QTest::newRow("{:c} beyond the last character is the replacement character")
            << QStringLiteral("{thread:c}") << FormatStyle::Brace << QVariant() << true << QStringLiteral("\uFFFD");
        // Turning validation off does not stop placeholders from being filled in.
        QTest::newRow("a field without validation")
            << QStringLiteral("%(levelno)d") << FormatStyle::Percent << QVariant() << false << QStringLiteral("20");
    }
    void renders()
    {
        QFETCH(QString, format);
        QFETCH(FormatStyle, style);
        QFETCH(QVariant, datefmt);
        QFETCH(bool, validate);
        QFETCH(QString, expected);
        // The same LineFormat serves both renders below, so whatever it remembers from the first
        // one is put to use in the second.
        const LineFormat line(format, date_format(datefmt), style, validate);
        QCOMPARE(rendered(line), expected);
        // A second record within the same second shows the same time.
        QCOMPARE(rendered(line), expected);
    }

    void call_site_fields_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<FormatStyle>("style");
        QTest::newRow("% style") << QStringLiteral("%(pathname)s|%(filename)s|%(module)s|%(lineno)d|%(funcName)s")
                                 << FormatStyle::Percent;
        QTest::newRow("{ style") << QStringLiteral("{pathname}|{filename}|{module}|{lineno:d}|{funcName}")
                                 << FormatStyle::Brace;
        QTest::newRow("$ style") << QStringLiteral("$pathname|$filename|$module|$lineno|$funcName")
                                 << FormatStyle::Dollar;
    }
    void call_site_fields()
    {
        QFETCH(QString, format);
        QFETCH(FormatStyle, style);
        // This call yields the same file, line and function as the one in fixed_record, because
        // the location is taken inside call_site. The short file name, the module and the function
        // name are written out below, so renaming this file or call_site means changing them as
        // well.
        const std::source_location where = call_site();
        const QString expected = QStringLiteral("%1|test_logging_format.cpp|test_logging_format|%2|call_site")
                                     .arg(QString::fromUtf8(where.file_name()))
                                     .arg(where.line());
        // The validate argument is left at its default.
        QCOMPARE(rendered(LineFormat(format, std::nullopt, style)), expected);
    }

    void unknown_call_site()
    {
        RecordFields record = fixed_record();
        record.where = std::source_location();
        const LineFormat line(QStringLiteral("%(pathname)s|%(filename)s|%(module)s|%(lineno)d|%(funcName)s"), std::nullopt);
        QCOMPARE(rendered(line, record),
                 QStringLiteral("(unknown file)|(unknown file)|(unknown file)|0|(unknown function)"));
    }

    void file_names_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("module");
        QTest::newRow("POSIX path") << QStringLiteral("/src/velmora_gui/gui/main_window.cpp")
                                    << QStringLiteral("main_window.cpp") << QStringLiteral("main_window");
        // The backslash separates directories on other platforms too, since the path comes from
        // the compiler and not from the running system.
        QTest::newRow("Windows path") << QStringLiteral("C:\\src\\gui\\main_window.cpp") << QStringLiteral("main_window.cpp")
                                      << QStringLiteral("main_window");
        // Only the last extension is dropped for the module.
        QTest::newRow("two extensions") << QStringLiteral("/src/a.tar.gz") << QStringLiteral("a.tar.gz")
                                        << QStringLiteral("a.tar");
        // Dots at the beginning are part of the name, not the start of an extension, so the module
        // is never empty here.
        QTest::newRow("leading dot") << QStringLiteral("/src/.hidden") << QStringLiteral(".hidden")
                                     << QStringLiteral(".hidden");
        QTest::newRow("leading dots and an extension") << QStringLiteral("..x.cpp") << QStringLiteral("..x.cpp")
                                                       << QStringLiteral("..x");
        QTest::newRow("bare name") << QStringLiteral("Makefile") << QStringLiteral("Makefile")
                                   << QStringLiteral("Makefile");
    }
    void file_names()
    {
        QFETCH(QString, path);
        QFETCH(QString, file);
        QFETCH(QString, module);
        QCOMPARE(file_name_of(path).toString(), file);
        // module_of expects a bare file name, so it gets the result of file_name_of and not the
        // path.
        QCOMPARE(module_of(file_name_of(path)).toString(), module);
    }

    void function_names_data()
    {
        // The signatures come in the spellings of several compilers, with or without return type,
        // scope and template notes. The function must find the last name before the parameter list
        // in whichever form it gets.
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("expected");
        QTest::newRow("member function") << QStringLiteral("void velmora_gui::gui::MainWindow::_append_status(const QString&)")
                                         << QStringLiteral("_append_status");
        QTest::newRow("constructor") << QStringLiteral("ns::W::W(int)") << QStringLiteral("W");
        QTest::newRow("destructor") << QStringLiteral("ns::W::~W()") << QStringLiteral("~W");
        QTest::newRow("free function") << QStringLiteral("int main(int, char**)") << QStringLiteral("main");
        // The spaces, commas and :: inside the angle brackets must not be taken for the end of the
        // return type or for a scope.
        QTest::newRow("const member returning a template")
            << QStringLiteral("std::vector<std::pair<int, int> > ns::W::pairs(std::map<int, int>) const")
            << QStringLiteral("pairs");
        QTest::newRow("function template") << QStringLiteral("void ns::W::t(T) [with T = int]") << QStringLiteral("t");
        // The template arguments belong to the call and not to the name, so they are dropped.
        QTest::newRow("explicit template arguments") << QStringLiteral("void ns::convert<int, 3>(const int&)")
                                                     << QStringLiteral("convert");
        // Compilers name a lambda differently, and the three spellings here must give the same
        // short text. The next two also contain operator(), so the mark of the lambda has to take
        // precedence over the name of the call operator.
        QTest::newRow("lambda") << QStringLiteral("ns::W::m(const std::string&)::<lambda(int)>")
                                << QStringLiteral("<lambda>");
        QTest::newRow("lambda of another compiler")
            << QStringLiteral("auto ns::W::m(const std::string &)::(anonymous class)::operator()() const")
            << QStringLiteral("<lambda>");
        QTest::newRow("lambda of a third compiler")
            << QStringLiteral("auto __cdecl ns::W::m::<lambda_1>::operator ()(void) const") << QStringLiteral("<lambda>");
        // The first pair of parentheses is part of the name; the parameter list is the second.
        QTest::newRow("call operator") << QStringLiteral("bool ns::W::operator()(int) const")
                                       << QStringLiteral("operator()");
        QTest::newRow("assignment") << QStringLiteral("ns::W& ns::W::operator=(const ns::W&)")
                                    << QStringLiteral("operator=");
        // Here < is the operator itself and opens no template argument list, so it must not be
        // stripped or matched with a later bracket.
        QTest::newRow("comparison") << QStringLiteral("bool ns::operator<(const W&, const W&)")
                                    << QStringLiteral("operator<");
        QTest::newRow("shift") << QStringLiteral("QDebug operator<<(QDebug, const ns::W&)") << QStringLiteral("operator<<");
        // The name of a conversion contains a space, which elsewhere separates the return type
        // from the name.
        QTest::newRow("conversion") << QStringLiteral("ns::W::operator bool() const") << QStringLiteral("operator bool");
        // The word operator counts only when it stands alone, not as the beginning of a longer
        // identifier.
        QTest::newRow("name beginning with operator") << QStringLiteral("void ns::operators_of(int)")
                                                      << QStringLiteral("operators_of");
        QTest::newRow("empty") << QString() << QStringLiteral("(unknown function)");
    }
    void function_names()
    {
        QFETCH(QString, signature);
        QFETCH(QString, expected);
        // The bytes made by toUtf8() live until the whole comparison has been evaluated, so the
        // pointer stays valid during the call.
        QCOMPARE(function_name_of(signature.isEmpty() ? "" : signature.toUtf8().constData()), expected);
    }

    void date_directives_data()
    {
        QTest::addColumn<double>("created");
        QTest::addColumn<QString>("expected");
        // The week rules disagree here: this Sunday opens week 01 for %U, comes before the first
        // Monday and so is in week 00 for %W, and still belongs to ISO week 53 of 2020. %G and %g
        // therefore show 2020 and 20 while %y shows 21. Sunday is 7 for %u and 0 for %w, and
        // midnight is 12 AM.
        QTest::newRow("Sunday 3 January 2021 in ISO week 53 of 2020") << 1609632309.0 << QStringLiteral("Sun Sunday Jan  3 12 AM 003 01 00 53 2020 20 7 0 20 21|Sun Jan  3 00:05:09 2021|01/03/21");
        // The other direction: the ISO year is already 2025 while the date is still in 2024. Day
        // 365 is not the last one, because 2024 is a leap year, and noon is 12 PM.
        QTest::newRow("Monday 30 December 2024 in ISO week 1 of 2025, noon") << 1735560000.0 << QStringLiteral("Mon Monday Dec 30 12 PM 365 52 53 01 2025 25 1 1 20 24|Mon Dec 30 12:00:00 2024|12/30/24");
        // %e pads the day with a space where %d would use a zero, and %c does the same.
        QTest::newRow("single-digit day and morning") << 1767604023.0 << QStringLiteral("Mon Monday Jan  5 09 AM 005 01 01 02 2026 26 1 1 20 26|Mon Jan  5 09:07:03 2026|01/05/26");
        QTest::newRow("last day of a leap year") << 1609459199.0 << QStringLiteral("Thu Thursday Dec 31 11 PM 366 52 52 53 2020 20 4 4 20 20|Thu Dec 31 23:59:59 2020|12/31/20");
        // %C and %y split the year into 19 and 99, so neither may assume the years from 2000 on.
        QTest::newRow("the last century") << 931046400.0 << QStringLiteral("Sun Sunday Jul  4 12 AM 185 27 26 26 1999 99 7 0 19 99|Sun Jul  4 00:00:00 1999|07/04/99");
        QTest::newRow("Thursday 1 January 2015 in ISO week 1") << 1420117200.0 << QStringLiteral("Thu Thursday Jan  1 01 PM 001 00 00 01 2015 15 4 4 20 15|Thu Jan  1 13:00:00 2015|01/01/15");
        QTest::newRow("Saturday 1 January 2022 in ISO week 52 of 2021") << 1641018600.0 << QStringLiteral("Sat Saturday Jan  1 06 AM 001 00 00 52 2021 21 6 6 20 22|Sat Jan  1 06:30:00 2022|01/01/22");
    }
    void date_directives()
    {
        QFETCH(double, created);
        QFETCH(QString, expected);
        const DateFormat date(QStringLiteral("%a %A %b %e %I %p %j %U %W %V %G %g %u %w %C %y|%c|%D"));
        QString out;
        // DateFormat is used directly here, so a failure points at the directives and not at the
        // placeholder around them.
        date.append(out, created);
        QCOMPARE(out, expected);
    }

    void local_time_zone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("expected");
        // In TZ the sign counts westwards: JST-9 is nine hours ahead of UTC. 23:20 on the 18th
        // becomes 08:20 on the 19th, and %z shows the usual sign, +0900.
        QTest::newRow("ahead of UTC") << QByteArray("JST-9") << QStringLiteral("2025-12-19 08:20:00 +0900 JST");
        // 23:20 less three and a half hours is 19:50 on the same day; the minutes of the offset
        // must survive in -0330.
        QTest::newRow("behind UTC by a half hour") << QByteArray("NST+3:30")
                                                   << QStringLiteral("2025-12-18 19:50:00 -0330 NST");
    }
    void local_time_zone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, expected);
        set_time_zone(zone.constData());
        const LineFormat line(QStringLiteral("%(asctime)s"), QStringLiteral("%Y-%m-%d %H:%M:%S %z %Z"));
        const QString out = rendered(line);
        // UTC is restored before the comparison, because a failing QCOMPARE returns at once and
        // would leave the later tests in the wrong zone.
        set_time_zone("UTC");
        QCOMPARE(out, expected);
    }

    void rejected_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<FormatStyle>("style");
        QTest::addColumn<QVariant>("datefmt");
        QTest::addColumn<bool>("validate");
        QTest::addColumn<QString>("reason");
        // An unknown placeholder is answered with the list of known names in alphabetical order. A
        // new field changes this text for the rows below that end in it.
        const QString fields = QStringLiteral(
            " (asctime, created, filename, funcName, levelname, levelno, lineno, message, module, msecs, name, pathname, "
            "process, processName, relativeCreated, thread, threadName)");
        // The four helpers open a row and fill its first four columns. They return the row, so
        // that the caller can add the fifth, the reason.
        const auto percent = [](const char *name, const char *format, bool validate = true) -> QTestData & {
            return QTest::newRow(name) << QString::fromUtf8(format) << FormatStyle::Percent << QVariant() << validate;
        };
        const auto brace = [](const char *name, const char *format, bool validate = true) -> QTestData & {
            return QTest::newRow(name) << QString::fromUtf8(format) << FormatStyle::Brace << QVariant() << validate;
        };
        const auto dollar = [](const char *name, const char *format, bool validate = true) -> QTestData & {
            return QTest::newRow(name) << QString::fromUtf8(format) << FormatStyle::Dollar << QVariant() << validate;
        };
        // A date format is tested through the one field that uses it; the surrounding format is
        // valid, so only the date can be refused.
        const auto date = [](const char *name, const char *datefmt) -> QTestData & {
            return QTest::newRow(name) << QStringLiteral("%(asctime)s") << FormatStyle::Percent
                                       << QVariant(QString::fromUtf8(datefmt)) << true;
        };
        // The + binds tighter than <<, so the two strings are joined before they go into the
        // column.
        percent("% unknown field", "%(user)s %(message)s") << QStringLiteral("unknown placeholder %(user)s") + fields;
        // Turning validation off lifts only the demand for at least one field. Unknown names and
        // stray signs are refused all the same, as the other rows without validation show.
        percent("% unknown field without validation", "%(user)s", false)
            << QStringLiteral("unknown placeholder %(user)s") + fields;
        // A name of 100 characters is cut to 80 and three dots, which keeps the reason readable.
        percent("% long unknown field", ("%(" + std::string(100, 'x') + ")s").c_str())
            << QStringLiteral("unknown placeholder %(") + QString(80, u'x') + QStringLiteral("...)s") + fields;
        // The kind of a field is known from its name, so a conversion that does not suit it is
        // refused when the format is parsed and not when the first record arrives.
        percent("% text with %d", "%(message)d") << QStringLiteral("%(message)s is a text and cannot be shown with %d");
        percent("% text with %c", "%(levelname)c")
            << QStringLiteral("%(levelname)s is a text and cannot be shown with %c");
        percent("% float with %x", "%(created)x") << QStringLiteral("%(created)s is a float and cannot be shown with %x");
        percent("% float with %c", "%(msecs)c") << QStringLiteral("%(msecs)s is a float and cannot be shown with %c");
        percent("% star width", "%(message)*s") << QStringLiteral("a width or precision of * is not supported");
        percent("% star precision", "%(message).*s") << QStringLiteral("a width or precision of * is not supported");
        // The limit itself, 65536, is allowed; this is the first value above it.
        percent("% width too large", "%(message)65537s") << QStringLiteral("a width or precision above 65536");
        // The number does not fit into 32 bits, so reading the digits must not wrap round to a
        // small value that would pass.
        percent("% precision too large", "%(created).99999999999f") << QStringLiteral("a width or precision above 65536");
        percent("% unknown conversion", "%(message)k")
            << QStringLiteral("unsupported conversion %k (d i o u x X e E f F g G c r s a)");
        percent("% percent after a name", "%(message)%")
            << QStringLiteral("unsupported conversion %% (d i o u x X e E f F g G c r s a)");
        percent("% incomplete", "%(message)-5") << QStringLiteral("incomplete placeholder at the end");
        // Positions count from 1, so the percent sign after "x " is at position 3.
        percent("% unclosed name", "x %(message") << QStringLiteral("the placeholder at position 3 has no closing \")\"");
        percent("% lone percent", "100% %(message)s")
            << QStringLiteral("a % at position 4 must begin a %(name)s placeholder or be doubled as %%");
        percent("% lone percent without validation", "100% done", false)
            << QStringLiteral("a % at position 4 must begin a %(name)s placeholder or be doubled as %%");
        percent("% no field", "plain text") << QStringLiteral("no %(name)s placeholder");
        // The placeholders of another style are plain text, so the format counts as having no
        // field.
        percent("% no field but a {} one", "{message}") << QStringLiteral("no %(name)s placeholder");
        brace("{ unknown field", "{user}") << QStringLiteral("unknown placeholder {user}") + fields;
        brace("{ no field", "plain {{text}}") << QStringLiteral("no {name} placeholder");
        brace("{ no field but a % one", "%(message)s") << QStringLiteral("no {name} placeholder");
        brace("{ unclosed", "x {message") << QStringLiteral("the placeholder at position 3 has no closing }");
        // {message} takes nine characters and the space is the tenth, so the lone brace is at
        // position 11.
        brace("{ lone closing brace", "{message} }") << QStringLiteral(
            "a } at position 11 must close a {name} placeholder or be doubled as }}");
        brace("{ lone closing brace without validation", "a } b", false) << QStringLiteral(
            "a } at position 3 must close a {name} placeholder or be doubled as }}");
        brace("{ empty field", "{} {message}") << QStringLiteral("the placeholder at position 1 names no field");
        brace("{ conversion only", "{!r}") << QStringLiteral("the placeholder at position 1 names no field");
        brace("{ attribute", "{message.upper}")
            << QStringLiteral("{message.upper}: attributes and indexes of fields are not supported");
        brace("{ index", "{message[0]}") << QStringLiteral("{message[0]}: attributes and indexes of fields are not supported");
        brace("{ unknown conversion", "{message!x}") << QStringLiteral("{message!x}: the conversion must be !r, !s or !a");
        brace("{ long conversion", "{message!rs}") << QStringLiteral("{message!rs}: the conversion must be !r, !s or !a");
        brace("{ empty conversion", "{message!}") << QStringLiteral("{message!}: the conversion must be !r, !s or !a");
        // The reason names only the field, since the specifier is not read any further once a
        // brace opens inside it.
        brace("{ nested field", "{message:{levelno}}")
            << QStringLiteral("{message}: a placeholder inside a format specifier is not supported");
        // The first < is the fill character and the second the alignment; the third fits nowhere
        // in a specifier.
        brace("{ malformed specifier", "{message:<<<}") << QStringLiteral("{message:<<<}: invalid format specifier");
        brace("{ precision missing", "{message:5.}") << QStringLiteral("{message:5.}: a precision must follow the \".\"");
        // Each number is below the limit, but the sum counts: 40000 + 20000 + 5536 + 1 is 65537,
        // one too many. The precisions are added as well as the widths.
        percent("% widths adding up above 65536", "%(message)40000s %(levelname)-.20000s %(created)5536.1f")
            << QStringLiteral("the widths and precisions of the format add up to more than 65536");
        // 40000 + 25537 is again 65537, this time from one width and one precision in different
        // fields.
        brace("{ widths adding up above 65536", "{message:40000}{created:.25537f}")
            << QStringLiteral("the widths and precisions of the format add up to more than 65536");
        brace("{ width too large", "{message:70000}") << QStringLiteral("{message:70000}: a width or precision above 65536");
        brace("{ text with d", "{levelname:d}") << QStringLiteral("{levelname:d}: unknown format code 'd' for a text");
        // The conversion comes first, so the specifier is checked against a text although the
        // field is a number.
        brace("{ converted number with d", "{levelno!s:d}")
            << QStringLiteral("{levelno!s:d}: unknown format code 'd' for a text");
        brace("{ text with a sign", "{message:+}") << QStringLiteral("{message:+}: a sign is not allowed for a text");
        brace("{ text with #", "{message:#}") << QStringLiteral("{message:#}: # is not allowed for a text");
        brace("{ text with z", "{message:z}") << QStringLiteral("{message:z}: z is not allowed for a text");
        brace("{ text aligned with =", "{message:=5}")
            << QStringLiteral("{message:=5}: '=' alignment is not allowed for a text");
        brace("{ text with grouping", "{message:,}") << QStringLiteral("{message:,}: ',' is not allowed for a text");
        brace("{ integer with s", "{levelno:s}") << QStringLiteral("{levelno:s}: unknown format code 's' for a whole number");
        brace("{ integer with precision", "{levelno:.2d}")
            << QStringLiteral("{levelno:.2d}: a precision is not allowed for a whole number");
        brace("{ integer with z", "{levelno:z}") << QStringLiteral("{levelno:z}: z is not allowed for a whole number");
        // A comma groups decimal digits only; for hexadecimal the underscore is the accepted
        // separator.
        brace("{ integer x with ,", "{levelno:,x}") << QStringLiteral("{levelno:,x}: ',' is not allowed with 'x'");
        brace("{ integer n with _", "{levelno:_n}") << QStringLiteral("{levelno:_n}: '_' is not allowed with 'n'");
        brace("{ c with a sign", "{levelno:+c}") << QStringLiteral("{levelno:+c}: a sign is not allowed with 'c'");
        brace("{ c with #", "{levelno:#c}") << QStringLiteral("{levelno:#c}: # is not allowed with 'c'");
        brace("{ float with d", "{created:d}") << QStringLiteral("{created:d}: unknown format code 'd' for a float");
        brace("{ float with x", "{msecs:x}") << QStringLiteral("{msecs:x}: unknown format code 'x' for a float");
        // With n no separator may be given, for floats as for whole numbers.
        brace("{ float n with ,", "{created:,n}") << QStringLiteral("{created:,n}: ',' is not allowed with 'n'");
        dollar("$ unknown field", "$user") << QStringLiteral("unknown placeholder $user") + fields;
        dollar("$ unknown braced field", "${user}") << QStringLiteral("unknown placeholder ${user}") + fields;
        // A name runs on as far as letters reach, so this is the unknown field messages and not
        // message followed by an s.
        dollar("$ name runs on", "$messages") << QStringLiteral("unknown placeholder $messages") + fields;
        dollar("$ no field", "plain $$") << QStringLiteral("no $name placeholder");
        dollar("$ before a space", "$ 5 $message")
            << QStringLiteral("a $ at position 1 must begin $name or ${name}, or be doubled as $$");
        dollar("$ at the end", "$message costs $")
            << QStringLiteral("a $ at position 16 must begin $name or ${name}, or be doubled as $$");
        // A digit cannot begin a name, so an amount such as $1 needs a doubled sign.
        dollar("$ before a digit", "$1") << QStringLiteral("a $ at position 1 must begin $name or ${name}, or be doubled as $$");
        dollar("$ unclosed brace", "${message")
            << QStringLiteral("a $ at position 1 must begin $name or ${name}, or be doubled as $$");
        dollar("$ brace with a space", "${ message}")
            << QStringLiteral("a $ at position 1 must begin $name or ${name}, or be doubled as $$");
        // Only ASCII letters may begin a name, and é is not one of them.
        dollar("$ non-ASCII letter", "$é") << QStringLiteral("a $ at position 1 must begin $name or ${name}, or be doubled as $$");
        dollar("$ lone without validation", "cost $", false)
            << QStringLiteral("a $ at position 6 must begin $name or ${name}, or be doubled as $$");
        const QString directives = QStringLiteral(
            " (%a %A %b %B %c %C %d %D %e %F %g %G %h %H %I %j %m %M %n %p %R %s %S %t %T %u %U %V %w %W %x %X %y %Y "
            "%z %Z %%)");
        date("date unknown directive", "%d %Q %Y") << QStringLiteral("unsupported directive %Q") + directives;
        date("date microseconds", "%H:%M:%S.%f") << QStringLiteral("unsupported directive %f") + directives;
        // The reason shows the sign and the character after it, here the modifier, because
        // modifiers are not read as part of a directive.
        date("date padding modifier", "%-d") << QStringLiteral("unsupported directive %-") + directives;
        date("date locale modifier", "%Ey") << QStringLiteral("unsupported directive %E") + directives;
        date("date lone percent", "%Y %") << QStringLiteral("a lone % at the end");
    }
    void rejected()
    {
        QFETCH(QString, format);
        QFETCH(FormatStyle, style);
        QFETCH(QVariant, datefmt);
        QFETCH(bool, validate);
        QFETCH(QString, reason);
        try {
            // The constructor alone must throw; no record is rendered here.
            LineFormat(format, date_format(datefmt), style, validate);
            QFAIL("the format was accepted");
        } catch (const std::invalid_argument &error) {
            // An exception of another type is not caught here and fails the test too.
            QCOMPARE(QString::fromUtf8(error.what()), reason);
        }
    }

    void message_conversions_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");
        // The arguments are used up in order. In %05d the sign takes one of the five places, so
        // -42 becomes -0042, while the precision in %.3d asks for three digits and gives 007.
        QTest::newRow("integer conversions and flags")
            << QStringLiteral("%x|%#o|%c|%X|%#x|%5d|%-5d|%05d|%+d|%.3d|%ld") << QVariantList{255, 8, 65, 255, 255, 42, 42, -42, 7, 7, 5}
            << QString::fromUtf16(u"ff|0o10|A|FF|0xff|   42|42   |-0042|+7|007|5");
        // With its six significant digits %g stays in plain notation from 0.0001 up to below a
        // million: 100000.0 is shown in full, while 1e-5 and 123456789.0 turn to an exponent.
        QTest::newRow("float conversions and %g rules")
            << QStringLiteral("%5.2f|%g|%g|%g|%#g|%e|%.0e|%#.0e|%G|%.3g|%#.3g|%g|%F") << QVariantList{3.14159, 1e-5, 0.0001, 123456789.0, 1.0, 12345.678, 12345.0, 12345.0, 1e-10, 100.0, 100.0, 100000.0, 2.5}
            << QString::fromUtf16(u" 3.14|1e-05|0.0001|1.23457e+08|1.00000|1.234568e+04|1e+04|1.e+04|1E-10|100|100.|100000|2.500000");
        // %s of a float has a wider plain range than %g: sixteen digits before the point are
        // written out, and 1e16 is the first to use an exponent. A negative zero keeps its sign.
        QTest::newRow("str of floats")
            << QStringLiteral("%s %s %s %s %r") << QVariantList{1e16, 1234567890123456.0, -0.0, 0.00001, 2.5}
            << QString::fromUtf16(u"1e+16 1234567890123456.0 -0.0 1e-05 2.5");
        // Floats are cut towards zero, so -2.9 gives -2 and -0.5 gives 0 without a sign. 1e20 is
        // beyond 64 bits and must still appear with its digits in full.
        QTest::newRow("integer conversions of floats")
            << QStringLiteral("%d|%i|%d|%d|%u") << QVariantList{1e20, -2.9, -0.5, 2.5, 7.9}
            << QString::fromUtf16(u"100000000000000000000|-2|0|2|7");
        QTest::newRow("text repr and ascii")
            << QStringLiteral("%r|%a|%a|%c|%.3s|%-6s|%6r") << QVariantList{QStringLiteral("it's"), QStringLiteral("日本"), QStringLiteral("é\n"), QStringLiteral("é"), QStringLiteral("abcdef"), QStringLiteral("ab"), QStringLiteral("ab")}
            << QString::fromUtf16(u"\"it's\"|'\\u65e5\\u672c'|'\\xe9\\n'|é|abc|ab    |  'ab'");
        // A bool counts as 1 in number conversions but is spelled True or False as a text, and an
        // invalid QVariant is None. List items are shown by repr even under %s, each choosing its
        // own quotes.
        QTest::newRow("bool, None and lists")
            << QStringLiteral("%d %s %r %x %c|%s %r|%s|%a|%r") << QVariantList{true, false, true, true, true, QVariant(), QVariant(), QStringList{QStringLiteral("日"), QStringLiteral("b'")}, QStringList{QStringLiteral("日")}, QVariantList{1, 2.5, QVariant()}}
            << QString::fromUtf16(u"1 False True 1 \x01" u"|None None|['日', \"b'\"]|['\\u65e5']|[1, 2.5, None]");
        // An argument that does not fit never costs the message: it stays as written, and the
        // arguments follow it in repr form.
        QTest::newRow("%c of a longer text keeps the message")
            << QStringLiteral("%c") << QVariantList{QStringLiteral("ab")}
            << QStringLiteral("%c [arguments not filled in: 'ab']");
        // 0x110000 is one past the last character. 0xD800 is within the range but is half of a
        // surrogate pair and no character by itself.
        QTest::newRow("%c beyond the last character")
            << QStringLiteral("%c|%c") << QVariantList{0x110000, 0xD800} << QStringLiteral("\uFFFD|\uFFFD");
        QTest::newRow("%d of None keeps the message")
            << QStringLiteral("%d") << QVariantList{QVariant()} << QStringLiteral("%d [arguments not filled in: None]");
        QTest::newRow("%x of a float keeps the message")
            << QStringLiteral("%x") << QVariantList{2.5} << QStringLiteral("%x [arguments not filled in: 2.5]");
        QTest::newRow("a star width keeps the message")
            << QStringLiteral("%*d") << QVariantList{5, 3} << QStringLiteral("%*d [arguments not filled in: 5, 3]");
    }
    void message_conversions()
    {
        QFETCH(QString, message);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);
        QCOMPARE(fill_message(message, args), expected);
    }

    void long_format_renders_quickly()
    {
        // About 5,000 fields in 64 KiB, as long as a configuration value may be.
        const QString format = QStringLiteral("%(levelname)-8s%(message)s ").repeated(65536 / 24);
        QElapsedTimer timer;
        // Started before the constructor, so that parsing counts towards the limit too.
        timer.start();
        const LineFormat line(format, std::nullopt);
        QString out;
        const RecordFields record = fixed_record();
        for (int i = 0; i < 20; ++i) {
            // render appends, so without this the size checked at the end would be that of twenty
            // lines.
            out.truncate(0);
            line.render(out, record);
        }
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        // Each repeat gives INFO padded to 8, the 14 UTF-16 units of the message and one space: 23
        // * 2730 = 62790.
        QCOMPARE(out.size(), (8 + qsizetype(kMessage.size()) + 1) * (65536 / 24));
    }

    // However the format multiplies a long field, a line stops at its cap, soon.
    void rendered_line_is_capped_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("datefmt");
        QTest::addColumn<QString>("message");
        // 3 << 20 is three times the cap, so one single field has to be cut in the middle.
        QTest::newRow("a 3 Mi message") << QStringLiteral("%(message)s") << QString() << QString(3 << 20, u'm');
        // The date format has 16384 repeats of %Y%j, and each gives seven characters, so one date
        // is 114688 long. Without a cap the line would exceed 570 million characters.
        QTest::newRow("5,000 dates of 112 Ki each")
            << QStringLiteral("%(asctime)s ").repeated(5000) << QStringLiteral("%Y%j").repeated(65536 / 4)
            << QStringLiteral("x");
        // The cap has to stop the work and not just shorten the result: the full line would have
        // 327,680,000 characters.
        QTest::newRow("5,000 messages of 64 Ki each, in { style")
            << QStringLiteral("{message}").repeated(5000) << QString() << QString(65536, u'm');
    }
    void rendered_line_is_capped()
    {
        QFETCH(QString, format);
        QFETCH(QString, datefmt);
        QFETCH(QString, message);
        QElapsedTimer timer;
        timer.start();
        const LineFormat line(format, datefmt.isEmpty() ? std::nullopt : std::optional<QString>(datefmt),
                              format.startsWith(u'{') ? FormatStyle::Brace : FormatStyle::Percent);
        RecordFields record = fixed_record();
        record.message = message;
        // Text already in the string must stay and must not count towards the cap.
        QString out = QStringLiteral("kept ");
        line.render(out, record);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        const QString marker = QStringLiteral(" [cut at 1048576 characters]");
        // The five characters of "kept " come on top of the cap, and so does the marker, which is
        // added after the 1048576 characters and not fitted into them.
        QCOMPARE(out.size(), 5 + (1 << 20) + marker.size());
        QVERIFY(out.startsWith(u"kept "));
        QVERIFY(out.endsWith(marker));
    }

    void long_date_format_is_rendered_once_a_second()
    {
        const QString datefmt = QStringLiteral("%Y%j").repeated(65536 / 4);
        const LineFormat line(QStringLiteral("%(asctime)s"), datefmt);
        RecordFields record = fixed_record();
        QString out;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 1000; ++i) {
            // The times run from .000 to .999 of one second, so the long date has to be built only
            // once. Building 114688 characters anew for each of the 1000 lines is what the time
            // limit guards against.
            record.created = 1766100000 + i / 1000.0;
            out.truncate(0);
            line.render(out, record);
        }
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(out, QStringLiteral("2025352").repeated(65536 / 4));
        // A day later the kept date is out of date: the day of the year must go from 352 to 353,
        // which shows that the stored text is replaced when the second changes.
        record.created += 86400;
        out.truncate(0);
        line.render(out, record);
        QCOMPARE(out, QStringLiteral("2025353").repeated(65536 / 4));
    }
};

QTEST_APPLESS_MAIN(TestLoggingFormat)
#include "test_logging_format.moc"
