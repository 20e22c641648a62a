#pragma once

#include "engine/Tdownloadrun.h"
#include "engine/Tproject.h"

#include <vector>

// The category download: every category of the list in order, page by page along the script's next
// page URLs, replacing `categories` and `categories_entry` with what it reads.
class TCategoryDownload : public TDownloadRun
{
public:
    using TDownloadRun::TDownloadRun;

    void SetCategories(const std::vector<TCategoryData>& categories) { m_categories = categories; }

    // Raises when the savepoint cannot be set; every later failure rolls both tables back to what
    // they held before the run, is logged and ends the run with Failed.
    Outcome Run();

private:
    std::vector<TCategoryData> m_categories;
};
