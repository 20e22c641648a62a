/*
 * Sets up private, disposable copies of the empty project database for tests, and helpers that
 * fill or damage it. copyEmptyProjectDb makes each copy. ProjectDb copies it into its own
 * temporary folder and opens a TLdbDb on it; on reset or destruction it drops the connection
 * before deleting the connection's working copy. The folder itself goes when m_dir is destroyed,
 * after the other members, because it is declared first.
 */
#include "tests/support/ProjectDbFixture.h"

#include "engine/Tentry.h"
#include "platform/Exception.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <cstdio>
#include <random>
#include <stdexcept>

namespace testsupport {

QString emptyProjectDbPath()
{
    return testsupport::programDir() + QStringLiteral("/db/KESTRIX.FDB");
}

ProjectDb::ProjectDb()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    m_projectFile = copyOfEmpty(QStringLiteral("project.FDB"));
    m_db = std::make_unique<TLdbDb>();
    m_db->Open(m_projectFile);
}

ProjectDb::~ProjectDb()
{
    reset();
}

QString ProjectDb::path(const QString& name) const
{
    return m_dir.filePath(name);
}

QString copyEmptyProjectDb(const QString& folder, const QString& name)
{
    const QString target = folder + QLatin1Char('/') + name;
    // QFile::copy does not overwrite an existing file, so an old copy is removed first.
    QFile::remove(target);
    if (!QFile::copy(emptyProjectDbPath(), target))
        throw std::runtime_error("cannot copy " + emptyProjectDbPath().toStdString());
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

int newAndOpenFailWith(const QString& project, const QString& message)
{
    TLdbDb db;
    // The same connection tries the empty database, then the project. Opening either returns 1, a
    // different message returns 2, and 0 comes only when both raised exactly message.
    for (const QString& path : {emptyProjectDbPath(), project}) {
        try {
            db.Open(path);
            std::fprintf(stderr, "opened %s\n", qPrintable(path));
            return 1;
        } catch (const Exception& e) {
            if (e.Message() != message) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(path), e.Message().toUtf8().constData());
                return 2;
            }
        }
    }
    return 0;
}

void insertCommentedEntries(TLdbDb& db, int count)
{
    for (int n = 0; n < count; ++n) {
        const QString url = QStringLiteral("http://example.jp/entry/%1").arg(n);
        TEntry::Insert(db, url, QStringLiteral("記事の題名 %1").arg(n), 40000.0 + n, false);
        db.Query.SetSql(QStringLiteral("insert into comments(url, comment) values(:URL, :COMMENT)"));
        db.Query.SetString(QStringLiteral("URL"), url);
        db.Query.SetString(QStringLiteral("COMMENT"), commentOfEntry(n));
        db.Query.ExecSQL();
    }
}

QString commentOfEntry(int n)
{
    // n = 3 gives "コメント3、" forty times, 240 characters.
    return QStringLiteral("コメント%1、").arg(n).repeated(40);
}

QByteArray damagedEmptyProjectDb(unsigned seed)
{
    QFile file(emptyProjectDbPath());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + emptyProjectDbPath().toStdString());
    QByteArray bytes = file.readAll();
    constexpr qsizetype headerPage = 16384;
    std::mt19937 random(seed);
    // Each position is headerPage plus a remainder below size - headerPage, so it lands past the
    // first 16384 bytes; positions may repeat.
    for (int i = 0; i < 200; ++i) {
        const qsizetype at
            = headerPage + static_cast<qsizetype>(random() % static_cast<unsigned>(bytes.size() - headerPage));
        bytes[at] = static_cast<char>(random());
    }
    return bytes;
}

QString ProjectDb::copyOfEmpty(const QString& name) const
{
    return copyEmptyProjectDb(m_dir.path(), name);
}

void ProjectDb::reset()
{
    if (!m_db)
        return;
    // The work path is read while the connection still exists, and the file is removed only once
    // the connection is gone; m_db stays null afterwards, so a second reset does nothing.
    const QString work = m_db->GetWorkPath();
    m_db.reset();
    QFile::remove(work);
}

} // namespace testsupport
