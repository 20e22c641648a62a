// The main of every test program. A test that starts one of our children starts this program again,
// which then runs the child's job here instead of the tests.
#include "platform/HelperChild.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Test programs run many at once, each attaching and dropping databases all the time. Sharing one
// lock folder, one program's engine can delete the shared files that another one's is just opening;
// so each test program has a temporary folder, and with it a private folder, of its own.
QByteArray makeOwnTempFolder()
{
    const char* base = std::getenv("TMPDIR");
    QByteArray folder = base != nullptr && base[0] == '/' ? QByteArray(base) : QByteArrayLiteral("/tmp");
    folder += "/kestrix-test-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    ::setenv("TMPDIR", folder.constData(), 1);
    return folder;
}

} // namespace

int main(int argc, char** argv)
{
    helper::RunChildIfAsked(argc, argv);
    const QByteArray tempFolder = makeOwnTempFolder();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir(QFile::decodeName(tempFolder)).removeRecursively();
    return result;
}
