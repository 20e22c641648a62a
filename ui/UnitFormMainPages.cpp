// The main window's actions, menus, tool bar and pages, as its layout places them.
#include "ui/UnitFormMainPages.h"

#include "ui/GridRowSizer.h"
#include "ui/ListPopupMenu.h"
#include "ui/UnitFormMain.h"
#include "ui/widgets/EnterPressesButton.h"
#include "ui/widgets/ExceptionDisplay.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a flat button that shows an action through setDefaultAction, so its text, icon, enabled
// state and trigger all come from that action. withPicture chooses text beside the icon over text
// alone. The fixed size policy with a 75-pixel minimum keeps short captions such as "追加" or "削除"
// the same width in a column of buttons.
QToolButton* speedButton(QWidget* parent, const char* name, QAction* action, bool withPicture)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(withPicture ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMinimumWidth(75);
    // Flat buttons take no focus: Tab goes from control to control of the page.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Appends a tab, so a page's tab index is the number of pages added before it. The order of the
// page-building calls therefore fixes the indexes that page changes and ShowPage use.
QWidget* page(QTabWidget* pages, const char* name, const QString& caption)
{
    auto* sheet = new QWidget(pages);
    sheet->setObjectName(QLatin1String(name));
    pages->addTab(sheet, caption);
    return sheet;
}

// A drop-down list without typing, stretched to the right.
QComboBox* dropDown(QWidget* parent, const char* name)
{
    // The box is created empty; the caller fills its items.
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(false);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* shown = new QLabel(text, parent);
    shown->setObjectName(QLatin1String(name));
    return shown;
}

// Lets the comment grid's own drawing follow the default one.
class GridCommentDelegate : public QStyledItemDelegate
{
public:
    GridCommentDelegate(TFormMain& form, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_form(form)
    { }
    // The default drawing runs first, so GridCommentDrawCell paints over the finished cell, its
    // background and text included, and does not replace it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        m_form.GridCommentDrawCell(painter, option, index);
    }

private:
    // The delegate is parented to GridComment, a child of the form, so it is destroyed with the
    // form and this reference stays valid while it exists.
    TFormMain& m_form;
};

// The template settings' values follow their editor as the user types, so a command given while a
// value is being edited (by its accelerator, without a click elsewhere) takes it as it stands.
class HtmlConfDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // createEditor is const, but connect needs a non-const receiver, hence the const_cast.
    // textEdited fires only on the user's typing, not on a programmatic setText. Each edit commits
    // the editor's whole text to the model: typing "ab" commits "a", then "ab". Editors that are
    // not QLineEdit get no live commit.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            auto* self = const_cast<HtmlConfDelegate*>(this);
            connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
        }
        return editor;
    }
    // Tab and Shift+Tab leave the list for the next or previous control, also while a value is edited; the
    // arrow keys move between cells.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The view installs the delegate as an event filter on each editor it opens, so watched is
        // the open editor.
        auto* editor = qobject_cast<QWidget*>(watched);
        if (editor != nullptr && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Ctrl+Tab and Alt+Tab are left to the default handling, as the focus chain does for
            // other controls.
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                // The commit has to come before closeEditor, so the last typed text reaches the
                // model before the editor is gone. NoHint keeps the view from opening an editor on
                // the next cell.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                // The list has the focus again and passes the key on as any control does.
                QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers());
                // parent() is EditHtmlConf, because BuildHtmlPage passes the table to the
                // constructor. The copy carries the same key and modifiers. Returning true keeps
                // the editor itself from acting on the original key.
                QCoreApplication::sendEvent(parent(), &again);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }
};

} // namespace

namespace formmain {

// The whole hint, short and long parts together, is kept in the "hint" property. Only the text
// after the first '|' becomes the status tip, and the whole hint does when there is no bar: "a|b"
// gives "b", "a" gives "a". Objects that are neither actions nor widgets keep only the property.
void SetHint(QObject* object, const QString& hint)
{
    object->setProperty("hint", hint);
    const qsizetype bar = hint.indexOf(u'|');
    const QString longHint = bar < 0 ? hint : hint.mid(bar + 1);
    if (auto* action = qobject_cast<QAction*>(object))
        action->setStatusTip(longHint);
    else if (auto* widget = qobject_cast<QWidget*>(object))
        widget->setStatusTip(longHint);
}

// Column 0 grows to fit its longest name but never falls below kNameWidth. Column 1 gives up
// exactly what column 0 gained, so the two widths add up to kNameWidth plus kValueWidth. Column 1
// never drops below the header's minimum section width. With widths of 150 and 300 and names 200
// wide, column 0 becomes 200 and column 1 becomes 300 - 50 = 250.
void FitNameColumn(QTableWidget* list)
{
    list->resizeColumnToContents(0);
    const int names = qMax(kNameWidth, list->columnWidth(0));
    list->setColumnWidth(0, names);
    list->setColumnWidth(1, qMax(list->horizontalHeader()->minimumSectionSize(), kValueWidth - (names - kNameWidth)));
}

} // namespace formmain

void TFormMain::Connect(QAction* action, void (TFormMain::*handler)())
{
    // The member-function pointer is called on this form inside the guard, so an exception thrown
    // by a handler ends at the error box instead of leaving the slot.
    ConnectGuarded(action, &QAction::triggered, this, m_prompter, [this, handler] { (this->*handler)(); });
}

// Must run before BuildMenus, BuildToolBar and the page builders, which read the action pointers
// it fills. ImageList1 must hold its icons by then too.
void TFormMain::BuildActions()
{
    struct ActionRow
    {
        // A reference to the form's member pointer, so assigning through it in the loop sets
        // ActionDownloadEntry and the others directly.
        QAction*& action;
        const char* name;
        QString category;
        QString caption;
        QKeySequence shortcut;
        // Index into ImageList1; -1 means the action has no icon.
        int picture;
        QString hint;
        void (TFormMain::*handler)();
    };
    const QString url = u"URLの設定"_s;
    const QString file = u"ファイル"_s;
    const QString html = u"HTML作成"_s;
    const QString comment = u"コメントの設定"_s;
    // The accelerator mark "&" in a caption gives the menu mnemonic. An empty QKeySequence leaves
    // the action without a shortcut.
    const ActionRow rows[] = {
        {ActionDownloadEntry,
         "ActionDownloadEntry",
         url,
         u"取得"_s,
         {},
         0,
         u"ブログにアクセスして、エントリーのURLとタイトルを取得します。"_s,
         &TFormMain::ActionDownloadEntryExecute},
        {ActionInsertCategory,
         "ActionInsertCategory",
         url,
         u"追加"_s,
         {},
         -1,
         u"カテゴリーを追加します。"_s,
         &TFormMain::ActionInsertCategoryExecute},
        {ActionUpdateCategory,
         "ActionUpdateCategory",
         url,
         u"修正"_s,
         {},
         -1,
         u"選択しているカテゴリーを修正します。"_s,
         &TFormMain::ActionUpdateCategoryExecute},
        {ActionDeleteCategory,
         "ActionDeleteCategory",
         url,
         u"削除"_s,
         {},
         -1,
         u"選択しているカテゴリーを削除します。"_s,
         &TFormMain::ActionDeleteCategoryExecute},
        {ActionDownloadCategory,
         "ActionDownloadCategory",
         url,
         u"取得"_s,
         {},
         0,
         u"ブログにアクセスして、各カテゴリーのエントリーを取得します。"_s,
         &TFormMain::ActionDownloadCategoryExecute},
        {ActionFileOpen,
         "ActionFileOpen",
         file,
         u"開く(&O)"_s,
         QKeySequence(Qt::CTRL | Qt::Key_O),
         1,
         {},
         &TFormMain::ActionFileOpenExecute},
        {ActionFileNew,
         "ActionFileNew",
         file,
         u"新規作成(&N)"_s,
         QKeySequence(Qt::CTRL | Qt::Key_N),
         2,
         {},
         &TFormMain::ActionFileNewExecute},
        {ActionFileSaveAs,
         "ActionFileSaveAs",
         file,
         u"名前を付けて保存(&A)"_s,
         {},
         -1,
         {},
         &TFormMain::ActionFileSaveAsExecute},
        {ActionFileSave,
         "ActionFileSave",
         file,
         u"上書き保存(&S)"_s,
         QKeySequence(Qt::CTRL | Qt::Key_S),
         3,
         {},
         &TFormMain::ActionFileSaveExecute},
        {ActionConfigGeneral,
         "ActionConfigGeneral",
         u"設定"_s,
         u"全般設定"_s,
         {},
         -1,
         {},
         &TFormMain::ActionConfigGeneralExecute},
        {ActionCommentEdit, "ActionCommentEdit", comment, u"編集"_s, {}, -1, {}, &TFormMain::ActionCommentEditExecute},
        {ActionCommentOpenUrl,
         "ActionCommentOpenUrl",
         comment,
         u"URLを開く"_s,
         {},
         -1,
         {},
         &TFormMain::ActionCommentOpenUrlExecute},
        {ActionHtmlMake, "ActionHtmlMake", html, u"ファイル作成(&S)"_s, {}, 5, {}, &TFormMain::ActionHtmlMakeExecute},
        {ActionHelpVersion,
         "ActionHelpVersion",
         u"ヘルプ"_s,
         u"バージョン情報(&A)"_s,
         {},
         -1,
         {},
         &TFormMain::ActionHelpVersionExecute},
        {ActionBlogTypeHelp,
         "ActionBlogTypeHelp",
         url,
         u"ヘルプ"_s,
         {},
         -1,
         u"ブログの種類のヘルプを表示します。"_s,
         &TFormMain::ActionBlogTypeHelpExecute},
        {ActionFileClose, "ActionFileClose", file, u"閉じる(&X)"_s, {}, -1, {}, &TFormMain::ActionFileCloseExecute},
        {ActionHtmlHelp, "ActionHtmlHelp", html, u"ヘルプ"_s, {}, -1, {}, &TFormMain::ActionHtmlHelpExecute},
    };
    for (const ActionRow& row : rows) {
        row.action = new QAction(row.caption, this);
        row.action->setObjectName(QLatin1String(row.name));
        // The category is kept as a dynamic property; nothing in this code reads it.
        row.action->setProperty("category", row.category);
        row.action->setShortcut(row.shortcut);
        if (row.picture >= 0)
            row.action->setIcon(ImageList1.at(static_cast<size_t>(row.picture)));
        if (!row.hint.isEmpty())
            formmain::SetHint(row.action, row.hint + u'|' + row.hint);
        // The shortcuts work from every page, as the menu's do.
        addAction(row.action);
        Connect(row.action, row.handler);
    }
}

void TFormMain::BuildMenus()
{
    // menuBar() creates the window's menu bar on its first call. The separators get object names
    // only so they can be found by name like the other parts of the layout.
    QMenuBar* MainMenu1 = menuBar();
    MainMenu1->setObjectName(u"MainMenu1"_s);
    F1 = MainMenu1->addMenu(u"ファイル(&F)"_s);
    F1->setObjectName(u"F1"_s);
    F1->addActions({ActionFileNew, ActionFileOpen, ActionFileSave, ActionFileSaveAs});
    F1->addSeparator()->setObjectName(u"N10"_s);
    F1->addAction(ActionFileClose);
    N2 = MainMenu1->addMenu(u"設定(&O)"_s);
    N2->setObjectName(u"N2"_s);
    N2->addAction(ActionConfigGeneral);
    H1 = MainMenu1->addMenu(u"ヘルプ(&H)"_s);
    H1->setObjectName(u"H1"_s);
    H1->addAction(ActionHelpVersion);

    // The pop-up menus are owned by the form and attached to nothing here. The URL and comment
    // pages hand them to TListPopupMenu, so this method must run before those pages are built.
    PopupMenuListViewCategory = new QMenu(this);
    PopupMenuListViewCategory->setObjectName(u"PopupMenuListViewCategory"_s);
    PopupMenuListViewCategory->addActions({ActionInsertCategory, ActionUpdateCategory, ActionDeleteCategory});
    PopupMenuListViewCategory->addSeparator()->setObjectName(u"N7"_s);
    PopupMenuListViewCategory->addAction(ActionDownloadCategory);

    PopupMenuGridComment = new QMenu(this);
    PopupMenuGridComment->setObjectName(u"PopupMenuGridComment"_s);
    PopupMenuGridComment->addActions({ActionCommentEdit, ActionCommentOpenUrl});
}

void TFormMain::BuildToolBar()
{
    ControlBar1 = new QToolBar(this);
    ControlBar1->setObjectName(u"ControlBar1"_s);
    ControlBar1->setMovable(false);
    ControlBar1->setFloatable(false);
    // Hiding the toggle action keeps the window's context menu from offering to hide the bar.
    // setMovable and setFloatable(false) keep it docked at the top.
    ControlBar1->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, ControlBar1);
    Panel1 = new QWidget(ControlBar1);
    Panel1->setObjectName(u"Panel1"_s);
    auto* layout = new QHBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const std::pair<QToolButton**, std::pair<const char*, QAction*>> buttons[] = {
        {&SpeedButton8, {"SpeedButton8", ActionFileNew}},
        {&SpeedButton9, {"SpeedButton9", ActionFileOpen}},
        {&SpeedButton10, {"SpeedButton10", ActionFileSave}},
    };
    // Each entry pairs the address of a member pointer with its object name and action, so the
    // loop assigns SpeedButton8 to SpeedButton10. The buttons show icons only, the pictures from
    // ImageList1 set in BuildActions.
    for (const auto& [member, named] : buttons) {
        *member = new QToolButton(Panel1);
        (*member)->setObjectName(QLatin1String(named.first));
        (*member)->setDefaultAction(named.second);
        (*member)->setAutoRaise(true);
        (*member)->setToolButtonStyle(Qt::ToolButtonIconOnly);
        (*member)->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(*member);
    }
    ControlBar1->addWidget(Panel1);
    // Its overflow button too: the tool bar is no Tab stop.
    for (QToolButton* button : ControlBar1->findChildren<QToolButton*>())
        button->setFocusPolicy(Qt::NoFocus);
}

void TFormMain::BuildUrlPage()
{
    // PageControl1 must already exist; this page is added first among the three builders and takes
    // the first tab.
    TabSheetUrl = page(PageControl1, "TabSheetUrl", u"URLの設定(&1)"_s);
    auto* grid = new QGridLayout(TabSheetUrl);

    Label2 = label(TabSheetUrl, "Label2", u"ブログの種類"_s);
    ComboBoxBlogType = dropDown(TabSheetUrl, "ComboBoxBlogType");
    // activated fires only for a choice the user makes, not for setCurrentIndex. Filling or
    // setting the box from code therefore does not run ComboBoxBlogTypeChange.
    ConnectGuarded(ComboBoxBlogType, &QComboBox::activated, this, m_prompter, [this] { ComboBoxBlogTypeChange(); });
    SpeedButton7 = speedButton(TabSheetUrl, "SpeedButton7", ActionBlogTypeHelp, false);
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(ComboBoxBlogType, 1, 0);
    grid->addWidget(SpeedButton7, 1, 1);

    QLabel* urlLabel = label(TabSheetUrl, "EditEntryUrlLabel", u"ブログのトップページのURL"_s);
    EditEntryUrl = new QLineEdit(TabSheetUrl);
    EditEntryUrl->setObjectName(u"EditEntryUrl"_s);
    // With the input method off, keys go straight into the URL field instead of through
    // composition.
    EditEntryUrl->setAttribute(Qt::WA_InputMethodEnabled, false);
    urlLabel->setBuddy(EditEntryUrl);
    SpeedButton1 = speedButton(TabSheetUrl, "SpeedButton1", ActionDownloadEntry, true);
    CheckBoxDownloadNewEntryOnly = new QCheckBox(u"最新記事のみ"_s, TabSheetUrl);
    CheckBoxDownloadNewEntryOnly->setObjectName(u"CheckBoxDownloadNewEntryOnly"_s);
    grid->addWidget(urlLabel, 2, 0);
    grid->addWidget(EditEntryUrl, 3, 0);
    grid->addWidget(SpeedButton1, 3, 1);
    // The check box sits in column 1 under the download button, not in the stretching column 0.
    grid->addWidget(CheckBoxDownloadNewEntryOnly, 4, 1);

    Label1 = label(TabSheetUrl, "Label1", u"カテゴリ"_s);
    ListViewCategory = new QTreeWidget(TabSheetUrl);
    ListViewCategory->setObjectName(u"ListViewCategory"_s);
    ListViewCategory->setColumnCount(2);
    ListViewCategory->setHeaderLabels({u"カテゴリー名"_s, u"URL"_s});
    ListViewCategory->setRootIsDecorated(false);
    ListViewCategory->setItemsExpandable(false);
    ListViewCategory->setUniformRowHeights(true);
    // One whole row at a time can be selected, and the rows cannot be edited in place; category
    // changes go through the insert, update and delete actions.
    ListViewCategory->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewCategory->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewCategory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Columns size to their contents while the last, the URL, takes the remaining width.
    ListViewCategory->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ListViewCategory->header()->setStretchLastSection(true);
    new TListPopupMenu(ListViewCategory, PopupMenuListViewCategory);
    Label1->setBuddy(ListViewCategory);

    auto* buttons = new QVBoxLayout;
    SpeedButton2 = speedButton(TabSheetUrl, "SpeedButton2", ActionInsertCategory, false);
    SpeedButton3 = speedButton(TabSheetUrl, "SpeedButton3", ActionUpdateCategory, false);
    SpeedButton4 = speedButton(TabSheetUrl, "SpeedButton4", ActionDeleteCategory, false);
    SpeedButton5 = speedButton(TabSheetUrl, "SpeedButton5", ActionDownloadCategory, true);
    buttons->addWidget(SpeedButton2);
    buttons->addWidget(SpeedButton3);
    buttons->addWidget(SpeedButton4);
    // The gap separates the three list-editing buttons from the download button below them.
    buttons->addSpacing(16);
    buttons->addWidget(SpeedButton5);
    buttons->addStretch();
    grid->addWidget(Label1, 5, 0);
    grid->addWidget(ListViewCategory, 6, 0);
    grid->addLayout(buttons, 6, 1);
    // Only the list row and column 0 stretch, so extra space goes to the category list.
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(0, 1);
}

void TFormMain::BuildCommentPage()
{
    TabSheetComment = page(PageControl1, "TabSheetComment", u"コメントの設定(&2)"_s);
    auto* page = new QVBoxLayout(TabSheetComment);
    page->setContentsMargins(0, 0, 0, 0);
    PanelComment = new QWidget(TabSheetComment);
    PanelComment->setObjectName(u"PanelComment"_s);
    page->addWidget(PanelComment);
    auto* layout = new QHBoxLayout(PanelComment);

    // The header row is the grid's own header: one empty row shows under it.
    GridComment = new QTableWidget(1, 5, PanelComment);
    GridComment->setObjectName(u"GridComment"_s);
    GridComment->setHorizontalHeaderLabels({u"URL"_s, u"日付"_s, u"タイトル"_s, u"カテゴリー"_s, u"コメント"_s});
    // The filter is installed on the viewport, where mouse events arrive, so
    // TFormMain::eventFilter sees them before the grid does.
    GridComment->viewport()->installEventFilter(this);
    GridComment->verticalHeader()->hide();
    GridComment->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridComment->setSelectionMode(QAbstractItemView::SingleSelection);
    GridComment->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With Tab navigation off, Tab leaves the grid for the next control instead of moving between
    // cells.
    GridComment->setTabKeyNavigation(false);
    // A row is drawn as selected while it is the current row: a change of row redraws both.
    connect(GridComment->selectionModel(), &QItemSelectionModel::currentRowChanged, GridComment->viewport(),
            qOverload<>(&QWidget::update));
    GridComment->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    GridComment->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Without a row header the rows are sized on their lines, so a long comment can be given room.
    new TGridRowSizer(GridComment);
    // The delegate calls back into this form on every paint, so GridCommentDrawCell must cope with
    // any index, header-adjacent rows included.
    GridComment->setItemDelegate(new GridCommentDelegate(*this, GridComment));
    new TListPopupMenu(GridComment, PopupMenuGridComment);
    SpeedButton6 = speedButton(PanelComment, "SpeedButton6", ActionCommentEdit, false);
    auto* strip = new QVBoxLayout;
    strip->addWidget(SpeedButton6);
    strip->addStretch();
    layout->addWidget(GridComment, 1);
    layout->addLayout(strip);
}

void TFormMain::BuildHtmlPage()
{
    // Added last, so this page takes the third tab index.
    TabSheet1 = page(PageControl1, "TabSheet1", u"HTMLファイルの作成(&3)"_s);
    auto* grid = new QGridLayout(TabSheet1);

    Label3 = label(TabSheet1, "Label3", u"テンプレート(&T)"_s);
    ComboBoxHtmlTemplate = dropDown(TabSheet1, "ComboBoxHtmlTemplate");
    // The box gets a single template entry here; its index is the one ComboBoxHtmlTemplateChange
    // and GetSelectedHtmlTemplate work from.
    ComboBoxHtmlTemplate->addItem(u"シンプルな1ページ形式"_s);
    Label3->setBuddy(ComboBoxHtmlTemplate);
    ConnectGuarded(ComboBoxHtmlTemplate, &QComboBox::activated, this, m_prompter,
                   [this] { ComboBoxHtmlTemplateChange(); });
    SpeedButton11 = speedButton(TabSheet1, "SpeedButton11", ActionHtmlHelp, false);

    // The table starts empty and is filled by ShowHtmlConf. Its first column width matches what
    // FitNameColumn falls back to.
    EditHtmlConf = new QTableWidget(0, 2, TabSheet1);
    EditHtmlConf->setObjectName(u"EditHtmlConf"_s);
    EditHtmlConf->setHorizontalHeaderLabels({u"項目名"_s, u"値"_s});
    EditHtmlConf->verticalHeader()->hide();
    EditHtmlConf->setColumnWidth(0, formmain::kNameWidth);
    EditHtmlConf->setColumnWidth(1, formmain::kValueWidth);
    EditHtmlConf->horizontalHeader()->setStretchLastSection(true);
    EditHtmlConf->setSelectionMode(QAbstractItemView::SingleSelection);
    EditHtmlConf->setTabKeyNavigation(false);
    // Typing, F2 or a click edits a value; moving to a cell does not.
    EditHtmlConf->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                  | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // The table must be the delegate's parent, because the delegate's eventFilter resends Tab to
    // parent().
    EditHtmlConf->setItemDelegate(new HtmlConfDelegate(EditHtmlConf));

    // The button copies the action's icon and text once, when it is created; later changes to the
    // action do not reach it.
    BitBtn1 = new QPushButton(ActionHtmlMake->icon(), ActionHtmlMake->text(), TabSheet1);
    BitBtn1->setObjectName(u"BitBtn1"_s);
    PressedByEnter(BitBtn1);
    // The button triggers the action instead of calling the handler itself, so the click goes
    // through the same guarded slot as the action's other uses.
    connect(BitBtn1, &QPushButton::clicked, ActionHtmlMake, &QAction::trigger);

    grid->addWidget(Label3, 0, 0);
    grid->addWidget(ComboBoxHtmlTemplate, 1, 0);
    grid->addWidget(SpeedButton11, 1, 1);
    grid->addWidget(EditHtmlConf, 2, 0, 1, 2);
    grid->addWidget(BitBtn1, 3, 0, 1, 2, Qt::AlignRight);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
}

void TFormMain::SetTabOrder()
{
    // Each call places its second widget after its first. The three pages' controls follow the
    // page control, in the same order as on the pages.
    setTabOrder(ControlBar1, PageControl1);
    setTabOrder(ComboBoxBlogType, EditEntryUrl);
    setTabOrder(EditEntryUrl, CheckBoxDownloadNewEntryOnly);
    setTabOrder(CheckBoxDownloadNewEntryOnly, ListViewCategory);
    setTabOrder(ComboBoxHtmlTemplate, EditHtmlConf);
    setTabOrder(EditHtmlConf, BitBtn1);
}
