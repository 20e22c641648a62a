/*
 * Fills the help list with one row per blog setting, its name and one-line help, and opens the
 * help page of the clicked setting. The rows are built from m_configs in the same order, so the
 * list's selected index is also the vector index.
 */
#include "ui/UnitFormBlogTypeHelp.h"

using namespace Qt::Literals::StringLiterals;

TFormBlogTypeHelp::TFormBlogTypeHelp(QWidget* owner)
    : THelpListForm(u"ブログの種類のヘルプ"_s, u"ブログの種類"_s, {u"ブログの設定名"_s, u"一行ヘルプ"_s}, owner)
{
    setObjectName(u"FormBlogTypeHelp"_s);
}

TFormBlogTypeHelp::~TFormBlogTypeHelp() = default;

void TFormBlogTypeHelp::SetBlogConfigs(std::vector<TBlogConfig> configs)
{
    m_configs = std::move(configs);
    std::vector<QStringList> rows;
    for (const TBlogConfig& config : m_configs)
        rows.push_back({config.GetName(), config.GetSimpleText()});
    SetRows(rows);
}

void TFormBlogTypeHelp::ListViewBlogClick()
{
    // SelectedIndex is negative when nothing is selected, and then no page opens.
    const int index = SelectedIndex();
    if (index >= 0)
        Navigate(m_configs.at(static_cast<size_t>(index)).GetHelpPath());
}
