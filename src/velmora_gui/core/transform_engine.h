// 変換ルール適用処理.
#pragma once

#include "velmora_gui/core/dataframe.h"
#include "velmora_gui/core/rules.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <concepts>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velmora_gui::core {

// The engine's log callback: one line of text per call.
using LogFn = std::function<void(const QString &)>;

// A compact list of lines. Lines given as text share one character buffer; a run of
// lines that follow from the table itself (one per row of a column) is kept as the
// function that writes them and is written only when read, so that a report on a
// large file holds no copy of its cells.
class LineList {
public:
    // Writes line `index` of a run (counted from 0 within the run) by appending to `out`.
    using RunWriter = std::function<void(qsizetype index, QString &out)>;

    qsizetype size() const { return _size; }
    bool empty() const { return _size == 0; }
    // The view stays valid until the next view(), at() or append on this list, or its
    // destruction.
    QStringView view(qsizetype i) const;
    QString at(qsizetype i) const { return view(i).toString(); }
    QString operator[](qsizetype i) const { return at(i); }
    void append(QStringView line)
    {
        append_written([&](QString &out) { out.append(line); });
    }
    // Appends one line that `write` builds straight into the list's buffer, so that no
    // line needs a temporary; `write` receives a QString and may only append to it.
    template <class Write>
    void append_written(Write &&write)
    {
        if (_runs.empty() || _runs.back().writer)
            _runs.push_back(Run{_size, 0, qsizetype(_offsets.size()) - 1, {}});
        write(_chars);
        _offsets.push_back(_chars.size());
        ++_runs.back().count;
        ++_size;
    }
    // `count` lines that `writer` writes when they are read.
    void append_run(qsizetype count, RunWriter writer);
    QStringList to_list() const;

    friend bool operator==(const LineList &a, const LineList &b);

private:
    struct Run {
        qsizetype first_line;
        qsizetype count;
        qsizetype first_offset; // lines given as text: index into _offsets
        RunWriter writer;       // null for lines given as text
    };
    qsizetype _size = 0;
    QString _chars;
    std::vector<qsizetype> _offsets{0};
    std::vector<Run> _runs;
    mutable QString _scratch;
};

// ルールごとの適用結果.
struct RuleExecutionReport {
    TransformRule rule;
    qsizetype applied_count = 0;
    qsizetype skipped_count = 0;
    LineList detail_lines;
    QStringList summary_lines;

    // The label of the rule's kind; every line of the report begins with it.
    QString label() const { return rule_label(rule.type); }
};

// ファイル単位の変換結果.
struct TransformReport {
    std::vector<RuleExecutionReport> rule_reports;

    qsizetype total_applied_count() const;
    qsizetype total_skipped_count() const;
    bool has_skip() const { return total_skipped_count() > 0; }
};

// 変換ルールを順番に適用し、適用レポートも返す。
std::pair<DataFrame, TransformReport> apply_rules_with_report(const DataFrame &source,
                                                              const std::vector<TransformRule> &rules,
                                                              const LogFn &logger = {});

// 変換ルールを順番に適用する。
DataFrame apply_rules(const DataFrame &source, const std::vector<TransformRule> &rules,
                      const LogFn &logger = {});

// The engine's parts, reachable for tests.
namespace detail {

// Runs the rule's operation on `frame` with a fresh report; an unknown kind runs nothing.
std::pair<DataFrame, RuleExecutionReport> _apply_single_rule(const DataFrame &frame, const TransformRule &rule);

// The row number that report lines show for a row label: the label + 2, so that the
// header is row 1. A floating label loses its fraction, a text label must hold a whole
// decimal number; a label that does not convert gives 0.
template <std::integral Index>
constexpr qint64 _row_number(Index index)
{
    return qint64(index) + 2;
}
qint64 _row_number(double index);
qint64 _row_number(QStringView index);

// Counts one skip and appends "<label>: 行=- 列=<column> 値=- スキップ=<reason>".
void _record_column_skip(RuleExecutionReport &report, QStringView column, QStringView reason);
// Counts one skip and appends "<label>: 行=<n> 列=<column> 値=<quoted value> スキップ=<reason>".
void _record_value_skip(RuleExecutionReport &report, qint64 row_number, QStringView column, QStringView value,
                        QStringView reason);
// "<label>: 列「<column>」が見つからないため、このルールをスキップしました。"
QString _missing_column_message(QStringView rule_label, QStringView column);
// "<label>: <applied>件適用 / <skipped>件スキップ", with the counts as they stand.
QString _count_summary_line(const RuleExecutionReport &report);

// Rule operations: each reads its rule's parameters, fills `report` and returns the
// table for the next rule, never changing `frame`.
DataFrame _rename_column(const DataFrame &frame, const TransformRule &rule, RuleExecutionReport &report);
DataFrame _drop_column(const DataFrame &frame, const TransformRule &rule, RuleExecutionReport &report);
DataFrame _reorder_columns(const DataFrame &frame, const TransformRule &rule, RuleExecutionReport &report);
DataFrame _add_constant_column(const DataFrame &frame, const TransformRule &rule, RuleExecutionReport &report);
// Plain replace when `regex` is false, regular-expression replace when it is true.
DataFrame _replace_text(const DataFrame &frame, const TransformRule &rule, RuleExecutionReport &report, bool regex);
DataFrame _trim_whitespace(const DataFrame &frame, const TransformRule &rule, RuleExecutionReport &report);

} // namespace detail

} // namespace velmora_gui::core
