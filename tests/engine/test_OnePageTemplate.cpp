/*
 * Runs the separate kestrix-onepage program on an export database that THtmlDb::CreateDataFile
 * builds from a filled project, and reads the HTML it writes. runTemplate starts the program as a
 * child with the database, the output path and its own path. It can cap the child's file size and
 * returns the exit code, with -1 for a crash, and the standard error text. The fixture gives each
 * test a private temporary folder, a project database and an output folder. The tests check order,
 * escaping, defaults, and that failures write no output file.
 */
#include "engine/Thtmldb.h"
#include "platform/shell/CloseOnExec.h"
#include "tests/support/ExportFixture.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/TableTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

using namespace Qt::Literals::StringLiterals;
using testsupport::ProjectEntry;

namespace {

// Built once at static start from programDir.
const QString kProgram = testsupport::programDir() + QStringLiteral("/template/onepage/kestrix-onepage");

struct TemplateRun
{
    // -1 when the process did not exit normally; otherwise the program's own code.
    int exitCode;
    QString stdErr;
};

// fileSizeLimit: the program's RLIMIT_FSIZE in bytes.
TemplateRun runTemplate(const QString& database, const QString& output, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    // The child must not inherit the database engine's lock.
    shell::MarkDescriptorsCloseOnExec();
    QProcess process;
    process.setChildProcessModifier([fileSizeLimit] {
        // Soft and hard limits are both set; RLIM_INFINITY leaves writes uncapped.
        const struct rlimit limit = {fileSizeLimit, fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // As a shell starts it: this process ignores the signal, which the program would inherit.
        std::signal(SIGXFSZ, SIG_DFL);
    });
    // The program gets the database, the output path and its own path, in that order.
    process.start(kProgram, {database, output, kProgram});
    // Waits up to 60 s; a timeout fails the test, but the result is still read and returned.
    EXPECT_TRUE(process.waitForFinished(60000)) << process.errorString().toStdString();
    const bool crashed = process.exitStatus() != QProcess::NormalExit;
    // Mapping a crash to -1 lets callers tell the program's own failure codes, which are above 0,
    // from a crash.
    return {crashed ? -1 : process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

class OnePageTemplateTest : public ::testing::Test
{
protected:
    testsupport::PrivateTmpDir tmp;
    testsupport::ProjectDb project;
    QTemporaryDir out;
};

TEST_F(OnePageTemplateTest, PageHoldsEveryEntryEscapedNewestFirst)
{
    // Dates are day counts with a time fraction: 45000.0, 40327.5 and 40000.25 show as 2023/03/15,
    // 2010/05/29 and 2009/07/06. The last field lists category ids.
    const std::vector<ProjectEntry> entries = {
        {u"http://b.example/e/old"_s, u"古い記事"_s, 40000.25, u"一行目\n二行目"_s, {1}},
        {u"javascript:alert(1)"_s, u"<script>&\"'</script>"_s, 40327.5, std::nullopt, {}},
        {u"https://b.example/e/new?a=1&b=2"_s, u"新しい記事🍣"_s, 45000.0, u"<b>太字</b>"_s, {1, 2}},
        {u"http://b.example/e/nodate"_s, u"日付不明"_s, 0.0, std::nullopt, {}},
        // Same date as the script entry, a larger id: the older of the two.
        {u"http://b.example/e/\"><script>x</script>"_s, u"引用符"_s, 40327.5, u"一\r\n二"_s, {}},
    };
    // Category 0, named " ", is the placeholder that the page leaves out of the category list.
    testsupport::fillProject(project.db(), {{0, u" "_s, u""_s}, {1, u"日記"_s, u""_s}, {2, u"A&B"_s, u""_s}}, entries);
    // Settings go as "key=value" text; the title holds markup that must come out escaped.
    const QString database = THtmlDb::CreateDataFile(project.db(), testsupport::emptyExportDbPath(),
                                                     {u"タイトル=私の<目次>"_s, u"説明=説明文"_s});
    const QString output = out.filePath(u"toc.html"_s);

    const TemplateRun run = runTemplate(database, output);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr.toStdString();
    const QString html = QString::fromUtf8(testsupport::readFile(output));

    EXPECT_TRUE(html.contains(u"<meta charset=\"utf-8\">"_s));
    EXPECT_TRUE(html.contains(u"<title>私の&lt;目次&gt;</title>"_s));
    EXPECT_TRUE(html.contains(u"<p>説明文</p>"_s));
    // Newest first, each with its date.
    const qsizetype newest = html.indexOf(u"2023/03/15"_s);
    const qsizetype middle = html.indexOf(u"2010/05/29"_s);
    const qsizetype oldest = html.indexOf(u"2009/07/06"_s);
    // Newest first: 2023 before 2010 before 2009.
    EXPECT_TRUE(newest >= 0 && newest < middle && middle < oldest) << newest << " " << middle << " " << oldest;
    EXPECT_TRUE(html.contains(u"<a href=\"https://b.example/e/new?a=1&amp;b=2\">新しい記事🍣</a>"_s));
    EXPECT_TRUE(html.contains(u"<a href=\"http://b.example/e/old\">古い記事</a>"_s));
    EXPECT_TRUE(html.contains(u"日付不明"_s));
    // The two entries of 40327.5 tie on date; the one listed first must come first.
    const qsizetype sameDateSmallerId = html.indexOf(u"&lt;script&gt;&amp;"_s);
    const qsizetype sameDateLargerId = html.indexOf(u"引用符"_s);
    EXPECT_TRUE(sameDateSmallerId >= 0 && sameDateSmallerId < sameDateLargerId)
        << sameDateSmallerId << " " << sameDateLargerId;
    // A quote in an address ends no attribute.
    EXPECT_FALSE(html.contains(u"\"><"_s));
    // A CR LF in the body becomes "<br>" followed by one LF.
    EXPECT_TRUE(html.contains(u"一<br>\n二"_s));
    // Downloaded text is never markup, and a script address is no link.
    EXPECT_TRUE(html.contains(u"<td>&lt;script&gt;&amp;&quot;&#39;&lt;/script&gt;</td>"_s));
    // No "<script" anywhere, and the javascript: address does not appear even as text.
    EXPECT_FALSE(html.contains(u"<script"_s));
    EXPECT_FALSE(html.contains(u"javascript:"_s));
    EXPECT_TRUE(html.contains(u"&lt;b&gt;太字&lt;/b&gt;"_s));
    EXPECT_TRUE(html.contains(u"一行目<br>"_s));
    // Category names, the placeholder left out.
    EXPECT_TRUE(html.contains(u"<td>日記、A&amp;B</td>"_s));
}

TEST_F(OnePageTemplateTest, WithoutSettingsThePageHasTheDefaultTitleAndNoDescription)
{
    // An empty description counts as none, and no title setting gives the default heading.
    const QString database = THtmlDb::CreateDataFile(project.db(), testsupport::emptyExportDbPath(), {u"説明="_s});
    const QString output = out.filePath(u"toc.html"_s);
    ASSERT_EQ(runTemplate(database, output).exitCode, 0);
    const QString html = QString::fromUtf8(testsupport::readFile(output));
    EXPECT_TRUE(html.contains(u"<h1>ブログの目次</h1>"_s));
    EXPECT_FALSE(html.contains(u"<p>"_s));
}

TEST_F(OnePageTemplateTest, UnreadableDatabaseOrUnwritableOutputFailsWithoutAFile)
{
    const QString database = THtmlDb::CreateDataFile(project.db(), testsupport::emptyExportDbPath(), {});
    // 4096 bytes of 'x', a file that exists but is not a database.
    const QString garbage = out.filePath(u"garbage.mdb"_s);
    testsupport::writeFile(garbage, QByteArray(4096, 'x'));
    const struct
    {
        const char* what;
        QString database;
        QString output;
        rlim_t fileSizeLimit = RLIM_INFINITY;
        // An empty reason matches any message, so only the given cases check the text.
        QString reason = {}; // said in the message when given
    } cases[] = {
        {"missing database", out.filePath(u"missing.mdb"_s), out.filePath(u"a.html"_s)},
        {"not a database", garbage, out.filePath(u"b.html"_s)},
        {"missing output folder", database, out.filePath(u"no/such/c.html"_s)},
        {"output is a folder", database, out.path()},
        {"output past the file size limit", database, out.filePath(u"d.html"_s), 100,
         QString::fromLocal8Bit(std::strerror(EFBIG))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs in a new child, so the file size limit holds only for its own case.
        const TemplateRun run = runTemplate(c.database, c.output, c.fileSizeLimit);
        // A failure of its own, not a crash (-1) nor a signal.
        EXPECT_GT(run.exitCode, 0);
        EXPECT_FALSE(run.stdErr.isEmpty());
        EXPECT_TRUE(run.stdErr.contains(c.reason)) << run.stdErr.toStdString();
    }
    // Afterwards only the garbage file is there: no failed case left a partial or empty page
    // behind.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList({u"garbage.mdb"_s}));
}

} // namespace
