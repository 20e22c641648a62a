#pragma once

#include "engine/Tdownloadrun.h"
#include "engine/Tentry.h"

#include <vector>

// The entry download: from the blog's top page to the newest entry, then entry by entry along the
// script's next URLs, storing every entry the project does not hold yet.
class TEntryDownload : public TDownloadRun
{
public:
    using TDownloadRun::TDownloadRun;

    void SetUrl(const QString& url) { m_startUrl = url; }
    void SetNewEntryOnly(bool newEntryOnly) { m_newEntryOnly = newEntryOnly; }

    // Failures before the table is emptied, and the emptying itself, raise; every later failure is
    // logged and ends the run with Failed.
    Outcome Run();

private:
    // Appends, after the rows of this run, the entries of before it whose URLs it did not fetch.
    void PutBack(const std::vector<TEntry::Row>& oldRows);

    QString m_startUrl;
    bool m_newEntryOnly = false;
};
