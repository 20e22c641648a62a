/*
 * Runs the blog-type script's entry functions on a fetched page through a TScriptController that
 * this object owns. Each single-function getter goes through Call, which turns a script error into
 * an Exception right after that call. Parse instead asks for date, title and next URL in one
 * request and checks the error once. SetScript must come before any getter, and titles from either
 * path pass through TrimTitle.
 */
#include "engine/TEntryParser.h"

#include "engine/Tscriptcontroller.h"
#include "platform/Exception.h"

#include <QStringList>

TEntryParser::TEntryParser()
    : m_script(std::make_unique<TScriptController>())
{ }

TEntryParser::~TEntryParser() = default;

void TEntryParser::SetScript(const QString& language, const QString& code)
{
    m_script->SetScript(language, code);
}

QString TEntryParser::GetRecentEntry(const QString& page)
{
    return Call(QStringLiteral("GetRecentEntry"), page);
}

QString TEntryParser::GetDate(const QString& page)
{
    return Call(QStringLiteral("GetDate"), page);
}

QString TEntryParser::GetTitle(const QString& page)
{
    return TrimTitle(Call(QStringLiteral("GetTitle"), page));
}

QString TEntryParser::GetNextUrl(const QString& page)
{
    return Call(QStringLiteral("GetNextUrl"), page);
}

TParsedEntry TEntryParser::Parse(const QString& page)
{
    // One request for the three calls: the page crosses to the script's process once.
    const QStringList values = m_script->CallFunctionsWithText(
        {QStringLiteral("GetDate"), QStringLiteral("GetTitle"), QStringLiteral("GetNextUrl")}, page);
    if (m_script->HasError())
        throw Exception(m_script->GetErrorMessage());
    TParsedEntry entry;
    // QStringList::value returns an empty string past the end, so a script that gives fewer than
    // three results leaves the later fields empty instead of failing.
    entry.Date = values.value(0);
    entry.Title = TrimTitle(values.value(1));
    entry.NextUrl = values.value(2);
    return entry;
}

bool TEntryParser::HasError() const
{
    return m_script->HasError();
}

QString TEntryParser::GetErrorMessage() const
{
    return m_script->GetErrorMessage();
}

QString TEntryParser::TrimTitle(const QString& title)
{
    qsizetype begin = 0;
    qsizetype end = title.size();
    // Example: "\t Title \n" gives "Title"; an all-blank title makes begin reach end, and the
    // result is empty.
    while (begin < end && title.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && title.at(end - 1).unicode() <= 0x20)
        --end;
    return title.mid(begin, end - begin);
}

QString TEntryParser::Call(const QString& function, const QString& page)
{
    const QString result = m_script->CallFunctionWithText(function, page);
    if (m_script->HasError())
        throw Exception(m_script->GetErrorMessage());
    return result;
}
