/*
 * Generates the test blog's pages on demand and answers the test server with them. The constructor
 * installs Serve as the server's fallback, so every request that no route matches reaches it.
 * Serve picks the top, entry or category page from the target and applies the public overrides:
 * titles, dates, stamps, next links and missing pages. It returns the page encoded in codePage.
 * The fallback keeps the this pointer, so the blog must outlive the server's use of it.
 */
#include "tests/support/TestBlog.h"

#include "platform/charset/IcuConverter.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace testsupport {

TestBlog::TestBlog(HttpTestServer& server, quint16 codePage, const QString& base)
    : codePage(codePage)
    , m_base(base.isEmpty() ? server.url(QString()) : base)
{
    server.setFallback([this](const RecordedRequest& request) { return Serve(request); });
}

TBlogConfig TestBlog::BlogType(const QString& encode)
{
    TBlogConfig config(testsupport::programDir() + QStringLiteral("/blog/test-blog.ini"));
    config.SetEncode(encode);
    return config;
}

QString TestBlog::TopUrl() const
{
    return m_base + u"/"_s;
}

QString TestBlog::EntryUrl(int k) const
{
    return m_base + u"/entry/"_s + QString::number(k);
}

QString TestBlog::CategoryUrl(int category, int page) const
{
    return m_base + u"/category/%1/%2"_s.arg(category).arg(page);
}

QString TestBlog::Title(int k)
{
    return u"記事その%1「日本語」"_s.arg(k);
}

QString TestBlog::DateText(int k)
{
    return QDateTime(QDate(2010, 5, 29), QTime(10, 0)).addSecs(3600LL * (k - 1)).toString(u"yyyy/MM/dd hh:mm:ss"_s);
}

double TestBlog::DateValue(int k)
{
    // The hours since midnight divided by 24. Entry 1 gives 40327 + 10/24 and entry 15 gives
    // 40328, matching DateText rolling to the next day at hour 24.
    return 40327.0 + (10.0 + (k - 1)) / 24.0;
}

QByteArray TestBlog::Encode(const QString& text) const
{
    return TIcuConverter(IcuConverterName(codePage)).FromUnicode(text);
}

QByteArray TestBlog::EntryPage(int k) const
{
    const auto title = titles.find(k);
    const auto date = dateTexts.find(k);
    const auto stamp = stamps.find(k);
    const auto next = nextUrls.find(k);
    QString head = u"<html><head><title>テストブログ</title></head><body>\n"_s;
    // A stamp replaces the date line entirely; otherwise an overriding date text or DateText(k) is
    // shown.
    if (stamp != stamps.end())
        head += u"<div class=\"stamp\">"_s + stamp->second + u"</div>\n"_s;
    else
        head += u"<div class=\"date\">"_s + (date != dateTexts.end() ? date->second : DateText(k)) + u"</div>\n"_s;
    head += u"<h2 class=\"title\">"_s + (title != titles.end() ? title->second : Title(k)) + u"</h2>\n"_s;
    head += u"<div class=\"body\">"_s;
    QString tail = u"</div>\n"_s;
    // Entry 1 has no older entry, so unless nextUrls names one, its page carries no link.
    const QString nextUrl = next != nextUrls.end() ? next->second : (k > 1 ? EntryUrl(k - 1) : QString());
    if (!nextUrl.isEmpty())
        tail += u"<a class=\"next\" href=\""_s + nextUrl + u"\">前の記事</a>\n"_s;
    tail += u"</body></html>\n"_s;
    // The padding is ASCII, the same bytes in every code page of the tests; it is not converted.
    return Encode(head) + padding + Encode(tail);
}

QString TestBlog::CategoryPage(int category, int page) const
{
    const auto& pages = categories.at(static_cast<size_t>(category - 1));
    QString text = u"<html><head><title>カテゴリ</title></head><body><ul>\n"_s;
    for (int k : pages.at(static_cast<size_t>(page - 1)))
        text += u"<li class=\"entry\"><a href=\""_s + EntryUrl(k) + u"\">"_s + Title(k) + u"</a></li>\n"_s;
    text += u"</ul>\n"_s;
    // Only pages before the last link onward: with three pages, page 3 has no next-page link.
    if (page < static_cast<int>(pages.size()))
        text += u"<a class=\"nextpage\" href=\""_s + CategoryUrl(category, page + 1) + u"\">次のページ</a>\n"_s;
    return text + u"</body></html>\n"_s;
}

CannedResponse TestBlog::Serve(const RecordedRequest& request) const
{
    // The patterns are anchored only at the end, so both origin-form and absolute-form targets
    // match.
    static const QRegularExpression entry(u"/entry/(\\d+)$"_s);
    static const QRegularExpression category(u"/category/(\\d+)/(\\d+)$"_s);
    const QString target = QString::fromUtf8(request.target);
    const CannedResponse notFound = CannedResponse::Status(404, "Not Found", "no such page");
    // A request sent through a proxy carries the absolute form, so the top page matches either "/"
    // or the full top URL.
    if (target == u"/"_s || target == TopUrl()) {
        return CannedResponse::Ok(Encode(u"<html><body><p class=\"recent\"><a href=\""_s
                                         + (count > 0 ? EntryUrl(count) : QString())
                                         + u"\">最新の記事</a></p></body></html>\n"_s));
    }
    if (const QRegularExpressionMatch m = entry.match(target); m.hasMatch()) {
        const int k = m.captured(1).toInt();
        // Entries outside 1..count, or listed in missing, answer 404.
        if (k < 1 || k > count || missing.count(k) > 0)
            return notFound;
        return CannedResponse::Ok(EntryPage(k));
    }
    if (const QRegularExpressionMatch m = category.match(target); m.hasMatch()) {
        const int c = m.captured(1).toInt();
        const int p = m.captured(2).toInt();
        // The bounds are checked here, so the at() calls in CategoryPage stay in range.
        if (c < 1 || c > static_cast<int>(categories.size()) || p < 1
            || p > static_cast<int>(categories[static_cast<size_t>(c - 1)].size())
            || missingCategoryPages.count({c, p}) > 0)
            return notFound;
        return CannedResponse::Ok(Encode(CategoryPage(c, p)));
    }
    return notFound;
}

} // namespace testsupport
