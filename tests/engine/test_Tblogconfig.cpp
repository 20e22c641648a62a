/*
 * Checks how TBlogConfig reads one blog-type ini file and how TBlogConfigManager collects such
 * files from the blog folder that DataFolderFixture prepares. Each test writes files with Write,
 * builds expected paths with At, and compares the getters against defaults, raw values and paths
 * resolved inside the folder. Load scans the folder and fills the list that GetConfigs and
 * IndexForName read, so lookups only find names after a Load. The last test points the program
 * folder at the real shipped files and clears it again before checking them.
 */
#include "engine/Tblogconfig.h"
#include "platform/Exception.h"
#include "platform/shell/ProgramFolder.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

class BlogConfigTest : public testsupport::DataFolderFixture
{
protected:
    // The fixture is built on the "blog" subfolder, and m_folder, At and Write in the tests below
    // all refer to it.
    BlogConfigTest()
        : DataFolderFixture("blog")
    { }
};

TEST_F(BlogConfigTest, AFileWithOnlyANameTakesTheDefaults)
{
    Write(QStringLiteral("only.ini"), "[CONFIG]\r\nname=only\r\n");
    const TBlogConfig config(At(QStringLiteral("only.ini")));
    EXPECT_EQ(config.GetName(), QStringLiteral("only"));
    EXPECT_EQ(config.GetSimpleText(), QString());
    // With only a name present, the encode and language fall back to EUC-JP and JScript, and a
    // missing help or script entry still resolves to the folder itself with a trailing slash.
    EXPECT_EQ(config.GetEncode(), QStringLiteral("EUC-JP"));
    EXPECT_EQ(config.GetLanguage(), QStringLiteral("JScript"));
    EXPECT_EQ(config.GetHelpPath(), m_folder + u'/');
    EXPECT_EQ(config.GetScriptPath(), m_folder + u'/');

    // A config built without a file has empty fields, so the defaults above only come from reading
    // a file.
    const TBlogConfig empty;
    EXPECT_EQ(empty.GetName(), QString());
    EXPECT_EQ(empty.GetEncode(), QString());
}

TEST_F(BlogConfigTest, ValuesAreTakenAsWrittenInAnyLetterCaseOfTheirNames)
{
    Write(QStringLiteral("a.ini"),
          "[config]\r\nName=A\r\nSimpleText=\"quoted\"\r\nencode=euc-jp\r\nhelp=\r\n[script]\r\nFILE=a.js\r\n"
          "Language=javascript\r\n");
    const TBlogConfig config(At(QStringLiteral("a.ini")));
    // Section and key names match in any letter case, but values keep their quotes and their own
    // case.
    EXPECT_EQ(config.GetSimpleText(), QStringLiteral("\"quoted\""));
    EXPECT_EQ(config.GetEncode(), QStringLiteral("euc-jp"));
    EXPECT_EQ(config.GetLanguage(), QStringLiteral("javascript"));
    EXPECT_EQ(config.GetScriptPath(), At(QStringLiteral("a.js")));
}

TEST_F(BlogConfigTest, LoadListsTheNamedIniFilesInNameOrderAndKeepsDuplicates)
{
    // Random bytes under a fixed seed of 7, so every run writes the same unreadable file; it must
    // add no entry to the list.
    QByteArray binary(4096, '\0');
    QRandomGenerator generator(7);
    for (char& byte : binary)
        byte = static_cast<char>(generator.bounded(256));

    Write(QStringLiteral("b.ini"), "[CONFIG]\r\nname=B\r\n");
    Write(QStringLiteral("a.ini"), "[CONFIG]\r\nname=a lower\r\n");
    Write(QStringLiteral("A.INI"), "[CONFIG]\r\nname=A upper\r\n");
    Write(QStringLiteral("dup.ini"), "[CONFIG]\r\nname=B\r\n");
    Write(QStringLiteral("noname.ini"), "[CONFIG]\r\nhelp=x.html\r\n[SCRIPT]\r\nfile=x.js\r\n");
    Write(QStringLiteral("emptyname.ini"), "[CONFIG]\r\nname=\r\n");
    Write(QStringLiteral("other.txt"), "[CONFIG]\r\nname=not ini\r\n");
    Write(QStringLiteral(".hidden.ini"), "[CONFIG]\r\nname=hidden\r\n");
    Write(QStringLiteral("binary.ini"), binary);
    Write(QStringLiteral("folder.ini/inner.ini"), "[CONFIG]\r\nname=in folder\r\n");
    Write(QStringLiteral("sub/s.ini"), "[CONFIG]\r\nname=in sub\r\n");

    TBlogConfigManager manager;
    manager.Load();
    // Only .ini files lying directly in the folder with a non-empty name count, so the .txt, the
    // hidden file, the subfolders, the nameless files and the binary one drop out. Upper case
    // sorts first: A.INI, a.ini, b.ini, dup.ini give "A upper", "a lower", "B", "B", and the equal
    // names are both kept.
    EXPECT_EQ(
        Names(manager.GetConfigs()),
        (QStringList {QStringLiteral("A upper"), QStringLiteral("a lower"), QStringLiteral("B"), QStringLiteral("B")}));

    // Loading again replaces the list.
    ASSERT_TRUE(QFile::remove(At(QStringLiteral("b.ini"))));
    manager.Load();
    // Three, not seven, so the second Load replaced the first list instead of adding to it.
    EXPECT_EQ(manager.GetConfigs().size(), 3u);
}

TEST_F(BlogConfigTest, AProjectShowsTheFirstBlogTypeOfItsNameElseTheFirstOne)
{
    TBlogConfigManager manager;
    // Before any Load the list is empty and every name gives -1.
    EXPECT_EQ(manager.IndexForName(QStringLiteral("any")), -1);
    Write(QStringLiteral("a.ini"), "[CONFIG]\r\nname=Alpha\r\n");
    Write(QStringLiteral("b.ini"), "[CONFIG]\r\nname=Beta\r\n");
    Write(QStringLiteral("c.ini"), "[CONFIG]\r\nname=Beta\r\n");
    manager.Load();
    // "Beta" sits at positions 1 and 2, and the first of them wins.
    EXPECT_EQ(manager.IndexForName(QStringLiteral("Beta")), 1);
    EXPECT_EQ(manager.IndexForName(QStringLiteral("Alpha")), 0);
    // Letter case counts; an unknown or empty name falls back to the first.
    EXPECT_EQ(manager.IndexForName(QStringLiteral("beta")), 0);
    EXPECT_EQ(manager.IndexForName(QString()), 0);
}

TEST_F(BlogConfigTest, AMissingBlogFolderGivesAnEmptyList)
{
    // The program folder now holds no blog folder at all, and Load gives an empty list instead of
    // raising.
    shell::SetProgramFolder(m_dir.filePath(QStringLiteral("nowhere")));
    TBlogConfigManager manager;
    manager.Load();
    EXPECT_TRUE(manager.GetConfigs().empty());
}

TEST_F(BlogConfigTest, FilePathsStayInsideTheFolderAndFindFilesWrittenInAnotherCase)
{
    // Two files in "twice" differ only in case, so a lookup written in a third case cannot choose
    // between them.
    Write(QStringLiteral("Scripts/Blog.js"), "");
    Write(QStringLiteral("twice/one.JS"), "");
    Write(QStringLiteral("twice/ONE.js"), "");
    struct Case
    {
        const char* value;
        QString expected;
    };
    // Backslashes act as separators, "." and ".." are resolved even through folders that do not
    // exist, a single file in another case is found, and a missing or ambiguous file keeps the
    // path as written. Anything reaching outside the folder, or any absolute path, gives an empty
    // path.
    const Case cases[] = {
        {"Scripts\\Blog.js", At(QStringLiteral("Scripts/Blog.js"))},
        {"scripts\\BLOG.JS", At(QStringLiteral("Scripts/Blog.js"))},
        {"./Scripts/x/../Blog.js", At(QStringLiteral("Scripts/Blog.js"))},
        {"missing.js", At(QStringLiteral("missing.js"))},
        {"twice\\one.js", At(QStringLiteral("twice/one.js"))},
        {"..\\outside.js", QString()},
        {"Scripts/../../outside.js", QString()},
        {"..", QString()},
        {"/etc/passwd", QString()},
        {"\\etc\\passwd", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Write(QStringLiteral("t.ini"),
              QByteArray("[CONFIG]\r\nname=t\r\nhelp=") + c.value + "\r\n[SCRIPT]\r\nfile=" + c.value + "\r\n");
        const TBlogConfig config(At(QStringLiteral("t.ini")));
        // Compared as std::string so that gtest prints a failing path readably.
        EXPECT_EQ(config.GetScriptPath().toStdString(), c.expected.toStdString());
        EXPECT_EQ(config.GetHelpPath().toStdString(), c.expected.toStdString());
    }
}

TEST_F(BlogConfigTest, AnUnreadableFileRaisesAndKeepsTheBlogTypesBeforeIt)
{
    // Root can read a file of mode 000, so the failure this test needs would never happen.
    if (testsupport::runsAsRoot())
        GTEST_SKIP() << "root reads files of mode 000";
    Write(QStringLiteral("a.ini"), "[CONFIG]\r\nname=A\r\n");
    Write(QStringLiteral("b.ini"), "[CONFIG]\r\nname=B\r\n");
    Write(QStringLiteral("c.ini"), "[CONFIG]\r\nname=C\r\n");
    // Mode 0 makes b.ini unreadable; a.ini comes before it in name order and c.ini after it.
    ASSERT_EQ(::chmod(QFile::encodeName(At(QStringLiteral("b.ini"))).constData(), 0), 0);
    TBlogConfigManager manager;
    EXPECT_THROW(manager.Load(), Exception);
    // Load stops at b.ini: A, read before it, stays in the list and C is never reached.
    EXPECT_EQ(Names(manager.GetConfigs()), QStringList {QStringLiteral("A")});
}

TEST(ShippedBlogTypes, TheSampleBlogTypeLoadsWithItsScriptAndHelp)
{
    shell::SetProgramFolder(testsupport::programDir());
    TBlogConfigManager manager;
    manager.Load();
    // Reset before any ASSERT can leave the test early, so later tests never see the real program
    // folder.
    shell::SetProgramFolder(QString());
    const std::vector<TBlogConfig> configs = manager.GetConfigs();
    const auto hatena = std::find_if(configs.begin(), configs.end(), [](const TBlogConfig& config) {
        // The shipped sample type is found by its name as written in its ini file.
        return config.GetName() == QStringLiteral("はてなダイアリー");
    });
    ASSERT_NE(hatena, configs.end());
    EXPECT_EQ(hatena->GetEncode(), QStringLiteral("EUC-JP"));
    EXPECT_EQ(hatena->GetLanguage(), QStringLiteral("JScript"));
    EXPECT_FALSE(hatena->GetSimpleText().isEmpty());
    EXPECT_TRUE(QFileInfo(hatena->GetScriptPath()).isFile()) << hatena->GetScriptPath().toStdString();
    EXPECT_TRUE(QFileInfo(hatena->GetHelpPath()).isFile()) << hatena->GetHelpPath().toStdString();
}

} // namespace
