// Benchmark data: realistic Japanese business CSV files and the seven-rule preset.
#pragma once

#include "velmora_gui/core/rules.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

namespace velmora_bench {

inline constexpr std::array<qsizetype, 3> SIZES{10'000, 100'000, 1'000'000};
inline constexpr std::array<QStringView, 2> ENCODINGS{u"utf-8", u"cp932"};

// A sales export with the header 日付,得意先,金額,備考,コード,住所,数量,メモ and `rows`
// data rows, CR LF line ends: amounts with thousands separators and cells holding a
// comma are quoted, some cells hold doubled quotes or a line break, many are empty,
// and the memo column carries ASCII and ideographic spaces around its text. The same
// `rows` always give the same text; `encoding` is "utf-8" or "cp932".
QByteArray generate_csv(qsizetype rows, QStringView encoding);

// <dir>/sales_<rows>_<encoding>.csv.
QString data_file(const QString &dir, qsizetype rows, QStringView encoding);

// data_file(), written first when it does not exist yet.
QString ensure_data_file(const QString &dir, qsizetype rows, QStringView encoding);

// The folder that the programs here use unless told otherwise: $VELMORA_BENCH_DATA,
// else build/bench/data.
QString default_data_dir();

// bench/preset.json: rename 得意先 -> 顧客, drop 備考, reorder 金額, 日付, replace
// 山田 -> ヤマダ in 顧客, regex (\d+)-(\d+) -> \2-\1 in 住所, trim メモ, add 区分 = 通常.
QString preset_path();
std::vector<velmora_gui::core::TransformRule> preset_rules();

// The process's resident memory now and at its peak so far: "<now>/<peak>" in MB (Linux).
QByteArray memory_mb();

// The rows counts of $VELMORA_BENCH_SIZES (comma-separated), else SIZES.
std::vector<qsizetype> sizes_to_run();
// The encodings of $VELMORA_BENCH_ENCODINGS (comma-separated, of ENCODINGS), else ENCODINGS.
std::vector<QString> encodings_to_run();

} // namespace velmora_bench
