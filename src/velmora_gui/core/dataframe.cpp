/*
 * Implements text columns and the table that holds them. A builder gathers cells in one character
 * buffer with offsets, and finish() moves that storage into a column that is only read from then
 * on. The table keeps names and columns as parallel lists, so its methods change both together,
 * and a column enters only with the table's row count.
 */
#include "velmora_gui/core/dataframe.h"

#include <stdexcept>

namespace velmora_gui::core {

StringColumn::StringColumn() : _data(std::make_shared<const Data>()) {}

StringColumn StringColumn::filled(QStringView value, qsizetype rows)
{
    StringColumnBuilder builder;
    builder.reserve(rows, value.size() * rows);
    for (qsizetype i = 0; i < rows; ++i)
        builder.append(value);
    return builder.finish();
}

bool operator==(const StringColumn &a, const StringColumn &b)
{
    if (a._data == b._data)
        return true;
    // Characters alone are not enough: "ab", "c" and "a", "bc" both store "abc", but their offsets
    // are 0, 2, 3 and 0, 1, 3.
    return a._data->offsets == b._data->offsets && a._data->chars == b._data->chars;
}

StringColumnBuilder::StringColumnBuilder() : _data(std::make_shared<StringColumn::Data>()) {}

void StringColumnBuilder::reserve(qsizetype cells, qsizetype chars)
{
    // One more than the cells, for the leading 0.
    _data->offsets.reserve(size_t(cells) + 1);
    _data->chars.reserve(chars);
}

StringColumn StringColumnBuilder::finish()
{
    // Give back what reserve() over-estimated; a million-row column must not carry slack.
    if (_data->chars.capacity() - _data->chars.size() > 4096)
        _data->chars.squeeze();
    if (_data->offsets.capacity() - _data->offsets.size() > 1024)
        _data->offsets.shrink_to_fit();
    StringColumn column(std::move(_data));
    // The move left _data null, and the next append would dereference it.
    _data = std::make_shared<StringColumn::Data>();
    return column;
}

qsizetype DataFrame::column_index(QStringView name) const
{
    for (qsizetype i = 0; i < _names.size(); ++i)
        if (_names[i] == name)
            return i;
    return -1;
}

void DataFrame::check_size(const StringColumn &column) const
{
    if (column.size() != _rows)
        throw std::invalid_argument("column length does not match the table's row count");
}

void DataFrame::append_column(QString name, StringColumn column)
{
    // Checked before either list grows, so a throw leaves them in step.
    check_size(column);
    _names.append(std::move(name));
    _columns.push_back(std::move(column));
}

void DataFrame::set_column(qsizetype col, StringColumn column)
{
    check_size(column);
    _columns.at(size_t(col)) = std::move(column);
}

void DataFrame::rename_column(qsizetype col, QString name)
{
    if (col < 0 || col >= _names.size())
        throw std::out_of_range("no such column");
    _names[col] = std::move(name);
}

void DataFrame::keep_columns(const std::vector<bool> &keep)
{
    QStringList names;
    std::vector<StringColumn> columns;
    for (qsizetype i = 0; i < _names.size(); ++i) {
        // Too few flags throw here, before the members are replaced, so the table stays unchanged.
        if (keep.at(size_t(i))) {
            names.append(_names[i]);
            columns.push_back(_columns[size_t(i)]);
        }
    }
    _names = std::move(names);
    _columns = std::move(columns);
}

DataFrame DataFrame::select_columns(const std::vector<qsizetype> &order) const
{
    DataFrame result(_rows);
    // An index may repeat: 2, 0, 2 gives three columns.
    for (qsizetype col : order)
        result.append_column(_names.at(col), _columns.at(size_t(col)));
    return result;
}

bool operator==(const DataFrame &a, const DataFrame &b)
{
    // Rows are compared separately because tables without columns can still differ in them.
    return a._rows == b._rows && a._names == b._names && a._columns == b._columns;
}

} // namespace velmora_gui::core
