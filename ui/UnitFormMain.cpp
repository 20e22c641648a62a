#include "ui/UnitFormMain.h"

#include "engine/Tappconfig.h"
#include "engine/Tcomment.h"
#include "engine/Tldbdb.h"
#include "platform/Exception.h"
#include "platform/shell/ProgramFolder.h"
#include "ui/CommentGridText.h"
#include "ui/GridRowSizer.h"
#include "ui/ListPopupMenu.h"
#include "ui/UnitFormAboutBox.h"
#include "ui/UnitFormBlogTypeHelp.h"
#include "ui/UnitFormCategory.h"
#include "ui/UnitFormComment.h"
#include "ui/UnitFormConfigGeneral.h"
#include "ui/UnitFormDownloadCategory.h"
#include "ui/UnitFormDownloadEntry.h"
#include "ui/UnitFormHtmlTemplateHelp.h"
#include "ui/UnitFormMakingHtmlStatus.h"
#include "ui/widgets/DrawnImages.h"
#include "ui/widgets/ExceptionDisplay.h"
#include "ui/widgets/Tcursorhourglass.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCategoryLinkIdRole = Qt::UserRole;
// The comment grid draws a cell's text this far inside the cell.
constexpr int kGridCellMargin = 2;

// "short|long": the status bar shows the long part; the window shows no tool tips.
void setHint(QObject* object, const QString& hint)
{
    object->setProperty("hint", hint);
    const qsizetype bar = hint.indexOf(u'|');
    const QString longHint = bar < 0 ? hint : hint.mid(bar + 1);
    if (auto* action = qobject_cast<QAction*>(object))
        action->setStatusTip(longHint);
    else if (auto* widget = qobject_cast<QWidget*>(object))
        widget->setStatusTip(longHint);
}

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
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        m_form.GridCommentDrawCell(painter, option, index);
    }

private:
    TFormMain& m_form;
};

// The template settings' values follow their editor as the user types, so a command given while a
// value is being edited (by its accelerator, without a click elsewhere) takes it as it stands.
class HtmlConfDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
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
        auto* editor = qobject_cast<QWidget*>(watched);
        if (editor != nullptr && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                // The list has the focus again and passes the key on as any control does.
                QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers());
                QCoreApplication::sendEvent(parent(), &again);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }
};

// The layout's widths of the template values' columns; the value column takes the rest of the list.
constexpr int kNameWidth = 150;
constexpr int kValueWidth = 516;

// The name column is as wide as its longest name, and at least as wide as the layout makes it; the value
// column gives up what it takes.
void fitNameColumn(QTableWidget* list)
{
    list->resizeColumnToContents(0);
    const int names = qMax(kNameWidth, list->columnWidth(0));
    list->setColumnWidth(0, names);
    list->setColumnWidth(1, qMax(list->horizontalHeader()->minimumSectionSize(), kValueWidth - (names - kNameWidth)));
}

} // namespace

const FileDialogOptions TFormMain::OpenDialogProject {u"プロジェクトファイル(*.FDB)|*.FDB|すべてのファイル(*.*)|*.*"_s,
                                                      u".FDB"_s, false, u"OpenDialogProject"_s};
const FileDialogOptions TFormMain::SaveDialogProject {u"プロジェクトファイル(*.FDB)|*.FDB|すべてのファイル(*.*)|*.*"_s,
                                                      u".FDB"_s, true, u"SaveDialogProject"_s};
const FileDialogOptions TFormMain::SaveDialogHtml {u"HTMLファイル(*.htm*)|*.htm*|すべてのファイル(*.*)|*.*"_s,
                                                   u"html"_s, true, u"SaveDialogHtml"_s};

TFormMain::TFormMain(Prompter& prompter, QWidget* parent)
    : QMainWindow(parent)
    , m_prompter(prompter)
    , ImageList1({images::Download(), images::Folder(), images::NewFile(), images::Save(), images::Database(),
                  images::Document()})
{
    setObjectName(u"FormMain"_s);
    BuildActions();
    BuildMenus();
    BuildToolBar();

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(u"PageControl1"_s);
    setCentralWidget(PageControl1);
    BuildUrlPage();
    BuildCommentPage();
    BuildHtmlPage();
    ConnectGuarded(PageControl1, &QTabWidget::currentChanged, this, m_prompter, [this] { PageControl1Change(); });
    PageControl1->findChild<QTabBar*>()->installEventFilter(this);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);
    SetTabOrder();
    // The hints go to the status bar only: the window shows no tool tips.
    for (QToolButton* button : findChildren<QToolButton*>())
        button->installEventFilter(this);

    resize(691, 593);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_db = std::make_unique<TLdbDb>();
    // A zero timer fires once the event loop has nothing else to do: the window is on screen first.
    QTimer::singleShot(0, this, [this] { StartupIdle(); });
    UpdateCaption(QString());
    ShowPage(0);
    GridComment->setColumnWidth(0, 50);
    // 70 pixels hold a date in the layout's small font; a larger one would cut it.
    GridComment->setColumnWidth(
        1, qMax(70, GridComment->fontMetrics().horizontalAdvance(u"0000/00/00"_s) + 2 * kGridCellMargin + 2));
    GridComment->setColumnWidth(2, 150);
    // Likewise 50 pixels hold the title "カテゴリー" only in the small font.
    GridComment->setColumnWidth(3, qMax(50, GridComment->horizontalHeader()->sectionSizeHint(3)));
}

TFormMain::~TFormMain()
{
    // A window destroyed without being closed still removes its working copy.
    if (m_db)
        FormClose();
}

void TFormMain::Connect(QAction* action, void (TFormMain::*handler)())
{
    ConnectGuarded(action, &QAction::triggered, this, m_prompter, [this, handler] { (this->*handler)(); });
}

void TFormMain::BuildActions()
{
    struct ActionRow
    {
        QAction*& action;
        const char* name;
        QString category;
        QString caption;
        QKeySequence shortcut;
        int picture;
        QString hint;
        void (TFormMain::*handler)();
    };
    const QString url = u"URLの設定"_s;
    const QString file = u"ファイル"_s;
    const QString html = u"HTML作成"_s;
    const QString comment = u"コメントの設定"_s;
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
        row.action->setProperty("category", row.category);
        row.action->setShortcut(row.shortcut);
        if (row.picture >= 0)
            row.action->setIcon(ImageList1.at(static_cast<size_t>(row.picture)));
        if (!row.hint.isEmpty())
            setHint(row.action, row.hint + u'|' + row.hint);
        // The shortcuts work from every page, as the menu's do.
        addAction(row.action);
        Connect(row.action, row.handler);
    }
}

void TFormMain::BuildMenus()
{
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
    TabSheetUrl = new QWidget(PageControl1);
    TabSheetUrl->setObjectName(u"TabSheetUrl"_s);
    PageControl1->addTab(TabSheetUrl, u"URLの設定(&1)"_s);
    auto* grid = new QGridLayout(TabSheetUrl);

    Label2 = label(TabSheetUrl, "Label2", u"ブログの種類"_s);
    ComboBoxBlogType = new QComboBox(TabSheetUrl);
    ComboBoxBlogType->setObjectName(u"ComboBoxBlogType"_s);
    ComboBoxBlogType->setEditable(false);
    ComboBoxBlogType->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ConnectGuarded(ComboBoxBlogType, &QComboBox::activated, this, m_prompter, [this] { ComboBoxBlogTypeChange(); });
    SpeedButton7 = speedButton(TabSheetUrl, "SpeedButton7", ActionBlogTypeHelp, false);
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(ComboBoxBlogType, 1, 0);
    grid->addWidget(SpeedButton7, 1, 1);

    QLabel* urlLabel = label(TabSheetUrl, "EditEntryUrlLabel", u"ブログのトップページのURL"_s);
    EditEntryUrl = new QLineEdit(TabSheetUrl);
    EditEntryUrl->setObjectName(u"EditEntryUrl"_s);
    EditEntryUrl->setAttribute(Qt::WA_InputMethodEnabled, false);
    urlLabel->setBuddy(EditEntryUrl);
    SpeedButton1 = speedButton(TabSheetUrl, "SpeedButton1", ActionDownloadEntry, true);
    CheckBoxDownloadNewEntryOnly = new QCheckBox(u"最新記事のみ"_s, TabSheetUrl);
    CheckBoxDownloadNewEntryOnly->setObjectName(u"CheckBoxDownloadNewEntryOnly"_s);
    grid->addWidget(urlLabel, 2, 0);
    grid->addWidget(EditEntryUrl, 3, 0);
    grid->addWidget(SpeedButton1, 3, 1);
    grid->addWidget(CheckBoxDownloadNewEntryOnly, 4, 1);

    Label1 = label(TabSheetUrl, "Label1", u"カテゴリ"_s);
    ListViewCategory = new QTreeWidget(TabSheetUrl);
    ListViewCategory->setObjectName(u"ListViewCategory"_s);
    ListViewCategory->setColumnCount(2);
    ListViewCategory->setHeaderLabels({u"カテゴリー名"_s, u"URL"_s});
    ListViewCategory->setRootIsDecorated(false);
    ListViewCategory->setItemsExpandable(false);
    ListViewCategory->setUniformRowHeights(true);
    ListViewCategory->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewCategory->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewCategory->setEditTriggers(QAbstractItemView::NoEditTriggers);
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
    buttons->addSpacing(16);
    buttons->addWidget(SpeedButton5);
    buttons->addStretch();
    grid->addWidget(Label1, 5, 0);
    grid->addWidget(ListViewCategory, 6, 0);
    grid->addLayout(buttons, 6, 1);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(0, 1);
}

void TFormMain::BuildCommentPage()
{
    TabSheetComment = new QWidget(PageControl1);
    TabSheetComment->setObjectName(u"TabSheetComment"_s);
    PageControl1->addTab(TabSheetComment, u"コメントの設定(&2)"_s);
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
    GridComment->viewport()->installEventFilter(this);
    GridComment->verticalHeader()->hide();
    GridComment->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridComment->setSelectionMode(QAbstractItemView::SingleSelection);
    GridComment->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridComment->setTabKeyNavigation(false);
    // A row is drawn as selected while it is the current row: a change of row redraws both.
    connect(GridComment->selectionModel(), &QItemSelectionModel::currentRowChanged, GridComment->viewport(),
            qOverload<>(&QWidget::update));
    GridComment->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    GridComment->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Without a row header the rows are sized on their lines, so a long comment can be given room.
    new TGridRowSizer(GridComment);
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
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(u"TabSheet1"_s);
    PageControl1->addTab(TabSheet1, u"HTMLファイルの作成(&3)"_s);
    auto* grid = new QGridLayout(TabSheet1);

    Label3 = label(TabSheet1, "Label3", u"テンプレート(&T)"_s);
    ComboBoxHtmlTemplate = new QComboBox(TabSheet1);
    ComboBoxHtmlTemplate->setObjectName(u"ComboBoxHtmlTemplate"_s);
    ComboBoxHtmlTemplate->setEditable(false);
    ComboBoxHtmlTemplate->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ComboBoxHtmlTemplate->addItem(u"シンプルな1ページ形式"_s);
    Label3->setBuddy(ComboBoxHtmlTemplate);
    ConnectGuarded(ComboBoxHtmlTemplate, &QComboBox::activated, this, m_prompter,
                   [this] { ComboBoxHtmlTemplateChange(); });
    SpeedButton11 = speedButton(TabSheet1, "SpeedButton11", ActionHtmlHelp, false);

    EditHtmlConf = new QTableWidget(0, 2, TabSheet1);
    EditHtmlConf->setObjectName(u"EditHtmlConf"_s);
    EditHtmlConf->setHorizontalHeaderLabels({u"項目名"_s, u"値"_s});
    EditHtmlConf->verticalHeader()->hide();
    EditHtmlConf->setColumnWidth(0, kNameWidth);
    EditHtmlConf->setColumnWidth(1, kValueWidth);
    EditHtmlConf->horizontalHeader()->setStretchLastSection(true);
    EditHtmlConf->setSelectionMode(QAbstractItemView::SingleSelection);
    EditHtmlConf->setTabKeyNavigation(false);
    // Typing, F2 or a click edits a value; moving to a cell does not.
    EditHtmlConf->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                  | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    EditHtmlConf->setItemDelegate(new HtmlConfDelegate(EditHtmlConf));

    BitBtn1 = new QPushButton(ActionHtmlMake->icon(), ActionHtmlMake->text(), TabSheet1);
    BitBtn1->setObjectName(u"BitBtn1"_s);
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
    setTabOrder(ControlBar1, PageControl1);
    setTabOrder(ComboBoxBlogType, EditEntryUrl);
    setTabOrder(EditEntryUrl, CheckBoxDownloadNewEntryOnly);
    setTabOrder(CheckBoxDownloadNewEntryOnly, ListViewCategory);
    setTabOrder(ComboBoxHtmlTemplate, EditHtmlConf);
    setTabOrder(EditHtmlConf, BitBtn1);
}

void TFormMain::ShowPage(int index)
{
    const QSignalBlocker blocker(PageControl1);
    PageControl1->setCurrentIndex(index);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
        return true;
    // The grid of a page that is not showing gets its size only when it shows: column 4 follows then.
    if (event->type() == QEvent::Resize && GridComment != nullptr && watched == GridComment->viewport())
        RunGuarded(m_prompter, this, [this] { FormResize(); });
    // A page caption's accelerator counts as a page change also when its page already shows.
    if (event->type() == QEvent::Shortcut && PageControl1 != nullptr
        && watched == PageControl1->findChild<QTabBar*>()) {
        const int current = PageControl1->currentIndex();
        if (static_cast<QShortcutEvent*>(event)->key() == QKeySequence::mnemonic(PageControl1->tabText(current)))
            RunGuarded(m_prompter, this, [this] { PageControl1Change(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    RunGuarded(m_prompter, this, [this] { FormClose(); });
    QMainWindow::closeEvent(event);
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    RunGuarded(m_prompter, this, [this] { FormResize(); });
}

void TFormMain::StartupIdle()
{
    // Each step runs whatever the one before did; each failure shows its own box.
    RunGuarded(m_prompter, this, [this] {
        TAppConfig* config = TAppConfig::GetInstance();
        config->Load(TAppConfig::GetIniPath());
        m_db->SetPassword(config->GetDatabasePassword());
    });
    RunGuarded(m_prompter, this, [this] {
        ComboBoxBlogType->clear();
        // The blog types read before a failing file are still offered.
        const auto fill = [this] {
            for (const TBlogConfig& config : m_blogConfigs.GetConfigs())
                ComboBoxBlogType->addItem(config.GetName());
            if (ComboBoxBlogType->count() > 0) {
                ComboBoxBlogType->setCurrentIndex(0);
                ComboBoxBlogTypeChange();
            }
        };
        try {
            m_blogConfigs.Load();
        } catch (...) {
            fill();
            throw;
        }
        fill();
    });
    RunGuarded(m_prompter, this, [this] {
        ComboBoxHtmlTemplate->clear();
        const auto fill = [this] {
            for (const THtmlTemplate& htmlTemplate : m_templates.GetTemplates())
                ComboBoxHtmlTemplate->addItem(htmlTemplate.GetName());
            if (ComboBoxHtmlTemplate->count() > 0) {
                ComboBoxHtmlTemplate->setCurrentIndex(0);
                ResetHtmlConf();
            }
        };
        try {
            m_templates.Load();
        } catch (...) {
            fill();
            throw;
        }
        fill();
    });
    RunGuarded(m_prompter, this, [this] { ActionFileNewExecute(); });
    RunGuarded(m_prompter, this, [this] { FormResize(); });
}

void TFormMain::FormClose()
{
    if (!m_db)
        return;
    const QString workPath = m_db->GetWorkPath();
    m_db.reset();
    if (!workPath.isEmpty())
        QFile::remove(workPath);
}

void TFormMain::ActionFileCloseExecute()
{
    close();
}

QString TFormMain::GetDbFolder()
{
    QString folder = shell::ProgramFolder();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + u"db/"_s;
}

// ---- project commands

void TFormMain::ActionFileNewExecute()
{
    const QString templatePath = GetDbFolder() + u"KESTRIX.FDB"_s;
    if (!QFileInfo::exists(templatePath))
        throw Exception(u"データファイルの作成に失敗しました。"_s);
    // Stage then swap: a failed copy or connect leaves the old working copy connected.
    m_db->Open(templatePath);
    m_project = TProject();
    ProjectToForm(m_project);
    UpdateCaption(m_project.GetFileName());
    ShowPage(0);
}

void TFormMain::ActionFileOpenExecute()
{
    const auto chosen = m_prompter.OpenFile(this, OpenDialogProject);
    if (!chosen)
        return;
    const TCursorHourGlass hourGlass;
    m_project.Open(*chosen, *m_db);
    ProjectToForm(m_project);
    UpdateCaption(m_project.GetFileName());
    ShowPage(0);
}

void TFormMain::ActionFileSaveAsExecute()
{
    const auto chosen = m_prompter.SaveFile(this, SaveDialogProject);
    if (!chosen)
        return;
    const TCursorHourGlass hourGlass;
    m_project = TProject();
    FormToProject(m_project);
    m_project.Save(*chosen, *m_db);
    UpdateCaption(m_project.GetFileName());
}

void TFormMain::ActionFileSaveExecute()
{
    if (m_project.GetFileName().isEmpty()) {
        ActionFileSaveAsExecute();
        return;
    }
    const TCursorHourGlass hourGlass;
    FormToProject(m_project);
    m_project.Save(m_project.GetFileName(), *m_db);
    UpdateCaption(m_project.GetFileName());
}

void TFormMain::ProjectToForm(TProject project)
{
    for (int i = 0; i < ComboBoxBlogType->count(); ++i) {
        if (ComboBoxBlogType->itemText(i) == project.GetBlogTypeName()) {
            ComboBoxBlogType->setCurrentIndex(i);
            break;
        }
        ComboBoxBlogType->setCurrentIndex(0);
    }
    if (ComboBoxBlogType->count() > 0)
        ComboBoxBlogTypeChange();

    EditEntryUrl->setText(project.GetEntryUrl());

    ListViewCategory->clear();
    for (unsigned i = 0; i < project.GetCategoryCount(); ++i) {
        const TCategoryData category = project.GetCategory(i);
        AppendCategoryRow(category.NameText(), category.UrlText(), category.linkId);
    }

    const std::vector<THtmlTemplate> templates = m_templates.GetTemplates();
    for (size_t i = 0; i < templates.size(); ++i) {
        if (templates[i].GetName() == project.GetHtmlTemplateName()) {
            ComboBoxHtmlTemplate->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
    if (ComboBoxHtmlTemplate->count() > 0)
        ResetHtmlConf();
    for (const auto& [name, value] : project.GetHtmlValues()) {
        if (!value.isEmpty())
            SetHtmlConfValue(name, value);
    }
    fitNameColumn(EditHtmlConf);
}

void TFormMain::FormToProject(TProject& project)
{
    project.SetBlogTypeName(ComboBoxBlogType->currentText());
    project.SetEntryUrl(EditEntryUrl->text());
    project.ClearCategories();
    for (const TCategoryData& category : GetCategoryDataList())
        project.AddCategory(category.NameText(), category.UrlText(), category.linkId);
    project.SetHtmlTemplateName(ComboBoxHtmlTemplate->currentText());

    const auto valueOf = [this](const QString& name) {
        for (int row = 0; row < EditHtmlConf->rowCount(); ++row) {
            if (EditHtmlConf->item(row, 0)->text().compare(name, Qt::CaseInsensitive) == 0)
                return EditHtmlConf->item(row, 1)->text();
        }
        return QString();
    };
    std::map<QString, QString> values;
    for (int row = 0; row < EditHtmlConf->rowCount(); ++row) {
        const QString name = EditHtmlConf->item(row, 0)->text();
        values[name] = valueOf(name);
    }
    project.SetHtmlValues(values);
}

void TFormMain::UpdateCaption(const QString& path)
{
    QString caption = QCoreApplication::applicationName();
    if (!path.isEmpty())
        caption += u" - "_s + QFileInfo(path).fileName();
    setWindowTitle(caption);
}

// ---- blog type

void TFormMain::ComboBoxBlogTypeChange()
{
    setHint(ComboBoxBlogType, u'|' + GetSelectedBlogConfig().GetSimpleText());
}

TBlogConfig TFormMain::GetSelectedBlogConfig() const
{
    const int index = ComboBoxBlogType->currentIndex();
    const std::vector<TBlogConfig> configs = m_blogConfigs.GetConfigs();
    if (index < 0 || static_cast<size_t>(index) >= configs.size())
        throw Exception(u"ブログの種類が選択されていません。"_s);
    return configs[static_cast<size_t>(index)];
}

void TFormMain::ActionBlogTypeHelpExecute()
{
    TFormBlogTypeHelp help(this);
    help.SetBlogConfigs(m_blogConfigs.GetConfigs());
    help.exec();
}

// ---- categories

void TFormMain::AppendCategoryRow(const QString& name, const QString& url, std::optional<qint32> linkId)
{
    auto* row = new QTreeWidgetItem(ListViewCategory, {name, url});
    if (linkId)
        row->setData(0, kCategoryLinkIdRole, *linkId);
}

QTreeWidgetItem* TFormMain::SelectedCategoryRow() const
{
    const QList<QTreeWidgetItem*> selected = ListViewCategory->selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

bool TFormMain::EditCategory(QString& name, QString& url)
{
    TFormCategory dialog(m_prompter, this);
    dialog.EditName->setText(name);
    dialog.EditUrl->setText(url);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.EditName->text();
    url = dialog.EditUrl->text();
    return true;
}

void TFormMain::ActionInsertCategoryExecute()
{
    QString name;
    QString url;
    if (EditCategory(name, url))
        AppendCategoryRow(name, url, std::nullopt);
}

void TFormMain::ActionUpdateCategoryExecute()
{
    QTreeWidgetItem* row = SelectedCategoryRow();
    if (row == nullptr)
        return;
    QString name = row->text(0);
    QString url = row->text(1);
    if (!EditCategory(name, url))
        return;
    row->setText(0, name);
    row->setText(1, url);
}

void TFormMain::ActionDeleteCategoryExecute()
{
    QTreeWidgetItem* row = SelectedCategoryRow();
    if (row == nullptr)
        return;
    if (!m_prompter.Confirmation(this, u"選択されているカテゴリを削除します。\nよろしいですか？"_s))
        return;
    delete ListViewCategory->takeTopLevelItem(ListViewCategory->indexOfTopLevelItem(row));
}

std::vector<TCategoryData> TFormMain::GetCategoryDataList() const
{
    std::vector<TCategoryData> categories;
    for (int i = 0; i < ListViewCategory->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = ListViewCategory->topLevelItem(i);
        const QVariant linkId = row->data(0, kCategoryLinkIdRole);
        categories.push_back(TCategoryData::FromText(
            row->text(0), row->text(1), linkId.isValid() ? std::optional<qint32>(linkId.toInt()) : std::nullopt));
    }
    return categories;
}

// ---- templates

THtmlTemplate TFormMain::GetSelectedHtmlTemplate() const
{
    const int index = ComboBoxHtmlTemplate->currentIndex();
    const std::vector<THtmlTemplate> templates = m_templates.GetTemplates();
    if (index < 0 || static_cast<size_t>(index) >= templates.size())
        throw Exception(u"テンプレートが選択されていません。"_s);
    return templates[static_cast<size_t>(index)];
}

void TFormMain::ResetHtmlConf()
{
    const int index = ComboBoxHtmlTemplate->currentIndex();
    if (index < 0 || static_cast<size_t>(index) >= m_templates.GetTemplates().size())
        return;
    const THtmlTemplate htmlTemplate = GetSelectedHtmlTemplate();
    EditHtmlConf->setRowCount(0);
    for (const QString& name : htmlTemplate.GetConfig())
        AppendHtmlConfRow(name, QString());
    fitNameColumn(EditHtmlConf);
    m_lastTemplateIndex = index;
}

void TFormMain::ComboBoxHtmlTemplateChange()
{
    if (ComboBoxHtmlTemplate->currentIndex() != m_lastTemplateIndex)
        ResetHtmlConf();
}

void TFormMain::AppendHtmlConfRow(const QString& name, const QString& value)
{
    const int row = EditHtmlConf->rowCount();
    EditHtmlConf->insertRow(row);
    auto* nameItem = new QTableWidgetItem(name);
    // Names are fixed; only values are edited.
    nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
    EditHtmlConf->setItem(row, 0, nameItem);
    EditHtmlConf->setItem(row, 1, new QTableWidgetItem(value));
}

void TFormMain::SetHtmlConfValue(const QString& name, const QString& value)
{
    for (int row = 0; row < EditHtmlConf->rowCount(); ++row) {
        if (EditHtmlConf->item(row, 0)->text().compare(name, Qt::CaseInsensitive) == 0) {
            EditHtmlConf->item(row, 0)->setText(name);
            EditHtmlConf->item(row, 1)->setText(value);
            return;
        }
    }
    AppendHtmlConfRow(name, value);
}

QStringList TFormMain::HtmlConfLines() const
{
    QStringList lines;
    for (int row = 0; row < EditHtmlConf->rowCount(); ++row)
        lines << EditHtmlConf->item(row, 0)->text() + u'=' + EditHtmlConf->item(row, 1)->text();
    return lines;
}

void TFormMain::ActionHtmlHelpExecute()
{
    TFormHtmlTemplateHelp help(this);
    help.SetHtmlTemplates(m_templates.GetTemplates());
    help.exec();
}

// ---- the other pages and dialogs

void TFormMain::ActionDownloadEntryExecute()
{
    // Taken first: without a blog type neither the dialog nor a table change comes to be.
    const TBlogConfig blogConfig = GetSelectedBlogConfig();
    TFormDownloadEntry dialog(m_prompter, this);
    dialog.SetUrl(EditEntryUrl->text());
    dialog.SetDb(m_db.get());
    dialog.SetNewEntryOnly(CheckBoxDownloadNewEntryOnly->isChecked());
    dialog.SetBlogConfig(blogConfig);
    dialog.exec();
}

void TFormMain::ActionDownloadCategoryExecute()
{
    const TBlogConfig blogConfig = GetSelectedBlogConfig();
    TFormDownloadCategory dialog(m_prompter, this);
    dialog.SetCategories(GetCategoryDataList());
    dialog.SetDb(m_db.get());
    dialog.SetBlogConfig(blogConfig);
    dialog.exec();
    // The run numbered the links by position, so a later Save moves them with their rows.
    if (dialog.LinksRewritten()) {
        for (int i = 0; i < ListViewCategory->topLevelItemCount(); ++i)
            ListViewCategory->topLevelItem(i)->setData(0, kCategoryLinkIdRole, i + 1);
    }
}

void TFormMain::ActionConfigGeneralExecute()
{
    TFormConfigGeneral dialog(this, m_prompter);
    if (dialog.exec() == QDialog::Accepted) {
        const TAppConfig* config = TAppConfig::GetInstance();
        config->Save(TAppConfig::GetIniPath());
    }
}

void TFormMain::ActionHelpVersionExecute()
{
    TFormAboutBox dialog(this);
    dialog.exec();
}

// ---- the comment page

void TFormMain::SetUrlOpener(TUrlOpener& opener)
{
    m_urlOpener = &opener;
}

const TEntry* TFormMain::GridCommentEntry(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_entries.size() ? &m_entries[static_cast<size_t>(row)] : nullptr;
}

QString TFormMain::GridCommentCellText(int row, int column) const
{
    const TEntry* entry = GridCommentEntry(row);
    if (entry == nullptr)
        return {};
    switch (column) {
    case 0:
        return entry->GetUrl();
    case 1:
        return CommentDateText(entry->GetCreatedOn());
    case 2:
        return entry->GetTitle();
    case 3:
        return CommentCategoryText(entry->GetCategoryIds(), m_categories);
    case 4:
        return entry->GetComment();
    default:
        return {};
    }
}

void TFormMain::PageControl1Change()
{
    m_entries.clear();
    m_categories.clear();
    const TCursorHourGlass hourGlass;
    if (PageControl1->currentIndex() != 1)
        return;
    m_entries = TEntry::LoadAll(*m_db);
    m_categories = TCategory::LoadAll(*m_db);
    GridComment->setRowCount(m_entries.empty() ? 1 : static_cast<int>(m_entries.size()));
    // A grid always has a current row, the first one until the user picks another.
    if (GridComment->currentRow() < 0)
        GridComment->setCurrentCell(0, 0);
}

void TFormMain::GridCommentDrawCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Whole-row selection: the current row is the selected one, from the first view on.
    const bool selected = index.row() == GridComment->currentRow();
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    const QPalette& palette = GridComment->palette();
    painter->save();
    painter->fillRect(option.rect, palette.color(selected || focused ? QPalette::Highlight : QPalette::Base));
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    DrawCellText(*painter, option.rect.adjusted(kGridCellMargin, kGridCellMargin, -kGridCellMargin, -kGridCellMargin),
                 GridCommentCellText(index.row(), index.column()),
                 index.column() == 4 ? TCellLayout::Comment : TCellLayout::SingleLine);
    painter->restore();
}

void TFormMain::ActionCommentEditExecute()
{
    const int row = GridComment->currentRow();
    const TEntry* shown = GridCommentEntry(row);
    if (shown == nullptr)
        return;
    const TEntry entry = *shown;
    TFormComment dialog(this, m_prompter, *m_urlOpener);
    dialog.SetUrl(entry.GetUrl());
    dialog.SetTitle(entry.GetTitle());
    dialog.SetComment(entry.GetComment());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog's event loop may have reloaded or emptied the list: the row is looked up again.
    const TEntry* now = GridCommentEntry(row);
    if (now == nullptr || now->GetUrl() != entry.GetUrl())
        return;
    TEntry& edited = m_entries[static_cast<size_t>(row)];
    edited.SetComment(dialog.GetComment());
    TComment::Update(*m_db, edited);
    // The grid draws from the entries, so nothing else tells it that the row changed.
    GridComment->viewport()->update(GridComment->visualRect(GridComment->model()->index(row, 4)));
}

void TFormMain::ActionCommentOpenUrlExecute()
{
    if (const TEntry* entry = GridCommentEntry(GridComment->currentRow()))
        OpenWebUrl(*m_urlOpener, entry->GetUrl());
}

void TFormMain::FormResize()
{
    int used = 4;
    for (int column = 0; column < 4; ++column)
        used += GridComment->columnWidth(column);
    GridComment->setColumnWidth(4, qMax(0, GridComment->viewport()->width() - used));
}

// ---- HTML making

void TFormMain::ActionHtmlMakeExecute()
{
    const int index = ComboBoxHtmlTemplate->currentIndex();
    if (index < 0 || static_cast<size_t>(index) >= m_templates.GetTemplates().size())
        return;
    const auto output = m_prompter.SaveFile(this, SaveDialogHtml);
    if (!output)
        return;
    const THtmlTemplate htmlTemplate = GetSelectedHtmlTemplate();
    TFormMakingHtmlStatus box(this);
    box.SetHtmlDbPath(GetDbFolder() + u"html.mdb"_s);
    box.SetHtmlConf(HtmlConfLines());
    box.SetDb(m_db.get());
    box.SetHtmlTemplate(&htmlTemplate);
    box.SetOutputFile(*output);
    box.exec();
    box.RaiseJobError();
}
