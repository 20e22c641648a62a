#include "converter/ChosenPaths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ChosenPaths, ExtensionIsTheFileNamesLastDotOnAndTheDefaultOnlyFillsAMissingOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&dir](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    testsupport::writeFile(path("noext"), "x");
    ASSERT_TRUE(QDir().mkpath(path("a.b")));
    struct Case
    {
        QString chosen;
        QString opened; // as the source, with ".PROJ" for an open dialog
        QString target; // the source's name with ".FDB"
        QString saved; // as the target, with ".FDB" for a save dialog
    };
    const Case cases[] = {
        {path("a.b/name"), path("a.b/name.PROJ"), path("a.b/name.FDB"), path("a.b/name.FDB")},
        {path("old.proj"), path("old.proj"), path("old.FDB"), path("old.proj")},
        {path("two.dots.PROJ"), path("two.dots.PROJ"), path("two.dots.FDB"), path("two.dots.PROJ")},
        // An existing file is what the open dialog picked; the save dialog still names a new one.
        {path("noext"), path("noext"), path("noext.FDB"), path("noext.FDB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        EXPECT_EQ(WithDefaultExtension(c.chosen, QStringLiteral(".PROJ"), true), c.opened);
        EXPECT_EQ(ChangeFileExt(c.chosen, QStringLiteral(".FDB")), c.target);
        EXPECT_EQ(WithDefaultExtension(c.chosen, QStringLiteral(".FDB"), false), c.saved);
    }
}

} // namespace
