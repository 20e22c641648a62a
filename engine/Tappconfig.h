#pragma once

#include <QString>
#include <QStringView>

// The main program's own settings (proxy, pause between requests): one instance for the process, kept in an INI
// file in the user's configuration folder.
class TAppConfig
{
public:
    // The main program's title: its settings folder and file are named after it.
    static constexpr QStringView MainProgramTitle = u"ブログ目次作成ソフト Kestrix";

    static TAppConfig* GetInstance();

    TAppConfig();
    TAppConfig(const TAppConfig&) = delete;
    TAppConfig& operator=(const TAppConfig&) = delete;

    void SetDefaults();
    // <configuration folder>/Tarnwell/<application title>/<application title>.ini; makes the folder when missing.
    // Raises Exception when there is no configuration folder.
    static QString GetIniPath();
    // Every field from the file; a missing file or key gives the default.
    void Load(const QString& path);
    // Writes the proxy and pause keys; the file's other sections and keys stay.
    void Save(const QString& path) const;

    bool GetUseProxy() const { return m_useProxy; }
    void SetUseProxy(bool value) { m_useProxy = value; }
    QString GetProxyServer() const { return m_proxyServer; }
    void SetProxyServer(const QString& value) { m_proxyServer = value; }
    int GetProxyPort() const { return m_proxyPort; }
    void SetProxyPort(int value) { m_proxyPort = value; }
    int GetSleepTime() const { return m_sleepTime; }
    // A pause below 0 is taken as 0.
    void SetSleepTime(int value) { m_sleepTime = value < 0 ? 0 : value; }
    QString GetDatabasePassword() const { return m_databasePassword; }

    // The database password of the main program's settings file, read only and creating nothing; "" when the
    // file or the key is missing. For programs other than the main one.
    static QString ReadDatabasePassword();

private:
    bool m_useProxy = false;
    QString m_proxyServer;
    int m_proxyPort = 0;
    int m_sleepTime = 0;
    QString m_databasePassword;
};
