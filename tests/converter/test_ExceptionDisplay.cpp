/*
 * Checks how exception messages are finished for display, that RunGuarded turns every thrown kind
 * into one error box and a normal return into none, and that the hour-glass cursor object puts
 * back the earlier override cursor when its scope ends by an exception.
 */
#include "platform/Exception.h"
#include "tests/converter/ConverterTestSupport.h"
#include "ui/widgets/ExceptionDisplay.h"
#include "ui/widgets/Tcursorhourglass.h"

#include <stdexcept>

using namespace convertertest;

TEST(ExceptionDisplay, AddsAFullStopAfterACharacterAboveTheDot)
{
    // A full stop is added only after a last character whose code is above '.': '/' is just above
    // it and gets one, '-' and '!' are below and do not, and an empty text stays empty.
    const std::pair<QString, QString> cases[] = {
        {u"失敗しました。"_s, u"失敗しました。."_s},
        {u"failed"_s, u"failed."_s},
        {u"failed."_s, u"failed."_s},
        {u"failed!"_s, u"failed!"_s}, // '!' comes before '.'
        {u"-"_s, u"-"_s},
        {u"/"_s, u"/."_s},
        {QString(), QString()},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(ExceptionDisplayText(message), shown) << qPrintable(message);
}

TEST(ExceptionDisplay, GuardShowsEveryKindOfErrorInTheErrorBox)
{
    RecordingPrompter prompter;
    RunGuarded(prompter, nullptr, [] { throw Exception(u"データファイルの作成に失敗しました。"_s); });
    RunGuarded(prompter, nullptr, [] { throw std::runtime_error("disk full"); });
    // A thrown int carries no message, so its box text is the empty string.
    RunGuarded(prompter, nullptr, [] { throw 42; });
    RunGuarded(prompter, nullptr, [] {});
    // Three boxes for four calls: the lambda that returns normally shows nothing.
    ASSERT_EQ(prompter.boxes.size(), 3u);
    EXPECT_EQ(prompter.boxes[0].text, u"データファイルの作成に失敗しました。."_s);
    EXPECT_EQ(prompter.boxes[1].text, u"disk full."_s);
    EXPECT_EQ(prompter.boxes[2].text, QString());
    for (const Box& box : prompter.boxes)
        EXPECT_EQ(box.kind, u"error"_s);
}

TEST(CursorHourGlass, PutsBackTheCursorShownBeforeHoweverTheScopeEnds)
{
    // A cross cursor is set first, so the check after the scope can tell a restore from a simple
    // removal.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    try {
        const TCursorHourGlass hourGlass;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw Exception(u"x"_s);
    } catch (const Exception&) { }
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
