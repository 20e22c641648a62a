#pragma once

#include "engine/Tcategory.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// The texts that the comment grid draws from its cache.

// The names of an entry's categories in its order, trimmed, blank ones and unknown ids left out, as
// comma text.
QString CommentCategoryText(const std::vector<qint32>& categoryIds, const std::map<qint32, TCategory>& categories);
// Names joined by ","; a name holding a character from U+0001 to U+0020, "," or a double quote is
// put in double quotes, its double quotes doubled.
QString CommaText(const QStringList& names);
// A date value (days since 1899-12-30) as yyyy/mm/dd; empty for a value that is no date.
QString CommentDateText(double createdOn);

class QFont;
class QPainter;
class QRect;

// How a grid cell's text is laid out in its text rectangle; "&" is always a plain character.
enum class TCellLayout
{
    Header, // one line, centred both ways
    SingleLine, // one line, left, centred vertically; what does not fit ends in an ellipsis
    Comment, // from the top, wrapped at word boundaries; a line break starts a line; a word wider
             // than the cell ends in an ellipsis; only what the height holds shows
};

// The lines of a comment cell as they are drawn, each at most width wide.
QStringList CommentCellLines(const QFont& font, const QString& text, int width);
void DrawCellText(QPainter& painter, const QRect& textRect, const QString& text, TCellLayout layout);
