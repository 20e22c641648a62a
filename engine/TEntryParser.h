#pragma once

#include <QString>

#include <memory>

class TScriptController;

// One entry page as the blog-type script reads it.
struct TParsedEntry
{
    QString Date; // as the script gave it; the caller reads the date
    QString Title; // trimmed
    QString NextUrl; // empty on the last entry
};

// Asks the blog-type script for the newest entry's URL and for an entry page's date, title and next URL.
// A script error raises Exception with the host's error text.
class TEntryParser
{
public:
    TEntryParser();
    ~TEntryParser();
    TEntryParser(const TEntryParser&) = delete;
    TEntryParser& operator=(const TEntryParser&) = delete;

    void SetScript(const QString& language, const QString& code);
    QString GetRecentEntry(const QString& page);
    QString GetDate(const QString& page);
    QString GetTitle(const QString& page);
    QString GetNextUrl(const QString& page);
    TParsedEntry Parse(const QString& page);
    bool HasError() const;
    QString GetErrorMessage() const;

    // Drops every leading and trailing character at or below U+0020.
    static QString TrimTitle(const QString& title);

private:
    QString Call(const QString& function, const QString& page);

    std::unique_ptr<TScriptController> m_script;
};
