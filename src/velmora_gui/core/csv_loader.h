// Reading CSV files into tables, and finding the input files of a folder.
#pragma once

#include "velmora_gui/core/dataframe.h"

#include <QString>
#include <QStringList>

namespace velmora_gui::core {

struct CsvLoadOptions {
    QString path;
    QString encoding = QStringLiteral("utf-8");
};

// The CSV files directly in `input_dir`, in code-point order of their names.
// Throws ValidationError "入力フォルダが存在しません。" when the folder is missing.
QStringList list_csv_files(const QString &input_dir);

// Throws CsvLoadError on any failure of the read.
DataFrame load_csv(const CsvLoadOptions &options);

} // namespace velmora_gui::core
