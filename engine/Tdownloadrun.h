#pragma once

#include "engine/Tblogconfig.h"

#include <QString>

#include <functional>

class HttpClient;
class TLdbDb;

// The settings a run works with, as they stood when it started.
struct TDownloadSettings
{
    bool useProxy = false;
    QString proxyServer;
    int proxyPort = 0;
    // Milliseconds to pause after a page; below 0 counts as 0.
    int sleepTime = 0;
};

// Where the two progress bars of a category download stand.
struct TDownloadProgress
{
    int category = 0;
    int categoryMax = 0;
    int entry = 0;
    int entryMax = 0;
};

// What a download run asks of the window that drives it. Every member may stay empty: no log, no
// messages processed, never cancelled, the system's sleep, the pages through the run's client.
struct TDownloadHooks
{
    std::function<void(const QString& line)> AddLog;
    std::function<void(const QString& url)> ShowUrl;
    std::function<void()> ProcessMessages;
    std::function<void(int milliseconds)> Pause;
    std::function<bool()> IsCancelled;
    std::function<QString(const QString& url, quint16 codePage)> Fetch;
    std::function<void(const TDownloadProgress& progress)> Progress;
};

// What the entry and the category download share: the connection, the HTTP client that the window
// owns, the settings, the blog type and the window's hooks.
class TDownloadRun
{
public:
    TDownloadRun(TLdbDb& db, HttpClient& client, const TDownloadSettings& settings, TDownloadHooks hooks);
    TDownloadRun(const TDownloadRun&) = delete;
    TDownloadRun& operator=(const TDownloadRun&) = delete;

    void SetBlogConfig(const TBlogConfig& blogConfig) { m_blogConfig = blogConfig; }

    enum class Outcome
    {
        Finished, // the walk came to its end or was cancelled
        Failed // the two failure lines were logged
    };

    // The log line of a walk that came back to a page it read before; the walk ends there normally.
    static QString RepeatLine(const QString& url);

    // Raises when value has more characters than a column of limit holds, naming the value (what), the
    // page it came from and the limit: the database's own text names none of them.
    static void CheckFits(const QString& what, const QString& value, qsizetype limit, const QString& pageUrl);

protected:
    ~TDownloadRun() = default;

    // Gives the client the settings' proxy (or none) and the request headers; the pause, never below 0.
    int ApplySettings();
    // The code page of the blog type's encoding name, looked up once per run.
    quint16 CodePage() const;
    // The blog type's script, read by its byte-order mark (dropped) else in the system code page;
    // raises missingMessage when there is no file at the path.
    QString ReadScript(const QString& missingMessage) const;
    QString ScriptPath() const { return m_blogConfig.GetScriptPath(); }

    void AddLog(const QString& line) const;
    void ShowUrl(const QString& url) const;
    void ProcessMessages() const;
    void Pause(int milliseconds) const;
    bool IsCancelled() const;
    QString Fetch(const QString& url, quint16 codePage) const;
    void Report(const TDownloadProgress& progress) const;

    TLdbDb& m_db;
    HttpClient& m_client;
    TDownloadSettings m_settings;
    TDownloadHooks m_hooks;
    TBlogConfig m_blogConfig;
};
