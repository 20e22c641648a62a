#pragma once

#include "engine/Tblogconfig.h"
#include "ui/HelpListForm.h"

#include <vector>

// Every blog type with its one-line help, and the help page of the clicked one.
class TFormBlogTypeHelp : public THelpListForm
{
    Q_OBJECT

public:
    explicit TFormBlogTypeHelp(QWidget* owner);
    ~TFormBlogTypeHelp() override;

    void SetBlogConfigs(std::vector<TBlogConfig> configs);
    void ListViewBlogClick() override;

private:
    std::vector<TBlogConfig> m_configs;
};
