// The blog that the tests and benchmarks serve on 127.0.0.1: absolute URLs, one entry per page.
function unescapeHtml(text) {
    return text.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, "\"").replace(/&amp;/g, "&");
}

function GetRecentEntry(page) {
    return /<p class="recent"><a href="([^"]*)"/.test(page) ? RegExp.$1 : "";
}

function GetDate(page) {
    // A stamp is "y-m-d-h-mi"; the blog's other pages show the date as text.
    if (/<div class="stamp">(\d+)-(\d+)-(\d+)-(\d+)-(\d+)<\/div>/.test(page)) {
        var d = new Date(RegExp.$1, RegExp.$2 - 1, RegExp.$3, RegExp.$4, RegExp.$5);
        return d.getVarDate();
    }
    return /<div class="date">([^<]*)<\/div>/.test(page) ? RegExp.$1 : "";
}

function GetTitle(page) {
    return /<h2 class="title">([^<]*)<\/h2>/.test(page) ? unescapeHtml(RegExp.$1) : "";
}

function GetNextUrl(page) {
    return /<a class="next" href="([^"]*)"/.test(page) ? RegExp.$1 : "";
}

function GetEntryUrl(page) {
    var urls = [];
    var re = /<li class="entry"><a href="([^"]*)"/g;
    var m;
    while ((m = re.exec(page)) != null)
        urls.push(m[1]);
    return urls.join("\r\n");
}

function GetNextCategoryUrl(page) {
    return /<a class="nextpage" href="([^"]*)"/.test(page) ? RegExp.$1 : "";
}
