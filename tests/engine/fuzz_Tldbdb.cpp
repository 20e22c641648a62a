#include "engine/Tentry.h"
#include "engine/Tldbdb.h"
#include "engine/Tproject.h"
#include "platform/Exception.h"
#include "platform/firebird/FbFileCheck.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

// One damaged copy: refused, or it opens, saves and opens again; it may not take the process down, and after a
// refusal the open project is still there and saves. True when it opened.
bool openDamaged(testsupport::ProjectDb& project, const QByteArray& bytes, unsigned seed)
{
    TLdbDb& db = project.db();
    const QString file = project.path(QStringLiteral("damaged.FDB"));
    testsupport::writeFile(file, bytes);
    TProject read;
    try {
        read.Open(file, db);
    } catch (const Exception&) {
        EXPECT_TRUE(db.Database().IsConnected());
        TProject kept;
        kept.SetEntryUrl(QStringLiteral("kept"));
        kept.Save(project.path(QStringLiteral("kept.FDB")), db);
        return false;
    }
    try {
        TEntry::LoadAll(db);
        read.SetEntryUrl(QStringLiteral("saved"));
        const QString saved = project.path(QStringLiteral("saved.FDB"));
        read.Save(saved, db);
        TProject again;
        again.Open(saved, db);
        EXPECT_EQ(again.GetEntryUrl(), QStringLiteral("saved"));
        TEntry::LoadAll(db);
    } catch (const Exception& e) {
        // A damage the check let through may still fail an operation, as long as it only raises.
        std::printf("seed %u: %s\n", seed, e.Message().toUtf8().constData());
    }
    TProject().Open(project.copyOfEmpty(QStringLiteral("fresh.FDB")), db);
    return true;
}

// Eighty copies of the empty project with random bytes after its header page.
TEST(TLdbDbFuzz, DamagedCopiesOfAProjectNeverTakeTheProgramDown)
{
    testsupport::ProjectDb project;
    fb::SetDatabaseCheckTimeLimit(std::chrono::seconds(5));
    int opened = 0;
    for (unsigned seed = 1; seed <= 80; ++seed) {
        SCOPED_TRACE(seed);
        opened += openDamaged(project, testsupport::damagedEmptyProjectDb(seed), seed) ? 1 : 0;
    }
    fb::SetDatabaseCheckTimeLimit({});
    std::printf("%d of 80 damaged copies opened\n", opened);
}

// Thirty copies of a project with entries and comments, bytes changed inside one page each: damage to the rows'
// own values passes the engine's validation, so these copies also reach the reads after an open.
TEST(TLdbDbFuzz, DamagedPagesOfAFilledProjectNeverTakeTheProgramDown)
{
    testsupport::ProjectDb project;
    TLdbDb& db = project.db();
    testsupport::insertCommentedEntries(db, 120);
    const QString filled = project.path(QStringLiteral("filled.FDB"));
    db.SaveAs(filled);
    const QByteArray whole = testsupport::readFile(filled);
    constexpr qsizetype pageSize = 16384;
    fb::SetDatabaseCheckTimeLimit(std::chrono::seconds(5));
    int opened = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        QByteArray bytes = whole;
        const qsizetype page
            = 1 + static_cast<qsizetype>(random() % static_cast<unsigned>(whole.size() / pageSize - 1));
        for (int i = 0; i < 20; ++i)
            bytes[page * pageSize + static_cast<qsizetype>(random() % pageSize)] = static_cast<char>(random());
        opened += openDamaged(project, bytes, seed) ? 1 : 0;
    }
    fb::SetDatabaseCheckTimeLimit({});
    std::printf("%d of 30 damaged copies opened\n", opened);
}

} // namespace
