#include "platform/firebird/FbFileCheck.h"

#include "platform/Exception.h"
#include "platform/HelperChild.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbEnvironment.h"
#include "platform/firebird/FbLockFiles.h"

#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace fb {

namespace {

// The child's verdict, its first byte: the file is sound, or refused, or could not be judged (the reason
// follows).
constexpr quint8 kSound = 'S';
constexpr quint8 kRefused = 'R';
constexpr quint8 kUnjudged = 'U';
constexpr qsizetype kMaxText = 4096;
constexpr qint32 kMaxCount = 1000;
constexpr qint64 kExtraMsPerMebibyte = 100;
// Less room than this on the engine's file system counts as a full disk.
constexpr qint64 kFullBelowBytes = 1 << 20;

std::atomic<qint64> g_timeLimitMs {kDefaultDatabaseCheckTimeLimit.count()};

QByteArray requestFor(const QString& path, const std::vector<TableShape>& tables)
{
    helper::Writer request;
    request.Bytes(QFile::encodeName(path)).Int(static_cast<qint32>(tables.size()));
    for (const TableShape& table : tables) {
        request.Bytes(table.name.toUtf8()).Int(static_cast<qint32>(table.columns.size()));
        for (const ColumnShape& column : table.columns)
            request.Bytes(column.name.toUtf8()).Bytes(column.kind.toUtf8());
    }
    return request.Data();
}

bool readText(helper::Reader& reader, QString& text)
{
    QByteArray bytes;
    if (!reader.Bytes(bytes, kMaxText))
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}

bool readCount(helper::Reader& reader, qint32& count)
{
    return reader.Int(count) && count >= 0 && count <= kMaxCount;
}

bool readRequest(const QByteArray& request, QString& path, std::vector<TableShape>& tables)
{
    helper::BytesReader reader(request);
    QByteArray name;
    qint32 tableCount = 0;
    if (!reader.Bytes(name, kMaxText) || !readCount(reader, tableCount))
        return false;
    path = QFile::decodeName(name);
    tables.resize(static_cast<size_t>(tableCount));
    for (TableShape& table : tables) {
        qint32 columnCount = 0;
        if (!readText(reader, table.name) || !readCount(reader, columnCount))
            return false;
        table.columns.resize(static_cast<size_t>(columnCount));
        for (ColumnShape& column : table.columns) {
            if (!readText(reader, column.name) || !readText(reader, column.kind))
                return false;
        }
    }
    return true;
}

// The engine's own validation of every page, record and index: pages carry no checksums, so a page swapped,
// zeroed or cut off is read as if it were sound. Then what the file holds besides its rows.
bool judge(const QString& path, const std::vector<TableShape>& tables)
{
    FbDatabase database;
    FbConnectParams params;
    params.validate = true;
    database.Attach(path, params);
    database.SetTransactionKind(FbDatabase::TransactionKind::ReadOnly);
    const bool sound = database.ValidationErrors() == 0 && !HoldsCode(database) && HoldsTables(database, tables);
    database.Detach();
    return sound;
}

bool hasLittleRoom(const QString& folder)
{
    struct statvfs st
    {
    };
    return ::statvfs(QFile::encodeName(folder).constData(), &st) == 0
        && static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize) < kFullBelowBytes;
}

bool diskFull(const QString& path)
{
    try {
        return hasLittleRoom(LockFolder()) || hasLittleRoom(QFileInfo(path).absolutePath());
    } catch (...) {
        return false;
    }
}

void reportUnjudged(helper::Report& report, const QString& reason)
{
    report.Out().Byte(kUnjudged).Bytes(reason.toUtf8().left(kMaxText));
}

} // namespace

bool CheckDatabaseFile(const QString& path, const std::vector<TableShape>& tables)
{
    // The validation of a sound file goes through some hundred megabytes a second: a large project must not run
    // out of time.
    const qint64 extraMs = QFileInfo(path).size() / (1024 * 1024) * kExtraMsPerMebibyte;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_timeLimitMs.load() + extraMs);
    const auto child = helper::Child::Start(helper::Job::DatabaseCheck,
                                            requestFor(QFileInfo(path).absoluteFilePath(), tables), deadline);
    if (!child) {
        const int error = errno;
        throw Exception(u"プロジェクトファイルを確認するプロセスを起動できませんでした: "_s
                        + QString::fromLocal8Bit(std::strerror(error)));
    }
    quint8 verdict = 0;
    QByteArray reason;
    // The end of the report without a verdict: the child crashed or hung on the file.
    if (!child->Byte(verdict) || (verdict == kUnjudged && !child->Bytes(reason, kMaxText)))
        return false;
    // A child that has reported is on its way out.
    child->Finish();
    if (verdict == kUnjudged)
        throw Exception(QString::fromUtf8(reason));
    return verdict == kSound;
}

void RunDatabaseCheck(const QByteArray& request, helper::Report& report)
{
    QString path;
    std::vector<TableShape> tables;
    if (!readRequest(request, path, tables))
        return;
    try {
        // What the engine needs of our own folders: a failure there says nothing about the file.
        PrepareEnvironment();
        ReserveLockFiles(path);
    } catch (const Exception& e) {
        reportUnjudged(report, e.Message());
        return;
    }
    try {
        report.Out().Byte(judge(path, tables) ? kSound : kRefused);
    } catch (const Exception& e) {
        // Not a database, or one the engine cannot attach: unless the disk has filled up meanwhile.
        if (diskFull(path))
            reportUnjudged(report, e.Message());
        else
            report.Out().Byte(kRefused);
    } catch (...) {
        report.Out().Byte(kRefused);
    }
}

void SetDatabaseCheckTimeLimit(std::chrono::milliseconds limit)
{
    g_timeLimitMs = limit.count() > 0 ? limit.count() : kDefaultDatabaseCheckTimeLimit.count();
}

} // namespace fb
