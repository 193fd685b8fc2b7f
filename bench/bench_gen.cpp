// Writes the benchmark CSV files: every size in both encodings, or the ones asked for.
//
//   velmora_bench_gen [--dir DIR] [ROWS ...]
#include "bench_data.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString dir = velmora_bench::default_data_dir();
    // --dir counts only as the first argument and only with a value after it; otherwise it would
    // be read as a row count.
    if (args.size() >= 2 && args.front() == u"--dir") {
        dir = args[1];
        args = args.mid(2);
    }
    try {
        std::vector<qsizetype> sizes;
        for (const QString &arg : args)
            sizes.push_back(arg.toLongLong());
        // Sizes on the command line win; VELMORA_BENCH_SIZES is read only when there are none. The
        // encodings come from the environment in both cases.
        if (sizes.empty())
            sizes = velmora_bench::sizes_to_run();
        for (qsizetype rows : sizes) {
            for (const QString &encoding : velmora_bench::encodings_to_run()) {
                const QString path = velmora_bench::ensure_data_file(dir, rows, encoding);
                // The size is read from disk, so files that already existed are listed too.
                std::printf("%s\t%lld bytes\n", qPrintable(path), (long long)QFileInfo(path).size());
            }
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "velmora_bench_gen: %s\n", error.what());
        return 1;
    }
    return 0;
}
