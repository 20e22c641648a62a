#pragma once

#include <QString>

#include "data/onepage/ExportData.h"

namespace onepage {

// The whole page: title and description from the settings "タイトル" and "説明", then one table
// row per entry.
QString RenderPage(const ExportData& data);

// Exposed for the page's pieces.
QString EscapeHtml(const QString& text);
// yyyy/mm/dd; empty for the value 0, which stands for a date that could not be read.
QString FormatDate(double days);

} // namespace onepage
