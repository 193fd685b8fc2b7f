// Small builders shared by the engine's tests.
#pragma once

#include "velmora_gui/core/dataframe.h"
#include "velmora_gui/core/rules.h"
#include "velmora_gui/core/transform_engine.h"

#include <QByteArray>
#include <QStringList>

#include <utility>
#include <vector>

namespace engine_fixtures {

using velmora_gui::core::DataFrame;

// Columns given by name and cells; all columns must have `rows` cells.
inline DataFrame make_table(const std::vector<std::pair<QString, QStringList>> &columns, qsizetype rows)
{
    DataFrame table(rows);
    for (const auto &[name, cells] : columns) {
        velmora_gui::core::StringColumnBuilder builder;
        for (const QString &cell : cells)
            builder.append(cell);
        table.append_column(name, builder.finish());
    }
    return table;
}

// Every cell holds its column's name followed by its row's position, e.g. 金額0.
inline DataFrame named_cells_table(const QStringList &names, qsizetype rows)
{
    std::vector<std::pair<QString, QStringList>> columns;
    for (const QString &name : names) {
        QStringList cells;
        for (qsizetype row = 0; row < rows; ++row)
            cells.append(name + QString::number(row));
        columns.emplace_back(name, cells);
    }
    return make_table(columns, rows);
}

inline QStringList column_cells(const DataFrame &table, qsizetype col)
{
    QStringList cells;
    for (qsizetype row = 0; row < table.row_count(); ++row)
        cells.append(table.cell(row, col).toString());
    return cells;
}

inline QStringList row_cells(const DataFrame &table, qsizetype row)
{
    QStringList cells;
    for (qsizetype col = 0; col < table.column_count(); ++col)
        cells.append(table.cell(row, col).toString());
    return cells;
}

inline velmora_gui::core::TransformRule rule(const QByteArray &json)
{
    return velmora_gui::core::rule_from_dict(velmora_gui::core::RuleDict::parse(json.toStdString()));
}

inline velmora_gui::core::RuleExecutionReport fresh_report(const velmora_gui::core::TransformRule &rule)
{
    return {rule, 0, 0, {}, {}};
}

// Every rule operation keeps its counts equal to its change and skip lines.
inline bool counts_match_lines(const velmora_gui::core::RuleExecutionReport &report)
{
    qsizetype changes = 0;
    qsizetype skips = 0;
    for (qsizetype i = 0; i < report.detail_lines.size(); ++i) {
        const QStringView line = report.detail_lines.view(i);
        changes += line.contains(u" 結果=");
        skips += line.contains(u" スキップ=");
    }
    return changes == report.applied_count && skips == report.skipped_count;
}

} // namespace engine_fixtures
