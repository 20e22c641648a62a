/*
 * Checks that TranslateParams replaces each :name placeholder with ? and returns the names
 * upper-cased, in order and with repeats kept. A colon is left alone inside quoted literals,
 * double-quoted identifiers, line and block comments, q'{...}' strings, and an unterminated
 * literal. It is also left alone when a digit or a non-ASCII letter follows it.
 */
#include "platform/firebird/FbSqlParams.h"

#include <gtest/gtest.h>

namespace {

// One statement, the text expected back, and the expected names joined by commas; an empty string
// means no parameter.
struct Case
{
    const char* sql;
    const char* translated;
    const char* names; // comma-separated
};

TEST(FbSqlParams, TranslatesNamesOutsideLiteralsIdentifiersAndComments)
{
    const Case cases[] = {
        {"select * from t where a=:A and b = :b_2", "select * from t where a=? and b = ?", "A,B_2"},
        {"values(:URL, :COMMENT)", "values(?, ?)", "URL,COMMENT"},
        {"where a=:X or b=:x", "where a=? or b=?", "X,X"},
        {"select ':X' from t where a = :Y", "select ':X' from t where a = ?", "Y"},
        {"select 'it''s :X' , :Y", "select 'it''s :X' , ?", "Y"},
        {"select \":X\" from t", "select \":X\" from t", ""},
        {"select 1 -- :X\n, :Y", "select 1 -- :X\n, ?", "Y"},
        {"select /* :X */ :Y", "select /* :X */ ?", "Y"},
        {"select q'{:X}' , :Y", "select q'{:X}' , ?", "Y"},
        {"select abq':X'", "select abq':X'", ""},
        {"a = :1", "a = :1", ""},
        {"select 'unterminated :X", "select 'unterminated :X", ""},
        {"select :日本", "select :日本", ""},
    };
    for (const Case& c : cases) {
        const fb::TranslatedSql result = fb::TranslateParams(QString::fromUtf8(c.sql));
        // The input statement is printed with each failure so that the case can be found.
        EXPECT_EQ(result.sql, QString::fromUtf8(c.translated)) << c.sql;
        EXPECT_EQ(result.names.join(QLatin1Char(',')), QLatin1String(c.names)) << c.sql;
    }
}

} // namespace
