/*
 * Tests TMemIniFile, which reads a settings file whole at construction and answers ReadString,
 * ReadInteger and ReadSection from memory. It collects WriteString, WriteInteger and WriteBool in
 * memory and writes everything back only in UpdateFile. The reading cases cover encodings, line
 * ends, trimming, comments, letter case, and repeated sections and keys. The writing cases check
 * the exact bytes written, the encoding kept, where new keys go, and the refusal of line breaks.
 * The failure cases check that a bad target raises an Exception naming the path and leaves the old
 * file and its mode as they were, without blocking on a FIFO or device.
 */
#include "engine/TMemIniFile.h"
#include "platform/Exception.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Builds a UTF-16 file image: the byte order mark for the chosen order, then each UTF-16 code unit
// as two bytes in that order.
QByteArray Utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

// Turns UTF-8 source text into a QString, so non-ASCII literals in the cases come out as the
// characters written.
QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

mode_t ModeOf(const QString& path)
{
    // The stat result is not checked; the zeroed struct makes a missing file report mode 0.
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    // Keeps the permission, set-ID and sticky bits and drops the file type.
    return st.st_mode & 07777;
}

// Each test gets its own temporary folder, which is removed with the fixture.
class MemIniFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name = QStringLiteral("file.ini")) const { return m_dir.filePath(name); }
    // Hidden files are listed too, so a temporary file left beside the settings file would show
    // up.
    QStringList FilesInDir() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
};

TEST_F(MemIniFileTest, ReadsByTheRulesOfTheSettingsFiles)
{
    // A default that no file value could hold, so a missing key can be told from an empty value.
    const QString missing = QStringLiteral("<default>");
    struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* section;
        const char* key;
        QString expected;
    };
    // Each case rewrites the same file and reads one key. Together they show that blanks and
    // controls around section, key and value are trimmed, and that names match in any letter case.
    // They also show that only the last occurrence of a section counts and the last line of a key
    // wins. A value is split at the first equals sign and keeps its quotes, and lines before the
    // first section are ignored.
    const Case cases[] = {
        {"UTF-8 without a mark", "[S]\r\nk=\xE6\x97\xA5\xE6\x9C\xAC\r\n", "S", "k", Text("日本")},
        {"UTF-8 with a mark", "\xEF\xBB\xBF[S]\r\nk=\xE6\x97\xA5\r\n", "S", "k", Text("日")},
        {"UTF-16LE with a mark", Utf16(Text("[S]\r\nk=日本\r\n"), false), "S", "k", Text("日本")},
        {"UTF-16BE with a mark", Utf16(Text("[S]\r\nk=日本\r\n"), true), "S", "k", Text("日本")},
        {"CP932 without a mark", "[S]\r\nk=\x93\xFA\x96\x7B\r\n", "S", "k", Text("日本")},
        {"CP932 section and key names", "[\x90\xDD\x92\xE8]\r\n\x83\x4C\x81\x5B=v\r\n", "設定", "キー", Text("v")},
        {"LF line ends", "[S]\nk=1\nj=2\n", "S", "j", Text("2")},
        {"CR line ends", "[S]\rk=1\rj=2", "S", "j", Text("2")},
        {"mixed line ends", "[S]\r\n\rk=1\n\r\nj=2\r", "S", "j", Text("2")},
        {"blanks and controls around lines", " \t[ S ] \x01\r\n\t k \t=  v  w \x1F\r\n", "S", "k", Text("v  w")},
        {"DEL and C1 controls around lines", "\x7F[S]\x7F\r\n\xC2\x85k\x7F=\x7Fv\xC2\x9F\r\n", "S", "k", Text("v")},
        {"a comment line", "[S]\r\n;k=1\r\n", "S", "k", missing},
        {"a comment after blanks", "[S]\r\n   ; k=1\r\n", "S", "k", missing},
        {"a key only in an earlier occurrence of its section", "[S]\r\nk=1\r\n[T]\r\n[S]\r\nj=2\r\n", "S", "k",
         missing},
        {"the last occurrence of a section", "[S]\r\nj=1\r\n[s]\r\nj=2\r\n", "S", "j", Text("2")},
        {"the last occurrence of a key", "[S]\r\nk=1\r\nK=2\r\nj=3\r\n", "S", "k", Text("2")},
        {"names in another letter case", "[sEcTiOn]\r\nKeY=v\r\n", "Section", "key", Text("v")},
        {"lines before the first section", "k=v\r\n[S]\r\nj=w\r\n", "S", "k", missing},
        {"a quoted value", "[S]\r\nk=\"a b\"\r\n", "S", "k", Text("\"a b\"")},
        {"an equals sign in the value", "[S]\r\nk = a=b\r\n", "S", "k", Text("a=b")},
        {"an empty value", "[S]\r\nk=\r\n", "S", "k", QString()},
        {"a line without an equals sign", "[S]\r\nk\r\n", "S", "k", missing},
        {"an empty file", "", "S", "k", missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(Path(), c.bytes);
        const TMemIniFile ini(Path());
        EXPECT_EQ(ini.ReadString(Text(c.section), Text(c.key), missing).toStdString(), c.expected.toStdString());
    }
}

TEST_F(MemIniFileTest, AMissingFileReadsAsEmptyAndIsNotCreated)
{
    // Nothing is read or created for a missing file, and every read gives its default.
    const TMemIniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("k"), 7), 7);
    EXPECT_TRUE(ini.ReadSection(QStringLiteral("S")).isEmpty());
    EXPECT_FALSE(QFile::exists(Path()));
}

TEST_F(MemIniFileTest, ASectionListsAKeyOncePerOccurrenceAndReadsTheLastValue)
{
    writeFile(Path(), "[S]\r\na=1\r\nb=2\r\nnoequals\r\n=empty key\r\nA=3\r\n[T]\r\nc=4\r\n");
    const TMemIniFile ini(Path());
    // A line without "=" holds no key; one that begins with "=" holds the empty key.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("s")),
              (QStringList {QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("A")}));
    // The A line comes after the a line, so a reads 3.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("a"), QString()), QStringLiteral("3"));
    // A null key finds the line that starts with an equals sign.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QString(), QString()), QStringLiteral("empty key"));
}

TEST_F(MemIniFileTest, ANewFileHoldsEachSectionWithItsLinesAndAnEmptyLine)
{
    // No file exists yet, so the file is built from the writes alone.
    TMemIniFile ini(Path());
    ini.WriteString(QStringLiteral("A"), QStringLiteral("Name"), Text("値"));
    ini.WriteInteger(QStringLiteral("B"), QStringLiteral("Count"), -12);
    ini.WriteBool(QStringLiteral("A"), QStringLiteral("On"), true);
    ini.UpdateFile();
    // Sections appear in the order of their first write and keys in write order. Lines end in
    // CRLF, each section ends with an empty line, text is UTF-8 without a mark, and true is
    // written as 1.
    EXPECT_EQ(readFile(Path()), QByteArray("[A]\r\nName=\xE5\x80\xA4\r\nOn=1\r\n\r\n[B]\r\nCount=-12\r\n\r\n"));
}

TEST_F(MemIniFileTest, WritingReplacesTheLastLineOfAKeyAndAppendsMissingKeys)
{
    // The file has a comment and a key before any section, spaced key lines, an empty line and a
    // line without an equals sign. HTTP_PROXY and Tail each appear twice, in different letter
    // cases.
    writeFile(Path(),
              "; comment\r\nbefore=1\r\n[Other]\r\na = 1\r\n\r\n[http_proxy]\r\nproxyport=1\r\njunk\r\n"
              "PROXYPORT=2\r\n[Tail]\r\nb=2\r\n[Http_Proxy]\r\nx=y\r\n; end\r\n[Tail]\r\nc=3\r\n");
    TMemIniFile ini(Path());
    // ProxyPort exists only in the first HTTP_PROXY occurrence, which reads do not use, so here it
    // counts as missing.
    ini.WriteInteger(QStringLiteral("HTTP_PROXY"), QStringLiteral("ProxyPort"), 3);
    ini.WriteString(QStringLiteral("HTTP_PROXY"), QStringLiteral("ProxyServer"), QStringLiteral("s"));
    ini.WriteString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v"));
    ini.UpdateFile();
    // Each section keeps its place; the key goes to the last occurrence of its section, where it is missing.
    EXPECT_EQ(readFile(Path()),
              QByteArray("[Other]\r\na=1\r\n\r\n[http_proxy]\r\nproxyport=1\r\njunk\r\nPROXYPORT=2\r\n\r\n"
                         "[Tail]\r\nb=2\r\n\r\n[Http_Proxy]\r\nx=y\r\nProxyPort=3\r\nProxyServer=s\r\n\r\n"
                         "[Tail]\r\nc=3\r\n\r\n[New]\r\nk=v\r\n\r\n"));

    // Here the key is present in the section, so its last line is replaced in place and the
    // earlier k=1 stays.
    writeFile(Path(), "[S]\r\nk=1\r\nj=2\r\nK=3\r\n");
    TMemIniFile again(Path());
    // The section header keeps its own case, [S], even though s was written.
    again.WriteString(QStringLiteral("s"), QStringLiteral("K"), QStringLiteral("4"));
    again.UpdateFile();
    EXPECT_EQ(readFile(Path()), QByteArray("[S]\r\nk=1\r\nj=2\r\nK=4\r\n\r\n"));
}

TEST_F(MemIniFileTest, AUtf16FileStaysUtf16WithItsMarkAndOthersBecomeUtf8)
{
    struct Case
    {
        const char* what;
        QByteArray before;
        QByteArray after;
    };
    // Every result ends with CRLF line ends and a trailing empty line, whatever line ends the file
    // had before.
    const QString written = Text("[S]\r\nk=日本\r\nn=値\r\n\r\n");
    // Each case starts from LF lines and adds the key n.
    const Case cases[] = {
        {"UTF-16LE", Utf16(Text("[S]\nk=日本\n"), false), Utf16(written, false)},
        {"UTF-16BE", Utf16(Text("[S]\nk=日本\n"), true), Utf16(written, true)},
        {"UTF-8 with a mark", "\xEF\xBB\xBF[S]\nk=\xE6\x97\xA5\xE6\x9C\xAC\n", written.toUtf8()},
        {"CP932", "[S]\nk=\x93\xFA\x96\x7B\n", written.toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(Path(), c.before);
        TMemIniFile ini(Path());
        ini.WriteString(QStringLiteral("S"), QStringLiteral("n"), Text("値"));
        ini.UpdateFile();
        // Hex dumps make a failing comparison show where the bytes differ.
        EXPECT_EQ(readFile(Path()).toHex(' ').toStdString(), c.after.toHex(' ').toStdString());
    }
}

TEST_F(MemIniFileTest, AValueWithALineBreakIsRefused)
{
    writeFile(Path(), "[S]\r\nk=1\r\n");
    TMemIniFile ini(Path());
    // A CR, an LF or both are refused in a value, a section name or a key name.
    for (const QString& value : {QStringLiteral("a\rb"), QStringLiteral("a\nb"), QStringLiteral("\r\n")}) {
        EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), value), Exception);
        EXPECT_THROW(ini.WriteString(value, QStringLiteral("k"), QStringLiteral("v")), Exception);
        EXPECT_THROW(ini.WriteString(QStringLiteral("S"), value, QStringLiteral("v")), Exception);
    }
    // The refused writes leave nothing behind, and the file only gains its closing empty line.
    ini.UpdateFile();
    EXPECT_EQ(readFile(Path()), QByteArray("[S]\r\nk=1\r\n\r\n"));
}

TEST_F(MemIniFileTest, ReplacingKeepsTheFilesMode)
{
    writeFile(Path(), "[S]\r\nk=1\r\n");
    // This mode differs from a usual default, so keeping it can be told apart from creating a new
    // file.
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0640), 0);
    TMemIniFile ini(Path());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
    ini.UpdateFile();
    EXPECT_EQ(ModeOf(Path()), 0640u);
    // No temporary file is left beside the settings file.
    EXPECT_EQ(FilesInDir(), QStringList {QStringLiteral("file.ini")});
}

TEST_F(MemIniFileTest, AFailedWriteLeavesTheOldFileWhole)
{
    const QByteArray old = "[S]\r\nk=old\r\n";
    writeFile(Path(), old);
    TMemIniFile ini(Path());
    // A value of 100000 bytes makes the new file far larger than the 4096-byte limit set below.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QString(100000, u'x'));

    // The disk fills up halfway through the new file.
    bool raised = false;
    try {
        // The limit lives only in this block, so the checks below read and list the folder without
        // it.
        const testsupport::FileSizeLimit limit(4096);
        ini.UpdateFile();
    } catch (const Exception& e) {
        // The check passes only if the raised message names the settings file.
        raised = e.Message().contains(Path());
    }

    EXPECT_TRUE(raised);
    EXPECT_EQ(readFile(Path()), old);
    EXPECT_EQ(FilesInDir(), QStringList {QStringLiteral("file.ini")});
}

TEST_F(MemIniFileTest, AFileInARemovedFolderRaisesOnWriting)
{
    const QString folder = Path(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkdir(folder));
    writeFile(folder + QStringLiteral("/file.ini"), "[S]\r\nk=1\r\n");
    TMemIniFile ini(folder + QStringLiteral("/file.ini"));
    // The folder is removed after the file is read, so only UpdateFile meets the missing folder.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_THROW(ini.UpdateFile(), Exception);
    // Writing does not create the folder again.
    EXPECT_FALSE(QFile::exists(folder));
}

TEST_F(MemIniFileTest, AReadOnlyFolderRaisesOnWritingAndKeepsTheOldFile)
{
    // Root ignores these permission bits, so the write would not raise.
    if (testsupport::runsAsRoot())
        GTEST_SKIP() << "root writes into read-only folders";
    const QString folder = Path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString file = folder + QStringLiteral("/file.ini");
    writeFile(file, "[S]\r\nk=1\r\n");
    TMemIniFile ini(file);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
    // With read and search rights only, the file can no longer be created or replaced in this
    // folder.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    EXPECT_THROW(ini.UpdateFile(), Exception);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    EXPECT_EQ(readFile(file), QByteArray("[S]\r\nk=1\r\n"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("file.ini")});
}

TEST_F(MemIniFileTest, AWriteProtectedFileRaisesOnWritingAndStays)
{
    if (testsupport::runsAsRoot())
        GTEST_SKIP() << "root writes into read-only files";
    const QByteArray old = "[S]\r\nk=1\r\n";
    writeFile(Path(), old);
    // The folder stays writable, so this checks that a read-only file is not replaced by a new
    // one.
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0444), 0);
    TMemIniFile ini(Path());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
    EXPECT_THROW(ini.UpdateFile(), Exception);
    EXPECT_EQ(readFile(Path()), old);
    EXPECT_EQ(ModeOf(Path()), 0444u);
    EXPECT_EQ(FilesInDir(), QStringList {QStringLiteral("file.ini")});
}

TEST_F(MemIniFileTest, AFolderInPlaceOfTheFileRaisesNamingIt)
{
    const QString folder = Path(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkdir(folder));
    try {
        // Reading happens in the constructor, so the constructor itself must raise.
        TMemIniFile ini(folder);
        ADD_FAILURE() << "a folder read as a file";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(folder)) << e.Message().toStdString();
    }
}

TEST_F(MemIniFileTest, WhatIsNoSmallRegularFileRaisesWithoutWaitingOrFillingTheMemory)
{
    // Opening a FIFO for reading blocks until a writer comes; callReleasingFifo reports whether
    // the call waited and what message it raised.
    const QString fifo = Path(QStringLiteral("fifo.ini"));
    testsupport::makeFifo(fifo);
    const QString link = Path(QStringLiteral("link.ini"));
    // A link to the FIFO checks that the link's target is judged, not the link itself.
    ASSERT_TRUE(QFile::link(fifo, link));
    // A settings file of zeros past the limit, without writing them.
    const QString huge = Path(QStringLiteral("huge.ini"));
    writeFile(huge, "[S]\r\n");
    // truncate makes the file one byte longer than TMemIniFile::MaxFileSize and fills the rest
    // with zeros.
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), TMemIniFile::MaxFileSize + 1), 0);
    // /dev/zero never ends, so reading it whole would fill memory; each path must raise at once
    // with its own name in the message.
    for (const QString& path : {fifo, link, QStringLiteral("/dev/zero"), huge}) {
        const testsupport::FifoCall call = testsupport::callReleasingFifo(fifo, [&path] { TMemIniFile ini(path); });
        EXPECT_FALSE(call.waited) << path.toStdString();
        ASSERT_TRUE(call.error.has_value()) << path.toStdString();
        EXPECT_TRUE(call.error->contains(path)) << call.error->toStdString();
    }
    writeFile(huge, "[S]\r\nk=1\r\n");
    // A file of exactly MaxFileSize is still read, and the zeros after k=1 do not hide the key.
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), TMemIniFile::MaxFileSize), 0);
    EXPECT_EQ(TMemIniFile(huge).ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("1"));
}

TEST_F(MemIniFileTest, AFileThatCannotBeReadRaises)
{
    if (testsupport::runsAsRoot())
        GTEST_SKIP() << "root reads files of mode 000";
    writeFile(Path(), "[S]\r\nk=1\r\n");
    // Mode 0 makes opening the file for reading fail.
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0), 0);
    EXPECT_THROW(TMemIniFile {Path()}, Exception);
}

} // namespace
