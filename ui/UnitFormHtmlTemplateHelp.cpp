/*
 * Fills the help list with one row per template name and opens the clicked template's help page.
 * The rows are built from m_templates in order, so SelectedIndex, which is negative when nothing
 * is selected, indexes that vector directly.
 */
#include "ui/UnitFormHtmlTemplateHelp.h"

using namespace Qt::Literals::StringLiterals;

TFormHtmlTemplateHelp::TFormHtmlTemplateHelp(QWidget* owner)
    : THelpListForm(u"HTMLテンプレートのヘルプ"_s, u"HTMLテンプレート"_s, {u"ブログの設定名"_s}, owner)
{
    setObjectName(u"FormHtmlTemplateHelp"_s);
}

TFormHtmlTemplateHelp::~TFormHtmlTemplateHelp() = default;

void TFormHtmlTemplateHelp::SetHtmlTemplates(std::vector<THtmlTemplate> templates)
{
    m_templates = std::move(templates);
    std::vector<QStringList> rows;
    for (const THtmlTemplate& htmlTemplate : m_templates)
        rows.push_back({htmlTemplate.GetName()});
    SetRows(rows);
}

void TFormHtmlTemplateHelp::ListViewBlogClick()
{
    const int index = SelectedIndex();
    if (index >= 0)
        Navigate(m_templates.at(static_cast<size_t>(index)).GetHelpPath());
}
