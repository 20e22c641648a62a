#pragma once

#include <QString>
#include <QStringList>

namespace fb {

struct TranslatedSql
{
    QString sql; // the text with each :NAME replaced by ?
    QStringList names; // one per ?, in order, upper-cased
};

// Replaces :NAME parameters by ? outside string literals, quoted identifiers and comments.
TranslatedSql TranslateParams(const QString& sql);

} // namespace fb
