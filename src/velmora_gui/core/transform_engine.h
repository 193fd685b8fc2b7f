// 変換ルール適用処理.
#pragma once

#include "velmora_gui/core/dataframe.h"
#include "velmora_gui/core/rules.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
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

} // namespace velmora_gui::core
