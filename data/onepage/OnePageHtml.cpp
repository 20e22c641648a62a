#include "data/onepage/OnePageHtml.h"

#include <QDate>
#include <QUrl>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace onepage {

namespace {

const QString kDefaultTitle = u"ブログの目次"_s;

QString setting(const ExportData& data, const QString& name)
{
    const auto it = data.settings.find(name);
    return it == data.settings.end() ? QString() : it->second;
}

// Escaped, each line break (CR LF, CR or LF) as <br>.
QString escapeLines(const QString& text)
{
    QString normalised = text;
    normalised.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    return EscapeHtml(normalised).replace(u"\n"_s, u"<br>\n"_s);
}

// Only web addresses become links: a javascript: or file: address in a downloaded page must not.
bool isWebUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !parsed.host().isEmpty();
}

QString titleCell(const Entry& entry)
{
    const QString title = EscapeHtml(entry.title);
    if (!isWebUrl(entry.url))
        return title;
    return u"<a href=\""_s + EscapeHtml(entry.url) + u"\">"_s + title + u"</a>"_s;
}

} // namespace

QString EscapeHtml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;"_s;
            break;
        case u'<':
            out += u"&lt;"_s;
            break;
        case u'>':
            out += u"&gt;"_s;
            break;
        case u'"':
            out += u"&quot;"_s;
            break;
        case u'\'':
            out += u"&#39;"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString FormatDate(double days)
{
    if (days == 0.0 || !std::isfinite(days) || std::fabs(days) > 3.0e6)
        return QString();
    // Whole milliseconds first, so a time a hair before midnight does not show the day before;
    // the day is the whole part towards zero, as the date-time value counts it.
    const auto ms = std::llround(days * 86400000.0);
    return QDate(1899, 12, 30).addDays(ms / 86400000).toString(u"yyyy/MM/dd"_s);
}

QString RenderPage(const ExportData& data)
{
    QString title = setting(data, u"タイトル"_s);
    if (title.isEmpty())
        title = kDefaultTitle;
    const QString description = setting(data, u"説明"_s);

    QString html = u"<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>"_s
        + EscapeHtml(title) + u"</title>\n</head>\n<body>\n<h1>"_s + EscapeHtml(title) + u"</h1>\n"_s;
    if (!description.isEmpty())
        html += u"<p>"_s + escapeLines(description) + u"</p>\n"_s;
    html += u"<table>\n<thead><tr><th>日付</th><th>タイトル</th><th>カテゴリ</th><th>コメント</th></tr></thead>\n"
            u"<tbody>\n"_s;
    for (const Entry& entry : data.entries) {
        QStringList categories;
        for (const QString& name : entry.categories)
            categories << EscapeHtml(name);
        html += u"<tr><td>"_s + FormatDate(entry.date) + u"</td><td>"_s + titleCell(entry) + u"</td><td>"_s
            + categories.join(u"、"_s) + u"</td><td>"_s + escapeLines(entry.comment) + u"</td></tr>\n"_s;
    }
    html += u"</tbody>\n</table>\n</body>\n</html>\n"_s;
    return html;
}

} // namespace onepage
