/*
 * Holds what a download run needs around its pages: it sets the proxy and headers on the HTTP
 * client, and it finds the blog type's code page and script. Log, URL display, message processing,
 * pause, cancellation, fetching and progress all go through the window's hooks. Each hook wrapper
 * first checks that the hook is set, and otherwise does nothing, sleeps with the system, reports
 * no cancellation or downloads through the run's own client. CheckFits compares a value's length
 * with a column's limit before the value is stored.
 */
#include "engine/Tdownloadrun.h"

#include "engine/Tcodepage.h"
#include "engine/Thttputility.h"
#include "platform/Exception.h"
#include "platform/charset/IcuConverter.h"
#include "platform/http/HttpClient.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

TDownloadRun::TDownloadRun(TLdbDb& db, HttpClient& client, const TDownloadSettings& settings, TDownloadHooks hooks)
    : m_db(db)
    , m_client(client)
    , m_settings(settings)
    , m_hooks(std::move(hooks))
{ }

QString TDownloadRun::RepeatLine(const QString& url)
{
    return u"取得済みのページに戻ったため終了します: "_s + url;
}

void TDownloadRun::CheckFits(const QString& what, const QString& value, qsizetype limit, const QString& pageUrl)
{
    // The UTF-16 length is never below the character count, so a value this short fits without a
    // scan.
    if (value.size() <= limit)
        return;
    // The database counts characters: a surrogate pair is one, and so is a lone surrogate (stored as U+FFFD).
    qsizetype characters = value.size();
    // Each high surrogate followed by a low one counts once: 10 code units holding two pairs make
    // 8 characters. A lone surrogate still counts as one.
    for (qsizetype i = 0; i + 1 < value.size(); ++i) {
        if (value.at(i).isHighSurrogate() && value.at(i + 1).isLowSurrogate()) {
            --characters;
            ++i;
        }
    }
    if (characters > limit)
        throw Exception(u"%1が長すぎるため保存できません（%2 文字、保存できるのは %3 文字まで）: %4"_s.arg(
            what, QString::number(characters), QString::number(limit), pageUrl));
}

int TDownloadRun::ApplySettings()
{
    m_client.SetAccept(QStringLiteral("text/html, */*"));
    m_client.SetUserAgent(QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    if (m_settings.useProxy)
        m_client.SetProxy(m_settings.proxyServer, m_settings.proxyPort);
    else
        m_client.SetDirect();
    return std::max(0, m_settings.sleepTime);
}

quint16 TDownloadRun::CodePage() const
{
    return TCodePage::GetInstance()->GetCodePage(m_blogConfig.GetEncode());
}

QString TDownloadRun::ReadScript(const QString& missingMessage) const
{
    const QString path = ScriptPath();
    // An empty path or a path to a directory counts as missing and raises the caller's message.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw Exception(missingMessage);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("ファイル \"%1\" を開けません (%2)").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // An error during readAll is raised here, so a partly read file never becomes the script.
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("ファイル \"%1\" を読み込めません (%2)").arg(path, file.errorString()));
    return DecodeTextFile(bytes).text;
}

void TDownloadRun::AddLog(const QString& line) const
{
    if (m_hooks.AddLog)
        m_hooks.AddLog(line);
}

void TDownloadRun::ShowUrl(const QString& url) const
{
    if (m_hooks.ShowUrl)
        m_hooks.ShowUrl(url);
}

void TDownloadRun::ProcessMessages() const
{
    if (m_hooks.ProcessMessages)
        m_hooks.ProcessMessages();
}

void TDownloadRun::Pause(int milliseconds) const
{
    // A Pause hook takes over for every value, 0 and negative ones too; the system sleep runs only
    // for positive values.
    if (m_hooks.Pause)
        m_hooks.Pause(milliseconds);
    else if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

bool TDownloadRun::IsCancelled() const
{
    return m_hooks.IsCancelled && m_hooks.IsCancelled();
}

QString TDownloadRun::Fetch(const QString& url, quint16 codePage) const
{
    // A Fetch hook replaces the client download entirely, and it gets the same URL and code page.
    if (m_hooks.Fetch)
        return m_hooks.Fetch(url, codePage);
    return THttpUtility::DownloadWithClient(url, m_client, codePage);
}

void TDownloadRun::Report(const TDownloadProgress& progress) const
{
    if (m_hooks.Progress)
        m_hooks.Progress(progress);
}
