#include "ui/UnitFormDownloadCategory.h"

#include "engine/Tcategorydownload.h"

#include <QProgressBar>
#include <QVBoxLayout>

TFormDownloadCategory::TFormDownloadCategory(Prompter& prompter, QWidget* owner)
    : TDownloadDialogBase(prompter, owner, QStringLiteral("FormDownloadCategory"), QStringLiteral("カテゴリの取得"))
    , ProgressBarCategory(new QProgressBar(this))
    , ProgressBarEntry(new QProgressBar(this))
{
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
        hooks.Progress = [this](const TDownloadProgress& progress) {
            ProgressBarCategory->setRange(0, progress.categoryMax);
            ProgressBarCategory->setValue(progress.category);
            ProgressBarEntry->setRange(0, progress.entryMax);
            ProgressBarEntry->setValue(progress.entry);
        };
        TCategoryDownload run(*m_db, IdHTTP1, std::move(hooks));
        run.SetBlogConfig(m_blogConfig);
        run.SetCategories(m_categories);
        m_linksRewritten = run.Run() == TDownloadRun::Outcome::Finished;
    });
}
