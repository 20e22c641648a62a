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

constexpr int MaxNameLength = 64;
constexpr quint32 FileMapPage = 1;
// Catalog ids of the containers.
constexpr quint32 RootId = 0x0F000000;
constexpr quint32 TablesId = 0x0F000001;
constexpr quint32 DatabasesId = 0x0F000002;
constexpr quint32 RelationshipsId = 0x0F000003;
constexpr quint32 DatabaseObjectId = 0x10000000;
constexpr qint16 ContainerObject = 3;
constexpr qint16 DatabaseObject = 2;
constexpr quint32 SystemObject = 0x80000000;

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

constexpr quint8 TypeByte = 0x02;

// The system tables as the engine defines them, the catalog MSysObjects first.
const std::vector<SystemTableDef>& systemTables()
{
    static const std::vector<SystemTableDef> tables = {
        {"MSysObjects",
         {{"Id", TypeLong, 4},
          {"ParentId", TypeLong, 4},
          {"Name", TypeText, 510},
          {"Type", TypeInteger, 2},
          {"DateCreate", TypeDateTime, 8},
          {"DateUpdate", TypeDateTime, 8},
          {"Owner", TypeBinary, 510},
          {"Flags", TypeLong, 4},
          {"Database", TypeMemo, 0},
          {"Connect", TypeMemo, 0},
          {"ForeignName", TypeText, 510},
          {"RmtInfoShort", TypeBinary, 510},
          {"RmtInfoLong", TypeOle, 0},
          {"Lv", TypeOle, 0},
          {"LvProp", TypeOle, 0},
          {"LvModule", TypeOle, 0},
          {"LvExtra", TypeOle, 0}}},
        {"MSysACEs",
         {{"ObjectId", TypeLong, 4}, {"SID", TypeBinary, 510}, {"ACM", TypeLong, 4}, {"FInheritable", TypeBoolean, 1}}},
        {"MSysQueries",
         {{"ObjectId", TypeLong, 4},
          {"Attribute", TypeByte, 1},
          {"Order", TypeBinary, 510},
          {"Name1", TypeText, 510},
          {"Name2", TypeText, 510},
          {"Expression", TypeMemo, 0},
          {"Flag", TypeInteger, 2},
          {"LvExtra", TypeLong, 4}}},
        {"MSysRelationships",
         {{"szRelationship", TypeText, 510},
          {"grbit", TypeLong, 4},
          {"ccolumn", TypeLong, 4},
          {"icolumn", TypeLong, 4},
          {"szObject", TypeText, 510},
          {"szColumn", TypeText, 510},
          {"szReferencedObject", TypeText, 510},
          {"szReferencedColumn", TypeText, 510}}},
    };
    return tables;
}

bool isFixedType(quint8 type)
{
    return type == TypeLong || type == TypeDateTime || type == TypeInteger;
}

// Places each column: fixed ones one after another, the others in the variable-column table.
StoredColumn addColumn(StoredTable& table, const QString& name, quint8 type, quint16 length, quint8 extraFlags)
{
    StoredColumn c;
    c.name = name;
    c.type = type;
    c.number = quint16(table.columns.size());
    c.length = length;
    if (isFixedType(type)) {
        c.flags = ColumnFixed | ColumnNullable | extraFlags;
        c.fixedOffset = quint16(table.FixedSize());
    } else {
        c.flags = ColumnNullable | extraFlags;
        c.varIndex = quint16(table.VarSlots());
        c.miscFlags = type == TypeText && !extraFlags ? 0x01 : 0x00; // compressed unicode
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
    quint32 Add()
    {
        const std::vector<uchar> empty = usagemap::EmptyRow();
        const QByteArray row(reinterpret_cast<const char*>(empty.data()), qsizetype(empty.size()));
        if (m_page == 0 || datapage::Room(m_file.Read(m_page)) < row.size()) {
            m_page = usagemap::AllocatePage(m_file);
            datapage::Init(m_file.Modify(m_page), 0);
        }
        return rowPointer(m_page, datapage::Insert(m_file.Modify(m_page), row));
    }

private:
    PageFile& m_file;
    quint32 m_page = 0;
};

void giveMaps(StoredTable& table, MapRows& maps)
{
    table.usedMap = maps.Add();
    table.freeMap = maps.Add();
    for (StoredColumn& c : table.columns) {
        if (c.IsLongValue()) {
            c.usedMap = maps.Add();
            c.freeMap = maps.Add();
        }
    }
}

QString checkedName(const QString& name, const QString& what, const QString& path)
{
    // Readers take a name that starts with 0xFF 0xFE for compressed text.
    if (name.startsWith(QChar(0xFEFF)))
        throw Exception(
            QStringLiteral("Access database %1: the %2 name \"%3\" starts with U+FEFF").arg(path, what, name));
    if (name.isEmpty() || name.size() > MaxNameLength)
        throw Exception(QStringLiteral("Access database %1: the %2 name \"%3\" is empty or longer than %4 characters")
                            .arg(path, what, name)
                            .arg(MaxNameLength));
    return name;
}

StoredTable userTable(const TableDef& def, const QString& path)
{
    StoredTable table;
    table.tableType = tabledef::UserTable;
    QSet<QString> names;
    if (def.columns.empty() || def.columns.size() > 255)
        throw Exception(QStringLiteral("Access database %1: table %2 needs 1 to 255 columns").arg(path, def.name));
    for (const ColumnDef& c : def.columns) {
        const QString name = checkedName(c.name, QStringLiteral("column"), path);
        if (names.contains(name.toCaseFolded()))
            throw Exception(
                QStringLiteral("Access database %1: column %2 appears twice in table %3").arg(path, name, def.name));
        names.insert(name.toCaseFolded());
        switch (c.type) {
        case ColumnType::Long:
            addColumn(table, name, TypeLong, 4, 0);
            break;
        case ColumnType::DateTime:
            addColumn(table, name, TypeDateTime, 8, 0);
            break;
        case ColumnType::Text:
            if (c.maxLength < 1 || c.maxLength > 255)
                throw Exception(
                    QStringLiteral("Access database %1: column %2 needs a Text size of 1 to 255").arg(path, name));
            addColumn(table, name, TypeText, quint16(2 * c.maxLength), 0);
            break;
        case ColumnType::Memo:
            addColumn(table, name, TypeMemo, 0, 0);
            break;
        }
    }
    return table;
}

StoredTable systemTable(const SystemTableDef& def)
{
    StoredTable table;
    table.tableType = tabledef::SystemTable;
    constexpr quint8 Replicated = 0x10;
    for (const SystemColumn& c : def.columns)
        addColumn(table, QLatin1String(c.name), c.type, c.length, Replicated);
    return table;
}

QByteArray long32(quint32 v)
{
    QByteArray b(4, '\0');
    put32(reinterpret_cast<uchar*>(b.data()), v);
    return b;
}

QByteArray short16(qint16 v)
{
    QByteArray b(2, '\0');
    put16(reinterpret_cast<uchar*>(b.data()), quint16(v));
    return b;
}

QByteArray date(double days)
{
    QByteArray b(8, '\0');
    putDouble(reinterpret_cast<uchar*>(b.data()), days);
    return b;
}

Cells catalogRow(quint32 id, quint32 parent, const QString& name, qint16 type, quint32 flags, double now)
{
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
    return double(epoch.date().daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

void create(PageFile& file, const std::vector<TableDef>& tables)
{
    const double now = nowInDays();
    header::Write(file.Modify(file.Allocate()), now);

    // The file-wide map: a set bit is a page not yet in use.
    const quint32 fileMap = file.Allocate();
    datapage::Init(file.Modify(fileMap), FileMapPage);
    std::vector<uchar> all = usagemap::EmptyRow();
    std::fill(all.begin() + 5, all.end(), 0xFF);
    all[5] = 0xFC; // pages 0 and 1
    datapage::Insert(file.Modify(fileMap),
                     QByteArray(reinterpret_cast<const char*>(all.data()), qsizetype(all.size())));

    if (usagemap::AllocatePage(file) != catalog::DefinitionPage)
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
        made.push_back({QLatin1String(def.name), systemTable(def), SystemObject});
        made.back().table.page = made.size() == 1 ? catalog::DefinitionPage : usagemap::AllocatePage(file);
        giveMaps(made.back().table, maps);
    }
    QSet<QString> names;
    for (const TableDef& def : tables) {
        const QString name = checkedName(def.name, QStringLiteral("table"), file.Path());
        if (names.contains(name.toCaseFolded()) || name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
            file.Fail(QStringLiteral("the table name %1 is taken").arg(name));
        names.insert(name.toCaseFolded());
        made.push_back({name, userTable(def, file.Path()), 0});
        made.back().table.page = usagemap::AllocatePage(file);
        giveMaps(made.back().table, maps);
    }
    for (const Made& m : made) {
        if (!tabledef::Write(m.table, file.Modify(m.table.page)))
            file.Fail(QStringLiteral("the definition of table %1 does not fit one page").arg(m.name));
    }
    file.Commit();

    TableWriter writer(file, made.front().table, made.front().name);
    writer.Append(catalogRow(TablesId, RootId, QStringLiteral("Tables"), ContainerObject, SystemObject, now));
    writer.Append(catalogRow(DatabasesId, RootId, QStringLiteral("Databases"), ContainerObject, SystemObject, now));
    writer.Append(
        catalogRow(RelationshipsId, RootId, QStringLiteral("Relationships"), ContainerObject, SystemObject, now));
    writer.Append(
        catalogRow(DatabaseObjectId, DatabasesId, QStringLiteral("MSysDb"), DatabaseObject, SystemObject, now));
    for (const Made& m : made)
        writer.Append(catalogRow(m.table.page, TablesId, m.name, catalog::TableObject, m.flags, now));
}

} // namespace

void CreateDatabase(const QString& path, const std::vector<TableDef>& tables)
{
    std::optional<PageFile> file;
    file.emplace(path, PageFile::Mode::Create);
    try {
        create(*file, tables);
        file->Close();
    } catch (...) {
        file.reset();
        QFile::remove(path);
        throw;
    }
}

} // namespace jet
