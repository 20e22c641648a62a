#pragma once

#include <QString>

#include <vector>

// One blog type as read from its INI file in the blog folder.
class TBlogConfig
{
public:
    TBlogConfig() = default;
    // Reads the blog-type file at path; a missing file gives the defaults. Raises Exception when the file exists
    // but cannot be read.
    explicit TBlogConfig(const QString& path);

    QString GetName() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    // The help page in the blog-type file's folder; empty when the value points outside that folder.
    QString GetHelpPath() const;
    void SetHelp(const QString& help) { m_help = help; }
    QString GetSimpleText() const { return m_simpleText; }
    void SetSimpleText(const QString& text) { m_simpleText = text; }
    QString GetEncode() const { return m_encode; }
    void SetEncode(const QString& encode) { m_encode = encode; }
    // The script file in the blog-type file's folder; empty when the value points outside that folder.
    QString GetScriptPath() const;
    void SetScriptFile(const QString& file) { m_scriptFile = file; }
    QString GetLanguage() const { return m_language; }
    void SetLanguage(const QString& language) { m_language = language; }

private:
    QString m_name;
    QString m_help;
    QString m_simpleText;
    QString m_folder;
    QString m_encode;
    QString m_scriptFile;
    QString m_language;
};

// Every blog type of the blog folder beside the program whose name is not empty, in file-name order.
class TBlogConfigManager
{
public:
    TBlogConfigManager() = default;
    ~TBlogConfigManager() = default;

    // A file that cannot be read raises Exception; the blog types read before it stay in the list.
    void Load();
    const std::vector<TBlogConfig>& GetConfigs() const { return m_configs; }
    // The blog type that a project of that blog-type name shows: the first of that name (letter case
    // counts), else the first one; -1 when there is none.
    int IndexForName(const QString& name) const;

private:
    std::vector<TBlogConfig> m_configs;
};
