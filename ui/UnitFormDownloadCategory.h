#pragma once

#include "engine/Tproject.h"
#include "ui/DownloadDialogBase.h"

#include <vector>

class QProgressBar;

// "カテゴリの取得": runs the category download once, from the first idle moment of its modal loop.
class TFormDownloadCategory : public TDownloadDialogBase
{
    Q_OBJECT

public:
    TFormDownloadCategory(Prompter& prompter, QWidget* owner);
    ~TFormDownloadCategory() override;

    void SetCategories(const std::vector<TCategoryData>& categories) { m_categories = categories; }

    // True once a run has rewritten the category tables (it ended normally or was cancelled): the
    // links of the list's row i then use the id i + 1.
    bool LinksRewritten() const { return m_linksRewritten; }

protected:
    void DownloadIdle() override;

private:
    QProgressBar* ProgressBarCategory;
    QProgressBar* ProgressBarEntry;
    std::vector<TCategoryData> m_categories;
    bool m_linksRewritten = false;
};
