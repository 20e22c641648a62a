/*
 * Feeds many generated strings to TCategoryParser::SplitLines, TEntryParser::TrimTitle and
 * TScriptController::QuoteString, and checks rules each result must keep. It then passes quoted
 * strings through a script to see them arrive whole. TextSource is seeded with a fixed number, so
 * every run draws the same inputs. It picks characters that lean toward line ends, zeros, escapes
 * and lone surrogates. It builds random strings and changes the seed texts by inserting, removing,
 * replacing or copying pieces. The first test stops at the first fatal failure instead of
 * repeating it thousands of times.
 */
#include "engine/TEntryParser.h"
#include "engine/Tcategoryparser.h"
#include "engine/Tscriptcontroller.h"
#include "tests/platform/ScriptTestApplication.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Fixed counts, so that every run covers the same inputs whatever the machine's load.
constexpr int kRandomInputs = 60'000;
constexpr int kMutatedInputs = 60'000;
// Fewer than the others, since each input here costs a whole script call.
constexpr int kEngineInputs = 1'500;

class TextSource
{
public:
    explicit TextSource(unsigned seed)
        : m_random(seed)
    { }

    QChar Char()
    {
        static const char16_t favoured[] = {u'\r', u'\n',  u'\0',  u'a',   u' ',   u'\t',  u'\\',  u'"',
                                            u'/',  0x2028, 0x2029, 0xD800, 0xDC00, 0xFEFF, 0x3042, 0x1F};
        // One time in three any UTF-16 unit, lone surrogates included; otherwise one of the
        // favoured units.
        if (Below(3) == 0)
            return QChar(char16_t(Below(0x10000)));
        return QChar(favoured[Below(std::size(favoured))]);
    }

    QString Random()
    {
        // One string in ten is up to 4095 units long, the rest up to 63; a size of 0 gives an
        // empty string.
        const int size = Below(10) == 0 ? Below(4096) : Below(64);
        QString text;
        text.reserve(size);
        for (int i = 0; i < size; ++i)
            text += Char();
        return text;
    }

    QString Mutate(QString text)
    {
        for (int steps = 1 + Below(8); steps > 0; --steps) {
            // at runs from 0 to size, so an insert may append; a removal at the end removes
            // nothing.
            const int at = Below(text.size() + 1);
            switch (Below(4)) {
            case 0:
                text.insert(at, Char());
                break;
            case 1:
                text.remove(at, 1 + Below(4));
                break;
            case 2:
                // Replacing needs an existing unit, so at == size does nothing.
                if (at < text.size())
                    text[at] = Char();
                break;
            default:
                // Copies up to 15 units of the text itself from a random point, so existing pairs
                // such as CR LF get repeated and split; a start at the end copies nothing.
                text.insert(at, text.mid(Below(text.size() + 1), Below(16)));
            }
        }
        return text;
    }

    // bound must be at least 1, since 0 would wrap bound - 1; every caller passes 1 or more.
    int Below(std::size_t bound) { return int(std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random)); }

private:
    std::mt19937 m_random;
};

const QString kSeeds[] = {
    QStringLiteral("http://d.hatena.ne.jp/user/20110803/p1\r\nhttp://d.hatena.ne.jp/user/20110903/p1\r\n"),
    QStringLiteral("http://blog.example.test/1\n\nhttp://blog.example.test/2\n\r"),
    QStringLiteral("\r\r\n\n\r\n"),
    QStringLiteral(" \t見出し \u3000\r\n"),
    QStringLiteral("<a href=\"x\\y\">\u2028</a>"),
};

// What the lines must give back: the text up to a zero, line ends made LF, one final line end dropped.
void CheckSplit(const QString& text)
{
    const QStringList lines = TCategoryParser::SplitLines(text);
    // Cut at the first zero: "a\r\nb\0c" becomes "a\r\nb", then "a\nb", so the lines must be "a"
    // and "b".
    QString normal = text.left(text.indexOf(QChar(u'\0')) < 0 ? text.size() : text.indexOf(QChar(u'\0')));
    // CRLF goes first, so one CR LF becomes one LF and not two.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (normal.isEmpty()) {
        ASSERT_TRUE(lines.isEmpty());
        return;
    }
    // Only one final LF goes: "a\n\n" keeps "a\n", so the lines are "a" and "".
    if (normal.endsWith(u'\n'))
        normal.chop(1);
    ASSERT_EQ(lines.join(u'\n'), normal);
    for (const QString& line : lines)
        ASSERT_FALSE(line.contains(u'\r') || line.contains(u'\n') || line.contains(QChar(u'\0')));
}

void CheckTrim(const QString& text)
{
    const QString title = TEntryParser::TrimTitle(text);
    // The title must be a piece of the input, so trimming may only take from the ends.
    ASSERT_TRUE(text.contains(title));
    if (!title.isEmpty()) {
        ASSERT_TRUE(title.front().unicode() > 0x20 && title.back().unicode() > 0x20);
    }
}

void CheckQuote(const QString& text)
{
    const QString quoted = TScriptController::QuoteString(text);
    // Even empty input must come back as the two quote marks.
    ASSERT_GE(quoted.size(), 2);
    ASSERT_TRUE(quoted.startsWith(u'"') && quoted.endsWith(u'"'));
    for (const char16_t raw : {u'\r', u'\n', char16_t(0x2028), char16_t(0x2029)})
        ASSERT_FALSE(quoted.contains(QChar(raw)));
}

void CheckAll(const QString& text)
{
    CheckSplit(text);
    CheckTrim(text);
    CheckQuote(text);
}

TEST(ParsersFuzz, RandomAndMutatedTextIsHandled)
{
    TextSource source(20260501);
    for (int i = 0; i < kRandomInputs; ++i) {
        CheckAll(source.Random());
        // An ASSERT inside a helper returns only from that helper, so the loop must stop here
        // itself.
        if (HasFatalFailure())
            return;
    }
    for (int i = 0; i < kMutatedInputs; ++i) {
        CheckAll(source.Mutate(kSeeds[i % std::size(kSeeds)]));
        if (HasFatalFailure())
            return;
    }
}

TEST(ParsersFuzz, QuotedRandomTextReachesTheScriptIntact)
{
    TScriptController host;
    host.SetScript(QStringLiteral("JScript"), QStringLiteral("function Echo(s) { return s; }"));
    TextSource source(7);
    for (int i = 0; i < kEngineInputs; ++i) {
        const QString text = i % 2 == 0 ? source.Random() : source.Mutate(kSeeds[i % std::size(kSeeds)]);
        QString expected = text;
        // The script sees line ends as LF. Zeros are not cut here, unlike in CheckSplit.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        ASSERT_EQ(host.CallFunction(QStringLiteral("Echo"), TScriptController::QuoteString(text)), expected)
            << qPrintable(host.GetErrorMessage());
    }
}

} // namespace
