/*
 * Throws an Exception with a Japanese message and checks that what() gives back the literal's
 * exact bytes and that Message() returns the same text.
 */
#include "platform/Exception.h"

#include <gtest/gtest.h>

TEST(Exception, CarriesJapaneseMessageThroughWhat)
{
    try {
        throw Exception(QStringLiteral("データファイルの作成に失敗しました。"));
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "データファイルの作成に失敗しました。");
        EXPECT_EQ(dynamic_cast<const Exception&>(e).Message(), QStringLiteral("データファイルの作成に失敗しました。"));
    }
}
