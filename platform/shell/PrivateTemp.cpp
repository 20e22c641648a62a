#include "platform/shell/PrivateTemp.h"

#include "platform/Exception.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace shell {

namespace {

[[noreturn]] void throwTempFileFailure()
{
    throw Exception(QStringLiteral("一時ファイルの作成に失敗しました。"));
}

} // namespace

QString TempBaseFolder()
{
    const char* env = std::getenv("TMPDIR");
    // The database engine takes a path with ':' for host:path, so such a folder could hold no working copy.
    const bool usable = env != nullptr && env[0] == '/' && std::strchr(env, ':') == nullptr;
    QByteArray base = usable ? QByteArray(env) : QByteArrayLiteral("/tmp");
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    struct stat st
    {
    };
    // As when the system names a temporary folder that is not there: no temporary file can be made in it.
    if (::stat(base.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        throwTempFileFailure();
    return QFile::decodeName(base);
}

QString PrivateTempFolder()
{
    const QString base = TempBaseFolder();
    const QString folder
        = (base == QLatin1String("/") ? QString() : base) + QStringLiteral("/kestrix-") + QString::number(::geteuid());
    EnsurePrivateFolder(folder);
    return folder;
}

void EnsurePrivateFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throwTempFileFailure();
    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 07777) != 0700)
        throwTempFileFailure();
}

QString MakeUniqueFile(const QString& folder, const QString& prefix)
{
    if (prefix.contains(QLatin1Char('/')))
        throwTempFileFailure();
    QByteArray name = QFile::encodeName(folder);
    if (!name.endsWith('/'))
        name += '/';
    name += QFile::encodeName(prefix) + QByteArrayLiteral("XXXXXX");
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throwTempFileFailure();
    ::close(fd);
    return QFile::decodeName(name);
}

} // namespace shell
