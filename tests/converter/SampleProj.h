#pragma once

#include "tests/converter/ConverterTestSupport.h"

// An old project file with Japanese text, NULLs in every column kind, `categories` stored out of
// order, a date with a time of day, and config and html rows (header only).
namespace convertertest {

constexpr double SampleDay = 40327.0; // 2010-05-29

inline QString sampleEntryUrl(int n)
{
    return u"http://example.jp/entry/%1"_s.arg(n);
}

// Longer than a data page, so it lies on pages of its own.
inline QString sampleLongComment()
{
    return u"長いコメント、"_s.repeated(1200);
}

inline TableRows sampleRows()
{
    return {
        {u"categories"_s, {{u"id"_s, 2}, {u"name"_s, u"二番目のカテゴリ"_s}, {u"url"_s, u"http://example.jp/c/2"_s}}},
        {u"categories"_s, {{u"id"_s, 0}}},
        {u"categories"_s, {{u"id"_s, 1}, {u"name"_s, u"日本語カテゴリ"_s}, {u"url"_s, u"http://example.jp/c/1"_s}}},
        {u"categories_entry"_s, {{u"category_id"_s, 2}, {u"url"_s, sampleEntryUrl(1)}}},
        {u"categories_entry"_s, {{u"category_id"_s, 1}, {u"url"_s, sampleEntryUrl(1)}}},
        {u"categories_entry"_s, {{u"url"_s, sampleEntryUrl(2)}}},
        {u"comments"_s, {{u"url"_s, sampleEntryUrl(1)}, {u"comment"_s, sampleLongComment()}}},
        {u"comments"_s, {{u"url"_s, sampleEntryUrl(2)}}},
        {u"config"_s, {{u"name"_s, u"entry_url"_s}, {u"data"_s, u"http://example.jp/"_s}}},
        {u"config"_s, {{u"name"_s, u"blog_type_name"_s}, {u"data"_s, u"日本のブログ"_s}}},
        {u"config"_s, {{u"name"_s, u"html_template_name"_s}, {u"data"_s, u"標準テンプレート"_s}}},
        {u"config"_s, {{u"name"_s, u"その他の設定"_s}}},
        {u"entries"_s,
         {{u"id"_s, 2},
          {u"url"_s, sampleEntryUrl(2)},
          {u"タイトル"_s, u"二つ目の記事"_s},
          {u"日付"_s, jet::DateTime {SampleDay + 0.75}}}},
        {u"entries"_s,
         {{u"id"_s, 1},
          {u"url"_s, sampleEntryUrl(1)},
          {u"タイトル"_s, u"最初の記事 髙橋🎌"_s},
          {u"日付"_s, jet::DateTime {SampleDay - 1}}}},
        {u"entries"_s, {{u"url"_s, sampleEntryUrl(3)}}},
        {u"html"_s, {{u"name"_s, u"見出し"_s}, {u"data"_s, u"ブログの目次"_s}}},
        {u"html"_s, {{u"name"_s, u"空の設定"_s}}},
    };
}

inline QString writeSampleProj(const QString& path)
{
    writeProj(path, projTables(), sampleRows());
    return path;
}

} // namespace convertertest
