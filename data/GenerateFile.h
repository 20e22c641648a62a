#pragma once

#include "platform/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <unistd.h>

#include <cstdio>
#include <functional>

// The main of a generator "<program> <source> <target>": build(source, temp) makes the file under
// a temporary name beside the target, which is renamed when complete, so a failed build leaves no
// file that looks usable.
inline int generateFile(int argc, char** argv, const char* sourceName,
                        const std::function<void(const QString& source, const QString& temp)>& build)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <%s> <target>\n", argv[0], sourceName);
        return 2;
    }
    const QString source = QFile::decodeName(argv[1]);
    const QString target = QFileInfo(QFile::decodeName(argv[2])).absoluteFilePath();
    const QString temp = target + QStringLiteral(".building");
    QFile::remove(temp);
    try {
        build(source, temp);
        // Database engines make their files private or group-writable; these ship for everyone.
        if (!QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
            throw Exception(QStringLiteral("cannot set the mode of ") + temp);
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
            throw Exception(QStringLiteral("cannot rename to ") + target);
    } catch (const Exception& e) {
        QFile::remove(temp);
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
