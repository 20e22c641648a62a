// CreateDatabase: the header, the file-wide usage map, the system catalog and empty user tables.

#include "platform/Exception.h"
#include "platform/jet/JetCatalog.h"
#include "platform/jet/JetDataPage.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/JetFormat.h"
#include "platform/jet/JetHeader.h"
#include "platform/jet/JetPageFile.h"
#include "platform/jet/JetTableDef.h"
#include "platform/jet/JetTableWriter.h"
#include "platform/jet/JetText.h"
#include "platform/jet/JetUsageMap.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

#include <optional>

namespace jet {

using namespace format;

namespace {

// The longest table or column name that checkedName takes, counted in UTF-16 units.
constexpr int kMaxNameLength = 64;
// Passed to datapage::Init for the file-wide map page; the pages holding table map rows are given
// 0 instead.
constexpr quint32 kFileMapPage = 1;
// Catalog ids of the containers.
constexpr quint32 kRootId = 0x0F000000;
constexpr quint32 kTablesId = 0x0F000001;
constexpr quint32 kDatabasesId = 0x0F000002;
constexpr quint32 kRelationshipsId = 0x0F000003;
// The catalog id of the MSysDb row, which sits under the Databases container.
constexpr quint32 kDatabaseObjectId = 0x10000000;
constexpr qint16 kContainerObject = 3;
constexpr qint16 kDatabaseObject = 2;
constexpr quint32 kSystemObject = 0x80000000;

struct SystemColumn
{
    const char* name;
    quint8 type;
    quint16 length;
};

struct SystemTableDef
{
    const char* name;
    std::vector<SystemColumn> columns;
};

// Only MSysQueries uses it; since isFixedType leaves it out, it goes to the variable columns.
constexpr quint8 kTypeByte = 0x02;

// The system tables as the engine defines them, the catalog MSysObjects first.
const std::vector<SystemTableDef>& systemTables()
{
    static const std::vector<SystemTableDef> kTables = {
        {"MSysObjects",
         {{"Id", kTypeLong, 4},
          {"ParentId", kTypeLong, 4},
          {"Name", kTypeText, 510},
          {"Type", kTypeInteger, 2},
          {"DateCreate", kTypeDateTime, 8},
          {"DateUpdate", kTypeDateTime, 8},
          {"Owner", kTypeBinary, 510},
          {"Flags", kTypeLong, 4},
          {"Database", kTypeMemo, 0},
          {"Connect", kTypeMemo, 0},
          {"ForeignName", kTypeText, 510},
          {"RmtInfoShort", kTypeBinary, 510},
          {"RmtInfoLong", kTypeOle, 0},
          {"Lv", kTypeOle, 0},
          {"LvProp", kTypeOle, 0},
          {"LvModule", kTypeOle, 0},
          {"LvExtra", kTypeOle, 0}}},
        {"MSysACEs",
         {{"ObjectId", kTypeLong, 4},
          {"SID", kTypeBinary, 510},
          {"ACM", kTypeLong, 4},
          {"FInheritable", kTypeBoolean, 1}}},
        {"MSysQueries",
         {{"ObjectId", kTypeLong, 4},
          {"Attribute", kTypeByte, 1},
          {"Order", kTypeBinary, 510},
          {"Name1", kTypeText, 510},
          {"Name2", kTypeText, 510},
          {"Expression", kTypeMemo, 0},
          {"Flag", kTypeInteger, 2},
          {"LvExtra", kTypeLong, 4}}},
        {"MSysRelationships",
         {{"szRelationship", kTypeText, 510},
          {"grbit", kTypeLong, 4},
          {"ccolumn", kTypeLong, 4},
          {"icolumn", kTypeLong, 4},
          {"szObject", kTypeText, 510},
          {"szColumn", kTypeText, 510},
          {"szReferencedObject", kTypeText, 510},
          {"szReferencedColumn", kTypeText, 510}}},
    };
    return kTables;
}

// Only these three types are placed among the fixed columns; every other type, Boolean and the
// one-byte type included, goes to the variable columns.
bool isFixedType(quint8 type)
{
    return type == kTypeLong || type == kTypeDateTime || type == kTypeInteger;
}

// Places each column: fixed ones one after another, the others in the variable-column table.
StoredColumn addColumn(StoredTable& table, const QString& name, quint8 type, quint16 length, quint8 extraFlags)
{
    StoredColumn c;
    c.name = name;
    c.type = type;
    // Columns are numbered in the order they are added, from 0.
    c.number = quint16(table.columns.size());
    c.length = length;
    if (isFixedType(type)) {
        c.flags = kColumnFixed | kColumnNullable | extraFlags;
        // Taken before the column is added, so each fixed column starts where the earlier ones
        // end.
        c.fixedOffset = quint16(table.FixedSize());
    } else {
        c.flags = kColumnNullable | extraFlags;
        c.varIndex = quint16(table.VarSlots());
        // Only a text column without extra flags is marked compressed, which here means a user
        // table's text column. System columns carry the replicated flag and stay uncompressed.
        c.miscFlags = type == kTypeText && !extraFlags ? 0x01 : 0x00; // compressed unicode
    }
    table.columns.push_back(c);
    ++table.maxColumns;
    if (!c.IsFixed())
        ++table.varColumns;
    return c;
}

// Usage-map rows, on as many map pages as they need.
class MapRows
{
public:
    explicit MapRows(PageFile& file)
        : m_file(file)
    { }
    quint32 add()
    {
        const std::vector<uchar> empty = usagemap::EmptyRow();
        const QByteArray row(reinterpret_cast<const char*>(empty.data()), qsizetype(empty.size()));
        // A new map page is started when none exists yet (m_page still 0) or when the current one
        // has no room for another row.
        if (m_page == 0 || datapage::Room(m_file.Read(m_page)) < row.size()) {
            m_page = usagemap::AllocatePage(m_file);
            datapage::Init(m_file.Modify(m_page), 0);
        }
        // The returned pointer names the map page and the row's slot on it, which giveMaps stores
        // in the table definition.
        return RowPointer(m_page, datapage::Insert(m_file.Modify(m_page), row));
    }

private:
    PageFile& m_file;
    quint32 m_page = 0;
};

// Each table gets a used map and a free map, and each long-value column two more, handed out in
// the order of the calls.
void giveMaps(StoredTable& table, MapRows& maps)
{
    table.usedMap = maps.add();
    table.freeMap = maps.add();
    for (StoredColumn& c : table.columns) {
        if (c.IsLongValue()) {
            c.usedMap = maps.add();
            c.freeMap = maps.add();
        }
    }
}

QString checkedName(const QString& name, const QString& what, const QString& path)
{
    // Readers take a name that starts with 0xFF 0xFE for compressed text.
    if (name.startsWith(QChar(0xFEFF)))
        throw Exception(
            QStringLiteral("Access database %1: the %2 name \"%3\" starts with U+FEFF").arg(path, what, name));
    if (name.isEmpty() || name.size() > kMaxNameLength)
        throw Exception(QStringLiteral("Access database %1: the %2 name \"%3\" is empty or longer than %4 characters")
                            .arg(path, what, name)
                            .arg(kMaxNameLength));
    return name;
}

StoredTable userTable(const TableDef& def, const QString& path)
{
    StoredTable table;
    table.tableType = tabledef::kUserTable;
    QSet<QString> names;
    if (def.columns.empty() || def.columns.size() > 255)
        throw Exception(QStringLiteral("Access database %1: table %2 needs 1 to 255 columns").arg(path, def.name));
    for (const ColumnDef& c : def.columns) {
        const QString name = checkedName(c.name, QStringLiteral("column"), path);
        // Names are compared case-folded, so "ID" and "id" clash.
        if (names.contains(name.toCaseFolded()))
            throw Exception(
                QStringLiteral("Access database %1: column %2 appears twice in table %3").arg(path, name, def.name));
        names.insert(name.toCaseFolded());
        switch (c.type) {
        case ColumnType::Long:
            addColumn(table, name, kTypeLong, 4, 0);
            break;
        case ColumnType::DateTime:
            addColumn(table, name, kTypeDateTime, 8, 0);
            break;
        case ColumnType::Text:
            if (c.maxLength < 1 || c.maxLength > 255)
                throw Exception(
                    QStringLiteral("Access database %1: column %2 needs a Text size of 1 to 255").arg(path, name));
            // The size is given in characters and stored in bytes at two per character: 50 becomes
            // 100.
            addColumn(table, name, kTypeText, quint16(2 * c.maxLength), 0);
            break;
        case ColumnType::Memo:
            addColumn(table, name, kTypeMemo, 0, 0);
            break;
        }
    }
    return table;
}

StoredTable systemTable(const SystemTableDef& def)
{
    StoredTable table;
    table.tableType = tabledef::kSystemTable;
    constexpr quint8 kReplicated = 0x10;
    for (const SystemColumn& c : def.columns)
        addColumn(table, QLatin1String(c.name), c.type, c.length, kReplicated);
    return table;
}

QByteArray long32(quint32 v)
{
    QByteArray b(4, '\0');
    Put32(reinterpret_cast<uchar*>(b.data()), v);
    return b;
}

QByteArray short16(qint16 v)
{
    QByteArray b(2, '\0');
    Put16(reinterpret_cast<uchar*>(b.data()), quint16(v));
    return b;
}

QByteArray date(double days)
{
    QByteArray b(8, '\0');
    PutDouble(reinterpret_cast<uchar*>(b.data()), days);
    return b;
}

Cells catalogRow(quint32 id, quint32 parent, const QString& name, qint16 type, quint32 flags, double now)
{
    // One cell per MSysObjects column; the cells not set here, Owner and everything after Flags,
    // stay empty.
    Cells cells(systemTables().front().columns.size());
    cells[0] = long32(id);
    cells[1] = long32(parent);
    cells[2] = *text::Encode(name, true);
    cells[3] = short16(type);
    cells[4] = date(now);
    cells[5] = date(now);
    cells[7] = long32(flags);
    return cells;
}

double nowInDays()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    // Days since 1899-12-30 in local time, with the time of day as a fraction: 1900-01-01 at 12:00
    // gives 2.5.
    return double(epoch.date().daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

void create(PageFile& file, const std::vector<TableDef>& tables)
{
    const double now = nowInDays();
    // The first page allocated, page 0, takes the header.
    header::Write(file.Modify(file.Allocate()), now);

    // The file-wide map: a set bit is a page not yet in use.
    const quint32 fileMap = file.Allocate();
    datapage::Init(file.Modify(fileMap), kFileMapPage);
    std::vector<uchar> all = usagemap::EmptyRow();
    // Bytes from offset 5 on are the page bitmap. Setting them all marks every page free, then
    // 0xFC clears the bits of pages 0 and 1, which are already in use.
    std::fill(all.begin() + 5, all.end(), 0xFF);
    all[5] = 0xFC; // pages 0 and 1
    datapage::Insert(file.Modify(fileMap),
                     QByteArray(reinterpret_cast<const char*>(all.data()), qsizetype(all.size())));

    // Readers look for the catalog on page 2, so the page allocated after the header and the file
    // map must be that one, or creation fails.
    if (usagemap::AllocatePage(file) != catalog::kDefinitionPage)
        file.Fail(QStringLiteral("the system catalog did not land on page 2"));
    struct Made
    {
        QString name;
        StoredTable table;
        quint32 flags;
    };
    std::vector<Made> made;
    MapRows maps(file);
    for (const SystemTableDef& def : systemTables()) {
        made.push_back({QLatin1String(def.name), systemTable(def), kSystemObject});
        // MSysObjects takes page 2, checked just above; every other table gets a freshly allocated
        // page.
        made.back().table.page = made.size() == 1 ? catalog::kDefinitionPage : usagemap::AllocatePage(file);
        giveMaps(made.back().table, maps);
    }
    QSet<QString> names;
    for (const TableDef& def : tables) {
        const QString name = checkedName(def.name, QStringLiteral("table"), file.Path());
        // Names are compared case-folded across the tables given, and a name starting with MSys in
        // any case is refused, because the system tables use that prefix.
        if (names.contains(name.toCaseFolded()) || name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
            file.Fail(QStringLiteral("the table name %1 is taken").arg(name));
        names.insert(name.toCaseFolded());
        made.push_back({name, userTable(def, file.Path()), 0});
        made.back().table.page = usagemap::AllocatePage(file);
        giveMaps(made.back().table, maps);
    }
    for (const Made& m : made) {
        // The definitions are written only after every table has its page and its map rows, since
        // each definition holds those pointers.
        if (!tabledef::Write(m.table, file.Modify(m.table.page)))
            file.Fail(QStringLiteral("the definition of table %1 does not fit one page").arg(m.name));
    }
    // The definitions are committed before any catalog row is appended.
    file.Commit();

    // The writer appends to MSysObjects, the first table made.
    TableWriter writer(file, made.front().table, made.front().name);
    // Three containers go under the root, then MSysDb goes under Databases.
    writer.Append(catalogRow(kTablesId, kRootId, QStringLiteral("Tables"), kContainerObject, kSystemObject, now));
    writer.Append(catalogRow(kDatabasesId, kRootId, QStringLiteral("Databases"), kContainerObject, kSystemObject, now));
    writer.Append(
        catalogRow(kRelationshipsId, kRootId, QStringLiteral("Relationships"), kContainerObject, kSystemObject, now));
    writer.Append(
        catalogRow(kDatabaseObjectId, kDatabasesId, QStringLiteral("MSysDb"), kDatabaseObject, kSystemObject, now));
    for (const Made& m : made)
        writer.Append(catalogRow(m.table.page, kTablesId, m.name, catalog::kTableObject, m.flags, now));
}

} // namespace

void CreateDatabase(const QString& path, const std::vector<TableDef>& tables)
{
    std::optional<PageFile> file;
    // Opened outside the try, so a file that cannot be created is not removed.
    file.emplace(path, PageFile::Mode::Create);
    try {
        create(*file, tables);
        file->Close();
    } catch (...) {
        // The PageFile is destroyed before the path is removed, and the exception is raised again
        // once the partial file is gone.
        file.reset();
        QFile::remove(path);
        throw;
    }
}

} // namespace jet
