/*
 * Hands the URL, blog setting and new-entries-only flag to one entry download. The download uses
 * the base's database, HTTP client, settings and hooks. The outcome of Run is not kept.
 */
#include "ui/UnitFormDownloadEntry.h"

#include "engine/Tentrydownload.h"

TFormDownloadEntry::TFormDownloadEntry(Prompter& prompter, QWidget* owner)
    : TDownloadDialogBase(prompter, QStringLiteral("FormDownloadEntry"), QStringLiteral("エントリーの取得"), owner)
{
    StartWhenIdle();
}

TFormDownloadEntry::~TFormDownloadEntry() = default;

void TFormDownloadEntry::DownloadIdle()
{
    RunOnce([this] {
        TEntryDownload run(*m_db, IdHTTP1, ReadSettings(), Hooks());
        run.SetUrl(m_url);
        run.SetBlogConfig(m_blogConfig);
        run.SetNewEntryOnly(m_newEntryOnly);
        run.Run();
    });
}
