#pragma once

#include "engine/Ttemplatemanager.h"
#include "ui/HelpListForm.h"

#include <vector>

// Every template, and the help page of the clicked one.
class TFormHtmlTemplateHelp : public THelpListForm
{
    Q_OBJECT

public:
    explicit TFormHtmlTemplateHelp(QWidget* owner);
    ~TFormHtmlTemplateHelp() override;

    void SetHtmlTemplates(std::vector<THtmlTemplate> templates);
    void ListViewBlogClick() override;

private:
    std::vector<THtmlTemplate> m_templates;
};
