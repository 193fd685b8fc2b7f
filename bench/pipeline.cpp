// The core pipeline as one process, so that /usr/bin/time can measure it: load_csv,
// the seven preset rules with their reports, save_csv. The reports stay alive until
// the file is written, as a pass keeps them in its job results.
//
//   velmora_pipeline [--encoding ENC] [--preset FILE] [--report FILE] INPUT OUTPUT
//
// --report writes every line of the reports (log, detail and summary lines, UTF-8)
// after the timing, so that two builds can be compared line for line.
//
// Prints on one line of standard output the phase times, the report sizes and the
// resident memory after each phase (now/peak so far, MB).
#include "bench_data.h"

#include "velmora_gui/core/csv_loader.h"
#include "velmora_gui/core/csv_writer.h"
#include "velmora_gui/core/preset_service.h"
#include "velmora_gui/core/transform_engine.h"
#include "velmora_gui/errors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

using namespace velmora_gui::core;

int main(int argc, char **argv)
{
    QString encoding = QStringLiteral("utf-8");
    QString preset = velmora_bench::preset_path();
    QString report_path;
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--encoding") == 0 && i + 1 < argc)
            encoding = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--preset") == 0 && i + 1 < argc)
            preset = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--report") == 0 && i + 1 < argc)
            report_path = QString::fromLocal8Bit(argv[++i]);
        else
            files.append(QString::fromLocal8Bit(argv[i]));
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: velmora_pipeline [--encoding ENC] [--preset FILE] [--report FILE] INPUT OUTPUT\n");
        return 2;
    }
    try {
        const std::vector<TransformRule> rules = load_preset(preset);
        QElapsedTimer clock;
        clock.start();
        const DataFrame source = load_csv(CsvLoadOptions{files[0], encoding});
        const qint64 load_ns = clock.nsecsElapsed();
        const QByteArray load_mb = velmora_bench::memory_mb();
        QStringList log_lines;
        auto [result, report] = apply_rules_with_report(source, rules,
                                                        [&](const QString &line) { log_lines.append(line); });
        const qint64 rules_ns = clock.nsecsElapsed();
        const QByteArray rules_mb = velmora_bench::memory_mb();
        save_csv(result, CsvSaveOptions{files[1], encoding});
        const qint64 save_ns = clock.nsecsElapsed();
        const QByteArray save_mb = velmora_bench::memory_mb();

        qsizetype detail_lines = 0;
        for (const RuleExecutionReport &rule_report : report.rule_reports)
            detail_lines += rule_report.detail_lines.size();
        std::printf("rows=%lld load_ms=%.1f rules_ms=%.1f save_ms=%.1f total_ms=%.1f applied=%lld "
                    "skipped=%lld detail_lines=%lld log_lines=%lld rss/peak_mb: load=%s rules=%s save=%s\n",
                    (long long)source.row_count(), load_ns / 1e6, (rules_ns - load_ns) / 1e6,
                    (save_ns - rules_ns) / 1e6, save_ns / 1e6, (long long)report.total_applied_count(),
                    (long long)report.total_skipped_count(), (long long)detail_lines, (long long)log_lines.size(),
                    load_mb.constData(), rules_mb.constData(), save_mb.constData());
        if (!report_path.isEmpty()) {
            QFile file(report_path);
            if (!file.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write " + report_path.toStdString());
            QString text = log_lines.join(u'\n').append(u'\n');
            for (const RuleExecutionReport &rule_report : report.rule_reports) {
                for (qsizetype i = 0; i < rule_report.detail_lines.size(); ++i)
                    text.append(rule_report.detail_lines.view(i)).append(u'\n');
                text.append(rule_report.summary_lines.join(u'\n')).append(u'\n');
            }
            file.write(text.toUtf8());
        }
    } catch (const velmora_gui::VelmoraError &error) {
        std::fprintf(stderr, "velmora_pipeline: %s\n", error.what());
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "velmora_pipeline: %s\n", error.what());
        return 1;
    }
    return 0;
}
