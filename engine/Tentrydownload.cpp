#include "engine/Tentrydownload.h"

#include "engine/TEntryParser.h"
#include "engine/Tdatereader.h"
#include "engine/Tentry.h"
#include "platform/Exception.h"

#include <algorithm>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// How many of the rows have a URL that the run did not reach.
int Unreached(const std::vector<TEntry::Row>& rows, const std::set<QString>& reached)
{
    return static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                          [&reached](const TEntry::Row& row) { return !reached.count(row.url); }));
}

} // namespace

TDownloadRun::Outcome TEntryDownload::Run()
{
    const int sleepTime = ApplySettings();
    // A full run that fails or is cancelled gives the entries it did not reach back after the ones it fetched.
    // Unlike the category run, a failure keeps what was fetched instead of rolling back to a savepoint: each
    // entry cost a page and a pause, and putting the old ones back after them loses nothing.
    std::vector<TEntry::Row> oldRows;
    if (!m_newEntryOnly)
        oldRows = TEntry::LoadRows(m_db, false);
    TEntry::DeleteAll(m_db, m_newEntryOnly);

    QString url = m_startUrl;
    TEntryParser parser;
    try {
        parser.SetScript(m_blogConfig.GetLanguage(), ReadScript(u"ブログのスクリプトファイルが見つかりません。"_s));
        const quint16 codePage = CodePage();

        ShowUrl(url);
        ProcessMessages();
        url = parser.GetRecentEntry(Fetch(url, codePage));
        if (url.isEmpty())
            throw Exception(u"最新エントリーのURLの取得に失敗しました。"_s);
        AddLog(u"OK: "_s + url + u" 最新エントリーのURLを取得しました。"_s);
        Pause(sleepTime);
        ProcessMessages();

        TEntry::Prepared statements(m_db, m_newEntryOnly);
        std::set<QString> visited;
        bool cancelled = false;
        int inserted = 0;
        while (!url.isEmpty()) {
            if (IsCancelled()) {
                cancelled = true;
                break;
            }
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
            CheckFits(u"URL"_s, url, TColumnSize::kUrlCharacters, url);
            const bool stored = statements.Exists(url);
            if (stored && m_newEntryOnly)
                break;
            if (!stored) {
                CheckFits(u"タイトル"_s, parsed.Title, TColumnSize::kTitleCharacters, url);
                const std::optional<double> date = TDateReader::Read(parsed.Date);
                if (!date)
                    AddLog(u"Error: "_s + parsed.Date + u" は日付ではありません。"_s);
                statements.Insert(url, parsed.Title, date.value_or(0.0));
                ++inserted;
            }
            AddLog(u"OK: "_s + url + u' ' + parsed.Title);
            url = parsed.NextUrl;
            Pause(sleepTime);
            ProcessMessages();
        }
        if (m_newEntryOnly) {
            TEntry::MergeNew(m_db);
        } else if (cancelled) {
            PutBack(oldRows);
        } else if (inserted < static_cast<int>(oldRows.size())) {
            // What the walk did not reach is gone once saved; a changed blog layout ends it after one page.
            if (const int unreached = Unreached(oldRows, visited); unreached > 0)
                AddLog(u"以前のエントリーのうち %1 件は今回たどれませんでした。保存する前に確認してください。"_s.arg(
                    unreached));
        }
        AddLog(u"終了しました。"_s);
        return Outcome::Finished;
    } catch (const Exception& error) {
        AddLog(u"Error: "_s + url);
        AddLog(error.Message());
    }
    PutBack(oldRows);
    return Outcome::Failed;
}

void TEntryDownload::PutBack(const std::vector<TEntry::Row>& oldRows)
{
    if (oldRows.empty())
        return;
    try {
        const int kept = TEntry::AppendMissing(m_db, oldRows);
        if (kept > 0)
            AddLog(u"取得できなかった以前のエントリー %1 件はそのまま残しました。"_s.arg(kept));
    } catch (const Exception& error) {
        AddLog(error.Message());
    }
}
