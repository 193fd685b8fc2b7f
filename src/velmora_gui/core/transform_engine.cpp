/*
 * Applies transform rules to a table in sequence, each rule receiving the table the one before it
 * returned, and reports what was changed or skipped. For each rule a fresh report is made and the
 * operation for its kind is run; the operation looks up its columns by name, derives a new table
 * and fills in counts, detail lines and summary lines. Replacing and trimming share one
 * cell-by-cell routine that leaves unchanged columns shared and stores its detail lines as a
 * function over the old and new column. The line with the counts is built from the counters as
 * they stand, so it has to come after the last change to them.
 */
#include "velmora_gui/core/transform_engine.h"

#include "velmora_gui/core/quoted_text.h"
#include "velmora_gui/core/regex_replace.h"
#include "velmora_gui/core/text.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <initializer_list>

namespace velmora_gui::core {

QStringView LineList::view(qsizetype i) const
{
    const auto run = std::prev(std::upper_bound(_runs.begin(), _runs.end(), i,
                                                [](qsizetype line, const Run &r) { return line < r.first_line; }));
    const qsizetype k = i - run->first_line;
    if (run->writer) {
        // The written line lives in the shared scratch buffer, so even this const call changes the
        // list, and one list must not be read from two threads at once.
        _scratch.resize(0);
        run->writer(k, _scratch);
        return _scratch;
    }
    const size_t o = size_t(run->first_offset + k);
    return QStringView(_chars).sliced(_offsets[o], _offsets[o + 1] - _offsets[o]);
}

// `writer` must be callable, because view() takes a run without a writer for stored text. The -1
// stands in the offset field, which is not read for a written run.
void LineList::append_run(qsizetype count, RunWriter writer)
{
    if (count == 0)
        return;
    _runs.push_back(Run{_size, count, -1, std::move(writer)});
    _size += count;
}

// Compares the lines as they read, not how they are held: a line written on demand equals the same
// line stored as text. Runs with a writer are therefore written out in full during the comparison.
bool operator==(const LineList &a, const LineList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.view(i) != b.view(i)) // two lists: two scratch buffers
            return false;
    return true;
}

QStringList LineList::to_list() const
{
    QStringList lines;
    lines.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        lines.append(at(i));
    return lines;
}

// The sum mixes units, since each rule counts in its own: cells for replacing and trimming, rows
// for a constant column, and columns for renaming, dropping and reordering.
qsizetype TransformReport::total_applied_count() const
{
    qsizetype total = 0;
    for (const RuleExecutionReport &report : rule_reports)
        total += report.applied_count;
    return total;
}

qsizetype TransformReport::total_skipped_count() const
{
    qsizetype total = 0;
    for (const RuleExecutionReport &report : rule_reports)
        total += report.skipped_count;
    return total;
}

namespace detail {

namespace {

constexpr QStringView COLUMN_MISSING = u"列が見つかりません";
constexpr QStringView VALUE_EMPTY = u"値が空です";
constexpr QStringView NOTHING_TO_REPLACE = u"変換対象がありません";
constexpr QStringView NOTHING_TO_TRIM = u"変更対象がありません";

// rule_label() would build a QString for every line.
QStringView label_of(const RuleExecutionReport &report)
{
    for (const auto &[type, label] : RULE_LABELS)
        if (type == report.rule.type)
            return label;
    // A kind without an entry in the table gets an empty label.
    return {};
}

QString concat(std::initializer_list<QStringView> parts)
{
    // The sizes are summed first so that the text is allocated once.
    qsizetype size = 0;
    for (QStringView part : parts)
        size += part.size();
    QString text;
    text.reserve(size);
    for (QStringView part : parts)
        text.append(part);
    return text;
}

// Writes no terminator and checks no room; the caller must have reserved enough. The returned
// pointer is where the next piece goes.
char16_t *put(char16_t *out, QStringView text) { return std::copy_n(text.utf16(), text.size(), out); }

char16_t *put_number(char16_t *out, qint64 n)
{
    char16_t digits[20];
    int count = 0;
    // The negation is done unsigned because the smallest qint64 has no positive counterpart in its
    // own type; for -5 it gives 5.
    quint64 rest = n < 0 ? 0 - quint64(n) : quint64(n);
    // The body runs at least once, so that 0 yields the digit "0". Digits come out lowest first
    // and are copied in reverse below.
    do {
        digits[count++] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (n < 0)
        *out++ = u'-';
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

void append_number(QString &out, qint64 n)
{
    char16_t digits[21];
    out.append(QStringView(digits, put_number(digits, n) - digits));
}

// Room for the head below: the fixed pieces, 20 digits and a sign, the texts.
qsizetype head_bound(QStringView label, QStringView column, std::optional<QStringView> value)
{
    // The fixed pieces take 10 units (4 + 3 + 3) and the row number at most 20 with its sign,
    // which the 32 covers. A missing value takes the single unit of "-".
    return label.size() + 32 + column.size() + (value ? quoted_size_bound(*value) : 1);
}

// "<label>: 行=<row or -> 列=<column> 値=<quoted value or ->", the part every detail line shares.
char16_t *put_detail_head(char16_t *out, QStringView label, std::optional<qint64> row_number, QStringView column,
                          std::optional<QStringView> value)
{
    out = put(out, label);
    out = put(out, u": 行=");
    out = row_number ? put_number(out, *row_number) : put(out, u"-");
    out = put(out, u" 列=");
    out = put(out, column);
    out = put(out, u" 値=");
    return value ? write_quoted(out, *value) : put(out, u"-");
}

// Appends to `out` what `write` puts through a pointer: room for the longest form
// first, then the text cut to what was written.
template <class Write>
void append_raw(QString &out, qsizetype bound, Write &&write)
{
    const qsizetype size = out.size();
    out.resize(size + bound);
    // The pointer is taken after the resize, which may move the buffer. `write` must return the
    // end of what it wrote and stay within `bound`, since nothing stops it at the end of the room.
    char16_t *begin = reinterpret_cast<char16_t *>(out.data());
    out.resize(write(begin + size) - begin);
}

// One detail line written straight into the list's buffer.
template <class Write>
void append_line(LineList &lines, qsizetype bound, Write &&write)
{
    lines.append_written([&](QString &out) { append_raw(out, bound, write); });
}

// A line about a whole column: row and value show "-", then `outcome` (" 結果=" or
// " スキップ=") and `text`.
void append_column_line(RuleExecutionReport &report, QStringView column, QStringView outcome, QStringView text)
{
    const QStringView label = label_of(report);
    append_line(report.detail_lines, head_bound(label, column, std::nullopt) + outcome.size() + text.size(),
                [&](char16_t *out) {
                    out = put_detail_head(out, label, std::nullopt, column, std::nullopt);
                    out = put(out, outcome);
                    return put(out, text);
                });
}

// A change to a whole column.
void record_column_change(RuleExecutionReport &report, QStringView column, QStringView result)
{
    ++report.applied_count;
    append_column_line(report, column, u" 結果=", result);
}

void record_missing_column(RuleExecutionReport &report, QStringView column)
{
    // This adds the skip and the message but no count line; whether one follows is left to the
    // calling operation.
    _record_column_skip(report, column, COLUMN_MISSING);
    report.summary_lines.append(_missing_column_message(label_of(report), column));
}

// The whole regular-expression rule is skipped: an invalid pattern or template, or a
// match the regex engine gave up on. Whatever the rule had recorded is dropped.
void skip_whole_rule(RuleExecutionReport &report, QStringView column, QStringView description)
{
    const QStringView label = label_of(report);
    // The counts are set, not added to, so the whole rule counts as one skip however many cells
    // the column has. They must be final before the count line below is built, which then reads 0
    // applied and 1 skipped.
    report.applied_count = 0;
    report.skipped_count = 1;
    report.detail_lines = LineList();
    append_column_line(report, column, u" スキップ=", concat({u"検索パターンが不正 (", description, u")"}));
    report.summary_lines = {
        concat({label, u": 列「", column, u"」の検索パターンが不正なため、このルールをスキップしました。(",
                description, u")"}),
        _count_summary_line(report),
    };
}

// New cells of one column, built only from the first change on: a column in which
// nothing changes stays shared with its source.
class ColumnEdit {
public:
    explicit ColumnEdit(StringColumn old) : _old(std::move(old)) {}

    // Rows must be passed in ascending order, each at most once, because the builder can only
    // append. The rows between two changes are filled in from the old column: after changes at
    // rows 2 and 5, rows 0, 1, 3 and 4 have been copied as well.
    void set(qsizetype row, QStringView cell)
    {
        if (!_changed) {
            _builder.reserve(_old.size(), _old.char_count());
            _changed = true;
        }
        copy_until(row);
        _builder.append(cell);
        ++_next;
    }
    bool changed() const { return _changed; }
    // Copies the rows after the last change, so the new column has as many rows as the old one.
    // Meant to be called once, and only when changed() is true; otherwise it would rebuild an
    // identical column.
    StringColumn finish()
    {
        copy_until(_old.size());
        return _builder.finish();
    }

private:
    void copy_until(qsizetype row)
    {
        for (; _next < row; ++_next)
            _builder.append(_old.at(_next));
    }

    StringColumn _old;
    StringColumnBuilder _builder;
    qsizetype _next = 0;
    bool _changed = false;
};

// Rewrites column `col` of `table` cell by cell in table order, recording every change
// and skip. `rewrite(cell, result)` points `result` at the new text (valid until its next
// call) and returns false when it has to give up. Returns the row it gave up at, or -1.
template <class Rewrite>
qsizetype rewrite_column(DataFrame &table, qsizetype col, QStringView name, RuleExecutionReport &report,
                         QStringView unchanged_reason, Rewrite &&rewrite)
{
    // This handle keeps the old cells alive after the table has been given the new column; both
    // the loop and the detail lines still read them.
    const StringColumn old = table.column(col);
    ColumnEdit edit(old);
    qsizetype applied = 0, skipped = 0;
    for (qsizetype row = 0; row < old.size(); ++row) {
        const QStringView cell = old.at(row);
        // Empty cells never reach `rewrite`, so even a pattern that matches empty text leaves them
        // empty and counts them as skipped.
        if (cell.isEmpty()) {
            ++skipped;
            continue;
        }
        QStringView result;
        // Giving up returns before the table or the report has been touched, so a half-rewritten
        // column is never visible to the caller.
        if (!rewrite(cell, result))
            return row;
        // The comparison is by text: a replacement that happens to produce the same text counts as
        // a skip, not as a change.
        if (result == cell) {
            ++skipped;
            continue;
        }
        // set() copies the text at once, which it must, as `result` may point into a buffer that
        // the next call of `rewrite` overwrites.
        edit.set(row, result);
        ++applied;
    }
    // Without a change both names refer to the old column, and the detail lines then show each row
    // as skipped.
    const StringColumn changed = edit.changed() ? edit.finish() : old;
    if (edit.changed())
        table.set_column(col, changed);
    report.applied_count += applied;
    report.skipped_count += skipped;
    // Row by row, the line follows from the two columns: an empty cell, an unchanged
    // one, or a change from the old text to the new.
    report.detail_lines.append_run(
        old.size(), [label = label_of(report), name = name.toString(), reason = unchanged_reason.toString(), old,
                     changed](qsizetype row, QString &out) {
            // This runs when a line is read, possibly long after the rule has finished. The
            // columns, name and reason are therefore captured by value, while the label can be a
            // view because it points into the constant label table.
            const QStringView cell = old.at(row);
            const QStringView result = changed.at(row);
            const qint64 row_number = _row_number(row);
            if (cell.isEmpty() || result == cell) {
                const QStringView why = cell.isEmpty() ? VALUE_EMPTY : QStringView(reason);
                append_raw(out, head_bound(label, name, cell) + 5 + why.size(), [&](char16_t *p) {
                    p = put_detail_head(p, label, row_number, name, cell);
                    p = put(p, u" スキップ=");
                    return put(p, why);
                });
                return;
            }
            append_raw(out, head_bound(label, name, cell) + 4 + quoted_size_bound(result), [&](char16_t *p) {
                p = put_detail_head(p, label, row_number, name, cell);
                p = put(p, u" 結果=");
                return write_quoted(p, result);
            });
        });
    return -1;
}

} // namespace

qint64 _row_number(double index)
{
    // The limit lies below the largest qint64 (about 9.22e18), so neither the conversion nor the +
    // 2 can overflow. NaN and infinity give 0 as well; 3.7 becomes 3 and then row 5.
    if (!std::isfinite(index) || std::abs(index) >= 9.0e18)
        return 0;
    return qint64(std::trunc(index)) + 2;
}

qint64 _row_number(QStringView index)
{
    bool ok = false;
    // White space around the number is allowed: " 12 " gives 14, while "1.5" does not convert and
    // gives 0.
    const qint64 value = trimmed_view(index).toLongLong(&ok, 10);
    return ok ? value + 2 : 0;
}

void _record_column_skip(RuleExecutionReport &report, QStringView column, QStringView reason)
{
    ++report.skipped_count;
    append_column_line(report, column, u" スキップ=", reason);
}

void _record_value_skip(RuleExecutionReport &report, qint64 row_number, QStringView column, QStringView value,
                        QStringView reason)
{
    ++report.skipped_count;
    const QStringView label = label_of(report);
    append_line(report.detail_lines, head_bound(label, column, value) + 5 + reason.size(), [&](char16_t *out) {
        out = put_detail_head(out, label, row_number, column, value);
        out = put(out, u" スキップ=");
        return put(out, reason);
    });
}

QString _missing_column_message(QStringView rule_label, QStringView column)
{
    return concat({rule_label, u": 列「", column, u"」が見つからないため、このルールをスキップしました。"});
}

QString _count_summary_line(const RuleExecutionReport &report)
{
    QString line;
    line.append(label_of(report));
    line.append(u": ");
    append_number(line, report.applied_count);
    line.append(u"件適用 / ");
    append_number(line, report.skipped_count);
    line.append(u"件スキップ");
    return line;
}

DataFrame _rename_column(const DataFrame &frame, const TransformRule &rule, RuleExecutionReport &report)
{
    const QString &source = rule.params.text(u"source_column");
    const QString &new_name = rule.params.text(u"new_name");
    // With two columns of one name, the first is the one a rule acts on.
    const qsizetype col = frame.column_index(source);
    // Here the missing-column message is the only summary line; no count line follows.
    if (col < 0) {
        record_missing_column(report, source);
        return frame;
    }
    record_column_change(report, source, concat({u"列名を「", new_name, u"」へ変更"}));
    report.summary_lines.append(_count_summary_line(report));
    DataFrame result = frame;
    result.rename_column(col, new_name);
    return result;
}

DataFrame _drop_column(const DataFrame &frame, const TransformRule &rule, RuleExecutionReport &report)
{
    // The flags refer to positions in the unchanged input table, so dropping one column does not
    // shift the others during the loop. For columns A, B, C and targets B, X they end as true,
    // false, true, with one change and one skip. A name listed twice finds the same column again:
    // it is counted twice but removed once.
    std::vector<bool> keep(size_t(frame.column_count()), true);
    for (const QString &name : rule.params.list(u"target_columns")) {
        const qsizetype col = frame.column_index(name);
        if (col < 0) {
            record_missing_column(report, name);
            continue;
        }
        keep[size_t(col)] = false;
        record_column_change(report, name, u"列を削除");
    }
    report.summary_lines.append(_count_summary_line(report));
    if (report.applied_count == 0)
        return frame;
    DataFrame result = frame;
    result.keep_columns(keep);
    return result;
}

DataFrame _reorder_columns(const DataFrame &frame, const TransformRule &rule, RuleExecutionReport &report)
{
    // Collects the input positions in their new order. With columns A, B, C, D and the list C, X,
    // A it becomes 2, 0 and is then completed to 2, 0, 1, 3, which gives C, A, B, D.
    std::vector<qsizetype> order;
    std::vector<bool> placed(size_t(frame.column_count()), false);
    qint64 position = 0;
    for (const QString &name : rule.params.list(u"ordered_columns")) {
        const qsizetype col = frame.column_index(name);
        if (col < 0) {
            record_missing_column(report, name);
            continue;
        }
        // A name listed twice counts at each position but places its column once, at the first.
        if (!placed[size_t(col)]) {
            placed[size_t(col)] = true;
            order.push_back(col);
        }
        QString result;
        // The position advances only for names that were found, so a missing name leaves no gap in
        // the numbering.
        append_number(result, ++position);
        result.append(u"番目へ移動");
        record_column_change(report, name, result);
    }
    report.summary_lines.append(_count_summary_line(report));
    if (order.empty())
        return frame;
    // The columns the rule does not name follow in their old relative order, so that `order`
    // covers the whole table.
    for (qsizetype col = 0; col < frame.column_count(); ++col)
        if (!placed[size_t(col)])
            order.push_back(col);
    return frame.select_columns(order);
}

DataFrame _add_constant_column(const DataFrame &frame, const TransformRule &rule, RuleExecutionReport &report)
{
    const QString &name = rule.params.text(u"new_column");
    const QString &value = rule.params.text(u"value");
    DataFrame result = frame;
    StringColumn column = StringColumn::filled(value, frame.row_count());
    // An existing column of this name has its cells overwritten in place instead of a second
    // column being added.
    if (const qsizetype col = result.column_index(name); col >= 0)
        result.set_column(col, std::move(column));
    else
        result.append_column(name, std::move(column));

    // Every row counts as applied, including rows of an existing column that already held the
    // value. The rule records no skips.
    report.applied_count += frame.row_count();
    const QStringView label = label_of(report);
    // The value is the same on each line, so it is quoted once here and the writer only copies it.
    const QString quoted = quoted_text(value);
    report.detail_lines.append_run(frame.row_count(), [label, name, quoted](qsizetype row, QString &out) {
        append_raw(out, head_bound(label, name, std::nullopt) + 4 + quoted.size(), [&](char16_t *p) {
            p = put_detail_head(p, label, _row_number(row), name, std::nullopt);
            p = put(p, u" 結果=");
            return put(p, quoted);
        });
    });
    report.summary_lines.append(_count_summary_line(report));
    return result;
}

DataFrame _replace_text(const DataFrame &frame, const TransformRule &rule, RuleExecutionReport &report, bool regex)
{
    const QString &target = rule.params.text(u"target_column");
    const qsizetype col = frame.column_index(target);
    if (col < 0) {
        record_missing_column(report, target);
        report.summary_lines.append(_count_summary_line(report));
        return frame;
    }
    DataFrame result = frame;
    // One buffer serves all cells of the column; each rewritten cell is built here and copied out
    // before the next one is started.
    QString scratch;
    qsizetype abandoned_row = -1;

    if (regex) {
        // Pattern and template are checked before any cell: a faulty one skips the rule as a whole.
        const QRegularExpression pattern = compile_pattern(rule.params.text(u"pattern"));
        if (!pattern.isValid()) {
            skip_whole_rule(report, target, pattern_error(pattern));
            // The input is returned as it came, so the rules that follow still run on the table as
            // it was before this rule.
            return frame;
        }
        // The template is parsed against the compiled pattern, which is why the pattern has to be
        // valid first.
        QString template_error;
        const std::optional<ReplacementTemplate> replacement =
            ReplacementTemplate::parse(rule.params.text(u"replacement"), pattern, template_error);
        if (!replacement) {
            skip_whole_rule(report, target, QStringLiteral("replacement template: ").append(template_error));
            return frame;
        }
        abandoned_row = rewrite_column(result, col, target, report, NOTHING_TO_REPLACE,
                                       [&](QStringView cell, QStringView &out) {
                                           // A cell without a match is handed back as itself,
                                           // which the caller then counts as a skip. Only an
                                           // abandoned match leaves the switch and returns false,
                                           // ending the rule.
                                           switch (replace_all(scratch, cell, pattern, *replacement)) {
                                           case ReplaceOutcome::NoMatch: out = cell; return true;
                                           case ReplaceOutcome::Replaced: out = scratch; return true;
                                           case ReplaceOutcome::Abandoned: break;
                                           }
                                           return false;
                                       });
    } else {
        const QString &from = rule.params.text(u"from_text");
        const QString &to = rule.params.text(u"to_text");
        rewrite_column(result, col, target, report, NOTHING_TO_REPLACE, [&](QStringView cell, QStringView &out) {
            // Searching first keeps cells without an occurrence free of any copy.
            qsizetype hit = from.isEmpty() || from == to ? -1 : cell.indexOf(from);
            // `hit` is negative too when the search text is empty, which would match at every
            // position without moving the loop forward, and when both texts are equal, so that
            // nothing could change.
            if (hit < 0) {
                out = cell;
                return true;
            }
            scratch.resize(0);
            // `done` marks how far the cell has been consumed. The search goes on in the original
            // cell after each hit, so inserted text is never searched again and hits do not
            // overlap: replacing "aa" with "x" turns "aaa" into "xa".
            qsizetype done = 0;
            for (; hit >= 0; hit = cell.indexOf(from, done)) {
                scratch.append(cell.sliced(done, hit - done));
                scratch.append(to);
                done = hit + from.size();
            }
            scratch.append(cell.sliced(done));
            out = scratch;
            return true;
        });
    }

    // Only the regular-expression branch can set this; the plain search never gives up. The partly
    // prepared result is discarded and the input table returned.
    if (abandoned_row >= 0) {
        QString description = QStringLiteral("matching gave up at row ");
        append_number(description, _row_number(frame.row_label(abandoned_row)));
        skip_whole_rule(report, target, description);
        return frame;
    }
    report.summary_lines.append(_count_summary_line(report));
    return result;
}

DataFrame _trim_whitespace(const DataFrame &frame, const TransformRule &rule, RuleExecutionReport &report)
{
    DataFrame result = frame;
    for (const QString &name : rule.params.list(u"target_columns")) {
        // Looked up in the working copy, so a column listed twice is seen already trimmed.
        const qsizetype col = result.column_index(name);
        if (col < 0) {
            record_missing_column(report, name);
            continue;
        }
        rewrite_column(result, col, name, report, NOTHING_TO_TRIM, [](QStringView cell, QStringView &out) {
            // The result is a view into the cell itself, so nothing is copied unless the cell
            // changes. A cell of white space alone becomes empty and counts as a change; if its
            // column is listed again, that cell is then skipped as empty.
            out = trimmed_view(cell);
            return true;
        });
    }
    report.summary_lines.append(_count_summary_line(report));
    return result;
}

std::pair<DataFrame, RuleExecutionReport> _apply_single_rule(const DataFrame &frame, const TransformRule &rule)
{
    // The report holds its own copy of the rule, so it stays readable after the caller's rule list
    // is gone.
    RuleExecutionReport report{rule, 0, 0, {}, {}};
    DataFrame result = [&] {
        switch (rule.type) {
        case RuleType::RENAME_COLUMN: return _rename_column(frame, rule, report);
        case RuleType::DROP_COLUMN: return _drop_column(frame, rule, report);
        case RuleType::REORDER_COLUMNS: return _reorder_columns(frame, rule, report);
        case RuleType::REPLACE_TEXT: return _replace_text(frame, rule, report, false);
        case RuleType::REGEX_REPLACE: return _replace_text(frame, rule, report, true);
        case RuleType::TRIM_WHITESPACE: return _trim_whitespace(frame, rule, report);
        case RuleType::ADD_CONSTANT_COLUMN: return _add_constant_column(frame, rule, report);
        }
        // Reached only for a value outside the known kinds: the table passes through, and the
        // report keeps zero counts and no lines.
        return frame;
    }();
    return {std::move(result), std::move(report)};
}

} // namespace detail

std::pair<DataFrame, TransformReport> apply_rules_with_report(const DataFrame &source,
                                                              const std::vector<TransformRule> &rules,
                                                              const LogFn &logger)
{
    // An empty callback is replaced by one that does nothing, since calling an empty std::function
    // would throw.
    const LogFn log = logger ? logger : LogFn([](const QString &) {});
    // Columns are immutable and shared, so this copy is already independent of `source`.
    DataFrame current = source;
    TransformReport report;
    report.rule_reports.reserve(rules.size());
    for (size_t i = 0; i < rules.size(); ++i) {
        // The progress line goes out before the rule runs, so if an operation throws, for instance
        // on a missing parameter, the log already names the rule. Numbering starts at 1.
        QString progress = QStringLiteral("ルール適用 ");
        progress.append(QString::number(i + 1)).append(u": ").append(rules[i].display_text());
        log(progress);
        auto [frame, rule_report] = detail::_apply_single_rule(current, rules[i]);
        current = std::move(frame);
        report.rule_reports.push_back(std::move(rule_report));
        // The lines are read from the stored report because rule_report has just been moved from.
        for (const QString &line : report.rule_reports.back().summary_lines)
            log(line);
    }
    return {std::move(current), std::move(report)};
}

DataFrame apply_rules(const DataFrame &source, const std::vector<TransformRule> &rules, const LogFn &logger)
{
    // The full report is still built and then dropped, so the logger receives the same lines as
    // with the reporting variant.
    return apply_rules_with_report(source, rules, logger).first;
}

} // namespace velmora_gui::core
