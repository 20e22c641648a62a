#include "engine/Tentrydownload.h"

#include "engine/TEntryParser.h"
#include "engine/Tappconfig.h"
#include "engine/Tcodepage.h"
#include "engine/Tdatereader.h"
#include "engine/Tentry.h"
#include "platform/Exception.h"

#include <set>

using namespace Qt::Literals::StringLiterals;

TDownloadRun::Outcome TEntryDownload::Run()
{
    const int sleepTime = ApplySettings(*TAppConfig::GetInstance());
    // A full run that fails gives the entries it did not reach back after the ones it fetched.
    std::vector<TEntry::Row> oldRows;
    if (!m_newEntryOnly)
        oldRows = TEntry::LoadRows(m_db, false);
    TEntry::DeleteAll(m_db, m_newEntryOnly);

    QString url = m_startUrl;
    TEntryParser parser;
    try {
        parser.SetScript(m_blogConfig.GetLanguage(), ReadScript(u"ブログのスクリプトファイルが見つかりません。"_s));
        const quint16 codePage = TCodePage::GetInstance()->GetCodePage(m_blogConfig.GetEncode());

        ShowUrl(url);
        ProcessMessages();
        url = parser.GetRecentEntry(Fetch(url, codePage));
        if (url.isEmpty())
            throw Exception(u"最新エントリーのURLの取得に失敗しました。"_s);
        AddLog(u"OK: "_s + url + u" 最新エントリーのURLを取得しました。"_s);
        Pause(sleepTime);
        ProcessMessages();

        std::set<QString> visited;
        while (!url.isEmpty()) {
            if (IsCancelled())
                break;
            if (!visited.insert(url).second) {
                AddLog(RepeatLine(url));
                break;
            }
            ShowUrl(url);
            ProcessMessages();
            const QString page = Fetch(url, codePage);
            ProcessMessages();
            const TParsedEntry parsed = parser.Parse(page);
            if (parsed.Date.isEmpty() && parsed.Title.isEmpty())
                throw Exception(u"ERROR: "_s + url);
            const bool stored = TEntry::Exists(m_db, url);
            if (stored && m_newEntryOnly)
                break;
            if (!stored) {
                const std::optional<double> date = TDateReader::Read(parsed.Date);
                if (!date)
                    AddLog(u"Error: "_s + parsed.Date + u" は日付ではありません。"_s);
                TEntry::Insert(m_db, url, parsed.Title, date.value_or(0.0), m_newEntryOnly);
            }
            AddLog(u"OK: "_s + url + u' ' + parsed.Title);
            url = parsed.NextUrl;
            Pause(sleepTime);
            ProcessMessages();
        }
        if (m_newEntryOnly)
            TEntry::MergeNew(m_db);
        AddLog(u"終了しました。"_s);
        return Outcome::Finished;
    } catch (const Exception& error) {
        AddLog(u"Error: "_s + url);
        AddLog(error.Message());
    }
    if (!oldRows.empty()) {
        try {
            const int kept = TEntry::AppendMissing(m_db, oldRows);
            if (kept > 0)
                AddLog(u"取得できなかった以前のエントリー %1 件を後ろに戻しました。"_s.arg(kept));
        } catch (const Exception& error) {
            AddLog(error.Message());
        }
    }
    return Outcome::Failed;
}
