#include "engine/Tentry.h"
#include "tests/support/ExportFixture.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormComment.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace uitest;
using testsupport::ProjectEntry;

namespace {

class CommentPageTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        startUp();
        form->SetUrlOpener(opener);
    }
    QTableWidget* grid() const { return child<QTableWidget>("GridComment"); }
    QTabWidget* pages() const { return child<QTabWidget>("PageControl1"); }
    // Turns to the comment page as the user does (a page change that its handler sees).
    void showComments() const
    {
        pages()->setCurrentIndex(0);
        pages()->setCurrentIndex(1);
    }
    QStringList row(int r) const
    {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << form->GridCommentCellText(r, c);
        return cells;
    }
    std::map<QString, QString> storedComments() const
    {
        std::map<QString, QString> comments;
        for (const TEntry& entry : TEntry::LoadAll(*form->GetDb()))
            comments[entry.GetUrl()] = entry.GetComment();
        return comments;
    }
    int commentRows() const
    {
        auto& query = form->GetDb()->Query;
        query.Close();
        query.SetSql(u"SELECT COUNT(*) AS N FROM comments"_s);
        query.Open();
        const int n = query.FieldAsInteger(u"N"_s);
        query.Close();
        return n;
    }
    // Edits the comment of the current row: the memo's text as it came and the result.
    QString editComment(std::optional<QString> typed, bool ok)
    {
        QString shown;
        onNextDialog<TFormComment>([&](TFormComment& dialog) {
            shown = dialog.GetComment();
            if (typed)
                dialog.findChild<QPlainTextEdit*>(u"MemoComment"_s)->setPlainText(*typed);
            dialog.findChild<QPushButton*>(ok ? u"BitBtn1"_s : u"BitBtn2"_s)->click();
        });
        trigger("ActionCommentEdit");
        return shown;
    }

    RecordingUrlOpener opener;
};

TEST_F(CommentPageTest, EmptyProjectShowsOneEmptyRowAndTheActionsDoNothing)
{
    showComments();
    EXPECT_EQ(grid()->rowCount(), 1);
    EXPECT_EQ(grid()->columnCount(), 5);
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers << grid()->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({u"URL"_s, u"日付"_s, u"タイトル"_s, u"カテゴリー"_s, u"コメント"_s}));
    EXPECT_EQ(row(0), QStringList(5, QString()));
    grid()->setCurrentCell(0, 0);
    trigger("ActionCommentEdit"); // no dialog: a dialog would block here
    trigger("ActionCommentOpenUrl");
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(CommentPageTest, RowsShowWhatTheWorkingCopyHoldsEachTimeThePageIsTurnedTo)
{
    showComments();
    testsupport::fillProject(
        *form->GetDb(),
        {{0, u" "_s, QString()}, {1, u"日記"_s, QString()}, {2, u" 本 と 映画 "_s, QString()}, {3, u"  "_s, QString()}},
        {{u"http://b.example/1"_s, u"最初 & 記事"_s, 40327.75, u"一\r\n二"_s, {1, 2}},
         {u"http://b.example/2"_s, u"日付なし"_s, 0.0, std::nullopt, {}},
         {u"http://b.example/3"_s, u"空白のカテゴリー"_s, 45000.0, std::nullopt, {3, 9, 1}}});
    // The downloads write while another page shows; the grid keeps its rows until the turn.
    EXPECT_EQ(grid()->rowCount(), 1);
    showComments();
    ASSERT_EQ(grid()->rowCount(), 3);
    // Like any grid, it has a current row from the start: "編集" works without a click first.
    EXPECT_EQ(grid()->currentRow(), 0);
    EXPECT_EQ(row(0),
              QStringList({u"http://b.example/1"_s, u"2010/05/29"_s, u"最初 & 記事"_s, u"日記,\"本 と 映画\""_s,
                           u"一\r\n二"_s}));
    EXPECT_EQ(row(1), QStringList({u"http://b.example/2"_s, u"1899/12/30"_s, u"日付なし"_s, QString(), QString()}));
    EXPECT_EQ(row(2)[3], u"日記"_s);
    EXPECT_EQ(row(3), QStringList(5, QString()));

    // Leaving the page empties the cache; coming back reads the database again.
    pages()->setCurrentIndex(2);
    EXPECT_EQ(row(0)[0], QString());
    EXPECT_EQ(grid()->rowCount(), 3);
    pages()->setCurrentIndex(1);
    EXPECT_EQ(row(0)[0], u"http://b.example/1"_s);

    // The page's accelerator while the page shows reads the database again too.
    testsupport::fillProject(*form->GetDb(), {}, {{u"http://b.example/4"_s, u"四"_s, 1.0, std::nullopt, {}}});
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(grid()->rowCount(), 4);
    EXPECT_EQ(pages()->currentIndex(), 1);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(CommentPageTest, EditingAComment)
{
    testsupport::fillProject(*form->GetDb(), {{0, u" "_s, QString()}},
                             {{u"http://b.example/1"_s, u"一"_s, 1.0, std::nullopt, {}},
                              {u"http://b.example/2"_s, u"二"_s, 2.0, u"前\r\n後"_s, {}}});
    showComments();
    ASSERT_EQ(commentRows(), 1);

    // OK without a change still writes the entry's row.
    grid()->setCurrentCell(0, 2);
    EXPECT_EQ(editComment(std::nullopt, true), QString());
    EXPECT_EQ(commentRows(), 2);
    EXPECT_EQ(storedComments()[u"http://b.example/1"_s], QString());

    // CR LF comes back as it was stored; typed lines are stored with CR LF.
    grid()->setCurrentCell(1, 0);
    EXPECT_EQ(editComment(std::nullopt, true), u"前\r\n後"_s);
    EXPECT_EQ(storedComments()[u"http://b.example/2"_s], u"前\r\n後"_s);
    editComment(u"新しい\n二行"_s, true);
    EXPECT_EQ(storedComments()[u"http://b.example/2"_s], u"新しい\r\n二行"_s);
    EXPECT_EQ(form->GridCommentCellText(1, 4), u"新しい\r\n二行"_s);

    // Cancel changes nothing; an empty memo stores an empty comment.
    editComment(u"捨てる"_s, false);
    EXPECT_EQ(storedComments()[u"http://b.example/2"_s], u"新しい\r\n二行"_s);
    editComment(QString(), true);
    EXPECT_EQ(storedComments()[u"http://b.example/2"_s], QString());
    EXPECT_EQ(commentRows(), 2);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(CommentPageTest, AnEditedCommentIsRedrawnAtOnce)
{
    testsupport::fillProject(*form->GetDb(), {{0, u" "_s, QString()}},
                             {{u"http://b.example/1"_s, u"一"_s, 1.0, std::nullopt, {}}});
    form->show();
    showComments();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QCoreApplication::processEvents();
    // The grid draws from the entries, not from items: only a repaint shows the new comment. Activation
    // changes are held back from the grid: without a window manager none come to repaint it by chance.
    struct PaintCounter : QObject
    {
        QRect cell;
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
                return true;
            if (event->type() == QEvent::Paint)
                paints += static_cast<QPaintEvent*>(event)->region().intersects(cell) ? 1 : 0;
            return false;
        }
    } counter;
    grid()->setCurrentCell(0, 2);
    counter.cell = grid()->visualRect(grid()->model()->index(0, 4));
    grid()->viewport()->installEventFilter(&counter);
    editComment(u"新しい"_s, true);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    grid()->viewport()->removeEventFilter(&counter);
}

TEST_F(CommentPageTest, TheCurrentRowIsDrawnSelectedWholeFromTheFirstView)
{
    testsupport::fillProject(*form->GetDb(), {{0, u" "_s, QString()}},
                             {{u"http://b.example/1"_s, QString(), 1.0, std::nullopt, {}},
                              {u"http://b.example/2"_s, QString(), 2.0, std::nullopt, {}}});
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The user turns from the first page, where a control has the focus: the grid takes it on the way.
    child<QComboBox>("ComboBoxBlogType")->setFocus();
    pages()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(grid()->rowCount(), 2);
    // The empty cells of each row show the colour it is drawn in.
    const auto colourAt = [this](int row, int column) {
        const QImage shot = grid()->viewport()->grab().toImage();
        return shot.pixelColor(grid()->visualRect(grid()->model()->index(row, column)).center()).name();
    };
    const QString highlight = grid()->palette().color(QPalette::Highlight).name();
    const QString base = grid()->palette().color(QPalette::Base).name();
    for (int column : {2, 3, 4}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(colourAt(0, column), highlight);
        EXPECT_EQ(colourAt(1, column), base);
    }
    // Another row becomes the selected one as a whole.
    QTest::keyClick(grid(), Qt::Key_Down);
    for (int column : {2, 3, 4}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(colourAt(0, column), base);
        EXPECT_EQ(colourAt(1, column), highlight);
    }
}

TEST_F(CommentPageTest, TheDialogsRowIsLookedUpAgainWhenItCloses)
{
    testsupport::fillProject(*form->GetDb(), {{0, u" "_s, QString()}},
                             {{u"http://b.example/1"_s, u"一"_s, 1.0, std::nullopt, {}}});
    showComments();
    grid()->setCurrentCell(0, 0);
    // What the dialog's own event loop may do meanwhile: here, turn the pages.
    const auto editWhile = [this](const std::function<void()>& meanwhile) {
        onNextDialog<TFormComment>([&meanwhile](TFormComment& dialog) {
            meanwhile();
            dialog.findChild<QPlainTextEdit*>(u"MemoComment"_s)->setPlainText(u"書いた"_s);
            dialog.findChild<QPushButton*>(u"BitBtn1"_s)->click();
        });
        trigger("ActionCommentEdit");
    };

    // The list was emptied: the row is gone, and nothing is written.
    editWhile([this] { pages()->setCurrentIndex(2); });
    EXPECT_EQ(commentRows(), 0);
    EXPECT_EQ(row(0)[0], QString());

    // The list was loaded again with the same entry in the row: the comment is its own.
    showComments();
    editWhile([this] {
        pages()->setCurrentIndex(0);
        pages()->setCurrentIndex(1);
    });
    EXPECT_EQ(storedComments()[u"http://b.example/1"_s], u"書いた"_s);
    EXPECT_EQ(row(0)[4], u"書いた"_s);

    // Another entry came to be in the row: it is not given this comment.
    testsupport::fillProject(*form->GetDb(), {}, {{u"http://b.example/0"_s, u"零"_s, 0.5, std::nullopt, {}}});
    auto& query = form->GetDb()->Query;
    query.Close();
    query.SetSql(u"DELETE FROM entries WHERE url = 'http://b.example/1'"_s);
    query.ExecSQL();
    editWhile([this] {
        pages()->setCurrentIndex(0);
        pages()->setCurrentIndex(1);
    });
    EXPECT_EQ(row(0)[0], u"http://b.example/0"_s);
    EXPECT_EQ(storedComments()[u"http://b.example/0"_s], QString());
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(CommentPageTest, OpenUrlHandsOnlyWebUrlsToTheBrowser)
{
    const QStringList urls = {u"http://b.example/1"_s, u"https://b.example/2"_s, u"javascript:alert(1)"_s,
                              u"file:///etc/passwd"_s, QString()};
    std::vector<ProjectEntry> entries;
    for (const QString& url : urls)
        entries.push_back({url, u"t"_s, 1.0, std::nullopt, {}});
    testsupport::fillProject(*form->GetDb(), {{0, u" "_s, QString()}}, entries);
    showComments();
    for (int r = 0; r < grid()->rowCount(); ++r) {
        grid()->setCurrentCell(r, 0);
        trigger("ActionCommentOpenUrl");
    }
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(opener.opened[0], QUrl(urls[0]));
    EXPECT_EQ(opener.opened[1], QUrl(urls[1]));
}

TEST_F(CommentPageTest, DraggingTheLineUnderARowMakesItTallerToShowMoreOfTheComment)
{
    testsupport::fillProject(*form->GetDb(), {{0, u" "_s, QString()}},
                             {{u"http://b.example/1"_s, u"一"_s, 1.0, u"1\r\n2\r\n3\r\n4"_s, {}},
                              {u"http://b.example/2"_s, u"二"_s, 2.0, std::nullopt, {}}});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    showComments();
    grid()->setCurrentCell(1, 0);
    QWidget* viewport = grid()->viewport();
    const int height = grid()->rowHeight(0);
    const int line = grid()->rowViewportPosition(0) + height - 1;
    const int x = grid()->columnViewportPosition(4) + 10;

    QTest::mouseMove(viewport, QPoint(x, line));
    EXPECT_EQ(viewport->cursor().shape(), Qt::SplitVCursor);
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(x, line));
    QTest::mouseMove(viewport, QPoint(x, line + 40));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(x, line + 40));
    EXPECT_EQ(grid()->rowHeight(0), height + 40);
    EXPECT_EQ(grid()->rowHeight(1), height);
    // The drag selects nothing; away from a line the cursor is the grid's own again.
    EXPECT_EQ(grid()->currentRow(), 1);
    QTest::mouseMove(viewport, QPoint(x, grid()->rowViewportPosition(1) + height / 2));
    EXPECT_NE(viewport->cursor().shape(), Qt::SplitVCursor);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(CommentPageTest, LastColumnTakesTheRestOfTheGrid)
{
    form->show();
    showComments();
    form->resize(900, 600);
    QCoreApplication::processEvents();
    int used = 0;
    for (int c = 0; c < 4; ++c)
        used += grid()->columnWidth(c);
    EXPECT_EQ(grid()->columnWidth(0), 50);
    // The date column is wider than 70 only where the font needs it for a whole date.
    EXPECT_GE(grid()->columnWidth(1), 70);
    EXPECT_GE(grid()->columnWidth(1), grid()->fontMetrics().horizontalAdvance(u"2010/05/29"_s) + 4);
    EXPECT_EQ(grid()->columnWidth(2), 150);
    // The category column likewise takes what its title needs in the font at hand.
    EXPECT_GE(grid()->columnWidth(3), 50);
    EXPECT_GE(grid()->columnWidth(3), grid()->horizontalHeader()->sectionSizeHint(3));
    EXPECT_EQ(grid()->columnWidth(4), grid()->viewport()->width() - used - 4);
}

} // namespace
