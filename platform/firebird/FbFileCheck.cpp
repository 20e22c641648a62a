#include "platform/firebird/FbFileCheck.h"

#include "platform/HelperChild.h"
#include "platform/firebird/FbDatabase.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace fb {

namespace {

// The child reports this byte when the file is sound, and nothing otherwise.
constexpr quint8 kSound = 'S';
constexpr qint64 kExtraMsPerMebibyte = 100;

std::atomic<qint64> g_timeLimitMs {kDefaultDatabaseCheckTimeLimit.count()};

// The engine's own validation of every page, record and index: pages carry no checksums, so a page swapped,
// zeroed or cut off is read as if it were sound.
bool validates(const QString& path)
{
    FbDatabase database;
    FbConnectParams params;
    params.validate = true;
    database.Attach(path, params);
    const bool sound = database.ValidationErrors() == 0;
    database.Detach();
    return sound;
}

} // namespace

bool CheckDatabaseFile(const QString& path)
{
    // The validation of a sound file goes through some hundred megabytes a second: a large project must not run
    // out of time.
    const qint64 extraMs = QFileInfo(path).size() / (1024 * 1024) * kExtraMsPerMebibyte;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_timeLimitMs.load() + extraMs);
    const auto child = helper::Child::Start(helper::Job::DatabaseCheck,
                                            QFile::encodeName(QFileInfo(path).absoluteFilePath()), deadline);
    quint8 report = 0;
    // The end of the report without a verdict: the child failed, crashed or could not start.
    if (!child || !child->Byte(report) || report != kSound)
        return false;
    // A child that has reported is on its way out.
    child->Finish();
    return true;
}

void RunDatabaseCheck(const QByteArray& request, helper::Report& report)
{
    try {
        if (validates(QFile::decodeName(request)))
            report.Out().Byte(kSound);
    } catch (...) {
        // Not a database, or one the engine cannot attach.
    }
}

void SetDatabaseCheckTimeLimit(std::chrono::milliseconds limit)
{
    g_timeLimitMs = limit.count() > 0 ? limit.count() : kDefaultDatabaseCheckTimeLimit.count();
}

} // namespace fb
