/*
 * Runs the blog-type script's category functions on a fetched page. Unlike the entry parser, it
 * raises nothing, and the caller must check HasError after each call.
 */
#include "engine/Tcategoryparser.h"

#include "engine/Tscriptcontroller.h"

TCategoryParser::TCategoryParser()
    : m_script(std::make_unique<TScriptController>())
{ }

TCategoryParser::~TCategoryParser() = default;

void TCategoryParser::SetScript(const QString& language, const QString& code)
{
    m_script->SetScript(language, code);
}

QStringList TCategoryParser::GetEntryUrls(const QString& page)
{
    return SplitLines(m_script->CallFunctionWithText(QStringLiteral("GetEntryUrl"), page));
}

QString TCategoryParser::GetNextCategoryUrl(const QString& page)
{
    return m_script->CallFunctionWithText(QStringLiteral("GetNextCategoryUrl"), page);
}

bool TCategoryParser::HasError() const
{
    return m_script->HasError();
}

QString TCategoryParser::GetErrorMessage() const
{
    return m_script->GetErrorMessage();
}

QStringList TCategoryParser::SplitLines(const QString& text)
{
    QStringList lines;
    // Text after a NUL is ignored. Lines split at CR, LF or CR LF: "a\r\nb\n" gives "a" and "b"
    // with no empty last line, while "a\n\nb" keeps an empty middle line.
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    const qsizetype size = zero < 0 ? text.size() : zero;
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        lines.append(text.mid(start, end - start));
        if (end < size && text.at(end) == u'\r' && end + 1 < size && text.at(end + 1) == u'\n')
            ++end;
        start = end + 1;
    }
    return lines;
}
