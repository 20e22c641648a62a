/*
 * A download dialog with two progress bars, one for categories and one for entries. It hands the
 * caller's category list, the blog setting and the database to a category download, and records
 * whether that run finished.
 */
#include "ui/UnitFormDownloadCategory.h"

#include "engine/Tcategorydownload.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Qt draws a range of 0 to 0 as a moving busy indicator; a bar with nothing to count stays empty.
void ShowOnBar(QProgressBar* bar, int value, int maximum)
{
    bar->setRange(0, std::max(maximum, 1));
    bar->setValue(value);
}

} // namespace

TFormDownloadCategory::TFormDownloadCategory(Prompter& prompter, QWidget* owner)
    : TDownloadDialogBase(prompter, QStringLiteral("FormDownloadCategory"), QStringLiteral("カテゴリの取得"), owner)
    , ProgressBarCategory(new QProgressBar(this))
    , ProgressBarEntry(new QProgressBar(this))
{
    // Both bars start at 0 of 100 with no text, so they show empty until the first progress report
    // arrives.
    for (QProgressBar* bar : {ProgressBarCategory, ProgressBarEntry}) {
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        bar->setValue(0);
        ExtraLayout()->addWidget(bar);
    }
    ProgressBarCategory->setObjectName(QStringLiteral("ProgressBarCategory"));
    ProgressBarEntry->setObjectName(QStringLiteral("ProgressBarEntry"));
    StartWhenIdle();
}

TFormDownloadCategory::~TFormDownloadCategory() = default;

void TFormDownloadCategory::DownloadIdle()
{
    RunOnce([this] {
        TDownloadHooks hooks = Hooks();
        // The base's hooks are copied and only Progress is replaced, to drive the two bars.
        hooks.Progress = [this](const TDownloadProgress& progress) {
            ShowOnBar(ProgressBarCategory, progress.category, progress.categoryMax);
            ShowOnBar(ProgressBarEntry, progress.entry, progress.entryMax);
        };
        TCategoryDownload run(*m_db, IdHTTP1, ReadSettings(), std::move(hooks));
        run.SetBlogConfig(m_blogConfig);
        run.SetCategories(m_categories);
        // Only the Finished outcome sets the flag, which the main window reads after exec returns.
        m_linksRewritten = run.Run() == TDownloadRun::Outcome::Finished;
    });
}
