#include "engine/Tcomment.h"

#include "engine/Tentry.h"
#include "engine/Tldbdb.h"

using namespace Qt::Literals::StringLiterals;

void TComment::Update(TLdbDb& db, const TEntry& entry)
{
    // Delete and insert stand or fall together: a failed insert must not leave the entry without its comment.
    TSavepoint savepoint(db, u"comment_update"_s);
    auto& query = db.Query;
    query.Close();
    query.SetSql(u"delete from comments where "_s + ExactMatch(u"url"_s, u"URL"_s));
    SetExactMatch(query, u"URL"_s, entry.GetUrl());
    query.ExecSQL();
    query.Close();
    query.SetSql(u"insert into comments(url,comment) values(:URL, :COMMENT)"_s);
    query.SetString(u"URL"_s, entry.GetUrl());
    query.SetString(u"COMMENT"_s, entry.GetComment());
    query.ExecSQL();
    query.Close();
    savepoint.Release();
}
