/*
 * Tests the entry download dialog against a local HTTP server serving a TestBlog. A run fetches
 * the top page, then each entry page from the newest down, logging one OK line per page and then
 * an end line. Make sets the dialog up with the top URL, the project database, the
 * new-entries-only flag and the blog type. AtEntry installs a server fallback that posts an action
 * to the GUI thread when an entry page is requested. The tests use it to cancel, close or probe
 * the dialog mid-run.
 */
#include "engine/Tappconfig.h"
#include "engine/Tentry.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ProjectDbFixture.h"
#include "tests/support/RecordingPrompter.h"
#include "tests/support/TableTestSupport.h"
#include "tests/support/TestBlog.h"
#include "tests/ui/DownloadDialogTestSupport.h"
#include "ui/UnitFormDownloadEntry.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace Qt::Literals::StringLiterals;
using downloadtest::Child;
using downloadtest::ExecUntilEnded;
using downloadtest::PostToGui;
using testsupport::CannedResponse;
using testsupport::RecordedRequest;
using testsupport::TestBlog;

namespace {

class FormDownloadEntryTest : public ::testing::Test
{
protected:
    // Defaults before and after each test, so a pause or proxy set by one test does not carry into
    // the next.
    FormDownloadEntryTest() { TAppConfig::GetInstance()->SetDefaults(); }
    ~FormDownloadEntryTest() override { TAppConfig::GetInstance()->SetDefaults(); }

    // As the main window sets it up.
    std::unique_ptr<TFormDownloadEntry> Make(bool newOnly = false)
    {
        auto form = std::make_unique<TFormDownloadEntry>(prompter, nullptr);
        form->SetUrl(blog.TopUrl());
        form->SetDb(&project.db());
        form->SetNewEntryOnly(newOnly);
        form->SetBlogConfig(TestBlog::BlogType());
        return form;
    }
    // When the served request for entry k arrives, action runs on the GUI thread right after that page.
    void AtEntry(int k, QWidget* form, std::function<void()> action)
    {
        // Replaces any earlier fallback. Each request is still answered by the blog; the action
        // only comes along with the chosen page.
        server.setFallback([this, k, form, action](const RecordedRequest& request) {
            if (request.target == "/entry/" + QByteArray::number(k))
                PostToGui(form, action);
            return blog.Serve(request);
        });
    }
    // The log line expected for entry k: its URL and the blog's title for it, separated by one
    // space.
    QString OkLine(int k) const { return u"OK: "_s + blog.EntryUrl(k) + u' ' + TestBlog::Title(k); }

    testsupport::RecordingPrompter prompter;
    testsupport::ProjectDb project;
    testsupport::HttpTestServer server;
    TestBlog blog {server};
};

TEST_F(FormDownloadEntryTest, ShowsItsControlsAndRunsOnceInsideTheModalLoop)
{
    blog.count = 3;
    // The script unescapes it to markup, which the log shows as it is.
    blog.titles[2] = u"&lt;b&gt;太字&lt;/b&gt; &amp;amp;"_s;
    auto form = Make();
    EXPECT_EQ(form->windowTitle(), u"エントリーの取得"_s);
    EXPECT_EQ(form->size(), QSize(538, 293));
    auto* label = Child<QLabel>(*form, "LabelUrl");
    auto* memo = Child<QPlainTextEdit>(*form, "Memo1");
    auto* cancel = Child<QPushButton>(*form, "BtnCancel");
    auto* close = Child<QPushButton>(*form, "BtnClose");
    EXPECT_EQ(label->text(), u"URL"_s);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_EQ(cancel->text(), u"キャンセル"_s);
    EXPECT_EQ(close->text(), u"閉じる(&C)"_s);
    EXPECT_FALSE(cancel->icon().isNull());
    EXPECT_FALSE(close->icon().isNull());
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_FALSE(close->isEnabled());
    EXPECT_EQ(server.requestCount(), 0);

    bool endedOpen = false;
    ExecUntilEnded(*form, [&] {
        // Esc presses the cancel button, which is disabled now: the log stays until the close button.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &esc);
        // After Esc the dialog must still be open and Cancel disabled.
        endedOpen = form->isVisible() && !cancel->isEnabled();
    });
    EXPECT_TRUE(endedOpen);
    // The top page line comes first, then entries 3, 2 and 1, newest first. Entry 2's title
    // appears once unescaped.
    EXPECT_EQ(downloadtest::LogLines(*form),
              (QStringList {u"OK: "_s + blog.EntryUrl(3) + u" 最新エントリーのURLを取得しました。"_s, OkLine(3),
                            u"OK: "_s + blog.EntryUrl(2) + u" <b>太字</b> &amp;"_s, OkLine(1), u"終了しました。"_s}));
    EXPECT_EQ(label->text(), blog.EntryUrl(1));
    EXPECT_EQ(label->toolTip(), blog.EntryUrl(1));
    // One top page plus three entry pages.
    EXPECT_EQ(server.requestCount(), 4);
    EXPECT_EQ(TEntry::LoadAll(project.db()).size(), 3u);
}

TEST_F(FormDownloadEntryTest, CancelAndEscFinishThePageInHandThenCloseAtOnce)
{
    const struct
    {
        const char* name;
        std::function<void(TFormDownloadEntry&)> press;
    } cases[] = {
        {"cancel button", [](TFormDownloadEntry& form) { Child<QPushButton>(form, "BtnCancel")->click(); }},
        {"Esc",
         [](TFormDownloadEntry& form) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&form, &esc);
         }},
        {"Enter on the focused cancel button",
         [](TFormDownloadEntry& form) {
             auto* cancel = Child<QPushButton>(form, "BtnCancel");
             cancel->setFocus(Qt::TabFocusReason);
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(cancel, &enter);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database per case, so each case counts only its own entries.
        testsupport::ProjectDb fresh;
        blog.count = 6;
        auto form = Make(true);
        form->SetDb(&fresh.db());
        TFormDownloadEntry* raw = form.get();
        // Pressed while entry 5 is being served: entries 6 and 5 are logged, and entry 4 is never
        // fetched.
        AtEntry(5, raw, [raw, &c] { c.press(*raw); });
        EXPECT_EQ(form->exec(), QDialog::Rejected);
        EXPECT_EQ(downloadtest::LogLines(*form),
                  (QStringList {u"OK: "_s + blog.EntryUrl(6) + u" 最新エントリーのURLを取得しました。"_s, OkLine(6),
                                OkLine(5), u"終了しました。"_s}));
        // New entries only: the merge ran.
        EXPECT_EQ(TEntry::LoadAll(fresh.db()).size(), 2u);
    }
}

TEST_F(FormDownloadEntryTest, CloseBoxDuringTheRunOnlyClosesWhenItEnds)
{
    blog.count = 5;
    auto form = Make();
    TFormDownloadEntry* raw = form.get();
    bool stillRunning = false;
    // The close box is pressed while entry 4 is served. The dialog must stay open and keep running
    // until the run ends.
    AtEntry(4, raw, [raw, &stillRunning] {
        raw->close();
        stillRunning = raw->isVisible() && raw->IsRunning();
    });
    EXPECT_EQ(form->exec(), QDialog::Rejected);
    EXPECT_TRUE(stillRunning);
    const QStringList log = downloadtest::LogLines(*form);
    // Top line, five entries and the end line: the run was not cut short.
    EXPECT_EQ(log.size(), 7);
    EXPECT_EQ(log.back(), u"終了しました。"_s);
    EXPECT_EQ(TEntry::LoadAll(project.db()).size(), 5u);
}

TEST_F(FormDownloadEntryTest, ThePauseLetsTheWindowWorkButCancelIsLookedAtBeforeTheNextPage)
{
    blog.count = 4;
    // A 150 ms pause between pages. Cancel fires at 50 ms, inside the first pause.
    TAppConfig::GetInstance()->SetSleepTime(150);
    auto form = Make();
    TFormDownloadEntry* raw = form.get();
    // Pressed during the pause after the top page: the first entry page is still not fetched.
    QTimer::singleShot(50, raw, [raw] { Child<QPushButton>(*raw, "BtnCancel")->click(); });
    EXPECT_EQ(form->exec(), QDialog::Rejected);
    EXPECT_EQ(
        downloadtest::LogLines(*form),
        (QStringList {u"OK: "_s + blog.EntryUrl(4) + u" 最新エントリーのURLを取得しました。"_s, u"終了しました。"_s}));
    // Only the top page was requested.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(FormDownloadEntryTest, TheWindowRepaintsWhileAPageIsAwaitedAndTheRunEndsAsBefore)
{
    using Clock = std::chrono::steady_clock;
    // Entry 2's answer is held back for 2000 ms.
    constexpr int kHoldMs = 2000;
    blog.count = 3;
    auto form = Make();
    TFormDownloadEntry* raw = form.get();
    auto* memo = Child<QPlainTextEdit>(*form, "Memo1");
    // Atomic because it is written in the server callback and read in the action posted to the GUI
    // thread.
    std::atomic<Clock::rep> heldSince {0};
    // Set on the GUI thread while the page is still held, long before the server answers.
    bool awaiting = false;
    server.setFallback([&](const RecordedRequest& request) {
        CannedResponse response = blog.Serve(request);
        if (request.target == "/entry/2") {
            response.delayMs = kHoldMs;
            heldSince = Clock::now().time_since_epoch().count();
            PostToGui(raw, [&] {
                const auto held = Clock::now() - Clock::time_point(Clock::duration(heldSince.load()));
                // True only if the posted action ran within the first 1000 ms of the hold, so the
                // GUI loop was still working while the page was awaited. It then asks the memo to
                // repaint.
                awaiting = held < std::chrono::milliseconds(kHoldMs / 2);
                memo->viewport()->update();
            });
        }
        return response;
    });
    // Counts paint events on the memo's viewport only once awaiting is set. Returning false lets
    // every paint through.
    struct PaintCounter : QObject
    {
        const bool& awaiting;
        int paints = 0;
        explicit PaintCounter(const bool& awaiting_)
            : awaiting(awaiting_)
        { }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && awaiting)
                ++paints;
            return false;
        }
    } counter(awaiting);
    memo->viewport()->installEventFilter(&counter);

    ExecUntilEnded(*form);
    // At least one repaint happened while the page was held.
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(downloadtest::LogLines(*form),
              (QStringList {u"OK: "_s + blog.EntryUrl(3) + u" 最新エントリーのURLを取得しました。"_s, OkLine(3),
                            OkLine(2), OkLine(1), u"終了しました。"_s}));
    EXPECT_EQ(TEntry::LoadAll(project.db()).size(), 3u);
}

TEST_F(FormDownloadEntryTest, PagesGoThroughTheProxyTheSettingsHoldWhenTheRunStarts)
{
    testsupport::HttpTestServer proxy;
    // A second blog reached only through the proxy server, under a host in the reserved .invalid
    // domain.
    TestBlog viaProxy(proxy, 51932, u"http://blog.kestrix.invalid"_s);
    viaProxy.count = 2;
    auto form = Make();
    form->SetUrl(viaProxy.TopUrl());
    // Set after the dialog was made: the run reads them as it starts.
    downloadtest::UseProxyAt(proxy.port());
    ExecUntilEnded(*form);

    EXPECT_EQ(downloadtest::LogLines(*form).back(), u"終了しました。"_s);
    // Top page and both entries went through the proxy by full URL.
    EXPECT_EQ(downloadtest::Targets(proxy),
              (QStringList {viaProxy.TopUrl(), viaProxy.EntryUrl(2), viaProxy.EntryUrl(1)}));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(FormDownloadEntryTest, AFailureBeforeTheLoggedPartShowsTheErrorBoxAndCancelStillCloses)
{
    blog.count = 2;
    // A database that was never connected makes the run fail before anything is logged.
    TLdbDb notConnected;
    auto form = Make();
    form->SetDb(&notConnected);
    auto* cancel = Child<QPushButton>(*form, "BtnCancel");
    auto* close = Child<QPushButton>(*form, "BtnClose");
    bool buttonsAsBefore = false;
    // When the error box is shown, a zero-delay timer checks that the buttons are unchanged and
    // then presses Cancel.
    prompter.onBox = [&] {
        QTimer::singleShot(0, cancel, [&] {
            buttonsAsBefore = cancel->isEnabled() && !close->isEnabled();
            cancel->click();
        });
    };
    EXPECT_EQ(form->exec(), QDialog::Rejected);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].kind, u"error"_s);
    EXPECT_TRUE(buttonsAsBefore);
    // Nothing was logged at all.
    EXPECT_TRUE(downloadtest::LogLines(*form).join(QString()).isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
