#include "engine/Tkappinfo.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(AppInfo, GivesTheVersionTheRightsNoticeAndNothingPastTheLastKind)
{
    const TkAppInfo info;
    const QString version = info.GetValue(3);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch())
        << version.toStdString();
    EXPECT_TRUE(version.startsWith(QStringLiteral(KESTRIX_VERSION ".")));
    EXPECT_EQ(info.GetValue(10), version);
    EXPECT_TRUE(info.GetValue(5).startsWith(QStringLiteral("Copyright")));
    EXPECT_EQ(info.GetValue(2), QStringLiteral("ブログ目次作成ソフト"));
    EXPECT_FALSE(info.GetValue(9).isEmpty());
    for (const unsigned kind : {0u, 1u, 4u, 6u, 7u, 8u, 11u, 1000u})
        EXPECT_EQ(info.GetValue(kind), QString()) << kind;
}

} // namespace
