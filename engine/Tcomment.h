#pragma once

class TEntry;
class TLdbDb;

// The comment row of one entry in `comments`, keyed by the entry's URL.
class TComment
{
public:
    TComment() = delete;

    // Leaves exactly one row for the entry's URL, holding its comment (also when that is empty).
    static void Update(TLdbDb& db, const TEntry& entry);
};
