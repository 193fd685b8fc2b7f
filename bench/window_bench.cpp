// The full run through the real window headless: folder load (_load_csv), then the
// run action (_save_result: pass, save phase, every status and detail line written
// to log/app.log and the program log as the window does it), for every size in both
// encodings. Then the share of the run log's per-line open, append and close: the
// block's lines are sent again through _write_log_line alone, and once more as bare
// open(2)/write(2)/close(2) of the same bytes; and the program log's share through log_info.
//
//   velmora_bench_window     (VELMORA_BENCH_SIZES and VELMORA_BENCH_ENCODINGS narrow the runs)
//
// The program log goes to the standard error stream as without logging.ini; while the
// window works, that stream is sent to /dev/null unless VELMORA_BENCH_STDERR names a file.
// VELMORA_BENCH_NO_REPLAY skips the breakdown, for a profile or the peak memory of the
// run alone. VELMORA_BENCH_FILES=N puts N copies of the file into the folder.
#include "bench_data.h"

#include "velmora_gui/core/csv_loader.h"
#include "velmora_gui/core/csv_writer.h"
#include "velmora_gui/core/preset_service.h"
#include "velmora_gui/core/transform_engine.h"
#include "velmora_gui/gui/main_window.h"
#include "velmora_gui/logging_utils.h"
#include "velmora_gui/settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace velmora_gui;
using namespace velmora_gui::gui;

namespace {

// Answers every box at once and keeps what the window said.
class BenchPrompts final : public Prompts {
public:
    QStringList warnings, errors, informations;

    void warning(QWidget *, const QString &, const QString &text) override { warnings.append(text); }
    void critical(QWidget *, const QString &, const QString &text) override { errors.append(text); }
    void information(QWidget *, const QString &, const QString &text) override { informations.append(text); }
    QMessageBox::StandardButton question(QWidget *, const QString &, const QString &) override
    {
        return QMessageBox::No;
    }
    QString existing_directory(QWidget *, const QString &, const QString &) override { return {}; }
    std::optional<QString> text_input(QWidget *, const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    QAction *exec_menu(QMenu *, const QPoint &) override { return nullptr; }
    int exec_dialog(QDialog *) override { return 0; }
};

// Standard error goes to `path` (or /dev/null) while it lives.
class StderrTo {
public:
    explicit StderrTo(const QByteArray &path)
    {
        std::fflush(stderr);
        _saved = ::dup(STDERR_FILENO);
        const int fd = ::open(path.isEmpty() ? "/dev/null" : path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrTo()
    {
        std::fflush(stderr);
        ::dup2(_saved, STDERR_FILENO);
        ::close(_saved);
    }

private:
    int _saved = -1;
};

double ms(qint64 ns) { return double(ns) / 1e6; }

// The messages of the run log's lines: every line after the header, without its stamp.
QStringList logged_messages(const QString &log_path)
{
    QFile file(log_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read " + log_path.toStdString());
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QStringList messages;
    for (const QString &line : lines)
        if (line.size() > 20 && !line.startsWith(u'['))
            messages.append(line.sliced(20)); // "yyyy/MM/dd HH:mm:ss "
    return messages;
}

void run_one(qsizetype rows, const QString &encoding, int files, const std::vector<core::TransformRule> &rules)
{
    const QString app_dir = resolve_app_dir();
    const QString tag = QStringLiteral("%1_%2_x%3").arg(rows).arg(encoding).arg(files);
    const QString input_dir = app_dir + QStringLiteral("/runs/in_") + tag;
    const QString output_dir = app_dir + QStringLiteral("/runs/out_") + tag;
    const QString source = velmora_bench::ensure_data_file(velmora_bench::default_data_dir(), rows, encoding);
    const QString target = input_dir + QStringLiteral("/sales_1.csv");
    for (int i = 1; i <= files; ++i) {
        const QString copy = input_dir + QStringLiteral("/sales_%1.csv").arg(i);
        if (QFileInfo(copy).size() == QFileInfo(source).size())
            continue;
        QDir().mkpath(input_dir);
        QFile::remove(copy);
        if (!QFile::copy(source, copy))
            throw std::runtime_error("cannot copy " + source.toStdString());
    }
    QDir(output_dir).removeRecursively();
    QFile::remove(app_dir + QStringLiteral("/log/app.log"));

    // The window starts from these settings and loads the preset they name.
    save_settings(AppSettings{input_dir, output_dir, encoding, QStringLiteral("bench")});
    core::save_preset(app_dir + QStringLiteral("/data/presets/bench.json"), rules);

    // The window's own program log lines (preset loaded, status lines) go where the
    // detail lines go.
    std::optional<StderrTo> quiet(std::in_place, qgetenv("VELMORA_BENCH_STDERR"));
    auto owned = std::make_unique<BenchPrompts>();
    BenchPrompts &prompts = *owned;
    MainWindow window(std::move(owned));

    qint64 load_ns = 0, run_ns = 0;
    QByteArray load_mb;
    {
        QElapsedTimer clock;
        clock.start();
        window._load_csv();
        load_ns = clock.nsecsElapsed();
        load_mb = velmora_bench::memory_mb();
        window._save_result();
        run_ns = clock.nsecsElapsed() - load_ns;
    }
    quiet.reset();
    if (!prompts.warnings.isEmpty() || !prompts.errors.isEmpty() || prompts.informations.size() != 1
        || !prompts.informations.front().startsWith(u"実行が完了しました。"))
        throw std::runtime_error("the run did not complete: "
                                 + (prompts.warnings + prompts.errors + prompts.informations).join(u" | ").toStdString());

    const QString log_path = app_dir + QStringLiteral("/log/app.log");
    const qint64 log_bytes = QFileInfo(log_path).size();
    if (qEnvironmentVariableIsSet("VELMORA_BENCH_NO_REPLAY")) { // the run alone: a profile, the peak memory
        std::printf("window_run/%lld/%s/%d files: total %.0f ms (load folder %.0f, run %.0f); %.1f MB of run "
                    "log; rss/peak MB after the load %s, after the run %s\n",
                    (long long)rows, qPrintable(encoding), files, ms(load_ns + run_ns), ms(load_ns), ms(run_ns),
                    double(log_bytes) / 1e6, load_mb.constData(), velmora_bench::memory_mb().constData());
        return;
    }
    const QStringList messages = logged_messages(log_path);

    // The core pipeline on the same file in the same process, for the comparison.
    QElapsedTimer clock;
    clock.start();
    {
        const core::DataFrame frame = core::load_csv(core::CsvLoadOptions{target, encoding});
        auto result = core::apply_rules_with_report(frame, rules);
        core::save_csv(result.first, core::CsvSaveOptions{output_dir + QStringLiteral("/core.csv"), encoding});
    }
    const qint64 core_ns = clock.nsecsElapsed() * files; // the copies are the same file

    // The run log's lines again, through the window's own writer.
    QFile::remove(log_path);
    window._start_status_session(QStringLiteral("replay"));
    clock.restart();
    for (const QString &message : messages)
        window._write_log_line(message);
    const qint64 write_ns = clock.nsecsElapsed();
    window._end_status_session();

    // The same bytes by bare open(2), write(2), close(2): what the file system itself costs.
    QFile::remove(log_path);
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(messages.size()));
    for (const QString &message : messages)
        bytes.push_back(QStringLiteral("2026/01/01 00:00:00 ").append(message).append(u'\n').toUtf8());
    const QByteArray native_path = QFile::encodeName(log_path);
    clock.restart();
    for (const QByteArray &line : bytes) {
        const int fd = ::open(native_path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, line.constData(), size_t(line.size())) != line.size() || ::close(fd) != 0)
            throw std::runtime_error("cannot append to " + log_path.toStdString());
    }
    const qint64 open_ns = clock.nsecsElapsed();

    // The program log's part: log_info of every line, to where standard error goes.
    qint64 program_log_ns = 0;
    {
        StderrTo quiet(qgetenv("VELMORA_BENCH_STDERR"));
        clock.restart();
        for (const QString &message : messages)
            log_info(message);
        program_log_ns = clock.nsecsElapsed();
    }

    const qint64 total_ns = load_ns + run_ns;
    const qint64 rest_ns = total_ns - write_ns - program_log_ns - core_ns;
    std::printf("window_run/%lld/%s/%d files: total %.0f ms (load folder %.0f, run %.0f); %lld log lines, %.1f MB\n",
                (long long)rows, qPrintable(encoding), files, ms(total_ns), ms(load_ns), ms(run_ns),
                (long long)messages.size(), double(log_bytes) / 1e6);
    std::printf("  run log _write_log_line %.0f ms (%.1f%%); bare open/write/close of its bytes %.0f ms (%.1f%%)\n",
                ms(write_ns), 100.0 * double(write_ns) / double(total_ns), ms(open_ns),
                100.0 * double(open_ns) / double(total_ns));
    std::printf("  program log log_info %.0f ms (%.1f%%); core pipeline %.0f ms (%.1f%%); rest %.0f ms (%.1f%%)\n",
                ms(program_log_ns), 100.0 * double(program_log_ns) / double(total_ns), ms(core_ns),
                100.0 * double(core_ns) / double(total_ns), ms(rest_ns), 100.0 * double(rest_ns) / double(total_ns));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        configure_builtin_logging(); // as start-up does without logging.ini
        const std::vector<core::TransformRule> rules = velmora_bench::preset_rules();
        const int files = std::max(1, qEnvironmentVariableIntValue("VELMORA_BENCH_FILES"));
        for (qsizetype rows : velmora_bench::sizes_to_run())
            for (const QString &encoding : velmora_bench::encodings_to_run())
                run_one(rows, encoding, files, rules);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "velmora_bench_window: %s\n", error.what());
        return 1;
    }
    return 0;
}
