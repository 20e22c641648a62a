/*
 * Provides a script and the name it is loaded under. The script makes a standard JavaScript engine
 * mimic JScript's legacy regular-expression statics and date methods. It wraps RegExp exec and
 * test, and String match, search and replace, so each successful match is stored in the shared
 * variables last and lastInput. Getters such as RegExp.$1 to $9, lastMatch, leftContext and index
 * read from them, and return empty strings or -1 before any match. The script must run before code
 * that relies on these statics, because matches made before it go through the native methods and
 * are not recorded.
 */
#include "platform/script/JScriptPrelude.h"

namespace jscriptprelude {

// Paired with Source() as the name of the prelude script.
QString FileName()
{
    return QStringLiteral("jscript-prelude.js");
}

// The helpers are defined non-enumerable, so for-in over prototypes does not list them. In
// replace, a string pattern goes straight to the native method and is not recorded. For a RegExp,
// the match array is rebuilt from the callback's arguments. A trailing object argument (named
// groups) shifts the offset to n-3. For example, /(a)(b)/ on "xab" passes ("ab","a","b",1,"xab"):
// n=5, at=3, so index is 1.
QString Source()
{
    // In substitute, a two-digit token names a group only if that many groups exist. Otherwise one
    // digit is used and the second is kept as text: "$12" with three groups gives group 1 then
    // "2". A global match that finds an empty string advances lastIndex by hand so the loop ends.
    // search restores lastIndex afterwards. getYear maps 1985 to 85 but keeps 2005. getVarDate
    // returns null for an invalid date, and pads every field except the hour.
    return QStringLiteral(R"JS((function () {
    'use strict';
    var nativeExec = RegExp.prototype.exec;
    var nativeReplace = String.prototype.replace;
    var last = null;
    var lastInput = '';

    function define(object, name, value) {
        Object.defineProperty(object, name, { value: value, writable: true, configurable: true, enumerable: false });
    }
    function getter(name, get) {
        Object.defineProperty(RegExp, name, { get: get, configurable: true, enumerable: false });
    }
    function thisString(value, method) {
        if (value === null || value === undefined)
            throw new TypeError('String.prototype.' + method + ' called on null or undefined');
        return String(value);
    }
    function toRegExp(pattern) {
        return pattern instanceof RegExp ? pattern : new RegExp(pattern);
    }
    function remember(match, input) {
        if (match !== null) {
            last = match;
            lastInput = input;
        }
        return match;
    }
    function execOn(re, text) {
        return remember(nativeExec.call(re, text), text);
    }
    function group(n) {
        return last !== null && n < last.length && last[n] !== undefined ? String(last[n]) : '';
    }
    function matchEnd() {
        return last.index + String(last[0]).length;
    }
    // The replacement text's $ patterns, as the engine would expand them for this match.
    function substitute(text, match, input) {
        if (text.indexOf('$') < 0)
            return text;
        var count = match.length - 1;
        var at = match.index;
        var matched = match[0];
        return nativeReplace.call(text, /\$([$&`']|\d\d?)/g, function (all, token) {
            if (token === '$')
                return '$';
            if (token === '&')
                return matched;
            if (token === '`')
                return input.slice(0, at);
            if (token === "'")
                return input.slice(at + matched.length);
            var two = +token;
            if (token.length === 2 && two >= 1 && two <= count)
                return match[two] === undefined ? '' : match[two];
            var one = +token.charAt(0);
            if (one >= 1 && one <= count)
                return (match[one] === undefined ? '' : match[one]) + token.slice(1);
            return all;
        });
    }

    define(RegExp.prototype, 'exec', function exec(text) {
        return execOn(this, String(text));
    });
    define(RegExp.prototype, 'test', function test(text) {
        return execOn(this, String(text)) !== null;
    });
    define(String.prototype, 'match', function match(pattern) {
        var text = thisString(this, 'match');
        var re = toRegExp(pattern);
        if (!re.global)
            return execOn(re, text);
        var all = [];
        var found;
        re.lastIndex = 0;
        while ((found = nativeExec.call(re, text)) !== null) {
            remember(found, text);
            all.push(found[0]);
            if (found[0] === '')
                re.lastIndex++;
        }
        return all.length > 0 ? all : null;
    });
    define(String.prototype, 'search', function search(pattern) {
        var text = thisString(this, 'search');
        var re = toRegExp(pattern);
        var saved = re.lastIndex;
        re.lastIndex = 0;
        var found = execOn(re, text);
        re.lastIndex = saved;
        return found === null ? -1 : found.index;
    });
    define(String.prototype, 'replace', function replace(pattern, replacement) {
        if (!(pattern instanceof RegExp))
            return nativeReplace.call(this, pattern, replacement);
        var text = thisString(this, 'replace');
        var callback = typeof replacement === 'function' ? replacement : null;
        var template = callback === null ? String(replacement) : '';
        return nativeReplace.call(text, pattern, function () {
            var n = arguments.length;
            var at = typeof arguments[n - 1] === 'object' ? n - 3 : n - 2;
            var found = Array.prototype.slice.call(arguments, 0, at);
            found.index = arguments[at];
            found.input = text;
            remember(found, text);
            return callback !== null ? callback.apply(undefined, arguments) : substitute(template, found, text);
        });
    });

    for (var i = 1; i <= 9; ++i)
        getter('$' + i, (function (n) { return function () { return group(n); }; })(i));
    var statics = {
        lastMatch: function () { return group(0); },
        lastParen: function () { return last !== null && last.length > 1 ? group(last.length - 1) : ''; },
        input: function () { return lastInput; },
        leftContext: function () { return last !== null ? lastInput.slice(0, last.index) : ''; },
        rightContext: function () { return last !== null ? lastInput.slice(matchEnd()) : ''; },
        index: function () { return last !== null ? last.index : -1; },
        lastIndex: function () { return last !== null ? matchEnd() : -1; }
    };
    var aliases = { lastMatch: '$&', lastParen: '$+', input: '$_', leftContext: '$`', rightContext: "$'" };
    Object.keys(statics).forEach(function (name) {
        getter(name, statics[name]);
        if (aliases[name] !== undefined)
            getter(aliases[name], statics[name]);
    });

    // JScript gives two digits for 1900 to 1999 only, the full year otherwise.
    define(Date.prototype, 'getYear', function getYear() {
        var year = this.getFullYear();
        return year >= 1900 && year <= 1999 ? year - 1900 : year;
    });
    // JScript hands the host a date value, which it reads as text in the default date format.
    define(Date.prototype, 'getVarDate', function getVarDate() {
        if (isNaN(this.getTime()))
            return null;
        function pad(n, width) {
            var text = String(n);
            while (text.length < width)
                text = '0' + text;
            return text;
        }
        return pad(this.getFullYear(), 4) + '/' + pad(this.getMonth() + 1, 2) + '/' + pad(this.getDate(), 2) + ' '
            + this.getHours() + ':' + pad(this.getMinutes(), 2) + ':' + pad(this.getSeconds(), 2);
    });
})();
)JS");
}

} // namespace jscriptprelude
