#include "ui/CommentGridText.h"

#include <QDate>

#include <cmath>

namespace {

using namespace Qt::Literals::StringLiterals;

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

QString TrimBlanksAndControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool NeedsQuotes(const QString& name)
{
    for (const QChar c : name) {
        if ((c.unicode() >= 0x01 && c.unicode() <= 0x20) || c == u',' || c == u'"')
            return true;
    }
    return false;
}

} // namespace

QString CommaText(const QStringList& names)
{
    QStringList parts;
    for (const QString& name : names) {
        if (NeedsQuotes(name))
            parts.append(u'"' + QString(name).replace(u"\""_s, u"\"\""_s) + u'"');
        else
            parts.append(name);
    }
    return parts.join(u',');
}

QString CommentCategoryText(const std::vector<qint32>& categoryIds, const std::map<qint32, TCategory>& categories)
{
    QStringList names;
    for (const qint32 id : categoryIds) {
        const auto found = categories.find(id);
        const QString name = found != categories.end() ? TrimBlanksAndControls(found->second.GetName()) : QString();
        if (!name.isEmpty())
            names.append(name);
    }
    return CommaText(names);
}

QString CommentDateText(double createdOn)
{
    // The day is the whole part towards zero, also before 1899-12-30; the time of day does not show.
    // Years 1 to 9999, as the database holds them.
    if (!std::isfinite(createdOn) || createdOn <= -693594.0 || createdOn >= 2958466.0)
        return {};
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::trunc(createdOn)));
    return date.isValid() ? date.toString(u"yyyy/MM/dd"_s) : QString();
}
