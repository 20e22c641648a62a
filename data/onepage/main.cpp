// The one-page template's program: kestrix-onepage <export database> <output file> <this program>.
#include "platform/Exception.h"

#include <QFile>
#include <QSaveFile>

#include <csignal>
#include <cstdio>

#include "data/onepage/ExportData.h"
#include "data/onepage/OnePageHtml.h"

using namespace Qt::Literals::StringLiterals;

namespace {

void printError(const QString& message)
{
    std::fprintf(stderr, "kestrix-onepage: %s\n", message.toLocal8Bit().constData());
}

// A write cut short (past a file size limit, on a full disk) says why only when the rest is tried again.
bool writeWhole(QSaveFile& file, const QByteArray& bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + at, bytes.size() - at);
        if (written <= 0)
            return false;
        at += written;
    }
    return true;
}

// Through a temporary file beside the output and a rename, so a failure leaves no half page.
bool writeOutput(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Unbuffered: a write into Qt's buffer would report nothing, and commit() renames a file whose last write
    // failed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !writeWhole(file, bytes) || !file.commit()) {
        printError(u"出力ファイルに書き込めません: "_s + path + u" ("_s + file.errorString() + u")"_s);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the file size limit fails with its own error instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 3) {
        printError(u"使い方: kestrix-onepage データファイル 出力ファイル [プログラム]"_s);
        return 2;
    }
    const QString database = QFile::decodeName(argv[1]);
    const QString output = QFile::decodeName(argv[2]);
    QByteArray page;
    try {
        // The data is let go before the page is encoded, which for a large blog briefly takes
        // three bytes for each character.
        const QString html = onepage::RenderPage(onepage::ReadExportData(database));
        page = html.toUtf8();
    } catch (const Exception& e) {
        printError(e.Message());
        return 1;
    }
    return writeOutput(output, page) ? 0 : 1;
}
