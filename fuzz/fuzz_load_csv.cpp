// load_csv on arbitrary bytes. The first byte picks the encoding, the rest is the
// file. A load ends in a table or in CsvLoadError; a table saves and loads back
// unchanged in the same encoding.
#include "fuzz_support.h"

#include "velmora_gui/core/csv_loader.h"
#include "velmora_gui/core/csv_writer.h"
#include "velmora_gui/errors.h"

#include <QSet>

using namespace velmora_gui;
using namespace velmora_gui::core;
using velmora_fuzz::check;

namespace {

// The order matters: data[0] % 4 selects by position, so moving an entry changes the encoding that
// a stored input exercises, and adding one needs the divisor changed as well.
const QString ENCODINGS[] = {QStringLiteral("utf-8"), QStringLiteral("utf-8-sig"), QStringLiteral("cp932"),
                             QStringLiteral("shift_jis")};

void check_table(const DataFrame &frame)
{
    // The row count may be zero, but a table without columns is refused, since a load should have
    // thrown instead.
    check(frame.column_count() > 0, "a loaded table has columns");
    QSet<QString> names;
    for (qsizetype col = 0; col < frame.column_count(); ++col) {
        check(!frame.column_name(col).isEmpty(), "column names are not empty");
        check(!names.contains(frame.column_name(col)), "column names are unique", frame.column_name(col));
        names.insert(frame.column_name(col));
        check(frame.column(col).size() == frame.row_count(), "every column has every row");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Without this return, data[0] would read past the end and size - 1 would wrap round. A single
    // byte is enough to go on: it picks an encoding for an empty file.
    if (size == 0)
        return 0;
    // For example, a first byte of 6 gives 6 % 4 = 2, which is cp932.
    const QString &encoding = ENCODINGS[data[0] % 4];
    const QString path = velmora_fuzz::write_scratch(QStringLiteral("input.csv"), data + 1, size - 1);

    DataFrame frame;
    try {
        // Any other exception type leaves the function uncaught and so counts as a crash.
        frame = load_csv(CsvLoadOptions{path, encoding});
    } catch (const CsvLoadError &error) {
        check(error.user_message()
                  == u"CSV の読込に失敗しました。ファイル形式、内容、文字コードを確認してください。",
              "load user message", error.user_message());
        check(error.message() == QStringLiteral("CSV 読込に失敗しました: ") + path, "load message", error.message());
        check(bool(error.cause()), "load error keeps its cause");
        return 0;
    }
    check_table(frame);

    // Whatever the codec decoded it must encode again.
    const QString copy = velmora_fuzz::scratch_path(QStringLiteral("copy.csv"));
    try {
        // A character that decoding produced but encoding refuses would surface here as a
        // CsvSaveError.
        save_csv(frame, CsvSaveOptions{copy, encoding});
    } catch (const CsvSaveError &error) {
        velmora_fuzz::broken("a loaded table saves", error.what());
    }
    DataFrame again;
    try {
        again = load_csv(CsvLoadOptions{copy, encoding});
    } catch (const CsvLoadError &error) {
        velmora_fuzz::broken("a saved table loads", error.what());
    }
    // The tables are compared, not the file bytes, so a copy that is quoted or terminated
    // differently from the input still passes.
    check(again == frame, "save then load gives the same table");
    return 0;
}
