#include "engine/Tldbdb.h"

#include "platform/Exception.h"
#include "platform/firebird/FbFileCheck.h"
#include "platform/firebird/FbLockFiles.h"
#include "platform/firebird/FbWorkingCopy.h"
#include "platform/shell/AtomicCopy.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString& saveFailedMessage()
{
    static const QString message = QStringLiteral("プロジェクトファイルの保存に失敗しました。");
    return message;
}

// Connect may have pointed the connection at any file: only a working copy of ours, in the folder of the
// staged copies, is dropped.
bool isOwnWorkingCopy(const QString& work, const QString& staged)
{
    return QFileInfo(work).absolutePath() == QFileInfo(staged).absolutePath();
}

} // namespace

TLdbDb::TLdbDb()
    : m_database(std::make_unique<fb::FbDatabase>())
    , m_workCopy(fb::MakeWorkingCopy())
    , m_workPath(m_workCopy->Path())
    , Query(*m_database)
{ }

TLdbDb::~TLdbDb()
{
    try {
        Close();
    } catch (...) {
        try {
            m_database->Rollback();
            m_database->Detach();
        } catch (...) {
            // Nothing more can be done; the database's own destructor lets go of it.
        }
    }
}

void TLdbDb::Open(const QString& path, const std::function<void()>& readProject)
{
    if (path == m_workPath) {
        Close();
        Connect(m_workPath);
        m_projectPath = path;
        if (readProject)
            readProject();
        return;
    }

    // Stage the copy and read it on a connection of its own; the old working copy stays connected
    // until everything has worked.
    std::unique_ptr<shell::HeldFile> stagedCopy = fb::MakeWorkingCopy();
    const QString staged = stagedCopy->Path();
    // Into the held file itself: a copy renamed into its place would not be held.
    if (!shell::CopyIntoExistingFile(path, staged)) {
        QFile::remove(staged);
        throw Exception(QStringLiteral("データファイルの作成に失敗しました。"));
    }
    // A check that crashed or was killed could not let go of the engine's files for the copy.
    const auto dropStaged = [&staged] {
        fb::RemoveLockFilesOf(staged);
        QFile::remove(staged);
    };
    // A damaged file can take the engine down with the program, and one made by anyone else may bring code
    // along: it is tried in a child process first.
    bool sound = false;
    try {
        sound = fb::CheckDatabaseFile(staged, ProjectTables());
    } catch (...) {
        dropStaged();
        throw;
    }
    if (!sound) {
        dropStaged();
        throw Exception(
            QStringLiteral("プロジェクトファイルを開けません。壊れているか、プロジェクトファイルではありません。"));
    }
    auto database = std::make_unique<fb::FbDatabase>();
    try {
        // The copy is ours alone: one marked read-only could never be saved.
        fb::FbConnectParams params = m_params;
        params.readOnly = false;
        database->Attach(staged, params);
        Query.Bind(*database);
        if (readProject)
            readProject();
        try {
            Close();
        } catch (...) {
            // A working copy of ours is dropped below anyway; a commit it cannot take must not stop the open.
            if (!isOwnWorkingCopy(m_workPath, staged))
                throw;
        }
    } catch (...) {
        Query.Bind(*m_database);
        database.reset();
        QFile::remove(staged);
        throw;
    }
    const QString oldWork = m_workPath;
    const std::unique_ptr<shell::HeldFile> oldCopy = std::move(m_workCopy);
    m_database = std::move(database);
    m_workCopy = std::move(stagedCopy);
    m_workPath = staged;
    m_projectPath = path;
    if (isOwnWorkingCopy(oldWork, staged))
        QFile::remove(oldWork);
    // No start-up knows the folders a killed run saved into; the project's own is the one it most likely did.
    shell::RemoveInterruptedCopies(QFileInfo(path).absolutePath());
}

void TLdbDb::SaveAs(const QString& path)
{
    try {
        Close();
    } catch (const Exception& e) {
        // Still connected; a transaction that can never commit is rolled back by the database, so the next
        // save can work once the cause is gone.
        throw Exception(saveFailedMessage() + u'\n' + e.Message());
    }
    // The empty file of a connection never opened would only destroy the target.
    if (QFileInfo(m_workPath).size() == 0)
        throw Exception(saveFailedMessage());
    // The atomic copy refuses a folder, a missing folder and the working copy itself (also through a link).
    const bool saved = shell::AtomicCopyFile(m_workPath, path, shell::CopyMode::KeepTargetMode);
    Connect(m_workPath);
    if (!saved)
        throw Exception(saveFailedMessage());
}

void TLdbDb::Connect(const QString& file)
{
    m_database->Attach(file, m_params);
    m_workPath = file;
}

void TLdbDb::Close()
{
    if (!m_database->IsConnected())
        return;
    if (m_database->InTransaction())
        m_database->Commit();
    m_database->Detach();
}

void TLdbDb::SetConfig(const QString& name, const QString& value)
{
    TSavepoint savepoint(*this, QStringLiteral("SET_CONFIG"));
    Query.Close();
    // Not a row named "entry_url ".
    Query.SetSql(QStringLiteral("delete from config where ")
                 + ExactMatch(QStringLiteral("name"), QStringLiteral("KEY")));
    SetExactMatch(Query, QStringLiteral("KEY"), name);
    Query.ExecSQL();
    Query.SetSql(QStringLiteral("insert into config(name,data) values(:KEY, :VALUE)"));
    Query.SetString(QStringLiteral("KEY"), name);
    Query.SetString(QStringLiteral("VALUE"), value);
    Query.ExecSQL();
    Query.Close();
    savepoint.Release();
}

void TLdbDb::SetPassword(const QString& password)
{
    m_params.password = password;
}

QString TLdbDb::GetProjectPath() const
{
    return m_projectPath;
}

QString TLdbDb::GetWorkPath() const
{
    return m_workPath;
}

fb::FbDatabase& TLdbDb::Database()
{
    return *m_database;
}

const std::vector<fb::TableShape>& ProjectTables()
{
    static const std::vector<fb::TableShape> tables = [] {
        const auto varchar = [](qsizetype size) { return QStringLiteral("VARCHAR(%1)").arg(size); };
        const QString integer = QStringLiteral("INTEGER");
        const QString text = QStringLiteral("BLOB SUB_TYPE TEXT");
        const QString url = varchar(TColumnSize::kUrlCharacters);
        const QString name = varchar(TColumnSize::kNameUnits);
        const std::vector<fb::ColumnShape> entries = {{QStringLiteral("id"), integer},
                                                      {QStringLiteral("url"), url},
                                                      {QStringLiteral("title"), varchar(TColumnSize::kTitleCharacters)},
                                                      {QStringLiteral("created_on"), QStringLiteral("TIMESTAMP")}};
        const std::vector<fb::ColumnShape> setting = {{QStringLiteral("name"), name}, {QStringLiteral("data"), text}};
        return std::vector<fb::TableShape> {
            {QStringLiteral("entries"), entries},
            {QStringLiteral("tmp_entries"), entries},
            {QStringLiteral("categories"),
             {{QStringLiteral("id"), integer}, {QStringLiteral("name"), name}, {QStringLiteral("url"), url}}},
            {QStringLiteral("categories_entry"),
             {{QStringLiteral("category_id"), integer}, {QStringLiteral("url"), url}}},
            {QStringLiteral("comments"), {{QStringLiteral("url"), url}, {QStringLiteral("comment"), text}}},
            {QStringLiteral("config"), setting},
            {QStringLiteral("html"), setting},
        };
    }();
    return tables;
}

TSavepoint::TSavepoint(TLdbDb& db, QString name)
    : m_db(db)
    , m_name(std::move(name))
{
    m_db.Database().Savepoint(m_name);
}

TSavepoint::~TSavepoint()
{
    if (m_released)
        return;
    try {
        m_db.Database().RollbackToSavepoint(m_name);
        m_db.Database().ReleaseSavepoint(m_name);
    } catch (...) {
        // The operation's own error is already on its way; the transaction is lost anyway if this fails.
    }
}

void TSavepoint::Release()
{
    m_db.Database().ReleaseSavepoint(m_name);
    m_released = true;
}

QString ExactMatch(const QString& column, const QString& param)
{
    return column + QStringLiteral(" = :") + param + QStringLiteral(" and octet_length(") + column
        + QStringLiteral(") = :") + param + QStringLiteral("_BYTES");
}

void SetExactMatch(fb::FbQuery& query, const QString& param, const QString& value)
{
    query.SetString(param, value);
    query.SetInteger(param + QStringLiteral("_BYTES"), value.toUtf8().size());
}
