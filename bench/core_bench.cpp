// Core benchmarks on the generated files, every size in both encodings: load_csv,
// each rule alone (on the table that the rules before it leave), save_csv, the
// whole pipeline, and iconv(3) converting the same bytes as the floor that touching
// every byte once costs.
//
//   velmora_bench [--benchmark_filter=REGEX] [--benchmark_out=FILE ...]
//
// Files come from default_data_dir() and are generated when missing;
// VELMORA_BENCH_SIZES=10000,100000 and VELMORA_BENCH_ENCODINGS=utf-8 narrow the runs.
#include "bench_data.h"

#include "velmora_gui/core/csv_loader.h"
#include "velmora_gui/core/csv_writer.h"
#include "velmora_gui/core/transform_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdio>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

using namespace velmora_gui::core;

namespace {

// The benchmark lambdas hold this by value, because they run after register_all has returned.
struct Input {
    QString path;
    QString encoding;
    qint64 bytes = 0;
};

QByteArray read_all(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// Decodes or encodes all of `in` with iconv(3), as the iconv command would; returns
// the bytes written.
size_t iconv_convert(const char *to, const char *from, const QByteArray &in, QByteArray &out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        throw std::runtime_error(std::string("iconv_open ") + from + " -> " + to);
    // iconv takes a non-const source pointer but only reads through it.
    char *source = const_cast<char *>(in.data());
    size_t in_left = size_t(in.size());
    char *target = out.data();
    size_t out_left = size_t(out.size());
    // iconv advances the pointers and counts the sizes down, but never grows the target, so the
    // caller must size `out` for the worst case. The result is kept until after iconv_close, so
    // that the descriptor is released on failure too.
    const size_t done = iconv(cd, &source, &in_left, &target, &out_left);
    iconv_close(cd);
    if (done == size_t(-1))
        throw std::runtime_error(std::string("iconv ") + from + " -> " + to + " failed");
    return size_t(out.size()) - out_left;
}

// Everything but cp932 maps to UTF-8, so a third entry in ENCODINGS would need its own name here.
const char *iconv_name(const QString &encoding) { return encoding == u"cp932" ? "CP932" : "UTF-8"; }

void set_bytes(benchmark::State &state, const Input &input)
{
    // Call this after the timing loop, when the iteration count is final.
    state.SetBytesProcessed(int64_t(state.iterations()) * input.bytes);
}

// Wall-clock milliseconds; a failure of the code under test ends that benchmark
// with its message instead of the process.
template <class Body>
void add(const std::string &name, Body body)
{
    // The body is copied into the registered lambda, which outlives this call.
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State &state) {
        try {
            body(state);
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

void register_all(const QString &data_dir, const QString &out_dir)
{
    // Static, so that the lambdas can use it without a capture after this function has returned.
    static const std::vector<TransformRule> rules = velmora_bench::preset_rules();
    for (qsizetype rows : velmora_bench::sizes_to_run()) {
        for (const QString &encoding : velmora_bench::encodings_to_run()) {
            // Missing files are generated here, during registration, so their cost is in no
            // measurement.
            Input input{velmora_bench::ensure_data_file(data_dir, rows, encoding), encoding, 0};
            input.bytes = QFileInfo(input.path).size();
            const QString output = QDir(out_dir).filePath(QFileInfo(input.path).fileName());
            const std::string suffix = "/" + std::to_string(rows) + "/" + encoding.toStdString();

            // The tables before each rule, made once on first use and shared.
            auto stages = std::make_shared<std::vector<DataFrame>>();
            // Entry 0 is the loaded table, entry k the table before rule k, and entry rules.size()
            // the final result: seven rules give eight tables. The first call fills the whole
            // vector, so returned references stay valid. Call it before the timing loop, or that
            // work is measured as well.
            auto stage = [stages, input](size_t k) -> const DataFrame & {
                if (stages->empty()) {
                    stages->push_back(load_csv(CsvLoadOptions{input.path, input.encoding}));
                    for (const TransformRule &rule : rules)
                        stages->push_back(apply_rules(stages->back(), {rule}));
                }
                return (*stages)[k];
            };

            add("load_csv" + suffix, [input](benchmark::State &state) {
                for (auto _ : state)
                    benchmark::DoNotOptimize(load_csv(CsvLoadOptions{input.path, input.encoding}));
                set_bytes(state, input);
            });
            add("iconv_decode" + suffix, [input](benchmark::State &state) {
                // Reading the file is timed here because load_csv reads it too.
                for (auto _ : state) {
                    const QByteArray bytes = read_all(input.path);
                    // Twice the input is enough for UTF-16: one ASCII byte becomes two, while a
                    // three-byte UTF-8 character shrinks to two. Leaving the buffer uninitialized
                    // keeps a fill out of the timing.
                    QByteArray out(bytes.size() * 2, Qt::Uninitialized);
                    benchmark::DoNotOptimize(iconv_convert("UTF-16LE", iconv_name(input.encoding), bytes, out));
                }
                set_bytes(state, input);
            });
            for (size_t k = 0; k < rules.size(); ++k) {
                // The name comes from the rule's type, so two rules of one type would share it.
                const std::string name = "rule_" + rule_type_value(rules[k].type).toStdString() + suffix;
                add(name, [stage, k](benchmark::State &state) {
                    const DataFrame &before = stage(k);
                    qsizetype lines = 0;
                    for (auto _ : state) {
                        auto result = apply_rules_with_report(before, {rules[k]});
                        lines = result.second.rule_reports.front().detail_lines.size();
                        benchmark::DoNotOptimize(result);
                    }
                    state.counters["detail_lines"] = double(lines);
                });
            }
            add("save_csv" + suffix, [stage, input, output](benchmark::State &state) {
                const DataFrame &result = stage(rules.size());
                for (auto _ : state)
                    save_csv(result, CsvSaveOptions{output, input.encoding});
                // Based on the file written, not the input, since the rules change the columns and
                // so the size.
                state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(output).size());
            });
            // Reads the file that save_csv leaves at `output`, so it has to be registered after
            // it; when a filter leaves save_csv out, that file must already exist.
            add("iconv_encode" + suffix, [input, output](benchmark::State &state) {
                // The saved file back to UTF-16 once, outside the timing: the text save_csv encodes.
                const QByteArray saved = read_all(output);
                QByteArray text(saved.size() * 2, Qt::Uninitialized);
                text.truncate(qsizetype(iconv_convert("UTF-16LE", iconv_name(input.encoding), saved, text)));
                const QString scratch = output + QStringLiteral(".iconv");
                for (auto _ : state) {
                    // One UTF-16 unit of two bytes takes at most three in UTF-8 and two in CP932,
                    // so doubling is enough.
                    QByteArray out(text.size() * 2, Qt::Uninitialized);
                    out.truncate(qsizetype(iconv_convert(iconv_name(input.encoding), "UTF-16LE", text, out)));
                    QFile file(scratch);
                    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
                        state.SkipWithError("cannot write the iconv output");
                }
                QFile::remove(scratch);
                // The size of the saved file, as for save_csv, so the two rates compare directly.
                state.SetBytesProcessed(int64_t(state.iterations()) * saved.size());
            });
            add("pipeline" + suffix, [input, output](benchmark::State &state) {
                for (auto _ : state) {
                    const DataFrame source = load_csv(CsvLoadOptions{input.path, input.encoding});
                    auto [result, report] = apply_rules_with_report(source, rules);
                    save_csv(result, CsvSaveOptions{output, input.encoding});
                    // Using the report after the save keeps it alive through all three phases.
                    benchmark::DoNotOptimize(report);
                }
                set_bytes(state, input);
            });
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Takes the library's own flags out of argv before anything else runs.
    benchmark::Initialize(&argc, argv);
    try {
        const QString data_dir = velmora_bench::default_data_dir();
        const QString out_dir = QDir(data_dir).filePath(QStringLiteral("out"));
        // The output folder has to exist before the save benchmarks open files in it.
        QDir().mkpath(out_dir);
        // A bad environment variable, an unreadable preset or a failed generation throws here and
        // ends the process before any benchmark runs; later failures are caught in add().
        register_all(data_dir, out_dir);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "velmora_bench: %s\n", error.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
