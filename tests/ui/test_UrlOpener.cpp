/*
 * Checks that OpenWebUrl passes only http and https URLs that have a host to the opener, whatever
 * the scheme's letter case, and returns whether it did. Every other scheme, an empty string or a
 * URL without a scheme is refused without calling the opener.
 */
#include "tests/ui/UiTestSupport.h"
#include "ui/UrlOpener.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;

TEST(UrlOpener, OnlyWebUrlsReachTheOpener)
{
    struct Case
    {
        QString url;
        bool opened;
    };
    const Case cases[] = {
        {u"http://blog.example/entry/1"_s, true}, {u"https://blog.example/entry/1?a=1&b=2#c"_s, true},
        {u"HTTPS://blog.example/"_s, true},       {u"http://blog.example/記事/一"_s, true},
        {u"javascript:alert(1)"_s, false},        {u"JavaScript://blog.example/%0Aalert(1)"_s, false},
        {u"file:///etc/passwd"_s, false},         {u""_s, false},
        {u"blog.example/entry"_s, false},         {u"http:///nohost"_s, false},
        {u"mailto:a@blog.example"_s, false},      {u"ftp://blog.example/"_s, false},
    };
    uitest::RecordingUrlOpener opener;
    for (const Case& c : cases) {
        // The record is cleared for each case, so its size counts only that call.
        opener.opened.clear();
        EXPECT_EQ(OpenWebUrl(opener, c.url), c.opened) << c.url.toStdString();
        ASSERT_EQ(opener.opened.size(), c.opened ? 1u : 0u) << c.url.toStdString();
        if (c.opened) {
            EXPECT_EQ(opener.opened[0].host(), u"blog.example"_s);
        }
    }
}

} // namespace
