/*
 * Drives the logging configuration end to end. A typical test writes a logging.ini into a
 * temporary folder, calls configure_logging on it, logs a few records and compares the bytes of
 * the log files, the captured standard error or the exact error text. Logging state and the log
 * folder beside the executable's folder are shared by the whole process, so they are reset around
 * each test. Cases that could block, change process limits or depend on signals or another user
 * run in a forked child, whose outcome comes back as text. Timed rotation is tested with a fake
 * clock and a chosen time zone.
 */
#include "velmora_gui/logging_config.h"
#include "velmora_gui/logging_utils.h"
#include "velmora_gui/child_process.h"
#include "velmora_gui/file_size_limit.h"
#include "velmora_gui/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>

#ifdef Q_OS_WIN
#include <io.h>
// These are object-like macros, so on Windows they rename every later use of the bare word, even a
// member call such as file.close(). They let StderrCapture use one set of names on both platforms.
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#else
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#endif

#include <type_traits>

using namespace velmora_gui;

namespace {

// Standard error sent to a file for the lifetime of the object.
class StderrCapture {
public:
    // Redirects at descriptor level, so output is caught whether it comes through stdio or
    // straight through the descriptor. The original target is kept as a duplicate descriptor until
    // restore() puts it back.
    explicit StderrCapture(const QString &path) : _path(path)
    {
        // Text still buffered in stderr belongs to the old target; without the flush it would end
        // up in the capture file.
        std::fflush(stderr);
        _saved = dup(fileno(stderr));
        std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
        // After dup2 the descriptor of stderr refers to the open file itself, so closing `file` on
        // the next line frees only the extra descriptor and the capture goes on.
        dup2(fileno(file), fileno(stderr));
        std::fclose(file);
    }
    // Covers tests that leave early through a failed check: standard error comes back even if
    // text() was not called.
    ~StderrCapture() { restore(); }

    // Ends the capture before reading, so anything written to standard error afterwards goes to
    // the original target. A file that cannot be opened gives a marker text instead of an empty
    // one, because several tests expect empty output and would otherwise pass by mistake.
    QByteArray text()
    {
        restore();
        QFile file(_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

private:
    // Runs from both text() and the destructor. The first call resets _saved to -1, which turns
    // the second into a no-op and keeps the saved descriptor from being closed twice.
    void restore()
    {
        if (_saved < 0)
            return;
        // Must come before dup2: bytes still buffered at this point were written during the
        // capture and have to reach the capture file.
        std::fflush(stderr);
        dup2(_saved, fileno(stderr));
        close(_saved);
        _saved = -1;
    }

    QString _path;
    // The original standard error as a duplicate descriptor; a negative value means that there is
    // nothing to put back.
    int _saved = -1;
};

// A missing or unreadable file gives the same empty result as an empty one. Tests that must tell
// them apart check for the file's existence as well.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces any earlier content, so tests can reuse a name such
// as logging.ini. A failed QVERIFY here is recorded as a failure of the running test but returns
// from this helper only; the caller's next statement still runs.
void write_file(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Works out the expected application folder independently of the code under test: links are
// resolved, then the last path part is cut off, so an executable folder /x/build/bin gives
// /x/build.
QString app_dir() { return QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath().section(u'/', 0, -2); }
QString log_dir() { return app_dir() + QStringLiteral("/log"); }
// The place where configure_logging() without an argument looks. It lies in a folder below the
// executable's own folder, which clean() deletes after each test.
QString default_ini() { return QCoreApplication::applicationDirPath() + QStringLiteral("/velmora_gui/logging.ini"); }

// The root sends everything to %(log_file)s with a format of its own; the program
// logger is not named.
const QByteArray kFileIni = "[loggers]\n"
    "keys=root\n"
    "\n"
    "[handlers]\n"
    "keys=file\n"
    "\n"
    "[formatters]\n"
    "keys=plain\n"
    "\n"
    "[logger_root]\n"
    "level=INFO\n"
    "handlers=file\n"
    "\n"
    "[handler_file]\n"
    "class=FileHandler\n"
    "level=INFO\n"
    "formatter=plain\n"
    "args=('%(log_file)s', 'a', 'utf-8')\n"
    "\n"
    "[formatter_plain]\n"
    "format=%(levelname)s|%(name)s|%(message)s\n";

// A file handler with these args and only the message on each line.
QByteArray file_handler_ini(const QByteArray &args)
{
    // `args` goes in verbatim, so the caller supplies the parentheses and the quotes, and %(name)s
    // references in it are still expanded. The handler is called file, which is why error texts
    // expected by the callers name [handler_file].
    return QByteArray("[loggers]\n"
                      "keys=root\n"
                      "[handlers]\n"
                      "keys=file\n"
                      "[formatters]\n"
                      "keys=bare\n"
                      "[logger_root]\n"
                      "level=INFO\n"
                      "handlers=file\n"
                      "[handler_file]\n"
                      "class=FileHandler\n"
                      "formatter=bare\n"
                      "args=") + args + "\n"
                      "[formatter_bare]\n"
                      "format=%(message)s\n";
}

// A file handler to `path` with only the message on each line.
QByteArray message_ini(const QString &path) { return file_handler_ini("('" + path.toUtf8() + "', 'w', 'utf-8')"); }

#ifndef Q_OS_WIN
// The message of configure_logging's failure in a forked child, or "accepted"; nullopt
// when the child has not finished after five seconds: a blocking open fails the test
// instead of hanging it.
std::optional<QByteArray> outcome_in_child(const QString &path)
{
    // The qualified name picks the general helper, which runs a callable in the child and returns
    // the text of its failure. Its empty text means that the callable finished without an
    // exception.
    const auto failure = testing::outcome_in_child([&] { configure_logging(path); }, testing::RunAs::Self, 5000);
    if (!failure)
        return std::nullopt;
    return failure->isEmpty() ? QByteArray("accepted") : failure->toUtf8();
}

// A FIFO, a folder or a socket at `path`.
bool make_special_file(const QString &kind, const QString &path)
{
    // Returns false when the object could not be made, so that callers can check the setup before
    // they test against it. A kind other than fifo and folder is made as a socket.
    const QByteArray native = QFile::encodeName(path);
    if (kind == u"fifo")
        return mkfifo(native.constData(), 0644) == 0;
    if (kind == u"folder")
        return QDir().mkpath(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly shorter than the array: the address was zero-filled, so at least one zero byte
    // remains after the copied path and ends it.
    if (size_t(native.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding is what creates the entry in the file system. Closing the descriptor afterwards does
    // not remove it, so the socket file stays for the test to point at.
    const bool bound = bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Takes the reason from the system's own table, so expected texts follow the wording of the
// machine that runs the tests instead of being spelled out here.
QString system_reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
#endif

// A configuration with the sections that every file needs, and nothing in them.
const QByteArray kEmptyIni = "[loggers]\nkeys=root\n[handlers]\nkeys=\n[formatters]\nkeys=\n[logger_root]\nhandlers=\n";

// A root at INFO with the one handler h and the formatter f; {dir} in `handler`
// stands for `dir`.
QByteArray one_handler_ini(const QString &handler, const QString &formatter, const QString &dir)
{
    // `handler` may hold several lines, for example args followed by a kwargs entry, because it is
    // pasted in as the rest of [handler_h]. The copy is needed since replace() changes the string
    // in place. {dir} is replaced in the handler's text but not in the formatter's.
    return (QStringLiteral("[loggers]\nkeys=root\n[handlers]\nkeys=h\n[formatters]\nkeys=f\n[logger_root]\n"
                           "level=INFO\nhandlers=h\n[handler_h]\nformatter=f\n")
            + QString(handler).replace(QStringLiteral("{dir}"), dir) + QStringLiteral("\n[formatter_f]\n") + formatter
            + u'\n')
        .toUtf8();
}

// Configures logging from a logging.ini in `dir` with the one handler `handler`
// ({dir} stands for `dir`) and only the message on each line.
void configure_message_handler(const QTemporaryDir &dir, const QString &handler)
{
    // The file always gets the name logging.ini in `dir`, the one name that log_files_in leaves
    // out. An error in the configuration reaches the caller as an exception.
    write_file(dir.filePath(QStringLiteral("logging.ini")),
               one_handler_ini(handler, QStringLiteral("format=%(message)s"), dir.path()));
    configure_logging(dir.filePath(QStringLiteral("logging.ini")));
}

// The clock of the records while a test sets it.
double g_now = 0;
// A plain function, so that it can be handed to _set_clock. It reads g_now at each call, which
// lets a test move time by assigning to the variable; the values are seconds since the Unix epoch
// and may have fractions.
double test_clock() { return g_now; }

// A timed rotating handler with `args` set up at times[0], then one record per later
// time: "A", "B", ...
void log_timed(const QTemporaryDir &dir, const QString &args, const QList<double> &times)
{
    // The fake clock has to be in place before the handler is configured, because the expected
    // rotation times count from times[0]. `times` must therefore hold at least that one entry.
    _set_clock(test_clock);
    g_now = times[0];
    configure_message_handler(dir, QStringLiteral("class=handlers.TimedRotatingFileHandler\nargs=") + args);
    for (int n = 1; n < times.size(); ++n) {
        g_now = times[n];
        // Record n gets the nth letter: n = 1 gives "A", n = 2 gives "B". The expected file
        // contents in the data tables are written in these letters.
        log_info(QString(QChar(u'A' + n - 1)));
    }
    // Takes test_clock out again, so that records of later tests do not carry the time left behind
    // in g_now.
    _set_clock(nullptr);
}

// "name=content" for each file in `dir` but logging.ini, by name.
QStringList log_files_in(const QTemporaryDir &dir)
{
    // Sorted by name, which puts out.log before out.log.<suffix>, and the suffixes in date order.
    // Expected lists rely on that order, and they show an unexpected extra file as well as a
    // missing one.
    QStringList found;
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files, QDir::Name)) {
        if (name != u"logging.ini")
            found.append(name + u'=' + QString::fromUtf8(read_all(dir.filePath(name))));
    }
    return found;
}

// The local time zone is `zone` while this lives.
class LocalZone {
public:
    // Saves the variable before changing it. The time zone belongs to the whole process, so
    // objects of this class must not outlive the block whose local times they are meant for.
    explicit LocalZone(const char *zone) : _saved(qgetenv("TZ")), _had_zone(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library works from its own copy of the zone; tzset makes it read TZ again. The
        // same call is needed after the old value is put back.
        tzset();
    }
    ~LocalZone()
    {
        // An unset TZ and an empty one mean different things to the C library, so a variable that
        // was not there is removed again rather than set to an empty text.
        _had_zone ? qputenv("TZ", _saved) : qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray _saved;
    // Kept apart from _saved because qgetenv returns an empty value both for an unset variable and
    // for an empty one.
    bool _had_zone;
};

// Matches the start of a line of the built-in format. The date takes 10 characters, the time 8,
// and a space follows each, so the level name begins at index 20; tests compare the rest of a line
// with mid(20).
const QRegularExpression kBuiltinLine(
    QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} (INFO|WARNING|ERROR) velmora_gui "));

} // namespace

// Qt Test calls the private slots as tests, and a slot named like another with _data at the end
// fills the table for it. Each table row is a run of its own, with init() before it and cleanup()
// after it.
class TestLoggingUtils : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so files stay from one test to the next. Tests that check
    // a complete folder listing make a QTemporaryDir of their own; the others overwrite the files
    // that they need.
    QTemporaryDir _temp;

    // Brings back the state of a program that has not configured logging yet. Nothing here reports
    // an error, since on most runs some of these things do not exist.
    void clean()
    {
        // Comes before the removals, so that logging no longer uses an app.log in the folder about
        // to be deleted.
        _reset_logging();
        QDir(log_dir()).removeRecursively();
        // log_folder_not_creatable puts a plain file where the log folder belongs; this removes it
        // in that case and does nothing when the folder was a folder.
        QFile::remove(log_dir());
        // A logging.ini left here would be picked up by the next configure_logging() without an
        // argument and would break the test of the built-in configuration.
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/velmora_gui")).removeRecursively();
    }

    // Builds a path only; neither the file nor its parent folders are created.
    QString temp(const QString &name) const { return _temp.filePath(name); }

private slots:
    // Cleaning before a test as well matters because the log folder lies outside _temp: an earlier
    // run that was aborted may have left it behind.
    void init() { clean(); }
    void cleanup() { clean(); }

    // The paths are plain text and need not exist on the machine. The rule in the rows is that the
    // file name and its folder are dropped: /srv/tools/bin/velmora loses velmora and bin.
    void app_dir_of_executable_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("executable in X/Y gives X") << "/srv/tools/bin/velmora" << "/srv/tools";
        QTest::newRow("executable in X/app gives X") << "/srv/tools/app/velmora" << "/srv/tools";
        // Cutting two parts off /bin/velmora as text would leave nothing; the root has to come out
        // as "/".
        QTest::newRow("folder one below the root gives the root") << "/bin/velmora" << "/";
        QTest::newRow("Japanese folders") << "/データ/ツール/velmora" << "/データ";
#ifdef Q_OS_WIN
        QTest::newRow("drive path in X\\Y gives X") << "C:/Users/山田/Velmora/velmora.exe" << "C:/Users/山田";
#endif
    }
    void app_dir_of_executable()
    {
        QFETCH(QString, executable);
        QFETCH(QString, expected);
        QCOMPARE(_app_dir_of_executable(executable), expected);
    }

    // The folder of such an executable is the root, which has no parent to serve as the
    // application folder. The call must throw instead of returning the root or an empty path.
    void app_dir_of_executable_in_root_fails()
    {
#ifdef Q_OS_WIN
        const QString executable = QStringLiteral("C:/velmora.exe");
#else
        const QString executable = QStringLiteral("/velmora");
#endif
        try {
            _app_dir_of_executable(executable);
            QFAIL("no error for an executable in the root folder");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("the application folder cannot be worked out: the executable %1 lies "
                                    "directly in a root folder")
                         .arg(QDir::toNativeSeparators(executable)));
        }
    }

    void resolve_app_dir_is_parent_of_executable_folder_and_creates_nothing()
    {
        // The listing is taken before the first call and compared after the second, so a log
        // folder created by either of them would show. init() has just removed that folder.
        const QStringList before = QDir(app_dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Asked twice on purpose: the second call has to give the same answer as the first,
        // whether or not the result is remembered in between.
        QCOMPARE(resolve_app_dir(), app_dir());
        QCOMPARE(resolve_app_dir(), app_dir());
        QCOMPARE(QDir(app_dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // The backslash row exists only on Windows, where it is a separator. On other systems a
    // backslash is an ordinary character of a file name.
    void file_config_log_path_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("forward slashes kept") << "/srv/アプリ/log/app.log" << "/srv/アプリ/log/app.log";
#ifdef Q_OS_WIN
        QTest::newRow("backslashes become forward slashes") << "C:\\Users\\山田\\log\\app.log"
                                                             << "C:/Users/山田/log/app.log";
#endif
    }
    void file_config_log_path()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(_file_config_log_path(path), expected);
    }

    // Covers the built-in configuration that applies when there is no logging.ini: records go to
    // standard error, and the log folder is still created.
    void no_ini_creates_empty_log_folder_and_writes_stderr()
    {
        StderrCapture capture(temp(QStringLiteral("stderr.txt")));
        configure_logging();  // bin/velmora_gui/logging.ini does not exist
        // Without further arguments the message is not treated as a format, so the lone %, %s and
        // %d must come out unchanged.
        log_info(QStringLiteral("開始 100% %s %d"));
        log_warning(QStringLiteral("警告"));
        log_error(QStringLiteral("失敗"));
        const QStringList lines = QString::fromUtf8(capture.text()).split(u'\n');

        QVERIFY(QFileInfo(log_dir()).isDir());
        // The folder exists but stays empty, because the built-in configuration has no file
        // handler that would create app.log.
        QCOMPARE(QDir(log_dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // Three records each end with a line feed, so splitting gives three lines and an empty
        // fourth part. A missing final line feed or an extra record would change the count.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[3], QString());
        const QStringList expected{QStringLiteral("INFO velmora_gui 開始 100% %s %d"),
                                   QStringLiteral("WARNING velmora_gui 警告"),
                                   QStringLiteral("ERROR velmora_gui 失敗")};
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(kBuiltinLine.match(lines[i]).hasMatch(), qPrintable(lines[i]));
            QCOMPARE(lines[i].mid(20), expected[i]);
        }
    }

    // %(log_file)s in kFileIni has to turn into app.log in the log folder, although the file
    // defines no such name itself: the program offers it.
    void ini_sends_root_to_log_file()
    {
        write_file(temp(QStringLiteral("logging.ini")), kFileIni);
        StderrCapture capture(temp(QStringLiteral("stderr.txt")));
        configure_logging(temp(QStringLiteral("logging.ini")));
        log_info(QStringLiteral("実行開始 100%"));
        log_error(QStringLiteral("失敗"));
        // Read while logging is still configured, so this also requires every record to be in the
        // file by the time the log call returns.
        QCOMPARE(read_all(log_dir() + QStringLiteral("/app.log")),
                 QByteArray("INFO|velmora_gui|実行開始 100%\nERROR|velmora_gui|失敗\n"));
        // A configuration file replaces the built-in output instead of adding to it; nothing may
        // appear on standard error.
        QCOMPARE(capture.text(), QByteArray());
    }

    // Same configuration as in the test before, but found without a path at the default place.
    void ini_next_to_executable_is_found()
    {
        write_file(default_ini(), kFileIni);
        configure_logging();
        log_info(QStringLiteral("既定の場所"));
        QCOMPARE(read_all(log_dir() + QStringLiteral("/app.log")), QByteArray("INFO|velmora_gui|既定の場所\n"));
    }

    void offered_log_file_is_literal()
    {
        // A "%" in the application folder's path is text, not a reference.
        const auto config = logging_detail::parse_logging_config(
            QString::fromUtf8(kFileIni), QStringLiteral("logging.ini"),
            {{QStringLiteral("log_file"), QStringLiteral("/srv/100%(x)s/log/app.log")}});
        QCOMPARE(config.handlers.size(), size_t(1));
        // If the offered value were expanded again, the %(x)s inside it would be an unknown name
        // and the file would be refused.
        QCOMPARE(config.handlers[0].filename, QStringLiteral("/srv/100%(x)s/log/app.log"));
    }

    // Rows for file handlers carry Stderr in the stream column, because the comparison covers that
    // field too and they leave it at that value. An absent mode counts as appending, so truncate
    // is false there.
    void accepted_args_data()
    {
        QTest::addColumn<QString>("handler");  // the [handler_h] section's entries
        QTest::addColumn<bool>("to_file");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<int>("stream");
        const int err = int(logging_detail::StreamTarget::Stderr);
        const int out = int(logging_detail::StreamTarget::Stdout);
        QTest::newRow("StreamHandler without args") << "class=StreamHandler" << false << "" << false << err;
        QTest::newRow("StreamHandler to sys.stdout")
            << "class=logging.StreamHandler\nargs=(sys.stdout,)" << false << "" << false << out;
        QTest::newRow("double quotes, spaces, trailing comma")
            << "class=FileHandler\nargs= ( \"/srv/a.log\" , 'w' , ) " << true << "/srv/a.log" << true << err;
        QTest::newRow("escapes") << "class=FileHandler\nargs=('/srv/\\x41\\u3042\\\\\\t.log',)" << true
                                 << "/srv/A\u3042\\\t.log" << false << err;
        // As in Python, \q is no escape, so both characters stay.
        QTest::newRow("unknown escape keeps its backslash")
            << "class=FileHandler\nargs=('/srv/\\q.log',)" << true << "/srv/\\q.log" << false << err;
        // With the r prefix the backslashes are ordinary characters: \n stays two characters
        // instead of becoming a line end.
        QTest::newRow("raw text keeps backslashes")
            << "class=FileHandler\nargs=(r'/srv/\\n\\t.log',)" << true << "/srv/\\n\\t.log" << false << err;
        // An indented line belongs to the value above it, so the tuple is complete only after the
        // lines have been joined.
        QTest::newRow("tuple continued on an indented line")
            << "class=FileHandler\nargs=('/srv/a.log',\n    'a', 'utf-8')" << true << "/srv/a.log" << false << err;
        // Here the doubled sign is undone by the step that replaces %(name)s references, before
        // the tuple is read.
        QTest::newRow("%% in args is one percent sign")
            << "class=FileHandler\nargs=('/srv/100%%.log',)" << true << "/srv/100%.log" << false << err;
    }
    void accepted_args()
    {
        QFETCH(QString, handler);
        QFETCH(bool, to_file);
        QFETCH(QString, filename);
        QFETCH(bool, truncate);
        QFETCH(int, stream);
        const QString ini = QStringLiteral("[loggers]\nkeys=root\n[handlers]\nkeys=h\n[formatters]\nkeys=\n"
                                           "[logger_root]\nhandlers=h\n[handler_h]\n")
                            + handler + u'\n';
        // Parses without opening anything, so paths such as /srv/a.log need neither exist nor be
        // writable.
        const auto config = logging_detail::parse_logging_config(ini, QStringLiteral("logging.ini"), {});
        QCOMPARE(config.handlers.size(), size_t(1));
        QCOMPARE(config.handlers[0].to_file(), to_file);
        QCOMPARE(config.handlers[0].filename, filename);
        QCOMPARE(config.handlers[0].mode == logging_detail::FileMode::Truncate, truncate);
        QCOMPARE(int(config.handlers[0].stream), stream);
        // 30 is the number of WARNING. The text built above has no level entry in [logger_root],
        // so this checks the default.
        QCOMPARE(config.root.level, 30);  // the root keeps WARNING when no level is given
    }

    void program_logger_section()
    {
        // A section for velmora_gui: its level filters, its own handler writes, and
        // with propagate=0 the root's handler sees nothing.
        const QString own = temp(QStringLiteral("own.log"));
        const QString root = temp(QStringLiteral("root.log"));
        const QByteArray ini = QByteArray("[loggers]\n"
            "keys=root,app\n"
            "[handlers]\n"
            "keys=own,root_file\n"
            "[formatters]\n"
            "keys=\n"
            "[logger_root]\n"
            "level=NOTSET\n"
            "handlers=root_file\n"
            "[logger_app]\n"
            "qualname=velmora_gui\n"
            "level=WARNING\n"
            "handlers=own\n"
            "propagate=0\n"
            "[handler_own]\n"
            "class=logging.FileHandler\n"
            "args=('") + own.toUtf8() + "',)\n"
            "[handler_root_file]\n"
            "class=FileHandler\n"
            "args=(\"" + root.toUtf8() + "\", \"w\")\n";
        // [logger_app] is tied to the program through qualname, not through its section name;
        // "app" only links the keys entry with the section.
        write_file(temp(QStringLiteral("logging.ini")), ini);
        configure_logging(temp(QStringLiteral("logging.ini")));
        // Below the WARNING level of the program's logger, so it is dropped before any handler
        // sees it.
        log_info(QStringLiteral("情報"));
        log_warning(QStringLiteral("警告 %s"), 1);
        QCOMPARE(read_all(own), QByteArray("警告 1\n"));
        // The root is at NOTSET and its handler sets no level, so propagate=0 is the one setting
        // that keeps the warning out of this file.
        QCOMPARE(read_all(root), QByteArray());
    }

    // The rows follow Python's % formatting. When values and placeholders do not fit together, the
    // message is kept as it is and the values are added in their %r form, so that nothing of the
    // record is lost.
    void placeholders_with_args_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("%s and %d") << "%s: %d 件" << QVariantList{"a.csv", 3} << "a.csv: 3 件";
        QTest::newRow("%% is one percent sign") << "100%% of %s" << QVariantList{"files"} << "100% of files";
        // %r puts single quotes around a text. If the text itself holds a single quote and no
        // double quote, as in the next row, double quotes are used and no escape is needed.
        QTest::newRow("%r quotes a text") << "%r" << QVariantList{"a.csv"} << "'a.csv'";
        QTest::newRow("%r with a quote uses double quotes") << "%r" << QVariantList{"it's"} << "\"it's\"";
        QTest::newRow("%r escapes both quotes, line ends and U+3000")
            << "%r" << QVariantList{"a'b\"c\n\u3000列"} << "'a\\'b\"c\\n\\u3000列'";
        QTest::newRow("%r of a number is the number") << "%r" << QVariantList{7} << "7";
        // Width 5 pads 42 on the left with three spaces, the minus sign pads ab on the right,
        // 05.1f rounds 3.14159 to 3.1 and fills with zeros up to five characters, and .2s keeps
        // two letters of abc.
        QTest::newRow("width, left, zero and precision")
            << "[%5d|%-5s|%05.1f|%.2s]" << QVariantList{42, "ab", 3.14159, "abc"} << "[   42|ab   |003.1|ab]";
        // Truncation goes towards zero; rounding down would give -3.
        QTest::newRow("%d of a float truncates") << "%d" << QVariantList{-2.9} << "-2";
        // A whole float keeps its .0, so 2.0 can be told apart from the integer 2.
        QTest::newRow("%s of floats") << "%s %s" << QVariantList{1.5, 2.0} << "1.5 2.0";
        // Items of a list are shown as %r would show them, hence the quotes, although the list
        // itself is filled in with %s.
        QTest::newRow("%s of a bool and a list")
            << "%s %s" << QVariantList{true, QStringList{"a", "b"}} << "True ['a', 'b']";
        QTest::newRow("too few values keeps the message")
            << "%s %s" << QVariantList{"a"} << "%s %s [arguments not filled in: 'a']";
        QTest::newRow("too many values keeps the message")
            << "%s" << QVariantList{"a", 2} << "%s [arguments not filled in: 'a', 2]";
        QTest::newRow("%d of a text keeps the message") << "%d" << QVariantList{"x"} << "%d [arguments not filled in: 'x']";
        // The % at the end starts a placeholder that has no type letter, so the whole message
        // counts as not fillable, even though its %s has a value.
        QTest::newRow("lone % at the end keeps the message")
            << "%s 100%" << QVariantList{"a"} << "%s 100% [arguments not filled in: 'a']";
    }
    void placeholders_with_args()
    {
        QFETCH(QString, message);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);
        // message_ini opens the file with mode w, so every row starts with an empty messages.log
        // and the comparison sees just its own record.
        const QString out = temp(QStringLiteral("messages.log"));
        write_file(temp(QStringLiteral("logging.ini")), message_ini(out));
        configure_logging(temp(QStringLiteral("logging.ini")));
        // log_record takes the values as a list, which a data table can hold; the variadic
        // functions would need them spelled out in the call.
        log_record(LogLevel::Info, message, args);
        QCOMPARE(QString::fromUtf8(read_all(out)), expected + u'\n');
    }

    // A record that cannot be formatted or written (out of memory) is dropped: the
    // log calls are made inside catch blocks too.
    void log_functions_never_throw()
    {
        // Checked when the test is compiled, with nothing left to do at run time. noexcept is part
        // of a function's type, so removing it from one of these functions, or changing its
        // parameters, breaks the build here.
        static_assert(std::is_nothrow_invocable_v<decltype(&log_record), LogLevel, const LogMessage &,
                                                  const QVariantList &>);
        static_assert(std::is_nothrow_invocable_v<decltype(&log_error<int>), const LogMessage &, const int &>);
        static_assert(std::is_nothrow_invocable_v<decltype(&log_warning<QString>), const LogMessage &, const QString &>);
        static_assert(std::is_nothrow_invocable_v<decltype(&log_info<>), const LogMessage &>);
    }

    // The variadic functions have to accept C strings, numbers, std::string and QString side by
    // side, reading the two narrow kinds as UTF-8.
    void log_functions_take_plain_values()
    {
        const QString out = temp(QStringLiteral("messages.log"));
        write_file(temp(QStringLiteral("logging.ini")), message_ini(out));
        configure_logging(temp(QStringLiteral("logging.ini")));
        log_info(QStringLiteral("%s=%d (%s)"), "件数", 5, std::string("utf-8"));
        log_info(QStringLiteral("%s"), QStringLiteral("Qt"));
        QCOMPARE(QString::fromUtf8(read_all(out)), QStringLiteral("件数=5 (utf-8)\nQt\n"));
    }

    void record_fields()
    {
        // Puts most of the record's fields on one line with widths and number formats, then checks
        // the line by its shape, since the time and the thread number differ on each run.
        const QString out = temp(QStringLiteral("fields.log"));
        const QByteArray ini = QByteArray("[loggers]\n"
            "keys=root\n"
            "[handlers]\n"
            "keys=file\n"
            "[formatters]\n"
            "keys=all,default_date\n"
            "[logger_root]\n"
            "level=INFO\n"
            "handlers=file\n"
            "[handler_file]\n"
            "class=FileHandler\n"
            "formatter=all\n"
            "args=('") + out.toUtf8() + "', 'w')\n"
            "[formatter_all]\n"
            "format=%(levelno)d [%(levelname)-8s] %(name)s %(process)d %(thread)d %(msecs)03d %(created)f <%(asctime)s> %(message)s %%\n"
            "datefmt=%Y-%m-%dT%H.%M.%S %%\n"
            "[formatter_default_date]\n"
            "format=%(asctime)s\n";
        write_file(temp(QStringLiteral("logging.ini")), ini);
        configure_logging(temp(QStringLiteral("logging.ini")));
        log_warning(QStringLiteral("m"));
        const QString line = QString::fromUtf8(read_all(out));
        // WARNING has seven letters, so -8 adds one space. The %% at the end of both format and
        // datefmt has to give a single percent sign. In the pattern, only %1 is a marker for
        // arg(); the other percent signs are not followed by a digit and stay.
        const QRegularExpression expected(
            QStringLiteral("^30 \\[WARNING \\] velmora_gui %1 \\d+ \\d{3} \\d{10}\\.\\d{6} "
                           "<\\d{4}-\\d\\d-\\d\\dT\\d\\d\\.\\d\\d\\.\\d\\d %> m %\\n$")
                .arg(QCoreApplication::applicationPid()));
        QVERIFY2(expected.match(line).hasMatch(), qPrintable(line));

        // Without a date format: date, time and milliseconds after a comma.
        logging_detail::LineFormat format(QStringLiteral("%(asctime)s"), std::nullopt);
        // Uses the formatter directly, because a record logged the normal way would not have a
        // known fraction of a second.
        QString rendered;
        logging_detail::RecordFields record;
        // The fraction is 45.6 milliseconds and the expected text ends in ,045: milliseconds are
        // cut off, not rounded to 046.
        record.created = 1.25e9 + 0.0456;
        format.render(rendered, record);
        // Date and time are matched by shape only, since they depend on the time zone of the
        // machine.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,045$")).match(rendered).hasMatch(),
                 qPrintable(rendered));
    }

    void windows_notepad_file()
    {
        // Byte-order mark, CR LF line ends, comments, a continued value and spaces
        // around the delimiters, as an editor on Windows leaves them.
        const QString out = temp(QStringLiteral("notepad.log"));
        // The other handler is declared and must be valid, but the root does not use it. LEVEL in
        // capitals, a colon as delimiter and UTF-8 in capitals have to be understood like their
        // usual spellings.
        QByteArray ini = QByteArray("\xEF\xBB\xBF; 設定\r\n[loggers]\r\nkeys = root\r\n\r\n# handlers\r\n[handlers]\r\n"
                                    "keys = file,\r\n    other\r\n[formatters]\r\nkeys: f\r\n[logger_root]\r\n"
                                    "LEVEL = INFO\r\nhandlers = file\r\n[handler_other]\r\nclass = StreamHandler\r\n"
                                    "args = (sys.stdout, )\r\nlevel = ERROR\r\n[handler_file]\r\nclass = FileHandler\r\n"
                                    "formatter = f\r\nargs = ('")
                         + out.toUtf8() + QByteArray("', 'w', 'UTF-8')\r\n[formatter_f]\r\nformat = <%(message)s>\r\n");
        write_file(temp(QStringLiteral("logging.ini")), ini);
        configure_logging(temp(QStringLiteral("logging.ini")));
        log_info(QStringLiteral("行"));
        // Neither the spaces around the delimiters nor the carriage returns of the file may leak
        // into the format or the end of the record.
        QCOMPARE(read_all(out), QByteArray("<行>\n"));
    }

    void japanese_paths_and_long_lines()
    {
        // The file lies in a Japanese folder, writes into one named through [DEFAULT],
        // and its format line is far longer than 200 bytes with " ; " inside.
        const QString folder = temp(QStringLiteral("ログ フォルダ"));
        QVERIFY(QDir().mkpath(folder));
        // The character takes three bytes in UTF-8, so 120 of them make 360 bytes. The \" ; #\"
        // after them must stay part of the value instead of starting a comment.
        const QString prefix = QString(120, u'長') + QStringLiteral(" ; #");
        const QByteArray ini = QByteArray("[DEFAULT]\nフォルダ = ") + folder.toUtf8()
                               + QByteArray("\n[loggers]\nkeys=root\n[handlers]\nkeys=ファイル\n[formatters]\nkeys=長い\n"
                                            "[logger_root]\nlevel=INFO\nhandlers=ファイル\n[handler_ファイル]\n"
                                            "class=FileHandler\nformatter=長い\nargs=('%(フォルダ)s/実行 記録.log', 'a', 'utf-8')\n"
                                            "[formatter_長い]\nformat=")
                               + prefix.toUtf8() + QByteArray("%(message)s\n");
        // Guards the setup itself: if someone shortened the prefix, the test would still pass
        // without testing a long line.
        QVERIFY(ini.size() > 400);
        const QString ini_path = temp(QStringLiteral("設定/logging.ini"));
        write_file(ini_path, ini);
        configure_logging(ini_path);
        log_info(QStringLiteral("日本語の行"));
        QCOMPARE(QString::fromUtf8(read_all(folder + QStringLiteral("/実行 記録.log"))),
                 prefix + QStringLiteral("日本語の行\n"));
    }

    // Each row is one mistake and the complete message for it. Positions inside a value count from
    // 1, so in \"('a.log' 'w')\" the text after the missing comma stands at position 10.
    void rejected_ini_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");  // {file} stands for the file's path
        const QByteArray head = "[loggers]\nkeys=root\n[formatters]\nkeys=\n[logger_root]\nhandlers=h\n";
        const QByteArray handlers = "[handlers]\nkeys=h\n";
        // Besides classes that are not offered at all, the list holds names with the wrong module
        // part: RotatingFileHandler needs \"handlers.\" in front, and FileHandler must not have
        // it.
        for (const char *refused : {"handlers.SysLogHandler", "handlers.SocketHandler", "handlers.SMTPHandler",
                                    "handlers.HTTPHandler", "handlers.QueueHandler", "handlers.MemoryHandler",
                                    "handlers.NTEventLogHandler", "mypackage.OwnHandler", "RotatingFileHandler",
                                    "handlers.FileHandler"})
            QTest::addRow("handler class %s refused", refused)
                << head + handlers + "[handler_h]\nclass=" + refused + "\nargs=('a.log',)\n"
                << QStringLiteral("{file}: section [handler_h] key \"class\": handler class \"%1\" is not supported "
                                  "(StreamHandler, FileHandler, NullHandler, handlers.RotatingFileHandler, handlers.TimedRotatingFileHandler or handlers.WatchedFileHandler)").arg(QLatin1String(refused));
        // The value is read as a literal, so an expression is refused at its first word.
        // rejected_ini checks afterwards that the command in it left no file behind.
        QTest::newRow("code in args is not evaluated")
            << head + handlers + "[handler_h]\nclass=FileHandler\nargs=(__import__('os').system('touch x'),)\n"
            << "{file}: section [handler_h] key \"args\": not a literal tuple of quoted texts and numbers: "
               "\"__import__\" at position 2 is neither a quoted text, a number, True, False, None, sys.stderr nor "
               "sys.stdout";
        QTest::newRow("args as a call")
            << head + handlers + "[handler_h]\nclass=FileHandler\nargs=open('a.log')\n"
            << "{file}: section [handler_h] key \"args\": not a literal tuple of quoted texts and numbers: it must "
               "start with \"(\"";
        // As in Python, parentheses around one value do not make a tuple; the comma does.
        QTest::newRow("single value without comma")
            << head + handlers + "[handler_h]\nclass=FileHandler\nargs=('a.log')\n"
            << "{file}: section [handler_h] key \"args\": not a literal tuple of quoted texts and numbers: a single "
               "value needs a comma after it, as in ('app.log',)";
        QTest::newRow("unclosed text")
            << head + handlers + "[handler_h]\nclass=FileHandler\nargs=('a.log,)\n"
            << "{file}: section [handler_h] key \"args\": not a literal tuple of quoted texts and numbers: the text "
               "starting at position 2 has no closing quote";
        QTest::newRow("missing comma")
            << head + handlers + "[handler_h]\nclass=FileHandler\nargs=('a.log' 'w')\n"
            << "{file}: section [handler_h] key \"args\": not a literal tuple of quoted texts and numbers: \",\" or "
               "\")\" expected at position 10";
        QTest::newRow("StreamHandler to a file name")
            << head + handlers + "[handler_h]\nclass=StreamHandler\nargs=('a.log',)\n"
            << "{file}: section [handler_h] key \"args\": the argument stream must be sys.stderr, sys.stdout or None";
        QTest::newRow("FileHandler mode r")
            << head + handlers + "[handler_h]\nclass=FileHandler\nargs=('a.log', 'r')\n"
            << "{file}: section [handler_h] key \"args\": the mode must be \"a\", \"w\", \"at\", \"wt\", \"x\" or "
               "\"xt\", found \"r\"";
        QTest::newRow("FileHandler encoding latin-1")
            << head + handlers + "[handler_h]\nclass=FileHandler\nargs=('a.log', 'a', 'latin-1')\n"
            << "{file}: section [handler_h] key \"args\": unknown encoding \"latin-1\" (utf-8, utf-8-sig, cp932, "
               "shift_jis or another name of one of them)";
        QTest::newRow("missing handler section")
            << head + handlers
            << "{file}: section [handler_h], named by section [handlers] key \"keys\", is missing";
        QTest::newRow("missing handlers section")
            << head << "{file}: section [handlers] is missing";
        QTest::newRow("empty file") << QByteArray() << "{file}: section [loggers] is missing";
        QTest::newRow("missing class")
            << head + handlers + "[handler_h]\nargs=()\n" << "{file}: section [handler_h] key \"class\" is missing";
        QTest::newRow("logger names an unlisted handler")
            << QByteArray("[loggers]\nkeys=root\n[handlers]\nkeys=\n[formatters]\nkeys=\n[logger_root]\nhandlers=h\n")
            << "{file}: section [logger_root] key \"handlers\": handler \"h\" is not listed in section [handlers] "
               "key \"keys\"";
        // app has no section either, but the missing root is what must be reported.
        QTest::newRow("root not listed")
            << QByteArray("[loggers]\nkeys=app\n[handlers]\nkeys=\n[formatters]\nkeys=\n")
            << "{file}: section [loggers] key \"keys\": root is not listed";
        // Level names are case-sensitive: INFO is accepted in other tests, info is not.
        QTest::newRow("unknown level")
            << head + handlers + "[handler_h]\nclass=StreamHandler\nlevel=info\n"
            << "{file}: section [handler_h] key \"level\": unknown level \"info\"";
        QTest::newRow("unknown interpolation name")
            << head + handlers + "[handler_h]\nclass=FileHandler\nargs=('%(logfile)s',)\n"
            << "{file}: section [handler_h] key \"args\": no value named \"logfile\" in this section or in [DEFAULT]";
        QTest::newRow("unknown placeholder in format")
            << QByteArray("[loggers]\nkeys=root\n[handlers]\nkeys=\n[formatters]\nkeys=f\n[logger_root]\nhandlers=\n"
                          "[formatter_f]\nformat=%(user)s %(message)s\n")
            << "{file}: section [formatter_f] key \"format\": unknown placeholder %(user)s (asctime, created, filename, "
               "funcName, levelname, levelno, lineno, message, module, msecs, name, pathname, process, processName, "
               "relativeCreated, thread, threadName)";
        QTest::newRow("unsupported date directive")
            << QByteArray("[loggers]\nkeys=root\n[handlers]\nkeys=\n[formatters]\nkeys=f\n[logger_root]\nhandlers=\n"
                          "[formatter_f]\nformat=%(asctime)s\ndatefmt=%d %Q %Y\n")
            << "{file}: section [formatter_f] key \"datefmt\": unsupported directive %Q (%a %A %b %B %c %C %d %D %e %F "
               "%g %G %h %H %I %j %m %M %n %p %R %s %S %t %T %u %U %V %w %W %x %X %y %Y %z %Z %%)";
        QTest::newRow("duplicate section")
            << head + handlers + handlers << "{file}, line 9: section [handlers] appears twice";
        QTest::newRow("entry without a key")
            << QByteArray("[loggers]\njust text\n")
            << "{file}, line 2: neither a [section] header nor a key = value entry: just text";
        QTest::newRow("invalid UTF-8") << QByteArray("[loggers]\nkeys=root\xff\n") << "{file}: is not valid UTF-8";

        // Each [DEFAULT] entry refers ten times to the next: 700 bytes that would
        // expand to 10^8 characters.
        QByteArray bomb = "[DEFAULT]\n";
        // Entry v0 holds v1 ten times, and so on down to v7, which holds v8 ten times: 10^8 copies
        // of the single x. The length has to be checked while the value grows, not after it is
        // complete.
        for (int level = 0; level < 8; ++level)
            bomb += "v" + QByteArray::number(level) + " = "
                    + QByteArray("%(v" + QByteArray::number(level + 1) + ")s").repeated(10) + "\n";
        bomb += "v8 = x\n";
        QTest::newRow("references that grow beyond the size cap")
            << bomb + head + handlers + "[handler_h]\nclass=FileHandler\nargs=('%(v0)s',)\n"
            << "{file}: section [handler_h] key \"args\": the value is longer than 65536 characters once its "
               "%(name)s references are replaced";
        // There is no special message for a circle; the limit on nesting ends it.
        QTest::newRow("a value that refers to itself")
            << "[DEFAULT]\na = %(a)s\n" + head + handlers + "[handler_h]\nclass=FileHandler\nargs=('%(a)s',)\n"
            << "{file}: section [handler_h] key \"args\": interpolation nested more than 10 levels deep";
        // n1 to n9 on its own is nine levels and is allowed. Reached through m1 and m2 the same
        // chain ends at level eleven and must be refused, even though n1 was already expanded
        // earlier in the same value.
        QByteArray chain = "[DEFAULT]\nm1 = %(m2)s\nm2 = %(n1)s\nn9 = x\n";
        for (int level = 1; level < 9; ++level)
            chain += "n" + QByteArray::number(level) + " = %(n" + QByteArray::number(level + 1) + ")s\n";
        QTest::newRow("a name met again deeper than 10 levels")
            << chain + head + handlers + "[handler_h]\nclass=FileHandler\nargs=('%(n1)s%(m1)s',)\n"
            << "{file}: section [handler_h] key \"args\": interpolation nested more than 10 levels deep";

        // Long values are quoted by their start.
        const QByteArray longer(1000, 'x');
        // Quoted text is cut after 80 characters and marked with three dots.
        const QString start = QString(80, u'x') + QStringLiteral("...");
        QTest::newRow("a long class name")
            << head + handlers + "[handler_h]\nclass=" + longer + "\n"
            << "{file}: section [handler_h] key \"class\": handler class \"" + start
                   + "\" is not supported (StreamHandler, FileHandler, NullHandler, handlers.RotatingFileHandler, handlers.TimedRotatingFileHandler or handlers.WatchedFileHandler)";
        QTest::newRow("a long line that is no entry")
            << "[loggers]\n" + longer + "\n"
            << "{file}, line 2: neither a [section] header nor a key = value entry: " + start;
        // The quote starts at the percent sign, so the sign and the space use up two of the 80
        // characters and 78 x remain; mid(2) drops the two that no longer fit.
        QTest::newRow("a lone % before a long text")
            << head + handlers + "[handler_h]\nclass=FileHandler\nargs=('100% " + longer + "',)\n"
            << "{file}: section [handler_h] key \"args\": a % must be followed by % or (name)s, found: % "
                   + start.mid(2);
        // The cut applies to the whole section name. \"handler_\" takes 8 of the 80 characters,
        // which leaves 72 for the handler's name.
        QTest::newRow("a long handler name")
            << head + "[handlers]\nkeys=" + longer + "\n"
            << "{file}: section [handler_" + start.mid(8) + "], named by section [handlers] key \"keys\", is missing";
    }
    // Compares the whole message, so a changed wording, position or path notation fails here. The
    // path is expected with the separators of the platform.
    void rejected_ini()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        const QString path = temp(QStringLiteral("設定.ini"));
        write_file(path, content);
        try {
            configure_logging(path);
            QFAIL("the file was accepted");
        } catch (const LoggingConfigError &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QString(expected).replace(QStringLiteral("{file}"), QDir::toNativeSeparators(path)));
        }
        // The file that the command in the row with code in args would have created in the current
        // folder.
        QVERIFY(!QFileInfo::exists(QStringLiteral("x")));
    }

    void rejected_ini_keeps_configuration_in_force()
    {
        write_file(temp(QStringLiteral("good.ini")), kFileIni);
        configure_logging(temp(QStringLiteral("good.ini")));
        // Neither of the two folders exists, and a handler does not create folders, so opening the
        // file has to fail.
        const QString unopenable = temp(QStringLiteral("missing/folder/x.log"));
        write_file(temp(QStringLiteral("bad.ini")), message_ini(unopenable));
        try {
            configure_logging(temp(QStringLiteral("bad.ini")));
            QFAIL("a handler that cannot open its file was accepted");
        } catch (const LoggingConfigError &error) {
            const QString message = QString::fromUtf8(error.what());
            const QString expected = QStringLiteral("%1: section [handler_file] key \"args\": %2 cannot be opened: ")
                                         .arg(QDir::toNativeSeparators(temp(QStringLiteral("bad.ini"))),
                                              QDir::toNativeSeparators(unopenable));
            // The text after the colon comes from the system and differs between platforms, so the
            // test requires only that there is some reason.
            QVERIFY2(message.startsWith(expected) && message.size() > expected.size(), qPrintable(message));
        }
        // The refused file must not have replaced or closed anything: the record still goes to
        // app.log in the format of good.ini.
        log_info(QStringLiteral("まだ届く"));
        QCOMPARE(read_all(log_dir() + QStringLiteral("/app.log")), QByteArray("INFO|velmora_gui|まだ届く\n"));
    }

    void log_folder_not_creatable()
    {
        // A plain file blocks the name of the log folder, which makes creating the folder fail on
        // any platform and for any user. clean() removes it afterwards.
        write_file(log_dir(), "a file where the folder belongs");
        try {
            configure_logging(temp(QStringLiteral("none.ini")));
            QFAIL("no error for a log folder that cannot be created");
        } catch (const LoggingConfigError &error) {
            const QString expected = QStringLiteral("the log folder %1 cannot be created: ")
                                         .arg(QDir::toNativeSeparators(log_dir()));
            QVERIFY2(QString::fromUtf8(error.what()).startsWith(expected), error.what());
        }
    }

    // Each file costs little to refuse (or to accept) however it is made, and a refused
    // one leaves every file as it was.
    void hostile_ini_settled_in_time_data()
    {
        // The sizes are chosen so that each row meets the limit it is about and not an earlier
        // one. The limits seen here are 1048576 bytes for the file, 65536 characters for a value
        // and 100000 references for the whole file.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");  // {file} stands for the file's path; "accepted"

        // Ends with the open keys list, which the loop fills with h0 to h999. The handler sections
        // stay empty and take class and args from [DEFAULT], so one long value there would be read
        // a thousand times.
        QByteArray handlers_1000 = "[loggers]\nkeys=root\n[formatters]\nkeys=\n[logger_root]\nhandlers=\n[handlers]\nkeys=";
        for (int i = 0; i < 1000; ++i)
            handlers_1000 += (i ? ",h" : "h") + QByteArray::number(i);
        handlers_1000 += "\n";
        for (int i = 0; i < 1000; ++i)
            handlers_1000 += "[handler_h" + QByteArray::number(i) + "]\n";
        // 190,000 references of five characters are 950,000 bytes, which keeps the file below its
        // size limit. The expanded value would be tiny, so only counting the references can stop
        // this early.
        QTest::newRow("200,000 references to an empty value read by 1,000 handlers")
            << "[DEFAULT]\ne=\nx=" + QByteArray("%(e)s").repeated(190'000)
                   + "\nclass=StreamHandler\nargs=()%(x)s\n" + handlers_1000
            << "{file}: section [handler_h0] key \"args\": more than 100000 %(name)s references to expand in this file";
        QTest::newRow("100 MB of blank lines")
            << kEmptyIni + QByteArray(100 * 1000 * 1000, '\n')
            << "{file}: is larger than 1048576 bytes, far beyond any logging configuration";
        // One text serves two rows: whole, it is far beyond the size limit; its beginning is a
        // large file that is still allowed.
        QByteArray sections;
        for (int i = 0; i < 1'000'000; ++i)
            sections += "[s" + QByteArray::number(i) + "]\n";
        QTest::newRow("10^6 sections") << kEmptyIni + sections
                                       << "{file}: is larger than 1048576 bytes, far beyond any logging configuration";
        // The cut falls exactly on a line end. s0 to s99999 take 888,890 bytes, and the remaining
        // 11,110 hold 1,111 more sections of ten bytes each, so no half header is left at the end.
        QTest::newRow("100,000 sections") << kEmptyIni + sections.left(900'000) << "accepted";
        // Three-letter names, so that 16,000 of them fit in one value.
        const auto name = [](int i) { return QByteArray::number(i + 36 * 36, 36); };
        QByteArray twice;
        // 16,000 entries of three letters and a comma are 64,000 characters, just below the limit
        // for a value. The first name without a section, 100, must be reported without a slow
        // search for duplicates.
        for (int i = 0; i < 8'000; ++i)
            twice += name(i) + "," + name(i) + ",";
        QTest::newRow("8,000 handler names, each twice, without sections")
            << "[loggers]\nkeys=root\n[formatters]\nkeys=\n[logger_root]\nhandlers=\n[handlers]\nkeys=" + twice.chopped(1)
                   + "\n"
            << "{file}: section [handler_100], named by section [handlers] key \"keys\", is missing";
        QByteArray all;
        // All 16,000 names are listed both in [handlers] and on the root, so matching one list
        // against the other name by name would cost up to 256 million comparisons.
        for (int i = 0; i < 16'000; ++i)
            all += (i ? "," : "") + name(i);
        QByteArray streams = "[DEFAULT]\nclass=StreamHandler\n[loggers]\nkeys=root\n[formatters]\nkeys=\n[handlers]\nkeys="
                             + all + "\n[logger_root]\nhandlers=" + all + "\n";
        for (int i = 0; i < 16'000; ++i)
            streams += "[handler_" + name(i) + "]\n";
        QTest::newRow("16,000 handlers, all on the root") << streams << "accepted";
        const QByteArray formatter = "[loggers]\nkeys=root\n[handlers]\nkeys=\n[formatters]\nkeys=f\n"
                                     "[logger_root]\nhandlers=\n[formatter_f]\n";
        QTest::newRow("a format of 100,000 characters")
            << formatter + "format=%(message)s" + QByteArray(100'000, 'x') + "\n"
            << "{file}: section [formatter_f] key \"format\": the value is longer than 65536 characters";
        // 50,000 directives of two characters make 100,000 characters, beyond the limit for a
        // value.
        QTest::newRow("a datefmt of 50,000 directives")
            << formatter + "format=%(asctime)s\ndatefmt=" + QByteArray("%S").repeated(50'000) + "\n"
            << "{file}: section [formatter_f] key \"datefmt\": the value is longer than 65536 characters";
        // The value is longer than 65536 characters and still accepted, because [handler_x] is not
        // listed in the keys of [handlers] and nothing uses it. The row is about the cost of
        // joining the 140,000 continued lines.
        QTest::newRow("one value continued over 500,000 lines")
            << kEmptyIni + "[handler_x]\nargs=(\n" + QByteArray(" 'a',\n").repeated(140'000) + " )\n" << "accepted";
    }
    void hostile_ini_settled_in_time()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        const QString path = temp(QStringLiteral("hostile/logging.ini"));
        write_file(path, content);
        content.clear();
        // Taken after the configuration file is written, so the comparison further down covers
        // that file too: configuring must leave it and everything else in the folder as it was.
        const QMap<QString, QByteArray> before = testing::snapshot(_temp.path());
        QString outcome = QStringLiteral("accepted");
        QElapsedTimer timer;
        timer.start();
        try {
            configure_logging(path);
        } catch (const LoggingConfigError &error) {
            outcome = QString::fromUtf8(error.what());
        }
        const qint64 elapsed = timer.elapsed();
        // Only the configuration call is measured, not the writing of the file, which may be 100
        // MB long.
        QVERIFY2(elapsed < 2000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
        QCOMPARE(outcome, QString(expected).replace(QStringLiteral("{file}"), path));
        // However large the input, its error message has to stay short enough for a dialog or a
        // terminal.
        QVERIFY(outcome.toUtf8().size() < 4096);
        QCOMPARE(testing::snapshot(_temp.path()), before);
        // The folder is shared by the rows; a file of up to 100 MB left here would be read again
        // by later snapshots.
        QFile::remove(path);
    }

    // Such files look like regular ones but may block or deliver data without end, so they have to
    // be recognised before they are read.
    void pseudo_file_as_ini_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("/proc/self/pagemap, which reads until memory is gone") << "/proc/self/pagemap";
        QTest::newRow("/proc/kmsg, which blocks") << "/proc/kmsg";
        QTest::newRow("a file of /sys") << "/sys/kernel/uevent_seqnum";
    }
    void pseudo_file_as_ini()
    {
#ifndef Q_OS_LINUX
        QSKIP("pseudo file systems of Linux");
#else
        QFETCH(QString, target);
        // Containers and small kernels may lack some of these files.
        if (!QFileInfo::exists(target))
            QSKIP("this system does not have it");
        const QString link = temp(QStringLiteral("pseudo.ini"));
        QFile::remove(link);
        // The second path reaches the same file through a link, so judging by the path's text
        // alone would not be enough. The message is expected to name the link, not its target.
        QVERIFY(QFile::link(target, link));
        for (const QString &path : {target, link}) {
            QElapsedTimer timer;
            timer.start();
            // A child process keeps a blocking read, or one that eats up memory, away from the
            // test program itself.
            const auto outcome = outcome_in_child(path);
            QVERIFY2(outcome, "configure_logging blocked");
            // Stricter than the five seconds after which the child is given up: the refusal has to
            // be quick, not just to arrive.
            QVERIFY(timer.elapsed() < 2000);
            QCOMPARE(QString::fromUtf8(*outcome),
                     path + QStringLiteral(": cannot be read: it lies on a pseudo file system such as /proc or /sys"));
        }
#endif
    }

    // Ordinary configurations: each is accepted and writes exactly these bytes.
    void accepted_file_handler_data()
    {
        QTest::addColumn<QString>("handler");   // the entries of [handler_h]
        QTest::addColumn<QString>("formatter"); // the entries of [formatter_f]
        QTest::addColumn<QByteArray>("before"); // out.log before; "-" for none
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QByteArray>("expected");
        const QString plain = QStringLiteral("format=%(levelname)s:%(levelno)d:%(name)s:%(message)s");
        const QString bare = QStringLiteral("format=%(message)s");
        const QStringList two{QStringLiteral("一"), QStringLiteral("二")};
        QTest::newRow("mode at appends") << "class=FileHandler\nargs=('{dir}/out.log', 'at')" << plain
                                         << QByteArray("old\n") << two
                                         << QByteArray("old\nINFO:20:velmora_gui:一\nINFO:20:velmora_gui:二\n");
        // With wt the old line has to be gone, while the row before keeps it with at.
        QTest::newRow("mode wt empties") << "class=logging.FileHandler\nargs=('{dir}/out.log', 'wt')" << bare
                                         << QByteArray("old\n") << two << QByteArray("一\n二\n");
        // Mode x is for a file that does not exist yet, hence no earlier content in this row.
        QTest::newRow("mode x creates") << "class=FileHandler\nargs=('{dir}/out.log', 'x')" << bare << QByteArray("-")
                                        << two << QByteArray("一\n二\n");
        QTest::newRow("kwargs only")
            << "class=FileHandler\nkwargs={'filename': '{dir}/out.log', 'mode': 'w', 'encoding': 'cp932'}" << bare
            << QByteArray("old\n") << QStringList{QStringLiteral("日本語")} << QByteArray("\x93\xfa\x96\x7b\x8c\xea\n");
        // The values come from both entries together, and both allow a comma after the last item.
        // With delay set, the file is first opened when a record arrives.
        QTest::newRow("args and kwargs together")
            << "class=FileHandler\nargs=('{dir}/out.log',)\nkwargs={\"encoding\": 'Shift-JIS', 'delay': True,}" << bare
            << QByteArray("-") << QStringList{QStringLiteral("日本語")} << QByteArray("\x93\xfa\x96\x7b\x8c\xea\n");
        // The character is a good probe for the code page: its second byte, 0x5C, is also the code
        // of the backslash, so output that is treated as ASCII text somewhere on the way would be
        // damaged.
        for (const char *alias : {"sjis", "shift_jis", "ms932", "windows-31j", "CP932", "932"})
            QTest::addRow("encoding %s", alias)
                << QStringLiteral("class=FileHandler\nargs=('{dir}/out.log', 'a', '%1')").arg(QLatin1String(alias))
                << bare << QByteArray("-") << QStringList{QStringLiteral("表")} << QByteArray("\x95\x5c\n");
        QTest::newRow("encoding UTF8") << "class=FileHandler\nargs=('{dir}/out.log', 'a', 'UTF8')" << bare
                                       << QByteArray("-") << two << QByteArray("一\n二\n");
        QTest::newRow("encoding None") << "class=FileHandler\nargs=('{dir}/out.log', 'a', None)" << bare
                                       << QByteArray("-") << two << QByteArray("一\n二\n");
        // The mark belongs at the start of the file, not at the start of each record.
        QTest::newRow("utf-8-sig starts a new file with a byte-order mark")
            << "class=FileHandler\nargs=('{dir}/out.log', 'w', 'utf-8-sig')" << bare << QByteArray("old\n") << two
            << QByteArray("\xEF\xBB\xBF一\n二\n");
        // The file already has content, so a mark now would land in the middle of it.
        QTest::newRow("utf-8-sig appends to a file without one")
            << "class=FileHandler\nargs=('{dir}/out.log', 'a', 'utf_8_sig')" << bare << QByteArray("old\n") << two
            << QByteArray("old\n一\n二\n");
        const QStringList accented{QStringLiteral("café 表"), QStringLiteral("次")};
        // é does not exist in cp932. With strict the whole record is dropped and not cut at the
        // character, and the record after it is written normally.
        QTest::newRow("errors strict drops a record it cannot write")
            << "class=FileHandler\nargs=('{dir}/out.log', 'a', 'cp932', False, 'strict')" << bare << QByteArray("-")
            << accented << QByteArray("\x8e\x9f\n");
        QTest::newRow("errors replace")
            << "class=FileHandler\nargs=('{dir}/out.log', 'a', 'cp932', False, 'replace')" << bare << QByteArray("-")
            << accented << QByteArray("caf? \x95\x5c\n\x8e\x9f\n");
        QTest::newRow("errors ignore")
            << "class=FileHandler\nkwargs={'filename': '{dir}/out.log', 'encoding': 'cp932', 'errors': 'ignore'}"
            << bare << QByteArray("-") << accented << QByteArray("caf \x95\x5c\n\x8e\x9f\n");
        QTest::newRow("errors backslashreplace")
            << "class=FileHandler\nargs=('{dir}/out.log', 'a', 'shift_jis', 0, 'backslashreplace')" << bare
            << QByteArray("-") << QStringList{QStringLiteral("é😀")} << QByteArray("\\xe9\\U0001f600\n");
        // é is U+00E9, which is 233 in decimal.
        QTest::newRow("errors xmlcharrefreplace")
            << "class=FileHandler\nargs=('{dir}/out.log', 'a', 'cp932', 0, 'xmlcharrefreplace')" << bare
            << QByteArray("-") << QStringList{QStringLiteral("é")} << QByteArray("&#233;\n");
        QTest::newRow("WatchedFileHandler as handlers.X")
            << "class=handlers.WatchedFileHandler\nargs=('{dir}/out.log',)" << bare << QByteArray("-") << two
            << QByteArray("一\n二\n");
        // With maxBytes 0 the handler behaves like a plain file handler, and mode w empties the
        // old file. With a limit set it does not, as a row of rotating_file_handler_data shows.
        QTest::newRow("RotatingFileHandler as logging.handlers.X, maxBytes 0 never rotates")
            << "class=logging.handlers.RotatingFileHandler\nargs=('{dir}/out.log', 'w', 0, 3)" << bare
            << QByteArray("old\n") << two << QByteArray("一\n二\n");
        // Gives all nine arguments by position, with None for the time of day. The handler has no
        // mode and appends, so the old line stays.
        QTest::newRow("TimedRotatingFileHandler with every argument")
            << "class=handlers.TimedRotatingFileHandler\nargs=('{dir}/out.log', 'midnight', 1, 7, 'utf-8', False, "
               "True, None, 'strict')"
            << bare << QByteArray("old\n") << two << QByteArray("old\n一\n二\n");
        QTest::newRow("validate False, explicit style and class")
            << "class=FileHandler\nargs=('{dir}/out.log',)"
            << "format=%(message)s!\nstyle=%\nvalidate=False\nclass=logging.Formatter" << QByteArray("-") << two
            << QByteArray("一!\n二!\n");
        QTest::newRow("validate written as no") << "class=FileHandler\nargs=('{dir}/out.log',)"
                                                << "format=%(message)s\nvalidate = no" << QByteArray("-") << two
                                                << QByteArray("一\n二\n");
    }
    // The call must succeed first; the text of an unexpected refusal is shown as the reason of the
    // failure.
    void accepted_file_handler()
    {
        QFETCH(QString, handler);
        QFETCH(QString, formatter);
        QFETCH(QByteArray, before);
        QFETCH(QStringList, messages);
        QFETCH(QByteArray, expected);
        // A folder of its own for each row, so that the listing at the end can be compared as a
        // whole.
        const QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.log"));
        if (before != "-")
            write_file(out, before);
        write_file(dir.filePath(QStringLiteral("logging.ini")), one_handler_ini(handler, formatter, dir.path()));
        try {
            configure_logging(dir.filePath(QStringLiteral("logging.ini")));
        } catch (const LoggingConfigError &error) {
            QFAIL(error.what());
        }
        for (const QString &message : messages)
            log_info(message);
        QCOMPARE(read_all(out), expected);
        _reset_logging();
        // Nothing but the two known files may remain: no backup, no lock and no trial file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"logging.ini", "out.log"}));
    }

    void brace_and_dollar_styles_data()
    {
        QTest::addColumn<QString>("formatter");
        QTest::addColumn<QByteArray>("expected");
        // INFO is padded to eight characters on the right because of <8.
        QTest::newRow("{ style with a format specifier") << "format={levelname:<8}|{message}\nstyle={"
                                                    << QByteArray("INFO    |m\n");
        QTest::newRow("$ style") << "format=$levelname ${message}!\nstyle=$" << QByteArray("INFO m!\n");
    }
    void brace_and_dollar_styles()
    {
        QFETCH(QString, formatter);
        QFETCH(QByteArray, expected);
        try {
            // A probe: building a { format throws in a build without the other styles, and the
            // test is then skipped instead of failed. The object itself is not used.
            logging_detail::LineFormat(QStringLiteral("{message}"), std::nullopt, logging_detail::FormatStyle::Brace);
        } catch (const std::invalid_argument &) {
            QSKIP("this build formats the % style only");
        }
        const QTemporaryDir dir;
        write_file(dir.filePath(QStringLiteral("logging.ini")),
                   one_handler_ini(QStringLiteral("class=FileHandler\nargs=('{dir}/out.log',)"), formatter, dir.path()));
        configure_logging(dir.filePath(QStringLiteral("logging.ini")));
        log_info(QStringLiteral("m"));
        QCOMPARE(read_all(dir.filePath(QStringLiteral("out.log"))), expected);
    }

    // Each refused with the exact reason, and nothing created.
    void refused_handler_arguments_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("formatter");
        // The refusals are found while the file is read and the arguments are checked, so no log
        // file may have been created by then; refused_handler_arguments checks the folder for
        // that.
        QTest::addColumn<QString>("expected"); // after "{file}: section [...] key ..."
        const QString bare = QStringLiteral("format=%(message)s");
        const QString file = QStringLiteral("class=FileHandler\n");
        // The five are filename, mode, encoding, delay and errors, as in the rows of
        // accepted_file_handler_data.
        QTest::newRow("too many args") << file + "args=('{dir}/x.log', 'a', None, False, None, 1)" << bare
                                       << "[handler_h] key \"args\": FileHandler takes at most 5 arguments, 6 given";
        QTest::newRow("unknown keyword") << file + "args=('{dir}/x.log',)\nkwargs={'maxBytes': 10}" << bare
                                         << "[handler_h] key \"kwargs\": FileHandler takes no argument named \"maxBytes\"";
        QTest::newRow("an argument given twice") << file + "args=('{dir}/x.log',)\nkwargs={'filename': 'y.log'}" << bare
                                                 << "[handler_h] key \"kwargs\": the argument filename is given both "
                                                    "in args and in kwargs";
        QTest::newRow("no file name") << file + "kwargs={'mode': 'a'}" << bare
                                      << "[handler_h] key \"args\": FileHandler needs a file name";
        // Here the NUL character stands in the configuration file itself; in the next two rows an
        // escape in the quoted text produces it. System calls end a path at the first NUL, so the
        // log would otherwise go to a file named x.
        QTest::newRow("a raw NUL in the file name") << file + "args=('{dir}/x" + QChar(0) + "y.log',)" << bare
                                                   << "[handler_h] key \"args\": the file name holds a NUL character";
        QTest::newRow("\\x00 in the file name") << file + "args=('{dir}/x\\x00y.log',)" << bare
                                                << "[handler_h] key \"args\": the file name holds a NUL character";
        QTest::newRow("\\0 in the file name, given in kwargs") << file + "kwargs={'filename': '{dir}/x\\0.log'}" << bare
                                                               << "[handler_h] key \"kwargs\": the file name holds a NUL "
                                                                  "character";
        QTest::newRow("errors namereplace") << file + "args=('{dir}/x.log', 'a', 'cp932', False, 'namereplace')" << bare
                                            << "[handler_h] key \"args\": errors must be strict, ignore, replace, "
                                               "backslashreplace or xmlcharrefreplace, found \"namereplace\"";
        QTest::newRow("delay as a text") << file + "args=('{dir}/x.log', 'a', None, 'yes')" << bare
                                         << "[handler_h] key \"args\": the argument delay must be True, False, None or "
                                            "a number";
        // A quoted number is still a text and is not converted.
        QTest::newRow("maxBytes as a text") << "class=handlers.RotatingFileHandler\nargs=('{dir}/x.log', 'a', '10')"
                                            << bare << "[handler_h] key \"args\": the argument maxBytes must be a "
                                                       "whole number of at least 0";
        // One more than the largest signed 64-bit number. It has to be refused rather than wrapped
        // to a negative value.
        QTest::newRow("maxBytes 2**63") << "class=handlers.RotatingFileHandler\nargs=('x.log', 'a', 9223372036854775808)"
                                        << bare << "[handler_h] key \"args\": the argument maxBytes must be at most "
                                                   "9223372036854775807";
        // This is 2 to the power of 64, whose lowest 64 bits are all zero. Unchecked arithmetic
        // would turn it into 0, which means no rotation at all.
        QTest::newRow("maxBytes 0x1_0000_0000_0000_0000")
            << "class=handlers.RotatingFileHandler\nargs=('x.log', 'a', 0x1_0000_0000_0000_0000)" << bare
            << "[handler_h] key \"args\": the argument maxBytes must be at most 9223372036854775807";
        QTest::newRow("maxBytes -0x10") << "class=handlers.RotatingFileHandler\nargs=('x.log', 'a', -0x10)" << bare
                                        << "[handler_h] key \"args\": the argument maxBytes must be a whole number of "
                                           "at least 0";
        // Underscores are allowed one at a time between digits, or after a prefix as in 0x_a; the
        // double one makes the whole word invalid. The word starts at position 16 of the value.
        QTest::newRow("maxBytes 1__0: a double underscore")
            << "class=handlers.RotatingFileHandler\nargs=('x.log', 'a', 1__0)" << bare
            << "[handler_h] key \"args\": not a literal tuple of quoted texts and numbers: \"1__0\" at position 16 is "
               "neither a quoted text, a number, True, False, None, sys.stderr nor sys.stdout";
        QTest::newRow("maxBytes 0x: a prefix alone")
            << "class=handlers.RotatingFileHandler\nargs=('x.log', 'a', 0x)" << bare
            << "[handler_h] key \"args\": not a literal tuple of quoted texts and numbers: \"0x\" at position 16 is "
               "neither a quoted text, a number, True, False, None, sys.stderr nor sys.stdout";
        QTest::newRow("backupCount 1_: an underscore at the end")
            << "class=handlers.RotatingFileHandler\nargs=('x.log', 'a', 1, 1_)" << bare
            << "[handler_h] key \"args\": not a literal tuple of quoted texts and numbers: \"1_\" at position 19 is "
               "neither a quoted text, a number, True, False, None, sys.stderr nor sys.stdout";
        QTest::newRow("negative backupCount")
            << "class=handlers.RotatingFileHandler\nkwargs={'filename': '{dir}/x.log', 'backupCount': -1}" << bare
            << "[handler_h] key \"kwargs\": the argument backupCount must be a whole number of at least 0";
        // The refusal is not about the small letter: 's' is accepted in
        // timed_rotating_file_handler_data.
        QTest::newRow("when Q") << "class=handlers.TimedRotatingFileHandler\nargs=('{dir}/x.log', 'q')" << bare
                                << "[handler_h] key \"args\": when must be S, M, H, D, midnight or W0 to W6, found \"q\"";
        QTest::newRow("when W7") << "class=handlers.TimedRotatingFileHandler\nargs=('{dir}/x.log', 'W7')" << bare
                                 << "[handler_h] key \"args\": when must be S, M, H, D, midnight or W0 to W6, found \"W7\"";
        QTest::newRow("interval 0") << "class=handlers.TimedRotatingFileHandler\nargs=('{dir}/x.log', 'S', 0)" << bare
                                    << "[handler_h] key \"args\": the argument interval must be a whole number of at "
                                       "least 1";
        // In Python this argument is a time object, which a literal cannot express, so None is the
        // one value left.
        QTest::newRow("atTime given")
            << "class=handlers.TimedRotatingFileHandler\nkwargs={'filename': '{dir}/x.log', 'atTime': '01:00'}" << bare
            << "[handler_h] key \"kwargs\": the argument atTime must be None: a time of day cannot be written without "
               "code";
        QTest::newRow("NullHandler with args") << "class=NullHandler\nargs=(sys.stderr,)" << bare
                                               << "[handler_h] key \"args\": NullHandler takes at most 0 arguments, 1 "
                                                  "given";
        QTest::newRow("kwargs as a call") << file + "kwargs=dict(filename='x.log')" << bare
                                          << "[handler_h] key \"kwargs\": not a literal dict of quoted names and "
                                             "values: it must start with \"{\"";
        QTest::newRow("kwargs name unquoted") << file + "kwargs={filename: 'x.log'}" << bare
                                              << "[handler_h] key \"kwargs\": not a literal dict of quoted names and "
                                                 "values: \"filename\" at position 2 is neither a quoted text, a "
                                                 "number, True, False, None, sys.stderr nor sys.stdout";
        // The brace is position 1, 'filename' with its quotes takes 2 to 11 and the space 12, so
        // the colon is missed at 13.
        QTest::newRow("kwargs without colon") << file + "kwargs={'filename' 'x.log'}" << bare
                                              << "[handler_h] key \"kwargs\": not a literal dict of quoted names and "
                                                 "values: \":\" expected at position 13";
        // The handler is valid in these rows, so they also show that a mistake in the formatter
        // prevents x.log from being created.
        const QString handler = file + QStringLiteral("args=('{dir}/x.log',)");
        QTest::newRow("style x") << handler << "format=%(message)s\nstyle=x"
                                 << "[formatter_f] key \"style\": the style must be %, { or $, found \"x\"";
        QTest::newRow("validate maybe") << handler << "format=%(message)s\nvalidate=maybe"
                                        << "[formatter_f] key \"validate\": must be True or False (or 1, yes, on, 0, "
                                           "no, off), found \"maybe\"";
    }
    void refused_handler_arguments()
    {
        QFETCH(QString, handler);
        QFETCH(QString, formatter);
        QFETCH(QString, expected);
        const QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("logging.ini"));
        write_file(ini, one_handler_ini(handler, formatter, dir.path()));
        try {
            configure_logging(ini);
            QFAIL("the file was accepted");
        } catch (const LoggingConfigError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), ini + QStringLiteral(": section ") + expected);
        }
        // Whatever was wrong, the folder still holds just the configuration.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"logging.ini"});
    }

    // Each record is four digits and a line feed, five bytes. The file is rotated before a record
    // that would bring it up to maxBytes or beyond, unless the file is still empty.
    void rotating_file_handler_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QStringList>("files"); // out.log, out.log.1, ... after the records 1 to 5
        // The second record would bring the file to 5 + 5 = 10 bytes, which reaches the limit, so
        // every file holds one record. With two backups, 1111 and 2222 are gone at the end.
        QTest::newRow("maxBytes 10, backupCount 2: the oldest goes")
            << "('{dir}/out.log', 'a', 10, 2)" << QStringList{"5555\n", "4444\n", "3333\n"};
        // Two records make 10 bytes; a third would reach 15 and goes into a new file.
        QTest::newRow("maxBytes 15 as kwargs: two records a file")
            << "('{dir}/out.log',)\nkwargs={'maxBytes': 15, 'backupCount': 5}"
            << QStringList{"5555\n", "3333\n4444\n", "1111\n2222\n"};
        // Five bytes exceed the limit of 3 even for an empty file. Rotating an empty file would
        // not help, so the record is written and the next one rotates.
        QTest::newRow("a record longer than maxBytes still goes into an empty file")
            << "('{dir}/out.log', 'a', 3, 1)" << QStringList{"5555\n", "4444\n"};
        // With no backup allowed, rotating would mean losing the file, so it grows instead.
        QTest::newRow("backupCount 0 never rotates")
            << "('{dir}/out.log', 'a', 10, 0)" << QStringList{"1111\n2222\n3333\n4444\n5555\n"};
        QTest::newRow("maxBytes 0xA, backupCount 0b10: Python's prefixes")
            << "('{dir}/out.log', 'a', 0xA, 0b10)" << QStringList{"5555\n", "4444\n", "3333\n"};
        QTest::newRow("maxBytes 1_0, backupCount 0o2: underscores and octal")
            << "('{dir}/out.log', 'a', 1_0, 0o2)" << QStringList{"5555\n", "4444\n", "3333\n"};
        QTest::newRow("maxBytes 5 GiB: above 32 bits")
            << "('{dir}/out.log', 'a', 5368709120, 3)" << QStringList{"1111\n2222\n3333\n4444\n5555\n"};
        // A backup count this large must not be added to or looped over without care: n + 1 would
        // overflow, and counting down from it would not end.
        QTest::newRow("backupCount 2**63-1, 0x_ prefixed: the largest")
            << "('{dir}/out.log', 'a', 0x_a, 9223372036854775807)"
            << QStringList{"5555\n", "4444\n", "3333\n", "2222\n", "1111\n"};
        // The old line and the five records are 29 bytes, below the limit of 100, so everything
        // stays in one file. Emptying at start would defeat a handler that is meant to keep old
        // records.
        QTest::newRow("maxBytes given: mode w does not empty the file")
            << "('{dir}/out.log', 'w', 100, 1)" << QStringList{"old\n1111\n2222\n3333\n4444\n5555\n"};
    }
    void rotating_file_handler()
    {
        QFETCH(QString, args);
        QFETCH(QStringList, files);
        const QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.log"));
        // Rows with mode 'w' need earlier content to show whether it survives. The others start
        // with an empty file, which must not be rotated away.
        write_file(out, args.contains(u"'w'") ? "old\n" : "");
        write_file(dir.filePath(QStringLiteral("logging.ini")),
                   one_handler_ini(QStringLiteral("class=handlers.RotatingFileHandler\nargs=") + args,
                                   QStringLiteral("format=%(message)s"), dir.path()));
        configure_logging(dir.filePath(QStringLiteral("logging.ini")));
        for (const char *message : {"1111", "2222", "3333", "4444", "5555"})
            log_info(QString::fromLatin1(message));
        for (int n = 0; n < files.size(); ++n)
            QCOMPARE(QString::fromUtf8(read_all(n == 0 ? out : out + u'.' + QString::number(n))), files[n]);
        // The first number after the expected backups must be free, so one backup too many is
        // noticed.
        QVERIFY(!QFileInfo::exists(out + u'.' + QString::number(files.size())));
    }

    // A rotation moves the backups that are there, however many the file allows.
    void huge_backup_count_rotates_in_time()
    {
#ifdef Q_OS_WIN
        QSKIP("fork of POSIX");
#else
        const QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.log"));
        // In a child with two seconds: visiting each of 2147483647 possible backup names would run
        // into that limit instead of holding up the whole test run. The parent then reads the
        // files that the child wrote.
        const auto outcome = testing::outcome_in_child(
            [&] {
                configure_message_handler(dir, QStringLiteral("class=handlers.RotatingFileHandler\n"
                                                              "args=('{dir}/out.log', 'a', 10, 2147483647)"));
                for (const char *message : {"1111", "2222", "3333", "4444", "5555"})
                    log_info(QString::fromLatin1(message));
            },
            testing::RunAs::Self, 2000);
        QVERIFY2(outcome, "the rotation did not finish in 2 s");
        // An empty text means that the child finished without an exception.
        QCOMPARE(*outcome, QString());
        const QStringList expected{"5555\n", "4444\n", "3333\n", "2222\n", "1111\n"};
        for (int n = 0; n < expected.size(); ++n)
            QCOMPARE(QString::fromUtf8(read_all(n == 0 ? out : out + u'.' + QString::number(n))), expected[n]);
        QVERIFY(!QFileInfo::exists(out + QStringLiteral(".5")));
#endif
    }

    // A backup slot taken by a folder stops the rotation: the file grows past
    // maxBytes rather than a backup being written over.
    void rotation_blocked_by_a_folder_loses_nothing_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QStringList>("files"); // out.log, out.log.1, ... up to the folder
        // The first rotation already needs .1, so it does not happen and all five records stay in
        // out.log.
        QTest::newRow("folder at .1") << 1 << QStringList{"1111\n2222\n3333\n4444\n5555\n"};
        // The first rotation moves 1111 to .1. The next would have to move .1 to .2, which is
        // taken, so nothing is moved any more and out.log keeps growing from 2222 on.
        QTest::newRow("folder at .2") << 2 << QStringList{"2222\n3333\n4444\n5555\n", "1111\n"};
        // With a backup count of 3 the oldest slot would normally be cleared for the next backup.
        // A folder there must not be deleted, so rotation ends after two rounds.
        QTest::newRow("folder at .3, the last slot") << 3 << QStringList{"3333\n4444\n5555\n", "2222\n", "1111\n"};
    }
    void rotation_blocked_by_a_folder_loses_nothing()
    {
        QFETCH(int, slot);
        QFETCH(QStringList, files);
        const QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.log"));
        QVERIFY(QDir().mkpath(out + u'.' + QString::number(slot)));
        configure_message_handler(dir, QStringLiteral("class=handlers.RotatingFileHandler\n"
                                                      "args=('{dir}/out.log', 'a', 10, 3)"));
        for (const char *message : {"1111", "2222", "3333", "4444", "5555"})
            log_info(QString::fromLatin1(message));
        for (int n = 0; n < files.size(); ++n)
            QCOMPARE(QString::fromUtf8(read_all(n == 0 ? out : out + u'.' + QString::number(n))), files[n]);
        QVERIFY(QFileInfo(out + u'.' + QString::number(slot)).isDir());
        // The folder must not have been pushed on to the next number either.
        QVERIFY(!QFileInfo::exists(out + u'.' + QString::number(slot + 1)));
    }

    // A record cut short by a full disk (here a file size limit) is taken back, so
    // that the next one begins its own line.
    void short_write_leaves_no_half_record()
    {
#ifdef Q_OS_WIN
        QSKIP("file size limits of POSIX");
#else
        const QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.log"));
        configure_message_handler(dir, QStringLiteral("class=FileHandler\nargs=('{dir}/out.log', 'w')"));
        {
            // Two records use 10 of the 12 bytes, so the third fits only in part. The limit ends
            // with this block; the record after it and the reading of the file work normally
            // again.
            const FileSizeLimit limit(12);
            // If the limit could not be set, the test would pass without a short write having
            // happened.
            QVERIFY(limit.active());
            log_info(QStringLiteral("1111"));
            log_info(QStringLiteral("2222"));
            log_info(QStringLiteral("3333")); // 2 of its 5 bytes fit
        }
        // Without the half record being taken back, this line would read 334444.
        log_info(QStringLiteral("4444"));
        QCOMPARE(read_all(out), QByteArray("1111\n2222\n4444\n"));
#endif
    }

    // Every row sets utc to True, so the results do not depend on the time zone of the machine.
    // Backups are named after the start of the period that they cover, not after the moment of
    // rotation.
    void timed_rotating_file_handler_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QList<double>>("times"); // the configuration's, then one per record
        QTest::addColumn<QStringList>("files");   // "name=content", out.log first
        const double day = 1766102400; // 2025-12-19 00:00:00 UTC, a Friday
        // Set up at second 10, the handler rotates at seconds 70, 130 and so on. B at 75 moves A
        // away, C at 200 moves B away, and since only one backup is kept, the one with A is
        // deleted.
        QTest::newRow("every minute, one backup kept")
            << "('{dir}/out.log', 'M', 1, 1, None, False, True)" << QList<double>{day + 10, day + 20, day + 75, day + 200}
            << QStringList{"out.log=C\n", "out.log.2025-12-19_00-01=B\n"};
        // The boundary lies at second 2, and a record exactly on it already belongs to the new
        // file. A small letter is accepted for when.
        QTest::newRow("every 2 seconds, all backups kept")
            << "('{dir}/out.log',)\nkwargs={'when': 's', 'interval': 2, 'utc': True}"
            << QList<double>{day, day + 1, day + 2, day + 3}
            << QStringList{"out.log=B\nC\n", "out.log.2025-12-19_00-00-00=A\n"};
        // An hour counts from the configuration, not from the full hour: set up at second 60, the
        // file is rotated at 3660, so B at 3700 is the first record in the new one.
        QTest::newRow("every hour") << "('{dir}/out.log', 'H', 1, 0, None, False, True)"
                                    << QList<double>{day + 60, day + 120, day + 3700, day + 3800}
                                    << QStringList{"out.log=B\nC\n", "out.log.2025-12-19_00=A\n"};
        // Unlike the hourly case, the boundary is the calendar's midnight, not 24 hours after the
        // start: 86399 is the last second of the old day.
        QTest::newRow("at midnight") << "('{dir}/out.log', 'midnight', 1, 0, None, False, True)"
                                     << QList<double>{day + 3600, day + 86399, day + 86400, day + 90000}
                                     << QStringList{"out.log=B\nC\n", "out.log.2025-12-19=A\n"};
        // Day 0 is Monday, so W5 is Saturday, and its end is two days after the start of this
        // Friday. The backup carries the day seven days before that boundary, although logging
        // began later.
        QTest::newRow("on Saturdays' end") << "('{dir}/out.log', 'W5', 1, 0, None, False, True)"
                                           << QList<double>{day, day + 86400 * 2 - 1, day + 86400 * 2, day + 86400 * 3}
                                           << QStringList{"out.log=B\nC\n", "out.log.2025-12-14=A\n"};
    }
    void timed_rotating_file_handler()
    {
        QFETCH(QString, args);
        QFETCH(QList<double>, times);
        QFETCH(QStringList, files);
        const QTemporaryDir dir;
        log_timed(dir, args, times);
        QCOMPARE(log_files_in(dir), files);
    }

    // Boundaries fall on whole seconds in local time: a record a tenth of a second
    // after midnight starts the new day's file.
    void timed_rotation_counts_whole_seconds()
    {
        const QTemporaryDir dir;
        {
            // The zone has to be set before the handler is configured, since the first midnight is
            // worked out in local time. It ends with the block, before the files are compared.
            const LocalZone zone("Asia/Tokyo");
            _set_clock(test_clock);
            const double noon = 1710039600.5; // 2024-03-10 12:00:00.5 in Tokyo
            g_now = noon;
            configure_message_handler(dir, QStringLiteral("class=handlers.TimedRotatingFileHandler\n"
                                                          "args=('{dir}/out.log', 'midnight', 1, 2)"));
            // Counted from half a second past noon, midnight comes after 43199.5 seconds: 43199.0
            // is 23:59:59.5 and 43199.6 is 0.1 seconds into the new day. B is therefore the last
            // record of the first day and C, D and E open the next.
            const double offsets[] = {0, 43199.0, 43199.6, 43200.4, 43201, 43200 + 86400, 3 * 86400 + 5};
            for (int n = 0; n < 7; ++n) {
                g_now = noon + offsets[n];
                log_info(QString(QChar(u'A' + n)));
            }
            _set_clock(nullptr);
        }
        // Three rotations took place but two backups are allowed, so the file with A and B has
        // been deleted.
        QCOMPARE(log_files_in(dir), (QStringList{"out.log=G\n", "out.log.2024-03-11=C\nD\nE\n", "out.log.2024-03-12=F\n"}));
    }

    // Local boundaries follow the wall clock across daylight-saving changes, and a
    // backup's name that is already taken is not written over.
    void timed_rotation_across_daylight_saving_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QList<double>>("times"); // the configuration's, then one per record
        QTest::addColumn<QStringList>("files");   // "name=content", out.log first
        // New York: 2024-03-10 has 23 hours, 2024-11-03 (a Sunday) has 25.
        QTest::newRow("midnight, autumn: the 25-hour day keeps its records")
            << "('{dir}/out.log', 'midnight', 1, 5)"
            << QList<double>{1730563200, // 11-02 12:00 EDT
                             1730563200, 1730606401 /* 11-03 00:00:01 EDT */, 1730694600 /* 11-03 23:30 EST */,
                             1730698200 /* 11-04 00:30 EST */}
            << QStringList{"out.log=D\n", "out.log.2024-11-02=A\n", "out.log.2024-11-03=B\nC\n"};
        // The two midnights are 82,800 seconds apart. A fixed step of 86,400 would put the
        // boundary at 1710133200, after E, and D and E would stay in the old day's file.
        QTest::newRow("midnight, spring: the 23-hour day ends at midnight")
            << "('{dir}/out.log', 'midnight', 1, 5)"
            << QList<double>{1710003600, // 03-09 12:00 EST
                             1710003600, 1710046801 /* 03-10 00:00:01 EST */, 1710129599 /* 03-10 23:59:59 EDT */,
                             1710129600 /* 03-11 00:00 EDT */, 1710131400 /* 03-11 00:30 EDT */}
            << QStringList{"out.log=D\nE\n", "out.log.2024-03-09=A\n", "out.log.2024-03-10=B\nC\n"};
        // The week with the change is one hour longer, yet it ends at midnight on the wall clock:
        // B at 23:30 still belongs to it and C an hour later does not. D and E lie one second
        // apart on either side of the next boundary.
        QTest::newRow("W6, autumn: the week ends at Sunday's midnight")
            << "('{dir}/out.log', 'W6', 1, 5)"
            << QList<double>{1730563200, // Saturday 11-02 12:00 EDT
                             1730563200, 1730694600 /* Sunday 11-03 23:30 EST */, 1730698200 /* 11-04 00:30 EST */,
                             1731301199 /* Sunday 11-10 23:59:59 */, 1731301200 /* 11-11 00:00 */}
            << QStringList{"out.log=E\n", "out.log.2024-10-28=A\nB\n", "out.log.2024-11-04=C\nD\n"};
        // 01:30 comes twice; the second hour's backup would take the first one's name.
        QTest::newRow("hourly, autumn: the repeated hour writes no backup over")
            << "('{dir}/out.log', 'H', 1, 5)"
            << QList<double>{1730608200, // 11-03 00:30 EDT
                             1730608200, 1730608200 + 3600 /* 01:30 EDT */, 1730608200 + 7200 /* 01:30 EST */,
                             1730608200 + 10800 /* 02:30 EST */}
            << QStringList{"out.log=D\n", "out.log.2024-11-03_00=A\n", "out.log.2024-11-03_01=B\nC\n"};
    }
    void timed_rotation_across_daylight_saving()
    {
        QFETCH(QString, args);
        QFETCH(QList<double>, times);
        QFETCH(QStringList, files);
        const QTemporaryDir dir;
        {
            // Covers the whole of log_timed, so the configuration and the records see the same
            // zone. The old zone is back before the comparison, whether or not the logging threw.
            const LocalZone zone("America/New_York");
            log_timed(dir, args, times);
        }
        QCOMPARE(log_files_in(dir), files);
    }

    // Before each record the handler has to check that its path still leads to the file it has
    // open. The test takes the file away in three ways: renamed, deleted and replaced by another
    // one.
    void watched_file_handler_reopens()
    {
#ifdef Q_OS_WIN
        QSKIP("an open file cannot be moved on Windows");
#else
        const QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.log"));
        write_file(dir.filePath(QStringLiteral("logging.ini")),
                   one_handler_ini(QStringLiteral("class=handlers.WatchedFileHandler\nargs=('{dir}/out.log',)"),
                                   QStringLiteral("format=%(message)s"), dir.path()));
        configure_logging(dir.filePath(QStringLiteral("logging.ini")));
        log_info(QStringLiteral("A"));
        QVERIFY(QFile::rename(out, dir.filePath(QStringLiteral("moved.log"))));
        // The old file is now moved.log. The record must go to a new out.log and not follow the
        // renamed file.
        log_info(QStringLiteral("B"));
        QVERIFY(QFile::remove(out));
        log_info(QStringLiteral("C"));
        write_file(dir.filePath(QStringLiteral("other.log")), "other\n");
        // Uses std::rename because it replaces an existing target on POSIX, while QFile::rename
        // refuses to. The path exists all the time, so the handler can notice the change only by
        // the identity of the file.
        QCOMPARE(std::rename(QFile::encodeName(dir.filePath(QStringLiteral("other.log"))).constData(),
                             QFile::encodeName(out).constData()),
                 0);
        log_info(QStringLiteral("D"));
        QCOMPARE(read_all(dir.filePath(QStringLiteral("moved.log"))), QByteArray("A\n"));
        // D is added behind the content of the replacement: opening again appends, it does not
        // empty. The file that held C was replaced and is gone.
        QCOMPARE(read_all(out), QByteArray("other\nD\n"));
#endif
    }

    void delay_and_null_handlers_create_nothing()
    {
        const QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.log"));
        // later has delay set to True and accepts only errors; none takes everything and writes
        // nothing. The meaningless propagate value on the root must not lead to a refusal.
        write_file(dir.filePath(QStringLiteral("logging.ini")),
                   "[loggers]\nkeys=root\n[handlers]\nkeys=later,none\n[formatters]\nkeys=\n[logger_root]\n"
                   "handlers=later,none\npropagate=anything\n[handler_none]\nclass=logging.NullHandler\n"
                   "[handler_later]\nclass=FileHandler\nlevel=ERROR\nargs=('" + out.toUtf8() + "', 'w', None, True)\n");
        write_file(out + QStringLiteral(".kept"), "");
        StderrCapture capture(temp(QStringLiteral("stderr.txt")));
        configure_logging(dir.filePath(QStringLiteral("logging.ini")));
        // Below ERROR, so the delayed handler must neither write the record nor open its file for
        // it.
        log_warning(QStringLiteral("only the null handler"));
        QVERIFY(!QFileInfo::exists(out));
        log_error(QStringLiteral("now"));
        QCOMPARE(read_all(out), QByteArray("now\n"));
        // The null handler counts as a handler for the warning. Without it the fallback for an
        // unconfigured program might print the bare message here.
        QCOMPARE(capture.text(), QByteArray());
    }

    void handler_file_on_a_pseudo_file_system()
    {
#ifndef Q_OS_LINUX
        QSKIP("pseudo file systems of Linux");
#else
        const QString before = QString::fromLatin1(read_all(QStringLiteral("/proc/self/oom_score_adj")));
        const QString ini = temp(QStringLiteral("logging.ini"));
        // One path for each of the two file systems. The configuration itself is an ordinary file
        // here; it is the handler's target that must be refused, with the section and key in the
        // message.
        for (const QString &path : {QStringLiteral("/proc/self/oom_score_adj"), QStringLiteral("/sys/kernel/uevent_seqnum")}) {
            write_file(ini, message_ini(path));
            const auto outcome = outcome_in_child(ini);
            QVERIFY2(outcome, "configure_logging blocked");
            QCOMPARE(QString::fromUtf8(*outcome),
                     QStringLiteral("%1: section [handler_file] key \"args\": %2 cannot be opened: it lies on a pseudo "
                                    "file system such as /proc or /sys")
                         .arg(ini, path));
        }
        QCOMPARE(QString::fromLatin1(read_all(QStringLiteral("/proc/self/oom_score_adj"))), before);
#endif
    }

    // Names from the file end up in error messages. Control characters printed as they are could
    // steer a terminal, and direction marks could make the text read differently from what it is.
    void control_characters_in_messages_are_escaped_data()
    {
        QTest::addColumn<QString>("name");  // a handler name in the file
        QTest::addColumn<QString>("shown"); // as the message shows it
        QTest::newRow("ESC") << QStringLiteral("a\x1b[2Jb") << QStringLiteral("a\\x1b[2Jb");
        QTest::newRow("right-to-left override U+202E") << QStringLiteral("a\u202Excod.exe") << QStringLiteral("a\\u202excod.exe");
        QTest::newRow("embedding U+202A, pop U+202C") << QStringLiteral("\u202Ax\u202C") << QStringLiteral("\\u202ax\\u202c");
        QTest::newRow("isolates U+2066, U+2069") << QStringLiteral("\u2066x\u2069") << QStringLiteral("\\u2066x\\u2069");
        QTest::newRow("marks U+200E, U+200F") << QStringLiteral("\u200Ex\u200F") << QStringLiteral("\\u200ex\\u200f");
        QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029c") << QStringLiteral("a\\u2028b\\u2029c");
        // U+2010 is a visible hyphen close to the escaped code points, so escaping a whole block
        // of characters would be too much.
        QTest::newRow("other non-ASCII kept") << QStringLiteral("ログ\u2010") << QStringLiteral("ログ\u2010");
    }
    void control_characters_in_messages_are_escaped()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        // The handler is listed but has no section, which is an easy way to get its name quoted in
        // an error message.
        write_file(temp(QStringLiteral("logging.ini")), "[loggers]\nkeys=root\n[handlers]\nkeys=" + name.toUtf8()
                                                            + "\n[formatters]\nkeys=\n[logger_root]\nhandlers=\n");
        try {
            configure_logging(temp(QStringLiteral("logging.ini")));
            QFAIL("the file was accepted");
        } catch (const LoggingConfigError &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     temp(QStringLiteral("logging.ini")) + QStringLiteral(": section [handler_") + shown
                         + QStringLiteral("], named by section [handlers] key \"keys\", is missing"));
        }
    }

    // However long the path, the message names the file itself.
    void unopenable_handler_file_is_named_whole()
    {
        const QTemporaryDir dir;
        const QString target = dir.filePath(
            QStringLiteral("共有フォルダ/経理部/月次処理/2024年度/ログ出力先フォルダ/velmora/プログラムログ保管場所/"
                           "app_log_folder.log"));
        // Makes a folder at the target's path, so opening it as a log file has to fail.
        QVERIFY(QDir().mkpath(target));
        const QString ini = dir.filePath(QStringLiteral("logging.ini"));
        write_file(ini, message_ini(target));
        try {
            configure_logging(ini);
            QFAIL("the file was accepted");
        } catch (const LoggingConfigError &error) {
            // Unlike class names and values, which are cut after 80 characters, a path appears in
            // full; cut short it would not tell which file is meant.
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("%1: section [handler_file] key \"args\": %2 cannot be opened: it is neither a "
                                    "regular file nor the null device")
                         .arg(ini, target));
        }
    }

    // The reader of standard error or output has gone (less, head, tee closed): the
    // records are dropped and the program goes on.
    void stream_to_closed_pipe_drops_records_data()
    {
        QTest::addColumn<int>("fd");
        QTest::addColumn<QString>("handler"); // empty: the built-in configuration
        // Descriptor 2 is standard error and 1 is standard output; the child replaces the given
        // one by a broken pipe.
        QTest::newRow("built-in, standard error") << 2 << QString();
        QTest::newRow("StreamHandler on sys.stdout") << 1 << QStringLiteral("class=StreamHandler\nargs=(sys.stdout,)");
    }
    void stream_to_closed_pipe_drops_records()
    {
#ifdef Q_OS_WIN
        QSKIP("signals of POSIX");
#else
        QFETCH(int, fd);
        QFETCH(QString, handler);
        const QString ini = temp(QStringLiteral("logging.ini"));
        if (!handler.isEmpty())
            write_file(ini, one_handler_ini(handler, QStringLiteral("format=%(message)s"), _temp.path()));
        const auto outcome = testing::outcome_in_child(
            [&] {
                // The default action of SIGPIPE ends the process. Setting it first makes sure that
                // it is ignore_write_signals that keeps the child alive, not a setting inherited
                // from the shell.
                std::signal(SIGPIPE, SIG_DFL);
                ignore_write_signals();
                int ends[2];
                // Closing the only reading end right after this makes every write to the pipe
                // fail. Configuration comes later, so the handler meets the broken pipe from the
                // start.
                if (pipe(ends) != 0 || dup2(ends[1], fd) < 0)
                    throw std::runtime_error("no pipe");
                ::close(ends[0]);
                handler.isEmpty() ? configure_builtin_logging() : configure_logging(ini);
                log_info(QStringLiteral("first"));
                log_error(QStringLiteral("second"));
            },
            testing::RunAs::Self, 5000);
        // An engaged optional with an empty text means that the child neither threw nor was ended
        // by the signal.
        QCOMPARE(outcome, std::optional<QString>(QString()));
#endif
    }

    void descriptor_limit_creates_nothing()
    {
#ifdef Q_OS_WIN
        QSKIP("descriptor limits of POSIX");
#else
        // 40 new files, and room for about 20 more descriptors.
        const QTemporaryDir dir;
        // The same list serves the keys of [handlers] and the handlers of the root. Every file
        // would be new and opened with mode w.
        QByteArray names;
        QByteArray sections;
        for (int i = 0; i < 40; ++i) {
            const QByteArray name = "f" + QByteArray::number(i);
            names += (i ? "," : "") + name;
            sections += "[handler_" + name + "]\nclass=FileHandler\nargs=('" + dir.filePath(QString::fromLatin1(name)).toUtf8()
                        + ".log', 'w')\n";
        }
        write_file(dir.filePath(QStringLiteral("logging.ini")), "[loggers]\nkeys=root\n[handlers]\nkeys=" + names
                                                                  + "\n[formatters]\nkeys=\n[logger_root]\nhandlers="
                                                                  + names + "\n" + sections);
        const auto outcome = testing::outcome_in_child([&] {
            // A new descriptor gets the lowest free number, so this measures how many are in use.
            // The limit set below leaves about 20 more, which is not enough for 40 files.
            const int free_fd = ::dup(0);
            ::close(free_fd);
            const rlimit limit{rlim_t(free_fd + 20), rlim_t(free_fd + 20)};
            // Lowers the hard limit too, which an ordinary process cannot raise again; in the
            // forked child that does not touch the test program.
            setrlimit(RLIMIT_NOFILE, &limit);
            configure_logging(dir.filePath(QStringLiteral("logging.ini")));
        });
        QVERIFY(outcome);
        QVERIFY2(outcome->endsWith(QStringLiteral(" cannot be opened: ") + system_reason(EMFILE)), qPrintable(*outcome));
        // Which handler meets the limit depends on the descriptors in use, so only the common
        // start of the section names is compared.
        QVERIFY2(outcome->startsWith(dir.filePath(QStringLiteral("logging.ini: section [handler_f"))), qPrintable(*outcome));
        // Some files could be opened before the limit was reached; none of them may remain after
        // the refusal.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"logging.ini"});
#endif
    }

    void references_to_empty_values_expand_quickly()
    {
#ifdef Q_OS_WIN
        QSKIP("needs fork");
#else
        // Ten references per level to values that end up empty: 10^9 replacements if
        // each reference were expanded anew.
        QByteArray ini = "[DEFAULT]\ne9 =\n";
        // e0 to e8 hold ten references each, 90 in all, and e9 is empty. The result has no length,
        // so the size limit cannot help; the work stays small only if the value of a name is
        // reused once it is known.
        for (int level = 0; level < 9; ++level)
            ini += "e" + QByteArray::number(level) + " = "
                   + QByteArray("%(e" + QByteArray::number(level + 1) + ")s").repeated(10) + "\n";
        ini += file_handler_ini("('" + temp(QStringLiteral("empty.log")).toUtf8() + "%(e0)s',)");
        write_file(temp(QStringLiteral("logging.ini")), ini);
        const auto outcome = outcome_in_child(temp(QStringLiteral("logging.ini")));
        QVERIFY2(outcome, "configure_logging did not finish within five seconds");
        // The references add nothing to the path, so the file is valid and must be accepted, not
        // refused for its nesting.
        QCOMPARE(*outcome, QByteArray("accepted"));
#endif
    }

    // Opening a FIFO for writing waits for a reader, and writing to some devices has no end, so
    // the kind of the target matters before it is used.
    void file_handler_target_data()
    {
        QTest::addColumn<QString>("target");  // a kind made below the temporary folder, or a device
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a FIFO, refused without blocking") << "fifo" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a socket") << "socket" << false;
        QTest::newRow("a device other than the null device") << "/dev/zero" << false;
        QTest::newRow("the null device is accepted") << "/dev/null" << true;
    }
    void file_handler_target()
    {
#ifdef Q_OS_WIN
        QSKIP("FIFOs, sockets and devices of POSIX");
#else
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        const QString path = target.startsWith(u'/') ? target : temp(QStringLiteral("target ") + target);
        // A device is used as it is; the other kinds are created first, and the test stops if that
        // fails.
        QVERIFY(path == target || make_special_file(target, path));
        const QString ini = temp(QStringLiteral("logging.ini"));
        write_file(ini, message_ini(path));
        const auto outcome = outcome_in_child(ini);
        QVERIFY2(outcome, "configure_logging blocked");
        const QString expected = QStringLiteral("%1: section [handler_file] key \"args\": %2 cannot be opened: it is "
                                                "neither a regular file nor the null device")
                                     .arg(ini, path);
        // Both outcomes are compared as text, so a refusal for another reason does not count as
        // the expected one.
        QCOMPARE(QString::fromUtf8(*outcome), accepted ? QStringLiteral("accepted") : expected);
#endif
    }

    void rejected_configuration_changes_no_file_data()
    {
        QTest::addColumn<QString>("bad");  // the last handler's file, below the temporary folder
        QTest::newRow("its folder is missing") << "missing/x.log";
        QTest::newRow("it is a folder") << "a folder";
        QTest::newRow("it is a dangling link into a missing folder") << "dangling.log";
    }
    // The two good handlers come before the bad one in the file. Files must therefore not be
    // emptied or created until it is certain that all of them can be opened.
    void rejected_configuration_changes_no_file()
    {
        QFETCH(QString, bad);
        const QString kept = temp(QStringLiteral("kept.log"));
        const QString fresh = temp(QStringLiteral("fresh.log"));
        write_file(kept, "earlier lines\n");
        QVERIFY(QDir().mkpath(temp(QStringLiteral("a folder"))));
        // The rows share the folder, so from the second row on the link is already there and the
        // call fails, which does no harm.
        QFile::link(temp(QStringLiteral("missing/x.log")), temp(QStringLiteral("dangling.log")));
        const QByteArray ini = "[loggers]\nkeys=root\n[handlers]\nkeys=emptied,created,bad\n[formatters]\nkeys=\n"
                               "[logger_root]\nhandlers=emptied,created,bad\n"
                               "[handler_emptied]\nclass=FileHandler\nargs=('" + kept.toUtf8() + "', 'w')\n"
                               "[handler_created]\nclass=FileHandler\nargs=('" + fresh.toUtf8() + "', 'a')\n"
                               "[handler_bad]\nclass=FileHandler\nargs=('" + temp(bad).toUtf8() + "', 'w')\n";
        write_file(temp(QStringLiteral("logging.ini")), ini);
        QVERIFY_THROWS_EXCEPTION(LoggingConfigError, configure_logging(temp(QStringLiteral("logging.ini"))));
        // Mode w would have emptied this file if the handlers had been put into effect one after
        // the other.
        QCOMPARE(read_all(kept), QByteArray("earlier lines\n"));
        // A file that was created only to test whether it can be opened must have been removed
        // again.
        QVERIFY(!QFileInfo::exists(fresh));
    }

    void unreachable_ini_is_reported_data()
    {
#ifndef Q_OS_WIN
        // On Windows there is no table, and the test itself skips.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("as_nobody");  // root would reach it
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder in its place") << "folder" << false << "it is not a regular file";
        QTest::newRow("a FIFO in its place, without blocking") << "fifo" << false << "it is not a regular file";
        QTest::newRow("a link to itself") << "loop" << false << system_reason(ELOOP);
        // A dangling link is reported as unreadable. Treating it as a missing file would silently
        // give the built-in configuration instead of the one that the user set up.
        QTest::newRow("a dangling link") << "dangling" << false << system_reason(ENOENT);
        QTest::newRow("its folder cannot be searched") << "closed folder" << true << system_reason(EACCES);
        QTest::newRow("it cannot be read") << "closed file" << true << system_reason(EACCES);
#endif
    }
    void unreachable_ini_is_reported()
    {
#ifdef Q_OS_WIN
        QSKIP("links, FIFOs and permissions of POSIX");
#else
        QFETCH(QString, setup);
        QFETCH(bool, as_nobody);
        QFETCH(QString, reason);
        // Switching to another user takes root rights, and as root the permission rows would find
        // the file readable.
        if (as_nobody && !testing::can_run_as_nobody())
            QSKIP("only root can run a part of the test as nobody");
        // Each row has its own folder, named after its setup, so links and permissions do not
        // affect the others.
        const QString folder = temp(setup);
        const QString path = folder + QStringLiteral("/logging.ini");
        const QByteArray native = QFile::encodeName(path);
        QVERIFY(QDir().mkpath(folder));
        if (setup == u"folder" || setup == u"fifo")
            QVERIFY(make_special_file(setup, path));
        else if (setup == u"loop")
            QCOMPARE(symlink("logging.ini", native.constData()), 0);
        else if (setup == u"dangling")
            QCOMPARE(symlink("missing.ini", native.constData()), 0);
        else
            write_file(path, kFileIni);
        // Made in advance, because the child running as nobody may not create it beside the
        // executable's folder. Otherwise that failure would hide the one that is tested.
        QVERIFY(QDir().mkpath(log_dir()));
        QString outcome;
        if (as_nobody) {
            // Nobody reaches the temporary folder and the log folder, not the file.
            QVERIFY(testing::open_up_for_nobody(folder) && testing::open_up_for_nobody(log_dir()));
            // Only one level is closed: either the folder cannot be searched or the file in it
            // cannot be read. The rest of the way is opened up, so the reason is certain to come
            // from there.
            const QString closed = setup == u"closed folder" ? folder : path;
            QVERIFY(QFile::setPermissions(closed, {}));
            outcome = testing::failure_as_nobody([&] { configure_logging(path); });
            // Gives the owner access again, so that the temporary folder can be removed at the end
            // and later snapshots can read it.
            QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            const auto result = outcome_in_child(path);
            QVERIFY2(result, "configure_logging blocked");
            outcome = QString::fromUtf8(*result);
        }
        QCOMPARE(outcome, QStringLiteral("%1: cannot be read: %2").arg(path, reason));
#endif
    }

    // The offered path is put between the quotes of a Python-like literal. Quotes, backslashes,
    // percent signs and line ends in the folder's name must neither end the text nor turn into
    // escapes: q\\x41 must not become qA.
    void log_file_names_the_log_whatever_the_folder_data()
    {
        QTest::addColumn<QString>("folder");  // the application folder's name
        QTest::newRow("backslash before hex digits") << "q\\x41";
        QTest::newRow("single quote") << "it's";
        QTest::newRow("double quote") << "a\"b";
        QTest::newRow("percent sign") << "100%";
        QTest::newRow("Japanese, space and backslash") << "日本語 \\ mixed";
        QTest::newRow("line end") << "two\nlines";
        // Combines the difficult characters, together with a reference to log_file itself that
        // must not be expanded a second time.
        QTest::newRow("a reference and every quote") << "'\"\\%(log_file)s\\";
    }
    void log_file_names_the_log_whatever_the_folder()
    {
        QFETCH(QString, folder);
        const QString app = temp(QStringLiteral("apps/") + folder);
        QVERIFY(QDir().mkpath(app));
        // The four spellings differ in quote character and raw prefix. A backslash in the path
        // needs different care in each, since raw text does not undo escapes.
        for (const QByteArray &quoted : {QByteArray("'%(log_file)s'"), QByteArray("\"%(log_file)s\""),
                                         QByteArray("r'%(log_file)s'"), QByteArray("R\"%(log_file)s\"")}) {
            // Mode w empties app.log each time, so the comparison sees only the record of the
            // current spelling.
            write_file(temp(QStringLiteral("logging.ini")), file_handler_ini("(" + quoted + ", 'w')"));
            try {
                // Takes the application folder as an argument; configure_logging would use the
                // real one, whose name a test cannot choose.
                _configure_logging_for(app, temp(QStringLiteral("logging.ini")));
            } catch (const LoggingConfigError &error) {
                QFAIL(qPrintable(QString::fromLatin1(quoted) + QStringLiteral(": ") + QString::fromUtf8(error.what())));
            }
            // The message holds a %(log_file)s of its own. Logged without values it must arrive
            // unchanged, and it shows which spelling wrote the line.
            log_info(QString::fromLatin1(quoted));
            QCOMPARE(read_all(app + QStringLiteral("/log/app.log")), quoted + '\n');
        }
    }

    void builtin_fallback_and_unconfigured_state()
    {
        // init() has just reset logging, so the first two records meet a program that has no
        // handlers at all.
        StderrCapture capture(temp(QStringLiteral("stderr.txt")));
        // Before any configuration only warnings and errors get out, as the bare message.
        log_info(QStringLiteral("消える"));
        log_warning(QStringLiteral("素の警告 %"));
        // From here on INFO records are written too, and every line gets the date, time, level and
        // name in front.
        configure_builtin_logging();
        log_info(QStringLiteral("組み込み"));
        const QStringList lines = QString::fromUtf8(capture.text()).split(u'\n');
        // The warning and the built-in line, followed by the empty part after the last line feed.
        // The first INFO record must not be among them.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("素の警告 %"));
        QVERIFY2(kBuiltinLine.match(lines[1]).hasMatch(), qPrintable(lines[1]));
        QCOMPARE(lines[1].mid(20), QStringLiteral("INFO velmora_gui 組み込み"));
    }
};

// Provides main() with a QCoreApplication, which applicationDirPath() needs, and without a
// display. The include after it brings in the generated meta-object code, required because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestLoggingUtils)
#include "test_logging_utils.moc"
