// Hatena Diary (d.hatena.ne.jp): entry and category pages link to their older neighbour with site-relative URLs.
var SITE = "http://d.hatena.ne.jp";

function absolute(path) {
    if (path.match(/^https?:\/\//))
        return path;
    return SITE + path;
}

function GetRecentEntry(page) {
    var re = /<h3><a href="(\/[^\/"]+\/\d{8}\/[^"]+)"/;
    if (re.exec(page) == null)
        return "";
    return absolute(RegExp.$1);
}

function GetDate(page) {
    if (!/<span class="date">(\d{4})-(\d{2})-(\d{2})<\/span>/.test(page))
        return "";
    var d = new Date(RegExp.$1, RegExp.$2 - 1, RegExp.$3);
    return d.getYear() + "/" + (d.getMonth() + 1) + "/" + d.getDate();
}

function GetTitle(page) {
    var title = page.match(/<title>([^<]*)<\/title>/i);
    if (title == null)
        return "";
    // "&amp;" last, so that an escaped "&lt;" in the title stays as it was written.
    return RegExp.$1.replace(/ - [^-]*$/, "").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, "\"")
        .replace(/&amp;/g, "&");
}

function GetNextUrl(page) {
    if (page.search(/<link rel="prev" href="([^"]+)"/) < 0)
        return "";
    return absolute(RegExp.$1);
}

function GetEntryUrl(page) {
    var urls = [];
    var re = /<h3><a href="([^"]+)" name="p\d+">/g;
    var m;
    while ((m = re.exec(page)) != null)
        urls.push(absolute(m[1]));
    return urls.join("\r\n");
}

function GetNextCategoryUrl(page) {
    var m = page.match(/<a rel="prev" href="([^"]+)" class="prev">/);
    return m == null ? "" : absolute(m[1]);
}
