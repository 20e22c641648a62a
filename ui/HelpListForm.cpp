/*
 * Lays out a help window: a vertical splitter with a labelled list above and a text browser below,
 * and a close button under them. The subclass fills the list through SetRows and shows a row's
 * page in ListViewBlogClick. SetRows calls it for the first row, and the viewport filter calls it
 * on each left mouse release. Links in a page are handled by the window rather than by the
 * browser.
 */
#include "ui/HelpListForm.h"

#include "ui/widgets/EnterPressesButton.h"
#include "ui/widgets/WindowBorder.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

THelpListForm::THelpListForm(const QString& caption, const QString& label, const QStringList& columns, QWidget* owner)
    : QDialog(owner, BorderFlags(TWindowBorder::Sizeable))
{
    setWindowTitle(caption);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(u"Splitter1"_s);
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);

    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName(u"Panel1"_s);
    auto* top = new QVBoxLayout(Panel1);
    top->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(label, Panel1);
    Label1->setObjectName(u"Label1"_s);
    ListViewBlog = new QTreeWidget(Panel1);
    ListViewBlog->setObjectName(u"ListViewBlog"_s);
    ListViewBlog->setColumnCount(static_cast<int>(columns.size()));
    ListViewBlog->setHeaderLabels(columns);
    ListViewBlog->setRootIsDecorated(false);
    ListViewBlog->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewBlog->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewBlog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Columns follow their widest text, so the user does not size them.
    ListViewBlog->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ListViewBlog->viewport()->installEventFilter(this);
    top->addWidget(Label1);
    top->addWidget(ListViewBlog);

    Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName(u"Panel2"_s);
    auto* middle = new QVBoxLayout(Panel2);
    middle->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new QTextBrowser(Panel2);
    WebBrowser1->setObjectName(u"WebBrowser1"_s);
    // Local pages and their local links open in place; web links go to the user's browser; nothing else
    // is followed.
    WebBrowser1->setOpenLinks(false);
    connect(WebBrowser1, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        const QUrl target = WebBrowser1->source().resolved(link);
        if (target.scheme() == u"http"_s || target.scheme() == u"https"_s)
            QDesktopServices::openUrl(target);
        else if (target.isLocalFile())
            WebBrowser1->setSource(target);
    });
    middle->addWidget(WebBrowser1);
    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(Panel2);
    // These are the starting heights of list and page; stretch factor 1 sends later height changes
    // to the page.
    Splitter1->setSizes({121, 267});
    Splitter1->setStretchFactor(1, 1);
    layout->addWidget(Splitter1, 1);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(u"Panel3"_s);
    auto* bottom = new QHBoxLayout(Panel3);
    bottom->setContentsMargins(0, 0, 0, 0);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), u"閉じる(&C)"_s, Panel3);
    BitBtn1->setObjectName(u"BitBtn1"_s);
    BitBtn1->setMinimumSize(97, 25);
    // A close button, not the window's default: Enter in the list presses nothing.
    BitBtn1->setAutoDefault(false);
    PressedByEnter(BitBtn1);
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    layout->addWidget(Panel3);
    // accept, not reject: the window closes with an accepted result.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    resize(597, 423);
}

THelpListForm::~THelpListForm() = default;

void THelpListForm::SetRows(const std::vector<QStringList>& rows)
{
    // clear deletes the old items; each new item is owned by the list.
    ListViewBlog->clear();
    for (const QStringList& row : rows)
        new QTreeWidgetItem(ListViewBlog, row);
    // With no rows the page stays as it was and nothing is selected.
    if (ListViewBlog->topLevelItemCount() == 0)
        return;
    ListViewBlog->setCurrentItem(ListViewBlog->topLevelItem(0));
    ListViewBlogClick();
}

int THelpListForm::SelectedIndex() const
{
    const QList<QTreeWidgetItem*> selected = ListViewBlog->selectedItems();
    // Selection is single, so the first selected item is the only one.
    return selected.isEmpty() ? -1 : ListViewBlog->indexOfTopLevelItem(selected.constFirst());
}

void THelpListForm::Navigate(const QString& path)
{
    WebBrowser1->setSource(QUrl::fromLocalFile(path));
}

bool THelpListForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListViewBlog->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A release below the rows clears the selection first, so the click handler then finds
            // no selected row.
            if (!ListViewBlog->indexAt(mouse->position().toPoint()).isValid())
                ListViewBlog->clearSelection();
            ListViewBlogClick();
        }
    }
    // Passed on, so the list still handles the release itself.
    return QDialog::eventFilter(watched, event);
}
