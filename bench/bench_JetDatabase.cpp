// Appending an export's worth of rows to a copy of html.mdb, against libmdb reading them back.
#include "platform/jet/JetDatabase.h"
#include "platform/jet/MdbReader.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace jet;

namespace {

// Entries sets the size of the entries table and, with LinksPerEntry, of entries_categories (10000
// × 2 = 20000 link rows); Categories bounds category_id, so the links cycle through ids 0 to 199.
constexpr int Entries = 10000;
constexpr int LinksPerEntry = 2;
constexpr int Categories = 200;

// A count of zero or less gives an empty string.
QString repeated(const QString& piece, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += piece;
    return s;
}

// Appends to the copied database in the order entries, entries_categories, categories, html, then
// closes it, so that everything appended is in the file before readBack opens it.
void fill(const QString& path)
{
    Database db(path);
    // For i = 1990 the long comment repeats its piece 300 + 1990 % 2000 = 2290 times; i = 3 gets
    // the short comment and i = 1 a null QString.
    for (int i = 0; i < Entries; ++i) {
        // Every tenth entry carries a long comment, the rest short ones or none.
        const QString comment = i % 10 == 0 ? repeated(QStringLiteral("長いコメントです。"), 300 + i % 2000)
                                            : (i % 3 ? QString() : QStringLiteral("ひとこと"));
        db.Append(QStringLiteral("entries"),
                  {{QStringLiteral("id"), qint32(i)},
                   {QStringLiteral("url"), QStringLiteral("https://blog.example.jp/entry/2024/01/%1.html").arg(i)},
                   {QStringLiteral("タイトル"), QStringLiteral("今日のブログ記事その%1").arg(i)},
                   {QStringLiteral("日付"), DateTime {45000 + i / 3.0}},
                   {QStringLiteral("コメント"), comment}});
    }
    for (int i = 0; i < Entries; ++i) {
        // Entry i links to categories i % 200 and (i + 1) % 200, so entry 199 links to 199 and 0.
        for (int k = 0; k < LinksPerEntry; ++k)
            db.Append(QStringLiteral("entries_categories"),
                      {{QStringLiteral("entry_id"), qint32(i)},
                       {QStringLiteral("category_id"), qint32((i + k) % Categories)}});
    }
    for (int i = 0; i < Categories; ++i)
        db.Append(QStringLiteral("categories"),
                  {{QStringLiteral("id"), qint32(i)},
                   {QStringLiteral("name"), QStringLiteral("カテゴリー%1").arg(i)},
                   {QStringLiteral("url"), QStringLiteral("https://blog.example.jp/category/%1").arg(i)}});
    db.Append(QStringLiteral("html"),
              {{QStringLiteral("name"), QStringLiteral("title")}, {QStringLiteral("data"), QStringLiteral("目次")}});
    db.Close();
}

// Asks for every column fill appended and keeps only the row counts, since each result is dropped
// after size(). The total is 10000 + 20000 + 200 + 1 = 30201, plus any rows the copied file
// already held.
size_t readBack(const QString& path)
{
    MdbReader reader(path);
    size_t rows = reader
                      .ReadRows(QStringLiteral("entries"),
                                {QStringLiteral("id"), QStringLiteral("url"), QStringLiteral("タイトル"),
                                 QStringLiteral("日付"), QStringLiteral("コメント")})
                      .size();
    rows += reader
                .ReadRows(QStringLiteral("entries_categories"),
                          {QStringLiteral("entry_id"), QStringLiteral("category_id")})
                .size();
    rows += reader
                .ReadRows(QStringLiteral("categories"),
                          {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("url")})
                .size();
    rows += reader.ReadRows(QStringLiteral("html"), {QStringLiteral("name"), QStringLiteral("data")}).size();
    return rows;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.mdb"));
    // The writer appends to an existing database, so html.mdb must already be built beside the
    // program; the copy goes into a fresh temporary directory.
    if (!QFile::copy(testsupport::programDir() + QStringLiteral("/db/html.mdb"), path)) {
        std::fprintf(stderr, "build db/html.mdb first\n");
        return 1;
    }
    // Gives the owner read and write access, whatever the source file's mode, so the copy can be
    // appended to.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QElapsedTimer timer;
    timer.start();
    fill(path);
    // The append time includes Close in fill.
    const qint64 writeMs = timer.elapsed();
    timer.restart();
    const size_t rows = readBack(path);
    const qint64 readMs = timer.elapsed();
    std::printf("jet writer: %zu rows (%d entries), file %lld KiB\n", rows, Entries,
                static_cast<long long>(QFileInfo(path).size() / 1024));
    // A ratio above 1 means appending took longer than reading back; a read time of 0 ms prints
    // 0.00 rather than dividing by zero.
    std::printf("  append: %lld ms\n  libmdb read back: %lld ms\n  ratio: %.2f\n", static_cast<long long>(writeMs),
                static_cast<long long>(readMs), readMs ? double(writeMs) / double(readMs) : 0.0);
    return 0;
}
