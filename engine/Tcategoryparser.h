#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class TScriptController;

// Asks the blog-type script for a category page's entry URLs and its next page. Errors are not
// raised: the caller asks HasError after each call.
class TCategoryParser
{
public:
    TCategoryParser();
    ~TCategoryParser();
    TCategoryParser(const TCategoryParser&) = delete;
    TCategoryParser& operator=(const TCategoryParser&) = delete;

    void SetScript(const QString& language, const QString& code);
    QStringList GetEntryUrls(const QString& page);
    QString GetNextCategoryUrl(const QString& page);
    bool HasError() const;
    QString GetErrorMessage() const;

    // Lines end at CR LF, LF or CR; a final line end adds no empty line; a zero character ends the text.
    static QStringList SplitLines(const QString& text);

private:
    std::unique_ptr<TScriptController> m_script;
};
