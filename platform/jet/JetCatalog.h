#pragma once

#include <QString>

#include <vector>

namespace jet {

class PageFile;

// The rows of MSysObjects, the system catalog whose definition is always on page 2.
namespace catalog {

constexpr quint32 kDefinitionPage = 2;
constexpr qint16 kTableObject = 1;
// Flags of system objects.
constexpr quint32 kSystemFlags = 0x80000002;

struct Entry
{
    QString name;
    qint16 type = 0;
    quint32 id = 0; // a table's definition page in its low three bytes
    quint32 flags = 0;
};

std::vector<Entry> Read(PageFile& file);

} // namespace catalog
} // namespace jet
