/*
 * Builds pseudo-random CSV text, stores it on disk under a name made of row count and encoding,
 * and works out which folder, sizes, encodings and preset a run uses. append_row fills the columns
 * from one shared Random, so adding or removing a draw changes what follows it. The text is built
 * as UTF-8 and converted once at the end, which gives both encodings of a size the same rows.
 * ensure_data_file takes an existing file by its name alone, so after a change to the generator
 * the old files stay in use until they are deleted.
 */
#include "bench_data.h"

#include "velmora_gui/core/codecs.h"
#include "velmora_gui/core/preset_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora_bench {

namespace {

// splitmix64: fixed output for a fixed seed on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : _state(seed) {}
    std::uint64_t next()
    {
        // The state steps by an odd constant modulo 2^64, so it takes every 64-bit value once
        // before it repeats; the later steps only scramble the copy in z.
        std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    unsigned below(unsigned n) { return unsigned(next() % n); }
    bool percent(unsigned p) { return below(100) < p; }
    template <class Pool>
    std::string_view pick(const Pool &pool)
    {
        return pool[below(unsigned(std::size(pool)))];
    }

private:
    std::uint64_t _state;
};

// About a third of the customers hold 山田, so the replace rule both changes and skips.
constexpr std::string_view CUSTOMERS[] = {
    "山田商事株式会社", "株式会社山田製作所", "田中物産", "佐藤工業", "鈴木運輸",
    "高橋建設", "山田電機, 大阪支店", "伊藤食品", "渡辺印刷", "中村商店",
    "小林システム", "山田屋", "加藤薬品", "吉田産業", "松本電設",
};
constexpr std::string_view NOTES[] = {
    "至急", "請求書再発行済", "月末締め、翌月払い", "要確認, 担当: 佐藤", "返品あり \"一部\"", "分納",
};
constexpr std::string_view PLACES[] = {
    "東京都港区芝", "大阪市北区梅田", "名古屋市中村区名駅", "福岡市博多区",
    "札幌市中央区北五条西", "横浜市西区", "京都市下京区", "仙台市青葉区",
};
constexpr std::string_view MEMOS[] = {
    "要確認", "納品済", "再見積", "電話済", "検収待ち", "OK",
};
// Around the memo: none, ASCII spaces, ideographic spaces (U+3000), one side only,
// both kinds mixed.
constexpr std::string_view PADDING[][2] = {
    {"", ""}, {"", ""}, {"", ""}, {" ", " "}, {"\u3000", "\u3000"}, {"\u3000", ""}, {"", "  "}, {" \u3000", "\u3000 "},
};

// Going byte by byte suits UTF-8, as no multi-byte sequence contains the quote byte.
void append_quoted(std::string &out, std::string_view cell)
{
    out += '"';
    for (char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// Quoted when it has to be, and now and then when it need not be, as exports mix both.
void append_cell(std::string &out, std::string_view cell, Random &random)
{
    // The draw comes second, so a cell that must be quoted consumes none; editing a pool's text
    // can therefore shift the values after it.
    if (cell.find_first_of(",\"\r\n") != std::string_view::npos || random.percent(5))
        append_quoted(out, cell);
    else
        out += cell;
}

void append_int(std::string &out, long long value)
{
    char digits[24];
    // The longest value has 20 characters with its sign, so 24 bytes also hold the terminator; the
    // returned length leaves it out.
    out.append(digits, size_t(std::snprintf(digits, sizeof digits, "%lld", value)));
}

// 1,234,500 style.
std::string amount_text(long long value)
{
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    std::string text = negative ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234500 gets one at i = 1
        // (6 left) and i = 4 (3 left). The test i > 0 keeps 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

void append_row(std::string &out, Random &random)
{
    std::string cell;
    char date[16];
    std::snprintf(date, sizeof date, "%u/%02u/%02u", 2023 + random.below(3), 1 + random.below(12),
                  1 + random.below(28));
    append_cell(out, date, random);
    out += ',';
    append_cell(out, random.pick(CUSTOMERS), random);
    out += ',';
    // Runs from 100 to 10,000,095 in steps of 5, so it is never zero; 3 in 100 are then negated.
    // From 1,000 up the separators force quotes.
    const long long amount = (long long)(random.below(2'000'000)) * 5 + 100;
    append_cell(out, amount_text(random.percent(3) ? -amount : amount), random);
    out += ',';
    // Only the cell is conditional. The comma after it is written either way, so an empty note
    // keeps the row at eight columns.
    if (random.percent(35))
        append_cell(out, random.pick(NOTES), random);
    out += ',';
    cell = "ABCDEF"[random.below(6)];
    cell += '-';
    append_int(cell, 10000 + random.below(90000));
    append_cell(out, cell, random);
    out += ',';
    // A filled address has at least two numbers joined by a dash, such as 3-12 or 3-12-4, which
    // gives the preset's regex rule a match. The optional floor brings in a comma and so forces
    // quotes.
    if (!random.percent(5)) {
        cell = random.pick(PLACES);
        append_int(cell, 1 + random.below(9));
        cell += '-';
        append_int(cell, 1 + random.below(30));
        if (random.percent(60)) {
            cell += '-';
            append_int(cell, 1 + random.below(20));
        }
        if (random.percent(10))
            cell += ", 3F";
        append_cell(out, cell, random);
    }
    out += ',';
    if (!random.percent(5))
        append_int(out, 1 + random.below(500));
    out += ',';
    // This cell spans two physical lines, so a file can have more lines than records. Of the other
    // rows, a quarter leave the memo empty.
    if (random.percent(1)) {
        append_quoted(out, "1行目\r\n 2行目 ");
    } else if (!random.percent(25)) {
        const auto &padding = PADDING[random.below(std::size(PADDING))];
        cell = padding[0];
        cell += random.pick(MEMOS);
        cell += padding[1];
        append_cell(out, cell, random);
    }
    out += "\r\n";
}

} // namespace

QByteArray generate_csv(qsizetype rows, QStringView encoding)
{
    std::string text = "日付,得意先,金額,備考,コード,住所,数量,メモ\r\n";
    text.reserve(size_t(rows) * 96 + 64);
    // The row count is part of the seed, so a small file is not the beginning of a larger one; the
    // encoding is not.
    Random random(0x5EED0000ull + std::uint64_t(rows));
    for (qsizetype row = 0; row < rows; ++row)
        append_row(text, random);
    if (encoding == u"utf-8")
        return QByteArray::fromStdString(text);
    return velmora_gui::core::codec_for(encoding).encode(QString::fromStdString(text));
}

QString data_file(const QString &dir, qsizetype rows, QStringView encoding)
{
    return QDir(dir).filePath(QStringLiteral("sales_%1_%2.csv").arg(rows).arg(encoding));
}

QString ensure_data_file(const QString &dir, qsizetype rows, QStringView encoding)
{
    const QString path = data_file(dir, rows, encoding);
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(dir);
    const QByteArray bytes = generate_csv(rows, encoding);
    // QSaveFile puts the file under its final name only on commit(), so an interrupted run leaves
    // no partial file for the exists() test above to accept.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    return path;
}

QString default_data_dir()
{
    const QString dir = qEnvironmentVariable("VELMORA_BENCH_DATA");
    return dir.isEmpty() ? QStringLiteral(VELMORA_BENCH_DATA) : dir;
}

QString preset_path() { return QStringLiteral(VELMORA_BENCH_PRESET); }

std::vector<velmora_gui::core::TransformRule> preset_rules()
{
    return velmora_gui::core::load_preset(preset_path());
}

QByteArray memory_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "?";
    QByteArray rss = "?", peak = "?";
    // A line such as "VmRSS: 123456 kB" loses its six-character label and is cut at the first
    // space; 123456 / 1024 gives 120, rounded down. A field that is not found stays "?".
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            rss = QByteArray::number(line.mid(6).trimmed().split(' ').front().toLongLong() / 1024);
        else if (line.startsWith("VmHWM:"))
            peak = QByteArray::number(line.mid(6).trimmed().split(' ').front().toLongLong() / 1024);
    }
    return rss + "/" + peak;
}

std::vector<qsizetype> sizes_to_run()
{
    const QString text = qEnvironmentVariable("VELMORA_BENCH_SIZES");
    if (text.isEmpty())
        return {SIZES.begin(), SIZES.end()};
    std::vector<qsizetype> sizes;
    // Stray commas are skipped and spaces around a number are trimmed; order and duplicates are
    // kept, and 0 is accepted.
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qsizetype rows = part.trimmed().toLongLong(&ok);
        if (!ok || rows < 0)
            throw std::invalid_argument("VELMORA_BENCH_SIZES: not a row count: " + part.toStdString());
        sizes.push_back(rows);
    }
    return sizes;
}

std::vector<QString> encodings_to_run()
{
    const QString text = qEnvironmentVariable("VELMORA_BENCH_ENCODINGS");
    std::vector<QString> encodings;
    // Going through ENCODINGS rather than the text fixes the order and drops duplicates. Names
    // must match exactly, spaces included, and unknown ones are ignored as long as one matches.
    for (QStringView encoding : ENCODINGS)
        if (text.isEmpty() || text.split(u',').contains(encoding))
            encodings.push_back(encoding.toString());
    if (encodings.empty())
        throw std::invalid_argument("VELMORA_BENCH_ENCODINGS: none of utf-8, cp932: " + text.toStdString());
    return encodings;
}

} // namespace velmora_bench
