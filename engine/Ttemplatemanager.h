#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// One HTML template as read from its INI file in the template folder.
class THtmlTemplate
{
public:
    // A missing file gives a template with only its path. Raises Exception when the file exists but cannot be read.
    explicit THtmlTemplate(const QString& path);

    QString GetName() const { return m_name; }
    // The template's program in its folder; empty when the value points outside that folder.
    QString GetExePath() const;
    // The template's help page in its folder; empty when the value points outside that folder.
    QString GetHelpPath() const;
    // The names of the template's settings, in file order.
    const QStringList& GetConfig() const { return m_settings; }

private:
    QString m_path;
    QString m_name;
    QString m_folder; // ends in "/"
    QString m_exe;
    QString m_help;
    QStringList m_settings;
};

// Every template of the template folder beside the program whose name is not empty, in file-name order.
class TTemplateManager
{
public:
    TTemplateManager() = default;
    ~TTemplateManager() = default;

    // A file that cannot be read raises Exception; the templates read before it stay in the list.
    void Load();
    const std::vector<THtmlTemplate>& GetTemplates() const { return m_templates; }

private:
    std::vector<THtmlTemplate> m_templates;
};
