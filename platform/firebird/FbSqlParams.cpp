/*
 * Rewrites :NAME parameters to ? marks in one left-to-right pass. At each position, skipVerbatim
 * first copies any literal, quoted identifier or comment whole. Otherwise a parameter is replaced
 * and its upper-cased name collected, and any other word is copied whole. For example, "where id =
 * :id" gives "where id = ?" and the names [ID].
 */
#include "platform/firebird/FbSqlParams.h"

namespace fb {

namespace {

bool isNameStart(QChar c)
{
    // Only ASCII letters and underscore start a name.
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || c == QLatin1Char('_');
}

bool isNamePart(QChar c)
{
    return isNameStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('$');
}

QChar closingDelimiter(QChar open)
{
    // Opening brackets close with their partner; any other delimiter closes itself, as in
    // q'!...!'.
    switch (open.unicode()) {
    case '(':
        return QLatin1Char(')');
    case '{':
        return QLatin1Char('}');
    case '[':
        return QLatin1Char(']');
    case '<':
        return QLatin1Char('>');
    default:
        return open;
    }
}

// Index just past the end of what starts at i and must be copied unchanged, or i when nothing does.
qsizetype skipVerbatim(const QString& s, qsizetype i)
{
    const qsizetype n = s.size();
    const QChar c = s[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        // A doubled quote stays inside: it simply closes and reopens.
        const qsizetype end = s.indexOf(c, i + 1);
        // A doubled quote, as in 'it''s', is read as two literals, 'it' and 's', copied one after
        // the other with the same result. An unclosed literal runs to the end of the text.
        return end < 0 ? n : end + 1;
    }
    if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
        const qsizetype end = s.indexOf(QLatin1Char('\n'), i + 2);
        // The newline is copied as part of the comment; a comment with no newline runs to the end.
        return end < 0 ? n : end + 1;
    }
    if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
        const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    // q'<delimiter>...<delimiter>' literal
    if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && (i == 0 || !isNamePart(s[i - 1])) && i + 2 < n
        && s[i + 1] == QLatin1Char('\'')) {
        // The q must start a word, so "seq'..." is not a literal; q'{a'b}' ends at the }' pair.
        const QChar close = closingDelimiter(s[i + 2]);
        for (qsizetype j = i + 3; j + 1 < n; ++j) {
            if (s[j] == close && s[j + 1] == QLatin1Char('\''))
                return j + 2;
        }
        return n;
    }
    return i;
}

} // namespace

TranslatedSql TranslateParams(const QString& sql)
{
    TranslatedSql result;
    result.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype verbatimEnd = skipVerbatim(sql, i);
        if (verbatimEnd > i) {
            result.sql += QStringView(sql).mid(i, verbatimEnd - i);
            i = verbatimEnd;
            continue;
        }
        const QChar c = sql[i];
        // The colon must be followed by a name start and must not follow a name character, so
        // "a:b" and ":1" stay as they are.
        if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql[i + 1]) && (i == 0 || !isNamePart(sql[i - 1]))) {
            qsizetype end = i + 1;
            while (end < n && isNamePart(sql[end]))
                ++end;
            // Upper-cased here, so SetSql can compare names with plain equality.
            result.names.append(sql.mid(i + 1, end - i - 1).toUpper());
            result.sql += QLatin1Char('?');
            i = end;
            continue;
        }
        if (isNamePart(c)) {
            // Copy a whole word so a q inside a name never starts a literal.
            qsizetype end = i + 1;
            while (end < n && isNamePart(sql[end]))
                ++end;
            result.sql += QStringView(sql).mid(i, end - i);
            i = end;
            continue;
        }
        result.sql += c;
        ++i;
    }
    return result;
}

} // namespace fb
