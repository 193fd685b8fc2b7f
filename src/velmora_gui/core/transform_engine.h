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

// A compact list of lines: one character buffer plus offsets, since a report on a
// large file holds a line per changed or skipped cell.
class LineList {
public:
    qsizetype size() const { return qsizetype(_offsets.size()) - 1; }
    bool empty() const { return size() == 0; }
    // The view stays valid until the next append() or the list's destruction.
    QStringView view(qsizetype i) const
    {
        const qsizetype begin = _offsets[size_t(i)];
        return QStringView(_chars).sliced(begin, _offsets[size_t(i) + 1] - begin);
    }
    QString at(qsizetype i) const { return view(i).toString(); }
    QString operator[](qsizetype i) const { return at(i); }
    void append(QStringView line)
    {
        _chars.append(line);
        _offsets.push_back(_chars.size());
    }
    // Appends one line that `write` builds straight into the list's buffer, so that no
    // line needs a temporary; `write` receives a QString and may only append to it.
    template <class Write>
    void append_written(Write &&write)
    {
        write(_chars);
        _offsets.push_back(_chars.size());
    }
    QStringList to_list() const;

    friend bool operator==(const LineList &, const LineList &) = default;

private:
    QString _chars;
    std::vector<qsizetype> _offsets{0};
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
