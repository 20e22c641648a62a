/*
 * Tests TAppConfig in three areas. GetIniPath derives the settings file from the configuration
 * folder and the application title, and makes its folder. Load and Save handle the four HTTP_PROXY
 * values, and Load also reads the database password. ReadDatabasePassword reads the main program's
 * file. The fixture points XDG_CONFIG_HOME at a temporary folder and sets the application title
 * before each test, so every path lands there, and it restores both environment variables
 * afterwards. LoadedFrom writes an HTTP_PROXY section and loads it into a fresh object, which the
 * value-parsing cases rely on.
 */
#include "engine/Tappconfig.h"
#include "platform/Exception.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// A non-ASCII title checks that the folder and file names carry it unchanged.
const QString kTitle = QStringLiteral("設定のテスト Kestrix");

// The environment of one test: its own configuration folder and application title.
class AppConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // HOME is saved because one test clears it.
        m_savedConfig = qgetenv("XDG_CONFIG_HOME");
        m_savedHome = qgetenv("HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
        // The title names both the folder and the settings file.
        QCoreApplication::setApplicationName(kTitle);
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", m_savedConfig);
        qputenv("HOME", m_savedHome);
    }
    // Mirrors the layout GetIniPath is expected to make under the configuration folder.
    QString Folder(const QString& title = kTitle) const { return m_dir.path() + QStringLiteral("/Tarnwell/") + title; }
    QString IniOf(const QString& title = kTitle) const { return Folder(title) + u'/' + title + QStringLiteral(".ini"); }
    // Loads a fresh instance from the settings file holding these lines of HTTP_PROXY.
    std::unique_ptr<TAppConfig> LoadedFrom(const QByteArray& lines)
    {
        // GetIniPath also creates the folder, so writeFile can put the file there.
        const QString path = TAppConfig::GetIniPath();
        writeFile(path, "[HTTP_PROXY]\r\n" + lines);
        auto config = std::make_unique<TAppConfig>();
        config->Load(path);
        return config;
    }

    QTemporaryDir m_dir;
    QByteArray m_savedConfig;
    QByteArray m_savedHome;
};

TEST_F(AppConfigTest, FirstStartMakesTheFolderButNoFileAndGivesTheDefaults)
{
    // The first call creates the folder but not the file.
    const QString path = TAppConfig::GetIniPath();
    EXPECT_EQ(path, IniOf());
    EXPECT_TRUE(QFileInfo(Folder()).isDir());
    EXPECT_FALSE(QFileInfo::exists(path));

    TAppConfig config;
    config.SetUseProxy(true);
    config.SetProxyServer(QStringLiteral("proxy"));
    config.SetProxyPort(1);
    config.SetSleepTime(5);
    // The setters give non-default values, so the checks show that Load of a missing file resets
    // each one to its default instead of leaving it.
    config.Load(path);
    EXPECT_FALSE(config.GetUseProxy());
    EXPECT_EQ(config.GetProxyServer(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(config.GetProxyPort(), 8080);
    EXPECT_EQ(config.GetSleepTime(), 0);
    EXPECT_EQ(config.GetDatabasePassword(), QString());
    // Load reads without creating the file.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(AppConfigTest, TheSingleInstanceStartsWithTheDefaults)
{
    // GetInstance returns the same object on each call.
    TAppConfig* config = TAppConfig::GetInstance();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(TAppConfig::GetInstance(), config);
    EXPECT_EQ(config->GetProxyPort(), 8080);
}

TEST_F(AppConfigTest, SavingTheDefaultsWritesTheFourKeysInOrder)
{
    const QString path = TAppConfig::GetIniPath();
    // The four HTTP_PROXY keys come in a fixed order, with CRLF line ends and a closing empty
    // line.
    TAppConfig().Save(path);
    EXPECT_EQ(
        readFile(path),
        QByteArray("[HTTP_PROXY]\r\nUseProxy=0\r\nProxyServer=127.0.0.1\r\nProxyPort=8080\r\nSleepTime=0\r\n\r\n"));
}

TEST_F(AppConfigTest, IntegersAreReadInDecimalOrHexadecimalElseTheDefault)
{
    struct Case
    {
        const char* value;
        int port;
    };
    // Decimal with a sign is read, and so is hexadecimal after $, x, 0x or 0X. Anything else gives
    // the default 8080, including an inner blank, a prefix with no digits or a value past the int
    // range. The lowest int is written as -2147483647 - 1 because 2147483648 alone does not fit an
    // int.
    const Case cases[] = {
        {"3128", 3128},  {"+3128", 3128},  {"-1", -1},           {"$1F90", 8080},
        {"x1F90", 8080}, {"0x1F90", 8080}, {"0X1F90", 8080},     {"0x", 8080},
        {"port", 8080},  {"", 8080},       {"2147483648", 8080}, {"-2147483648", -2147483647 - 1},
        {"80 80", 8080}, {"X50", 8080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(LoadedFrom(QByteArray("ProxyPort=") + c.value + "\r\n")->GetProxyPort(), c.port);
    }
    // A SleepTime that is no number falls back to 0.
    EXPECT_EQ(LoadedFrom("SleepTime=letters\r\n")->GetSleepTime(), 0);
    EXPECT_EQ(LoadedFrom("SleepTime=0x10\r\n")->GetSleepTime(), 16);
    // Only the lower-case x stands alone as a hexadecimal prefix.
    EXPECT_EQ(LoadedFrom("SleepTime=X10\r\n")->GetSleepTime(), 0);
    // UseProxy is read as an integer too, so Xa gives the default, false.
    EXPECT_FALSE(LoadedFrom("UseProxy=Xa\r\n")->GetUseProxy());
}

TEST_F(AppConfigTest, UseProxyIsTrueForAnyNumberButZero)
{
    struct Case
    {
        const char* value;
        bool expected;
    };
    // true is no number, so it gives the default 0.
    const Case cases[] = {{"1", true}, {"2", true}, {"-1", true}, {"0", false}, {"true", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(LoadedFrom(QByteArray("UseProxy=") + c.value + "\r\n")->GetUseProxy(), c.expected);
    }
}

TEST_F(AppConfigTest, ADirectConnectionIsSavedAndReadBackAsAnEmptyServerAndPortZero)
{
    // A direct connection has no server and port 0, and both must survive a round trip.
    const QString path = TAppConfig::GetIniPath();
    TAppConfig config;
    config.SetUseProxy(false);
    config.SetProxyServer(QString());
    config.SetProxyPort(0);
    config.Save(path);
    EXPECT_EQ(readFile(path),
              QByteArray("[HTTP_PROXY]\r\nUseProxy=0\r\nProxyServer=\r\nProxyPort=0\r\nSleepTime=0\r\n\r\n"));

    TAppConfig next;
    // Empty and zero come back instead of the defaults, so a present empty value differs from a
    // missing key.
    next.Load(path);
    EXPECT_FALSE(next.GetUseProxy());
    EXPECT_EQ(next.GetProxyServer(), QString());
    EXPECT_EQ(next.GetProxyPort(), 0);
}

TEST_F(AppConfigTest, APauseBelowZeroIsTakenAsZero)
{
    // Load raises negative pauses to 0, and the setter below does the same.
    EXPECT_EQ(LoadedFrom("SleepTime=-5\r\n")->GetSleepTime(), 0);
    EXPECT_EQ(LoadedFrom("SleepTime=250\r\n")->GetSleepTime(), 250);
    TAppConfig config;
    config.SetSleepTime(-5);
    EXPECT_EQ(config.GetSleepTime(), 0);
}

TEST_F(AppConfigTest, SavingKeepsOtherSectionsAndWritesTheKeysInTheirOwnLetterCase)
{
    const QString path = TAppConfig::GetIniPath();
    // The file has a comment line, a database section, and the proxy keys in other letter cases
    // with an unknown key among them.
    writeFile(path,
              "; kept by nobody\r\n[database]\r\npassword=secret\r\n\r\n[http_proxy]\r\nuseproxy=1\r\n"
              "PROXYSERVER=host\r\nextra=1\r\nproxyport=3128\r\n");
    TAppConfig config;
    config.Load(path);
    EXPECT_TRUE(config.GetUseProxy());
    EXPECT_EQ(config.GetProxyServer(), QStringLiteral("host"));
    EXPECT_EQ(config.GetProxyPort(), 3128);
    // Load also takes the database password from the same file.
    EXPECT_EQ(config.GetDatabasePassword(), QStringLiteral("secret"));

    config.SetSleepTime(100);
    // Save drops the comment but keeps the database section and the extra key in place. It
    // rewrites matched keys in TAppConfig's own letter case, keeps the section header's case and
    // appends the missing SleepTime.
    config.Save(path);
    EXPECT_EQ(readFile(path),
              QByteArray("[database]\r\npassword=secret\r\n\r\n[http_proxy]\r\nUseProxy=1\r\nProxyServer=host\r\n"
                         "extra=1\r\nProxyPort=3128\r\nSleepTime=100\r\n\r\n"));
}

TEST_F(AppConfigTest, ALineBreakInTheServerIsRefusedAndTheFileStays)
{
    const QString path = TAppConfig::GetIniPath();
    writeFile(path, "[HTTP_PROXY]\r\nProxyServer=old\r\n");
    TAppConfig config;
    // A CRLF in the server would start a new section in the file.
    config.SetProxyServer(QStringLiteral("host\r\n[Injected]"));
    EXPECT_THROW(config.Save(path), Exception);
    // Save raises before anything is written.
    EXPECT_EQ(readFile(path), QByteArray("[HTTP_PROXY]\r\nProxyServer=old\r\n"));
}

TEST_F(AppConfigTest, TheDatabasePasswordIsReadFromTheMainProgramsFileCreatingNothing)
{
    // The main program's title must differ from this test's, or both would read the same file.
    const QString title = TAppConfig::MainProgramTitle.toString();
    ASSERT_NE(title, kTitle);
    // Nothing exists yet, and reading the password creates no folder.
    EXPECT_EQ(TAppConfig::ReadDatabasePassword(), QString());
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty());

    ASSERT_TRUE(QDir().mkpath(Folder(title)));
    ASSERT_TRUE(QDir().mkpath(Folder()));
    // The main program's file holds the password to find, and this application's file holds a
    // decoy.
    writeFile(IniOf(title), "[HTTP_PROXY]\r\nUseProxy=1\r\n[DATABASE]\r\nPassword=masterkey\r\n");
    writeFile(IniOf(), "[DATABASE]\r\nPassword=not this one\r\n");
    EXPECT_EQ(TAppConfig::ReadDatabasePassword(), QStringLiteral("masterkey"));
}

TEST_F(AppConfigTest, WithoutAConfigurationFolderThePathIsRefused)
{
    // With both variables empty there is no configuration folder to build the path from.
    qputenv("XDG_CONFIG_HOME", QByteArray());
    qputenv("HOME", QByteArray());
    EXPECT_THROW(TAppConfig::GetIniPath(), Exception);
    EXPECT_EQ(TAppConfig::ReadDatabasePassword(), QString());
    // No folder is created at the filesystem root from the empty base.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/Tarnwell")));
}

} // namespace
