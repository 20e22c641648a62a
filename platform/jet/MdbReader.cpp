#include "platform/jet/MdbReader.h"

#include "platform/Exception.h"
#include "platform/jet/JetFormat.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <mdbtools.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace jet {

namespace {

// The bound columns: numbers and ids in libmdb's text form, which are short.
constexpr size_t kBindSize = 4096;

struct TableDefDeleter
{
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TablePtr = std::unique_ptr<MdbTableDef, TableDefDeleter>;

struct GFree
{
    void operator()(char* text) const { g_free(text); }
};

bool isIntegerType(int type)
{
    return type == MDB_LONGINT || type == MDB_INT || type == MDB_BYTE || type == MDB_BOOL;
}

// How many bytes of stored text libmdb converts for the field, at most.
size_t storedTextBytes(const MdbColumn& col, const MdbField& field, size_t pageSize)
{
    const auto size = static_cast<size_t>(std::max(field.siz, 0));
    if (col.col_type != MDB_MEMO)
        return size;
    if (size < MDB_MEMO_OVERHEAD)
        return 0;
    const auto* p = static_cast<const unsigned char*>(field.value);
    if (p[3] & 0x80) // held in the row after its 12-byte field
        return size - MDB_MEMO_OVERHEAD;
    // One row of a long-value page, or a chain of rows of which libmdb reads the field's length.
    return std::max(size_t(p[0] | p[1] << 8 | p[2] << 16), pageSize);
}

} // namespace

Value ToValue(const RawValue& raw)
{
    if (const auto* text = std::get_if<QByteArray>(&raw)) {
        // libmdb's UTF-8 keeps a leading U+FEFF, which QString::fromUtf8 would drop.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return QString(decoder(*text));
    }
    if (const auto* number = std::get_if<qint32>(&raw))
        return *number;
    if (const auto* date = std::get_if<DateTime>(&raw))
        return *date;
    return std::monostate {};
}

struct MdbReader::Handle
{
    MdbHandle* mdb = nullptr;
    QString path;
    guint32 pageCount = 0;

    // libmdb takes a page beyond the end of the file for the end of the data and goes on, so a
    // truncated file would lose rows and memo text without an error.
    void checkPage(gint64 page) const
    {
        if (page < 0 || page >= gint64(pageCount))
            throw Exception(QStringLiteral("Accessのファイルが壊れています: %1").arg(path));
    }

    ~Handle()
    {
        if (mdb)
            mdb_close(mdb);
    }

    TablePtr openTable(const QString& name) const
    {
        for (unsigned i = 0; i < mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (entry->object_type != MDB_TABLE
                || QString::fromUtf8(entry->object_name).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            TablePtr table(mdb_read_table(entry));
            if (!table)
                break;
            // A definition that libmdb cannot read to its end leaves no column list to walk, and
            // an empty usage map none at all: libmdb would read through a null pointer.
            if (!table->usage_map || table->map_sz == 0 || !mdb_read_columns(table.get())
                || table->columns->len != table->num_cols)
                throw Exception(QStringLiteral("Accessのファイルが壊れています: %1").arg(path));
            mdb_read_indices(table.get());
            return table;
        }
        throw Exception(QStringLiteral("テーブル「%1」がありません: %2").arg(name, path));
    }
};

MdbReader::MdbReader(const QString& path)
    : m_handle(std::make_unique<Handle>())
{
    m_handle->path = path;
    // Jet 3 files hold text in the code page of the Windows that wrote them.
    setenv("MDB_JET3_CHARSET", "CP932", 1);
    // Everything read is taken as UTF-8, whatever encoding the environment asks libmdb for.
    setenv("MDBICONV", "UTF-8", 1);
    if (!QFileInfo(path).isFile())
        throw Exception(QStringLiteral("Accessのファイルを開けません: %1").arg(path));
    m_handle->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!m_handle->mdb)
        throw Exception(QStringLiteral("Accessのファイルを開けません: %1").arg(path));
    const qint64 size = QFileInfo(path).size();
    const qint64 pageSize = m_handle->mdb->fmt->pg_size;
    // A file cut off within a page, or one too large for libmdb's page numbers.
    if (size % pageSize != 0 || size / pageSize > qint64(std::numeric_limits<gint32>::max()))
        throw Exception(QStringLiteral("Accessのファイルが壊れています: %1").arg(path));
    m_handle->pageCount = static_cast<guint32>(size / pageSize);
    // libmdb decodes Jet 4 text as UCS-2, which turns every character outside the BMP into "??".
    // Before the catalog, so table names are read the same way.
    if (m_handle->mdb->f->jet_version != MDB_VER_JET3) {
        const iconv_t utf16 = iconv_open("UTF-8", "UTF-16LE");
        if (utf16 != reinterpret_cast<iconv_t>(-1)) {
            if (m_handle->mdb->iconv_in != reinterpret_cast<iconv_t>(-1))
                iconv_close(m_handle->mdb->iconv_in);
            m_handle->mdb->iconv_in = utf16;
        }
    }
    if (!mdb_read_catalog(m_handle->mdb, MDB_ANY))
        throw Exception(QStringLiteral("Accessのファイルを開けません: %1").arg(path));
}

MdbReader::~MdbReader() = default;

QStringList MdbReader::TableNames() const
{
    QStringList names;
    MdbHandle* mdb = m_handle->mdb;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

std::vector<ColumnInfo> MdbReader::Columns(const QString& table) const
{
    TablePtr def = m_handle->openTable(table);
    std::vector<ColumnInfo> columns;
    for (unsigned i = 0; i < def->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
        columns.push_back({QString::fromUtf8(col->name), col->col_type, col->col_size});
    }
    return columns;
}

int MdbReader::IndexCount(const QString& table) const
{
    return static_cast<int>(m_handle->openTable(table)->num_idxs);
}

std::vector<std::vector<Value>> MdbReader::ReadRows(const QString& table, const QStringList& columns) const
{
    std::vector<std::vector<Value>> rows;
    for (const RawRow& raw : ReadRawRows(table, columns)) {
        std::vector<Value> row;
        row.reserve(raw.size());
        for (const RawValue& value : raw)
            row.push_back(ToValue(value));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<RawRow> MdbReader::ReadRawRows(const QString& table, const QStringList& columns) const
{
    MdbHandle* mdb = m_handle->mdb;
    TablePtr def = m_handle->openTable(table);

    // For each wanted column: its position in the table's column list.
    std::vector<unsigned> positions;
    for (const QString& name : columns) {
        unsigned found = def->num_cols;
        for (unsigned i = 0; i < def->num_cols; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
            if (QString::fromUtf8(col->name).compare(name, Qt::CaseInsensitive) == 0)
                found = i;
        }
        if (found == def->num_cols)
            throw Exception(
                QStringLiteral("テーブル「%1」に列「%2」がありません: %3").arg(table, name, m_handle->path));
        positions.push_back(found);
    }

    // Text goes through libmdb's own conversion, field by field: libmdb allocates its bind size for
    // every text it converts, so that size is fitted to each field. NULLs and the fixed-size numbers
    // are taken from the cracked row, which libmdb's text form would round; the rare other types
    // are bound.
    std::vector<std::unique_ptr<char[]>> buffers(positions.size());
    std::vector<int> lengths(positions.size());
    for (size_t k = 0; k < positions.size(); ++k) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, positions[k]));
        if (isIntegerType(col->col_type) || col->col_type == MDB_DATETIME || col->col_type == MDB_TEXT
            || col->col_type == MDB_MEMO)
            continue;
        buffers[k] = std::make_unique<char[]>(kBindSize);
        mdb_bind_column(def.get(), static_cast<int>(positions[k]) + 1, buffers[k].get(), &lengths[k]);
    }
    const auto fetchRow = [&] {
        mdb_set_bind_size(mdb, kBindSize);
        return mdb_fetch_row(def.get());
    };
    const auto pageSize = static_cast<size_t>(mdb->fmt->pg_size);

    for (gint32 page = mdb_map_find_next(mdb, def->usage_map, static_cast<unsigned>(def->map_sz), 0); page > 0;
         page = mdb_map_find_next(mdb, def->usage_map, static_cast<unsigned>(def->map_sz), static_cast<guint32>(page)))
        m_handle->checkPage(page);

    std::vector<MdbField> fields(def->num_cols);
    std::vector<RawRow> rows;
    mdb_rewind_table(def.get());
    while (fetchRow()) {
        int rowStart = 0;
        size_t rowSize = 0;
        if (mdb_find_row(mdb, static_cast<int>(def->cur_row) - 1, &rowStart, &rowSize) != 0)
            throw Exception(QStringLiteral("Accessのファイルが壊れています: %1").arg(m_handle->path));
        // libmdb takes Access's deleted-row flag for its overflow flag and hands such rows out.
        if (rowStart & format::kRowDeleted)
            continue;
        // The offset still carries the row's flags, which would point far past the page.
        rowStart &= format::kRowOffsetMask;
        const int cracked = mdb_crack_row(def.get(), rowStart, rowSize, fields.data());
        RawRow row;
        row.reserve(positions.size());
        for (size_t k = 0; k < positions.size(); ++k) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, positions[k]));
            const MdbField* field = static_cast<int>(positions[k]) < cracked ? &fields[positions[k]] : nullptr;
            if (col->col_type == MDB_BOOL) {
                // A Boolean's value is its null bit.
                row.emplace_back(qint32(field && !field->is_null ? 1 : 0));
            } else if (!field || field->is_null) {
                row.emplace_back(std::monostate {});
            } else if (isIntegerType(col->col_type)) {
                const auto* p = static_cast<const unsigned char*>(field->value);
                qint32 v = 0;
                if (col->col_type == MDB_BYTE)
                    v = p[0];
                else if (col->col_type == MDB_INT)
                    v = static_cast<qint16>(p[0] | (p[1] << 8));
                else
                    v = static_cast<qint32>(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16
                                            | quint32(p[3]) << 24);
                row.emplace_back(v);
            } else if (col->col_type == MDB_DATETIME) {
                double days = 0;
                std::memcpy(&days, field->value, sizeof days);
                row.emplace_back(DateTime {days});
            } else if (col->col_type == MDB_TEXT || col->col_type == MDB_MEMO) {
                if (col->col_type == MDB_MEMO && field->siz >= MDB_MEMO_OVERHEAD) {
                    // Not held in the row: the first page of its text.
                    const auto* p = static_cast<const unsigned char*>(field->value);
                    if ((p[3] & 0x80) == 0)
                        m_handle->checkPage((quint32(p[5]) | quint32(p[6]) << 8 | quint32(p[7]) << 16));
                }
                // A byte of Jet 3 text (CP932) or of compressed Jet 4 text gives at most three bytes of
                // UTF-8, and so does a two-byte UTF-16 unit; one more for the terminating zero.
                mdb_set_bind_size(mdb, 3 * storedTextBytes(*col, *field, pageSize) + 1);
                const std::unique_ptr<char, GFree> text(
                    mdb_col_to_string(mdb, mdb->pg_buf, field->start, col->col_type, field->siz));
                row.emplace_back(QByteArray(text.get()));
            } else {
                // libmdb's text form of the other types, as QString::fromUtf8 takes it (a leading U+FEFF dropped).
                row.emplace_back(QString::fromUtf8(buffers[k].get(), lengths[k]).toUtf8());
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace jet
