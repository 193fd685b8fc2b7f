// The table of one CSV file: ordered, named columns of text cells.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

namespace velmora_gui::core {

// An immutable column of text cells, stored as one UTF-16 buffer plus offsets.
// Copies share the buffer; since nothing changes a finished column, a copy still
// behaves as fully independent. Build new columns with StringColumnBuilder.
class StringColumn {
public:
    StringColumn();

    qsizetype size() const { return qsizetype(_data->offsets.size()) - 1; }
    // The view stays valid while this column, or any copy of it, is alive.
    QStringView at(qsizetype row) const
    {
        const qsizetype begin = _data->offsets[size_t(row)];
        return QStringView(_data->chars).sliced(begin, _data->offsets[size_t(row) + 1] - begin);
    }
    // Total characters of all cells.
    qsizetype char_count() const { return _data->chars.size(); }

    // `rows` cells that all hold `value`.
    static StringColumn filled(QStringView value, qsizetype rows);

    friend bool operator==(const StringColumn &a, const StringColumn &b);

private:
    friend class StringColumnBuilder;
    struct Data {
        QString chars;
        std::vector<qsizetype> offsets{0};
    };
    explicit StringColumn(std::shared_ptr<const Data> data) : _data(std::move(data)) {}
    std::shared_ptr<const Data> _data;
};

// Appends cells one after another; finish() hands over the column.
class StringColumnBuilder {
public:
    StringColumnBuilder();

    void reserve(qsizetype cells, qsizetype chars);
    void append(QStringView cell)
    {
        _data->chars.append(cell);
        end_cell();
    }
    // A cell in pieces: append_part() as often as needed, then end_cell().
    void append_part(QStringView part) { _data->chars.append(part); }
    void append_part(QChar c) { _data->chars.append(c); }
    void end_cell() { _data->offsets.push_back(_data->chars.size()); }

    qsizetype size() const { return qsizetype(_data->offsets.size()) - 1; }
    // Drops the cells from `cells` on.
    void truncate(qsizetype cells)
    {
        _data->offsets.resize(size_t(cells) + 1);
        _data->chars.truncate(_data->offsets.back());
    }
    // Leaves the builder empty, ready for a new column.
    StringColumn finish();

private:
    std::shared_ptr<StringColumn::Data> _data;
};

// Row labels are the rows' positions among the data rows (0, 1, 2, ...): no rule
// reorders or filters rows, so they are not stored. A table without columns still
// has its rows.
class DataFrame {
public:
    DataFrame() = default;
    explicit DataFrame(qsizetype rows) : _rows(rows) {}

    qsizetype row_count() const { return _rows; }
    qsizetype column_count() const { return _names.size(); }
    const QStringList &columns() const { return _names; }
    const QString &column_name(qsizetype col) const { return _names[col]; }
    const StringColumn &column(qsizetype col) const { return _columns[size_t(col)]; }
    QStringView cell(qsizetype row, qsizetype col) const { return column(col).at(row); }
    qsizetype row_label(qsizetype row) const { return row; }

    // Index of the first column bearing exactly `name`, or -1.
    qsizetype column_index(QStringView name) const;
    bool has_column(QStringView name) const { return column_index(name) >= 0; }

    // The column's size must equal row_count(); throws std::invalid_argument if not.
    void append_column(QString name, StringColumn column);
    void set_column(qsizetype col, StringColumn column);
    void rename_column(qsizetype col, QString name);
    // Keeps the columns whose flag is true, in their order; every row stays.
    void keep_columns(const std::vector<bool> &keep);
    // A table whose columns are those at `order`, in that order.
    DataFrame select_columns(const std::vector<qsizetype> &order) const;

    friend bool operator==(const DataFrame &a, const DataFrame &b);

private:
    void check_size(const StringColumn &column) const;

    qsizetype _rows = 0;
    QStringList _names;
    std::vector<StringColumn> _columns;
};

} // namespace velmora_gui::core
