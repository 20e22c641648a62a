/*
 * Tests the comment editing dialog, built over a recording prompter and a recording URL opener so
 * no box or browser appears. They check its labels, buttons and focus order, and that the URL and
 * title labels show markup characters as plain text. They check that GetComment gives stored line
 * breaks back as CR LF. They also cover how keys and clicks close the dialog, and that a click on
 * the URL label opens the https URL but none of the javascript, file or empty ones.
 */
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormComment.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;

class FormCommentTest : public ::testing::Test
{
protected:
    // Looks a child up by object name and records a failure naming it when absent. The caller
    // still receives the null pointer.
    template <typename T>
    T* child(const char* name)
    {
        T* widget = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    testsupport::RecordingPrompter prompter;
    uitest::RecordingUrlOpener opener;
    // Declared after prompter and opener, so both exist before the form is built from them.
    TFormComment form {prompter, opener, nullptr};
};

TEST_F(FormCommentTest, LayoutAndDownloadedTextsShownPlain)
{
    EXPECT_EQ(form.windowTitle(), u"コメントの編集"_s);
    EXPECT_EQ(child<QLabel>("Label1")->text(), u"コメント(&C)"_s);
    EXPECT_EQ(child<QLabel>("Label1")->buddy(), child<QPlainTextEdit>("MemoComment"));
    EXPECT_EQ(child<QPushButton>("BitBtn1")->text(), u"OK"_s);
    EXPECT_TRUE(child<QPushButton>("BitBtn1")->isDefault());
    EXPECT_EQ(child<QPushButton>("BitBtn2")->text(), u"キャンセル"_s);

    // Ampersands and angle brackets in both texts would be read as markup by a rich-text label.
    form.SetUrl(u"http://blog.example/?a=1&b=<2>"_s);
    form.SetTitle(u"<b>太字</b> & 記号"_s);
    for (const char* name : {"LabelUrl", "LabelTitle"})
        EXPECT_EQ(child<QLabel>(name)->textFormat(), Qt::PlainText) << name;
    EXPECT_EQ(child<QLabel>("LabelTitle")->text(), u"<b>太字</b> & 記号"_s);
    EXPECT_EQ(child<QLabel>("LabelUrl")->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(child<QLabel>("LabelUrl")->font().underline());
}

TEST_F(FormCommentTest, CommentLinesComeBackJoinedByCrLf)
{
    struct Case
    {
        QString stored;
        QString read;
    };
    // Each stored text and what GetComment must return. A lone LF or lone CR becomes CR LF.
    // Leading and trailing blanks, a no-break space, markup characters, empty text and empty lines
    // come back unchanged.
    const Case cases[] = {
        {u"一行目\r\n二行目"_s, u"一行目\r\n二行目"_s},
        {u"a\nb\rc\r\n"_s, u"a\r\nb\r\nc\r\n"_s},
        {u""_s, u""_s},
        {u"  前後の空白  "_s, u"  前後の空白  "_s},
        {u"no\u00A0break & <tag>"_s, u"no\u00A0break & <tag>"_s},
        {u"\r\n\r\n"_s, u"\r\n\r\n"_s},
    };
    for (const Case& c : cases) {
        form.SetComment(c.stored);
        EXPECT_EQ(form.GetComment(), c.read) << c.stored.toStdString();
    }
}

TEST_F(FormCommentTest, TypedLinesAndTheButtons)
{
    form.SetComment(u"古い"_s);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* memo = child<QPlainTextEdit>("MemoComment");
    EXPECT_TRUE(memo->hasFocus());
    // Selecting all first makes the typed text replace the old comment.
    memo->selectAll();
    QTest::keyClicks(memo, u"one"_s);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, u"two"_s);
    // Shift+Enter starts a line too.
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(memo, u"three"_s);
    // Both Return and Shift+Return gave line breaks, and each is read back as CR LF.
    EXPECT_EQ(form.GetComment(), u"one\r\ntwo\r\nthree"_s);
    EXPECT_TRUE(form.isVisible()); // Enter in the memo starts a line, it does not press OK

    // Tab leaves the memo for OK, then Cancel.
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_TRUE(child<QPushButton>("BitBtn1")->hasFocus());
    QTest::keyClick(child<QPushButton>("BitBtn1"), Qt::Key_Tab);
    EXPECT_TRUE(child<QPushButton>("BitBtn2")->hasFocus());

    // Enter presses the button that has the focus: on Cancel it cancels.
    QTest::keyClick(child<QPushButton>("BitBtn2"), Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);

    // The same dialog shown again: Esc also rejects it.
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);

    form.show();
    // A click on OK accepts.
    QTest::mouseClick(child<QPushButton>("BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(FormCommentTest, ClickOnTheUrlOpensOnlyAWebUrlAndKeepsTheDialog)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* label = child<QLabel>("LabelUrl");
    form.SetUrl(u"https://blog.example/entry/1"_s);
    QTest::mouseClick(label, Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], QUrl(u"https://blog.example/entry/1"_s));
    EXPECT_TRUE(form.isVisible());

    // None of these may be opened, so the count stays at the single https URL from before.
    for (const QString& url : {u"javascript:alert(1)"_s, u"file:///etc/passwd"_s, QString()}) {
        form.SetUrl(url);
        QTest::mouseClick(label, Qt::LeftButton);
    }
    EXPECT_EQ(opener.opened.size(), 1u);
}

} // namespace
