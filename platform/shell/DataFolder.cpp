/*
 * Lists and resolves files in a data folder while accepting '\' separators and differences of
 * case. ResolveDataFile first tries the exact cleaned path, and only on a miss walks it part by
 * part, matching missing parts without regard to case.
 */
#include "platform/shell/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace shell {

QStringList ListDataFiles(const QString& folder, HiddenFiles hidden)
{
    QDir::Filters filters = QDir::Files | QDir::System;
    if (hidden == HiddenFiles::Include)
        filters |= QDir::Hidden;
    QStringList names;
    for (const QFileInfo& info : QDir(folder).entryInfoList(filters, QDir::Unsorted)) {
        // System entries include sockets and pipes; only plain files hold data.
        if (info.isFile())
            names.append(info.fileName());
    }
    // Names equal without case, such as "a.txt" and "A.txt", fall back to their encoded bytes, so
    // the order is total and does not depend on the listing.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : QFile::encodeName(a) < QFile::encodeName(b);
    });
    return names;
}

QString ResolveDataFile(const QString& folder, const QString& relative)
{
    if (folder.isEmpty())
        return {};
    QString path = relative;
    path.replace(u'\\', u'/');
    if (path.startsWith(u'/'))
        return {};
    const QString cleaned = QDir::cleanPath(path);
    // cleanPath folds "x/../.." to "..", so any path that climbs above the folder shows up here as
    // a leading "..".
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
        return {};
    const QString base = folder.endsWith(u'/') ? folder.chopped(1) : folder;
    const QString exact = base + u'/' + (path.isEmpty() ? QString() : cleaned);
    // An empty relative path gives the folder itself with a trailing '/'.
    if (path.isEmpty() || QFileInfo::exists(exact))
        return exact;

    QString resolved = base;
    for (const QString& part : cleaned.split(u'/')) {
        const QString next = resolved + u'/' + part;
        if (QFileInfo::exists(next)) {
            resolved = next;
            continue;
        }
        const QStringList matches = QDir(resolved).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        QStringList same;
        for (const QString& name : matches) {
            if (name.compare(part, Qt::CaseInsensitive) == 0)
                same.append(name);
        }
        // No match, or several (such as "Foo" and "FOO" for "foo"), leaves no single choice, so
        // the unresolved exact path is returned.
        if (same.size() != 1)
            return exact;
        resolved += u'/' + same.front();
    }
    return resolved;
}

} // namespace shell
