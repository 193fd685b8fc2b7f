// Writing tables as fully quoted CSV files.
#pragma once

#include "velmora_gui/core/dataframe.h"

#include <QString>

namespace velmora_gui::core {

struct CsvSaveOptions {
    QString path;
    QString encoding = QStringLiteral("utf-8");
};

// Throws CsvSaveError on any failure of creating the folder or writing the file.
void save_csv(const DataFrame &frame, const CsvSaveOptions &options);

} // namespace velmora_gui::core
