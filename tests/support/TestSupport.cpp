#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace testsupport {

QString programDir()
{
    const QString overridden = qEnvironmentVariable("KESTRIX_TEST_PROGRAM_DIR");
    return overridden.isEmpty() ? QStringLiteral(KESTRIX_PROGRAM_DIR) : overridden;
}

QString fixturesDir()
{
    const QFileInfo info(QStringLiteral(KESTRIX_FIXTURES_DIR));
    return info.isDir() ? info.canonicalFilePath() : QString();
}

QString fixturePath(const QString& relative)
{
    const QString dir = fixturesDir();
    if (dir.isEmpty())
        return {};
    const QString path = dir + QLatin1Char('/') + relative;
    return QFileInfo::exists(path) ? path : QString();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray fromHex(const char* hex)
{
    QByteArray compact(hex);
    compact.replace(' ', QByteArray()).replace('\n', QByteArray());
    return QByteArray::fromHex(compact);
}

} // namespace testsupport
