/*
 * Keeps the process's one TAppConfig, created on first use by GetInstance, and moves its fields to
 * and from an INI file through TMemIniFile. Paths are built from the platform's application-data
 * folder, a fixed vendor folder and a program title. GetIniPath uses the running program's name,
 * while ReadDatabasePassword uses the main program's title, so other programs read the main one's
 * file. Load reads every field, while Save writes only the proxy and pause keys.
 */
#include "engine/Tappconfig.h"

#include "engine/TMemIniFile.h"
#include "engine/Tspecialfolder.h"
#include "platform/Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

constexpr int kApplicationData = 1;

const QString kProxySection = QStringLiteral("HTTP_PROXY");
const QString kUseProxy = QStringLiteral("UseProxy");
const QString kProxyServer = QStringLiteral("ProxyServer");
const QString kProxyPort = QStringLiteral("ProxyPort");
const QString kSleepTime = QStringLiteral("SleepTime");
const QString kDatabaseSection = QStringLiteral("DATABASE");
const QString kPassword = QStringLiteral("Password");

const QString kDefaultServer = QStringLiteral("127.0.0.1");
constexpr int kDefaultPort = 8080;

// The folder of the settings file of the program with this title, or empty when there is no configuration folder.
QString SettingsFolder(const QString& title)
{
    const QString base = TSpecialFolder::GetPath(kApplicationData);
    if (base.isEmpty())
        return {};
    // A slash is added only when the base lacks one, so "/home/u/.config" and "/home/u/.config/"
    // both give a single separator.
    return base + (base.endsWith(u'/') ? QString() : QStringLiteral("/")) + QStringLiteral("Tarnwell/") + title;
}

std::unique_ptr<TAppConfig>& Holder()
{
    // A function-local static: it starts empty, GetInstance fills it on first use, and it is
    // destroyed at process exit.
    static std::unique_ptr<TAppConfig> instance;
    return instance;
}

} // namespace

TAppConfig* TAppConfig::GetInstance()
{
    std::unique_ptr<TAppConfig>& instance = Holder();
    if (!instance)
        instance = std::make_unique<TAppConfig>();
    return instance.get();
}

TAppConfig::TAppConfig()
{
    SetDefaults();
}

void TAppConfig::SetDefaults()
{
    m_useProxy = false;
    m_proxyServer = kDefaultServer;
    m_proxyPort = kDefaultPort;
    m_sleepTime = 0;
    m_databasePassword.clear();
}

QString TAppConfig::GetIniPath()
{
    const QString title = QCoreApplication::applicationName();
    const QString folder = SettingsFolder(title);
    // Without a configuration folder the path would start at the root of the file system.
    if (folder.isEmpty())
        throw Exception(QStringLiteral("設定ファイルを置くフォルダが見つかりません。"));
    // A folder that cannot be made shows when the file is saved.
    QDir().mkpath(folder);
    return folder + u'/' + title + QStringLiteral(".ini");
}

void TAppConfig::Load(const QString& path)
{
    const TMemIniFile ini(path);
    m_useProxy = ini.ReadBool(kProxySection, kUseProxy, false);
    m_proxyServer = ini.ReadString(kProxySection, kProxyServer, kDefaultServer);
    m_proxyPort = ini.ReadInteger(kProxySection, kProxyPort, kDefaultPort);
    // Goes through SetSleepTime so that a negative value in the file becomes 0.
    SetSleepTime(ini.ReadInteger(kProxySection, kSleepTime, 0));
    m_databasePassword = ini.ReadString(kDatabaseSection, kPassword, QString());
}

void TAppConfig::Save(const QString& path) const
{
    // The existing file is read first, so its other sections and keys, the DATABASE password among
    // them, are written back unchanged by UpdateFile.
    TMemIniFile ini(path);
    ini.WriteBool(kProxySection, kUseProxy, m_useProxy);
    ini.WriteString(kProxySection, kProxyServer, m_proxyServer);
    ini.WriteInteger(kProxySection, kProxyPort, m_proxyPort);
    ini.WriteInteger(kProxySection, kSleepTime, m_sleepTime);
    ini.UpdateFile();
}

QString TAppConfig::ReadDatabasePassword()
{
    // Uses the main program's title rather than this process's name, so any program finds the main
    // program's file.
    const QString title = MainProgramTitle.toString();
    const QString folder = SettingsFolder(title);
    if (folder.isEmpty())
        return {};
    const QString path = folder + u'/' + title + QStringLiteral(".ini");
    if (!QFileInfo::exists(path))
        return {};
    return TMemIniFile(path).ReadString(kDatabaseSection, kPassword, QString());
}
