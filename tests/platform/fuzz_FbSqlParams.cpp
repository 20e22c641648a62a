#include "platform/firebird/FbSqlParams.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Random texts of the characters that matter to the translation: every parameter found becomes one
// '?', nothing else changes length, and nothing is read past the end of an unterminated literal.
TEST(FbSqlParamsFuzz, RandomTextsKeepTheirShapeAndCountTheirParameters)
{
    const QString alphabet = QStringLiteral("':\"-/*q{}\n ab_1$X?あ");
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        QString sql;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            sql += alphabet[static_cast<qsizetype>(random() % alphabet.size())];
        const fb::TranslatedSql result = fb::TranslateParams(sql);
        const qsizetype added = result.sql.count(QLatin1Char('?')) - sql.count(QLatin1Char('?'));
        ASSERT_EQ(added, result.names.size()) << sql.toStdString();
        qsizetype removed = 0;
        for (const QString& name : result.names) {
            ASSERT_FALSE(name.isEmpty());
            removed += name.size(); // ":NAME" became "?"
        }
        ASSERT_EQ(result.sql.size(), sql.size() - removed) << sql.toStdString();
    }
}

} // namespace
