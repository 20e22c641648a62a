#pragma once

#include <QString>

// What the blog-type scripts expect of JScript and the engine lacks: Date.prototype.getYear's
// JScript result and the RegExp statics ($1..$9, lastMatch, index, ...) kept up by exec, test,
// match, replace and search. Evaluated as its own source, before the script.
namespace jscriptprelude {

QString FileName();
QString Source();

} // namespace jscriptprelude
