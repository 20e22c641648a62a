/*
 * Tests template loading. TTemplateManager::Load scans the template folder under the program
 * folder and keeps each file with a non-empty [TEMPLATE] name. THtmlTemplate reads one file's
 * name, exe and help paths, and [CONFIG] setting names. DataFolderFixture provides a scratch
 * folder; Write creates files in it, At builds a path inside it, and Names lists template names.
 */
#include "engine/Ttemplatemanager.h"
#include "platform/Exception.h"
#include "platform/shell/ProgramFolder.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace {

class TemplateManagerTest : public testsupport::DataFolderFixture
{
protected:
    TemplateManagerTest()
        : DataFolderFixture("template")
    { }
};

TEST_F(TemplateManagerTest, LoadListsEveryNamedFileOfTheFolderHiddenOnesIncluded)
{
    Write(QStringLiteral("simple.ini"), "[TEMPLATE]\r\nname=Simple\r\n");
    Write(QStringLiteral("Another"), "[template]\r\nNAME=Another\r\n");
    Write(QStringLiteral(".hidden"), "[TEMPLATE]\r\nname=Hidden\r\n");
    Write(QStringLiteral("same.ini"), "[TEMPLATE]\r\nname=Simple\r\n");
    Write(QStringLiteral("noname.ini"), "[TEMPLATE]\r\nexe=prog\r\nhelp=help.html\r\n[CONFIG]\r\na=x\r\n");
    Write(QStringLiteral("emptyname.ini"), "[TEMPLATE]\r\nname=\r\n");
    Write(QStringLiteral("help.html"), "<html><body>name=x</body></html>");
    Write(QStringLiteral("prog"),
          QByteArray("\x7F"
                     "ELF\x02\x01\x01\0\0\0[TEMPLATE]\nname",
                     25));
    Write(QStringLiteral("sub/inner.ini"), "[TEMPLATE]\r\nname=Inner\r\n");
    Write(QStringLiteral("folder.ini/x"), "");

    TTemplateManager manager;
    manager.Load();
    // Skipped files are those with no name, an empty name, or a name line outside a [TEMPLATE]
    // section, along with subfolders and their contents. Section and key match without case,
    // hidden files count, and the duplicate name Simple is kept twice. The expected order follows
    // file names byte by byte: .hidden, Another, same.ini, simple.ini.
    EXPECT_EQ(Names(manager.GetTemplates()),
              (QStringList {QStringLiteral("Hidden"), QStringLiteral("Another"), QStringLiteral("Simple"),
                            QStringLiteral("Simple")}));
}

TEST_F(TemplateManagerTest, SettingNamesAreTheNonEmptyConfigValuesInFileOrder)
{
    Write(QStringLiteral("t.ini"),
          "[TEMPLATE]\r\nname=T\r\n[CONFIG]\r\na=タイトル\r\nb=\r\nc=説明\r\nA=再\r\nd=説明\r\n[TEMPLATE]\r\nname="
          "T2\r\n");
    std::optional<THtmlTemplate> original(std::in_place, At(QStringLiteral("t.ini")));
    // The second [TEMPLATE] section's name replaces the first.
    EXPECT_EQ(original->GetName(), QStringLiteral("T2"));
    // The copy must keep its own setting list after the original is destroyed.
    const THtmlTemplate copy = *original;
    // The key written twice is listed twice, both times with the later value.
    const QStringList expected
        = {QStringLiteral("再"), QStringLiteral("説明"), QStringLiteral("再"), QStringLiteral("説明")};
    // Keys match without case, so A=再 also replaces the value of a; the empty b is left out.
    EXPECT_EQ(original->GetConfig(), expected);
    original.reset();
    EXPECT_EQ(copy.GetConfig(), expected);

    Write(QStringLiteral("none.ini"), "[TEMPLATE]\r\nname=N\r\n");
    EXPECT_TRUE(THtmlTemplate(At(QStringLiteral("none.ini"))).GetConfig().isEmpty());
}

TEST_F(TemplateManagerTest, AConfigValueWithoutAKeyStillNamesASetting)
{
    Write(QStringLiteral("t.ini"), "[TEMPLATE]\r\nname=T\r\n[CONFIG]\r\n=タイトル\r\nnoequals\r\nb=説明\r\n");
    // A line with an empty key still counts, while a line without = is ignored.
    EXPECT_EQ(THtmlTemplate(At(QStringLiteral("t.ini"))).GetConfig(),
              (QStringList {QStringLiteral("タイトル"), QStringLiteral("説明")}));
}

TEST_F(TemplateManagerTest, ProgramAndHelpPathsStayInsideTheFolder)
{
    Write(QStringLiteral("OnePage/Prog"), "");
    struct Case
    {
        const char* value;
        QString expected;
    };
    // Backslashes act as separators, and an existing file is found regardless of case. A path that
    // does not exist is kept as written inside the folder, and an empty value gives At of an empty
    // name. A path that leaves the folder through .. or starts at the root gives empty text.
    const Case cases[] = {
        {"", At(QString())},
        {"onepage\\prog", At(QStringLiteral("OnePage/Prog"))},
        {"OnePage/Prog", At(QStringLiteral("OnePage/Prog"))},
        {"other/prog", At(QStringLiteral("other/prog"))},
        {"..\\..\\bin\\sh", QString()},
        {"/bin/sh", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Write(QStringLiteral("t.ini"),
              QByteArray("[TEMPLATE]\r\nname=t\r\nexe=") + c.value + "\r\nhelp=" + c.value + "\r\n");
        const THtmlTemplate htmlTemplate(At(QStringLiteral("t.ini")));
        EXPECT_EQ(htmlTemplate.GetExePath().toStdString(), c.expected.toStdString());
        EXPECT_EQ(htmlTemplate.GetHelpPath().toStdString(), c.expected.toStdString());
    }
}

TEST_F(TemplateManagerTest, AMissingFileOrFolderGivesNothing)
{
    EXPECT_EQ(THtmlTemplate(At(QStringLiteral("missing.ini"))).GetName(), QString());
    // A program folder that does not exist gives no templates and no exception.
    shell::SetProgramFolder(m_dir.filePath(QStringLiteral("nowhere")));
    TTemplateManager manager;
    manager.Load();
    EXPECT_TRUE(manager.GetTemplates().empty());
}

TEST_F(TemplateManagerTest, AnUnreadableFileRaisesAndKeepsTheTemplatesBeforeIt)
{
    if (testsupport::runsAsRoot())
        GTEST_SKIP() << "root reads files of mode 000";
    Write(QStringLiteral("a.ini"), "[TEMPLATE]\r\nname=A\r\n");
    Write(QStringLiteral("b.ini"), "[TEMPLATE]\r\nname=B\r\n");
    Write(QStringLiteral("c.ini"), "[TEMPLATE]\r\nname=C\r\n");
    // Mode 000 makes b.ini unreadable; Load throws there, keeps A read before it, and never
    // reaches C.
    ASSERT_EQ(::chmod(QFile::encodeName(At(QStringLiteral("b.ini"))).constData(), 0), 0);
    TTemplateManager manager;
    EXPECT_THROW(manager.Load(), Exception);
    EXPECT_EQ(Names(manager.GetTemplates()), QStringList {QStringLiteral("A")});
}

TEST(ShippedTemplates, TheOnePageTemplateLoadsWithItsTwoSettings)
{
    shell::SetProgramFolder(testsupport::programDir());
    TTemplateManager manager;
    manager.Load();
    // The program folder is reset right after Load so later tests do not see it.
    shell::SetProgramFolder(QString());
    const std::vector<THtmlTemplate> templates = manager.GetTemplates();
    const auto onePage = std::find_if(templates.begin(), templates.end(), [](const THtmlTemplate& htmlTemplate) {
        return htmlTemplate.GetName() == QStringLiteral("シンプルな1ページ形式");
    });
    ASSERT_NE(onePage, templates.end());
    EXPECT_EQ(onePage->GetConfig(), (QStringList {QStringLiteral("タイトル"), QStringLiteral("説明")}));
    EXPECT_EQ(onePage->GetExePath(), testsupport::programDir() + QStringLiteral("/template/onepage/kestrix-onepage"));
    EXPECT_TRUE(QFileInfo(onePage->GetHelpPath()).isFile()) << onePage->GetHelpPath().toStdString();
}

} // namespace
