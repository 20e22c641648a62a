/*
 * Turns cached comment data into the strings the grid shows, and draws them. Category ids become
 * trimmed names joined as comma text, and a day count becomes a yyyy/MM/dd date. Comment text is
 * split at line breaks and word-wrapped with QTextLayout into lines no wider than the cell.
 * DrawCellText paints those lines one line spacing apart under a clip, so nothing spills out of
 * the cell.
 */
#include "ui/CommentGridText.h"

#include <QDate>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>

namespace {

using namespace Qt::Literals::StringLiterals;

bool IsBlankOrControl(QChar c)
{
    // Space and every code point below it, NUL included; DEL and other Unicode blanks are kept.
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
    // E.g. " \tA b\n" gives "A b"; a name of blanks only gives an empty string.
    return text.mid(begin, end - begin);
}

bool NeedsQuotes(const QString& name)
{
    for (const QChar c : name) {
        // NUL alone does not ask for quotes, unlike the other controls.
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
        // Ids are taken in the entry's order; an id listed twice gives its name twice.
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
    // E.g. 1.75 truncates to 1 and gives 1899/12/31; -1.5 truncates to -1 and gives 1899/12/29.
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::trunc(createdOn)));
    return date.isValid() ? date.toString(u"yyyy/MM/dd"_s) : QString();
}

QStringList CommentCellLines(const QFont& font, const QString& text, int width)
{
    // CRLF is tried first, so it counts as one break, not two.
    static const QRegularExpression lineBreak(u"\\r\\n|\\r|\\n"_s);
    if (width <= 0)
        return {};
    const QFontMetrics metrics(font);
    QStringList lines;
    for (const QString& paragraph : text.split(lineBreak)) {
        if (paragraph.isEmpty()) {
            // An empty paragraph keeps its place as an empty line, so "a\n\nb" gives three lines
            // and empty text gives one empty line.
            lines.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Every line gets the cell width; the layout wraps where the next word would pass it.
            line.setLineWidth(width);
            const QString piece = paragraph.mid(line.textStart(), line.textLength());
            // The blanks at a wrap take no room; a word that alone is too wide is cut.
            QString visible = piece;
            while (visible.endsWith(u' '))
                visible.chop(1);
            // Only the measurement uses the trimmed text; a line that fits is kept with its
            // trailing blanks.
            lines.append(metrics.horizontalAdvance(visible) > width ? metrics.elidedText(visible, Qt::ElideRight, width)
                                                                    : piece);
        }
        layout.endLayout();
    }
    return lines;
}

void DrawCellText(QPainter& painter, const QRect& textRect, const QString& text, TCellLayout layout)
{
    // save and restore keep the clip from reaching the caller's later drawing.
    painter.save();
    painter.setClipRect(textRect, Qt::IntersectClip);
    const QFontMetrics metrics(painter.font());
    switch (layout) {
    case TCellLayout::Header:
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text);
        break;
    case TCellLayout::SingleLine: {
        QString line = text;
        // A CRLF becomes two spaces.
        line.replace(u'\r', u' ').replace(u'\n', u' ');
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(line, Qt::ElideRight, textRect.width()));
        break;
    }
    case TCellLayout::Comment: {
        // Lines below the cell are clipped; the one that is cut shows its upper part.
        int top = textRect.top();
        for (const QString& line : CommentCellLines(painter.font(), text, textRect.width())) {
            // Stops at the first line whose top is below the cell; the line that straddles the
            // bottom is drawn and clipped.
            if (top > textRect.bottom())
                break;
            painter.drawText(QRect(textRect.left(), top, textRect.width(), metrics.lineSpacing()),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
            top += metrics.lineSpacing();
        }
        break;
    }
    }
    painter.restore();
}
