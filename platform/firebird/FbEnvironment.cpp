#include "platform/firebird/FbEnvironment.h"

#include "platform/shell/PrivateTemp.h"

#include <QFile>

#include <langinfo.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace fb {

namespace {

bool isUtf8Locale()
{
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

QString& lockFolder()
{
    static QString folder;
    return folder;
}

void prepareOnce()
{
    // A write past the file size limit must fail with EFBIG, not kill the program in the middle of a save.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!isUtf8Locale())
        std::setlocale(LC_CTYPE, "C.UTF-8");

    const QString lock = shell::PrivateTempFolder() + QStringLiteral("/firebird");
    shell::EnsurePrivateFolder(lock);
    ::setenv("FIREBIRD_LOCK", QFile::encodeName(lock).constData(), 1);
    lockFolder() = lock;
    // Sort files hold rows of the projects too.
    ::setenv("FIREBIRD_TMP", QFile::encodeName(shell::PrivateTempFolder()).constData(), 1);
}

} // namespace

void PrepareEnvironment()
{
    static std::once_flag once;
    std::call_once(once, prepareOnce);
}

QString LockFolder()
{
    PrepareEnvironment();
    return lockFolder();
}

} // namespace fb
