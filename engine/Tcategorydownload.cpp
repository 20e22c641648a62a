/*
 * Runs the category download on top of TDownloadRun's fetching, logging and progress helpers. Run
 * clears both category tables inside a savepoint, then for each category inserts its row and
 * follows its pages. For every page it fetches the page, asks the parser for entry URLs, stores
 * them under the category's position, then asks for the next page URL. The savepoint is released
 * only after the loop, so an Exception from the parser, a fetch or a size check returns both
 * tables to their earlier contents.
 */
#include "engine/Tcategorydownload.h"

#include "engine/Tcategory.h"
#include "engine/Tcategoryentry.h"
#include "engine/Tcategoryparser.h"
#include "engine/Tldbdb.h"
#include "platform/Exception.h"

#include <memory>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

void ThrowOnError(const TCategoryParser& parser)
{
    if (parser.HasError())
        throw Exception(parser.GetErrorMessage());
}

} // namespace

TDownloadRun::Outcome TCategoryDownload::Run()
{
    const int count = static_cast<int>(m_categories.size());
    TDownloadProgress progress {0, count, 0, 0};
    Report(progress);
    const int sleepTime = ApplySettings();

    // Unlike the entry run, a failure rolls both tables back instead of keeping what was read: the links of the
    // categories not reached would be gone, and the previous run left them whole.
    TSavepoint savepoint(m_db, u"category_download"_s);
    QString pageUrl;
    try {
        // The script is checked before the tables are touched, so a missing one leaves them as they were.
        auto parser = std::make_unique<TCategoryParser>();
        parser->SetScript(m_blogConfig.GetLanguage(),
                          ReadScript(u"スクリプトファイルが見つかりません。\n"_s + ScriptPath()));
        const quint16 codePage = CodePage();
        TCategory::DeleteAll(m_db);
        // Id 0 is the placeholder row for entries without a category; real categories take ids 1
        // to count, their position plus one.
        TCategory::Insert(m_db, 0, u" "_s, QString());
        TCategoryEntry::DeleteAll(m_db);

        for (int i = 0; i < count; ++i) {
            const TCategoryData& category = m_categories[static_cast<size_t>(i)];
            progress.category = i + 1;
            progress.entry = 0;
            Report(progress);
            pageUrl = category.UrlText();
            // A cancel breaks out to the savepoint release below, so the categories already read
            // are kept and the rest stay missing.
            if (IsCancelled())
                break;
            TCategory::Insert(m_db, i + 1, category.NameText(), category.UrlText());
            // Per category: a page URL seen twice means the script's next-page links loop, so the
            // run logs it and moves on to the next category instead of fetching forever.
            std::set<QString> visited;
            while (!pageUrl.isEmpty() && !IsCancelled()) {
                if (!visited.insert(pageUrl).second) {
                    AddLog(RepeatLine(pageUrl));
                    break;
                }
                ShowUrl(pageUrl);
                ProcessMessages();
                const QString page = Fetch(pageUrl, codePage);
                ProcessMessages();
                const QStringList urls = parser->GetEntryUrls(page);
                ThrowOnError(*parser);
                for (const QString& url : urls)
                    CheckFits(u"エントリーのURL"_s, url, TColumnSize::kUrlCharacters, pageUrl);
                progress.entryMax = static_cast<int>(urls.size());
                Report(progress);
                if (!urls.isEmpty())
                    TCategoryEntry::Insert(m_db, i + 1, std::vector<QString>(urls.begin(), urls.end()));
                AddLog(u"OK: "_s + pageUrl + u' ' + category.NameText());
                ProcessMessages();
                pageUrl = parser->GetNextCategoryUrl(page);
                ThrowOnError(*parser);
            }
            Pause(sleepTime);
        }
        savepoint.Release();
        AddLog(u"終了しました。"_s);
        return Outcome::Finished;
    } catch (const Exception& error) {
        // pageUrl names the page being processed; it is still empty when the script failed before
        // any category started.
        AddLog(u"Error: "_s + pageUrl);
        AddLog(error.Message());
    }
    return Outcome::Failed;
}
