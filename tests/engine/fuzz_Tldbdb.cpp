#include "engine/Tentry.h"
#include "engine/Tldbdb.h"
#include "engine/Tproject.h"
#include "platform/Exception.h"
#include "platform/firebird/FbFileCheck.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Eighty damaged copies of a project: each is refused, or opens, saves and opens again; none may take the
// process down, and after a refusal the open project is still there and saves.
TEST(TLdbDbFuzz, DamagedCopiesOfAProjectNeverTakeTheProgramDown)
{
    testsupport::ProjectDb project;
    TLdbDb& db = project.db();
    fb::SetDatabaseCheckTimeLimit(std::chrono::seconds(5));
    int opened = 0;
    for (unsigned seed = 1; seed <= 80; ++seed) {
        SCOPED_TRACE(seed);
        const QString file = project.path(QStringLiteral("damaged.FDB"));
        testsupport::writeFile(file, testsupport::damagedEmptyProjectDb(seed));
        TProject read;
        try {
            read.Open(file, db);
        } catch (const Exception&) {
            ASSERT_TRUE(db.Database().IsConnected());
            TProject kept;
            kept.SetEntryUrl(QStringLiteral("kept"));
            kept.Save(project.path(QStringLiteral("kept.FDB")), db);
            continue;
        }
        ++opened;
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
    }
    fb::SetDatabaseCheckTimeLimit({});
    std::printf("%d of 80 damaged copies opened\n", opened);
}

} // namespace
