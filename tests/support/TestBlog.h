#pragma once

#include "engine/Tblogconfig.h"
#include "tests/support/HttpTestServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace testsupport {

// A blog in the markup of the test blog type (blog/test-blog.*), served by a test server. Entry k
// (1 = oldest, count = newest) lives at /entry/k and links to entry k - 1; the top page at / links to
// the newest. Category c (from 1) has its pages at /category/c/p (from 1). Pages are made when asked
// for, encoded in the blog's code page. Change it only between runs.
class TestBlog
{
public:
    // base: the scheme and host its links name; the server's own address unless given (a proxy test
    // names a host that only the proxy knows).
    explicit TestBlog(HttpTestServer& server, quint16 codePage = 51932, const QString& base = QString());

    // The shipped test blog type beside the program, reading the pages in the given encoding.
    static TBlogConfig BlogType(const QString& encode = QStringLiteral("EUC-JP"));

    QString TopUrl() const;
    QString EntryUrl(int k) const;
    QString CategoryUrl(int category, int page = 1) const;
    static QString Title(int k);
    // 2010/05/29 10:00:00 for entry 1, one hour later for each further entry.
    static QString DateText(int k);
    static double DateValue(int k);

    int count = 0;
    quint16 codePage;
    // Added to every entry page's body (ASCII), to make pages of a given size.
    QByteArray padding;
    std::map<int, QString> dateTexts; // entry -> the date text its page shows
    std::map<int, QString> stamps; // entry -> "y-m-d-h-mi": the script makes the date with getVarDate
    std::map<int, QString> titles; // entry -> the title its page shows
    std::map<int, QString> nextUrls; // entry -> the next URL its page names
    std::set<int> missing; // entries answered with 404
    // category -> its pages -> the entries each lists
    std::vector<std::vector<std::vector<int>>> categories;
    std::set<std::pair<int, int>> missingCategoryPages; // (category, page) answered with 404

    CannedResponse Serve(const RecordedRequest& request) const;

private:
    QByteArray Encode(const QString& text) const;
    QByteArray EntryPage(int k) const;
    QString CategoryPage(int category, int page) const;

    QString m_base;
};

} // namespace testsupport
