#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace onepage {

struct Entry
{
    qint32 id = 0;
    QString url;
    QString title;
    double date = 0.0; // days since 1899-12-30
    QString comment;
    QStringList categories; // names, in link order; the placeholder category left out
};

struct ExportData
{
    std::vector<Entry> entries; // newest first
    // The html table's rows; of several rows with one name the first counts.
    std::map<QString, QString> settings;
};

// Reads the whole export database; raises Exception when it cannot be read.
ExportData ReadExportData(const QString& path);

} // namespace onepage
