/*
 * The main window builds the actions, menus, toolbar and three pages, and owns the working
 * database, the open project and the blog-setting and template lists. Startup runs from a zero
 * timer: first the settings, then the two drop-downs, then a new project. Project commands copy
 * the form into a TProject and back. The comment page loads every entry and category only when
 * page 1 becomes current, and draws grid cells straight from m_entries. Closing or destroying the
 * window releases the database and deletes its working file.
 */
#include "ui/UnitFormMain.h"

#include "engine/Tappconfig.h"
#include "engine/Tcomment.h"
#include "engine/Tldbdb.h"
#include "platform/Exception.h"
#include "platform/shell/ProgramFolder.h"
#include "ui/CommentGridText.h"
#include "ui/UnitFormAboutBox.h"
#include "ui/UnitFormBlogTypeHelp.h"
#include "ui/UnitFormCategory.h"
#include "ui/UnitFormComment.h"
#include "ui/UnitFormConfigGeneral.h"
#include "ui/UnitFormDownloadCategory.h"
#include "ui/UnitFormDownloadEntry.h"
#include "ui/UnitFormHtmlTemplateHelp.h"
#include "ui/UnitFormMainPages.h"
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
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <malloc.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The item data role in column 0 of a category row that holds its link id. A row without an id
// holds an invalid QVariant.
constexpr int kCategoryLinkIdRole = Qt::UserRole;
// The comment grid draws a cell's text this far inside the cell.
constexpr int kGridCellMargin = 2;

// Loads a list and fills its drop-down with the names, selecting the first and running selected. What was read
// before a failing file is still offered.
template <typename Manager, typename Items>
void loadDropDown(QComboBox* box, Manager& manager, Items (Manager::*items)() const,
                  const std::function<void()>& selected)
{
    // The box is emptied first, so a reload never appends to old names.
    box->clear();
    const auto fill = [&] {
        for (const auto& item : (manager.*items)())
            box->addItem(item.GetName());
        // selected runs only when at least one item exists. On an empty box the blog-type handler
        // would throw and the template handler would do nothing.
        if (box->count() > 0) {
            box->setCurrentIndex(0);
            selected();
        }
    };
    // If Load fails, the box is still filled with what the manager holds, and then the exception
    // goes on to the caller's guard.
    try {
        manager.Load();
    } catch (...) {
        fill();
        throw;
    }
    fill();
}

} // namespace

// Filters are pairs of description and pattern separated by bars. The two project options differ
// only in their flag and name.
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
    // The tab bar is watched for the Shortcut events that eventFilter handles.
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

    // The database object is created here and released only by FormClose. Its early return on null
    // makes any second call do nothing.
    m_db = std::make_unique<TLdbDb>();
    // A zero timer fires once the event loop has nothing else to do: the window is on screen first.
    QTimer::singleShot(0, this, [this] { StartupIdle(); });
    UpdateCaption(QString());
    // ShowPage blocks signals, so starting on page 0 does not run PageControl1Change.
    ShowPage(0);
    // Columns 0 to 3 get fixed widths here; FormResize sizes column 4 to take the rest.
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

void TFormMain::ShowPage(int index)
{
    // With signals blocked, the page change does not reach PageControl1Change, so the comment
    // lists are neither loaded nor cleared.
    const QSignalBlocker blocker(PageControl1);
    PageControl1->setCurrentIndex(index);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    // Tool tips are swallowed for every watched object, the tool buttons and the tab bar alike.
    if (event->type() == QEvent::ToolTip)
        return true;
    // The grid of a page that is not showing gets its size only when it shows: column 4 follows then.
    if (event->type() == QEvent::Resize && GridComment != nullptr && watched == GridComment->viewport())
        RunGuarded(m_prompter, this, [this] { FormResize(); });
    // A page caption's accelerator counts as a page change also when its page already shows.
    if (event->type() == QEvent::Shortcut && PageControl1 != nullptr
        && watched == PageControl1->findChild<QTabBar*>()) {
        const int current = PageControl1->currentIndex();
        // Only the current page's mnemonic is checked here, because any other caption's
        // accelerator changes the page and so fires currentChanged anyway. The event still goes on
        // to the base handler.
        if (static_cast<QShortcutEvent*>(event)->key() == QKeySequence::mnemonic(PageControl1->tabText(current)))
            RunGuarded(m_prompter, this, [this] { PageControl1Change(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // FormClose runs before the base handler handles the close.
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
        // The password is set before ActionFileNewExecute opens any file.
        m_db->SetPassword(config->GetDatabasePassword());
    });
    RunGuarded(m_prompter, this, [this] {
        loadDropDown(ComboBoxBlogType, m_blogConfigs, &TBlogConfigManager::GetConfigs,
                     [this] { ComboBoxBlogTypeChange(); });
    });
    RunGuarded(m_prompter, this, [this] {
        loadDropDown(ComboBoxHtmlTemplate, m_templates, &TTemplateManager::GetTemplates, [this] { ResetHtmlConf(); });
    });
    // The new project comes after both lists are loaded, so ProjectToForm can select a blog type
    // and a template.
    RunGuarded(m_prompter, this, [this] { ActionFileNewExecute(); });
    // Column 4 is sized once the pages exist.
    RunGuarded(m_prompter, this, [this] { FormResize(); });
}

void TFormMain::FormClose()
{
    if (!m_db)
        return;
    // The path is read while the database object still exists; the file is removed only after that
    // object is destroyed.
    const QString workPath = m_db->GetWorkPath();
    m_db.reset();
    // An empty path means there is no working file, so nothing is removed.
    if (!workPath.isEmpty())
        QFile::remove(workPath);
}

void TFormMain::ActionFileCloseExecute()
{
    close();
}

QString TFormMain::GetDbFolder()
{
    // For example, a program folder "/opt/app" gives "/opt/app/db/", and "/opt/app/" gives the
    // same.
    QString folder = shell::ProgramFolder();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + u"db/"_s;
}

// ---- project commands

void TFormMain::ActionFileNewExecute()
{
    // Every new project starts from KESTRIX.FDB in the db folder. If that file is missing, nothing
    // changes and the error reaches the caller.
    const QString templatePath = GetDbFolder() + u"KESTRIX.FDB"_s;
    if (!QFileInfo::exists(templatePath))
        throw Exception(u"データファイルの作成に失敗しました。"_s);
    // Stage then swap: a failed copy or connect leaves the old working copy connected.
    m_db->Open(templatePath);
    // The project is reset only after Open has returned, so a failure leaves the old project on
    // the form.
    m_project = TProject();
    ProjectToForm(m_project);
    UpdateCaption(m_project.GetFileName());
    ShowPage(0);
}

void TFormMain::ActionFileOpenExecute()
{
    const auto chosen = m_prompter.OpenFile(this, OpenDialogProject);
    // An empty optional means the file dialog was cancelled.
    if (!chosen)
        return;
    const TCursorHourGlass hourGlass;
    // The form is refreshed only after Open returns.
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
    // A fresh project is filled from the form, so no value of the previous project is carried into
    // the save.
    m_project = TProject();
    FormToProject(m_project);
    m_project.Save(*chosen, *m_db);
    UpdateCaption(m_project.GetFileName());
}

void TFormMain::ActionFileSaveExecute()
{
    // A project that has never been saved has no file name, so Save turns into Save As.
    if (m_project.GetFileName().isEmpty()) {
        ActionFileSaveAsExecute();
        return;
    }
    const TCursorHourGlass hourGlass;
    FormToProject(m_project);
    m_project.Save(m_project.GetFileName(), *m_db);
    UpdateCaption(m_project.GetFileName());
}

// Takes the project by value and sets, in this order, the blog type, entry URL, category rows,
// template and the template's values.
void TFormMain::ProjectToForm(TProject project)
{
    ComboBoxBlogType->setCurrentIndex(m_blogConfigs.IndexForName(project.GetBlogTypeName()));
    // Skipped on an empty list, where GetSelectedBlogConfig would throw.
    if (ComboBoxBlogType->count() > 0)
        ComboBoxBlogTypeChange();

    EditEntryUrl->setText(project.GetEntryUrl());

    ListViewCategory->clear();
    for (unsigned i = 0; i < project.GetCategoryCount(); ++i) {
        const TCategoryData category = project.GetCategory(i);
        AppendCategoryRow(category.NameText(), category.UrlText(), category.linkId);
    }
    // With a current row, Qt's reset of a list whose columns fit their contents repaints only that row's place,
    // and the old rows stay on the screen.
    ListViewCategory->viewport()->update();

    const std::vector<THtmlTemplate>& templates = m_templates.GetTemplates();
    for (size_t i = 0; i < templates.size(); ++i) {
        // If no template has the project's template name, the current selection stays.
        if (templates[i].GetName() == project.GetHtmlTemplateName()) {
            ComboBoxHtmlTemplate->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
    // ResetHtmlConf runs first, so the rows start from the selected template's names.
    if (ComboBoxHtmlTemplate->count() > 0)
        ResetHtmlConf();
    THtmlConf::Rows rows = HtmlConfRows();
    // Only non-empty saved values replace rows, so an empty one keeps what ResetHtmlConf showed.
    for (const auto& [name, value] : project.GetHtmlValues()) {
        if (!value.isEmpty())
            THtmlConf::SetValue(rows, name, value);
    }
    ShowHtmlConf(rows);
}

void TFormMain::FormToProject(TProject& project)
{
    project.SetBlogTypeName(ComboBoxBlogType->currentText());
    project.SetEntryUrl(EditEntryUrl->text());
    // Categories are rebuilt in row order, each with its link id or with none.
    project.ClearCategories();
    for (const TCategoryData& category : GetCategoryDataList())
        project.AddCategory(category.NameText(), category.UrlText(), category.linkId);
    project.SetHtmlTemplateName(ComboBoxHtmlTemplate->currentText());
    project.SetHtmlValues(THtmlConf::Fold(HtmlConfRows()));
}

void TFormMain::UpdateCaption(const QString& path)
{
    QString caption = QCoreApplication::applicationName();
    // For example, a path ending in blog.FDB gives the application name followed by " - blog.FDB".
    if (!path.isEmpty())
        caption += u" - "_s + QFileInfo(path).fileName();
    setWindowTitle(caption);
}

// ---- blog type

void TFormMain::ComboBoxBlogTypeChange()
{
    formmain::SetHint(ComboBoxBlogType, u'|' + GetSelectedBlogConfig().GetSimpleText());
}

TBlogConfig TFormMain::GetSelectedBlogConfig() const
{
    const int index = ComboBoxBlogType->currentIndex();
    const std::vector<TBlogConfig>& configs = m_blogConfigs.GetConfigs();
    // Throws when nothing is selected or the index is past the list. The download commands call
    // this before creating their dialog.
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
    // Rows added by hand carry no link id.
    if (linkId)
        row->setData(0, kCategoryLinkIdRole, *linkId);
}

QTreeWidgetItem* TFormMain::SelectedCategoryRow() const
{
    const QList<QTreeWidgetItem*> selected = ListViewCategory->selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

// name and url are both input and output. On cancel they stay as given and false is returned.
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
    // Only the texts change; the row keeps its link id.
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
    // takeTopLevelItem unlinks the row and hands it over to the caller, so it is deleted here.
    delete ListViewCategory->takeTopLevelItem(ListViewCategory->indexOfTopLevelItem(row));
}

std::vector<TCategoryData> TFormMain::GetCategoryDataList() const
{
    std::vector<TCategoryData> categories;
    for (int i = 0; i < ListViewCategory->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = ListViewCategory->topLevelItem(i);
        const QVariant linkId = row->data(0, kCategoryLinkIdRole);
        // An invalid QVariant, meaning a row without a stored id, becomes nullopt.
        categories.push_back(TCategoryData::FromText(
            row->text(0), row->text(1), linkId.isValid() ? std::optional<qint32>(linkId.toInt()) : std::nullopt));
    }
    return categories;
}

// ---- templates

THtmlTemplate TFormMain::GetSelectedHtmlTemplate() const
{
    const int index = ComboBoxHtmlTemplate->currentIndex();
    const std::vector<THtmlTemplate>& templates = m_templates.GetTemplates();
    if (index < 0 || static_cast<size_t>(index) >= templates.size())
        throw Exception(u"テンプレートが選択されていません。"_s);
    return templates[static_cast<size_t>(index)];
}

void TFormMain::ResetHtmlConf()
{
    const int index = ComboBoxHtmlTemplate->currentIndex();
    if (index < 0 || static_cast<size_t>(index) >= m_templates.GetTemplates().size())
        return;
    ShowHtmlConf(THtmlConf::FromNames(GetSelectedHtmlTemplate().GetConfig()));
    // Remembering the index lets ComboBoxHtmlTemplateChange tell a real change from a
    // re-selection.
    m_lastTemplateIndex = index;
}

void TFormMain::ComboBoxHtmlTemplateChange()
{
    // Re-selecting the same template keeps the values typed into the grid.
    if (ComboBoxHtmlTemplate->currentIndex() != m_lastTemplateIndex)
        ResetHtmlConf();
}

THtmlConf::Rows TFormMain::HtmlConfRows() const
{
    THtmlConf::Rows rows;
    for (int row = 0; row < EditHtmlConf->rowCount(); ++row)
        rows.push_back({EditHtmlConf->item(row, 0)->text(), EditHtmlConf->item(row, 1)->text()});
    return rows;
}

void TFormMain::ShowHtmlConf(const THtmlConf::Rows& rows)
{
    // Emptied first: no current cell or open editor of the old rows stays.
    EditHtmlConf->setRowCount(0);
    EditHtmlConf->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < EditHtmlConf->rowCount(); ++row) {
        auto* name = new QTableWidgetItem(rows[static_cast<size_t>(row)].name);
        // Names are fixed; only values are edited.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        EditHtmlConf->setItem(row, 0, name);
        EditHtmlConf->setItem(row, 1, new QTableWidgetItem(rows[static_cast<size_t>(row)].value));
    }
    // The first value is current, so that a user who tabs into the list can type it at once.
    if (EditHtmlConf->rowCount() > 0)
        EditHtmlConf->setCurrentCell(0, 1);
    formmain::FitNameColumn(EditHtmlConf);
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
    // The dialog gets a raw pointer; the window keeps ownership of the database.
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
    TFormConfigGeneral dialog(m_prompter, this);
    // On OK the dialog has already written the settings instance; only then is the file saved.
    if (dialog.exec() == QDialog::Accepted) {
        const TAppConfig* config = TAppConfig::GetInstance();
        config->Save(TAppConfig::GetIniPath());
    }
}

void TFormMain::ActionHelpVersionExecute()
{
    // If the constructor throws, no dialog is shown and the exception goes to the caller.
    TFormAboutBox dialog(this);
    dialog.exec();
}

// ---- the comment page

void TFormMain::SetUrlOpener(TUrlOpener& opener)
{
    // The opener is kept as a pointer, not owned. It must be set before the comment-edit or
    // open-URL command runs, because both dereference it.
    m_urlOpener = &opener;
}

const TEntry* TFormMain::GridCommentEntry(int row) const
{
    // Rows out of range give null, including the single empty row shown when there are no entries.
    return row >= 0 && static_cast<size_t>(row) < m_entries.size() ? &m_entries[static_cast<size_t>(row)] : nullptr;
}

QString TFormMain::GridCommentCellText(int row, int column) const
{
    const TEntry* entry = GridCommentEntry(row);
    if (entry == nullptr)
        return {};
    // The columns are URL, creation date, title, category names and comment.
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
    // Leaving page 1 frees both lists, and only page 1 loads them again. The grid therefore shows
    // the database as it was at the last change to that page.
    m_entries.clear();
    m_categories.clear();
    const TCursorHourGlass hourGlass;
    if (PageControl1->currentIndex() != 1)
        return;
    m_entries = TEntry::LoadAll(*m_db);
    m_categories = TCategory::LoadAll(*m_db);
    // The list freed above leaves holes that the next one does not fill; without this each turn to the page
    // of a big project kept tens of megabytes more.
    malloc_trim(0);
    // An empty project still gets one row, whose cells draw empty.
    GridComment->setRowCount(m_entries.empty() ? 1 : static_cast<int>(m_entries.size()));
    // A grid always has a current row, the first one until the user picks another.
    if (GridComment->currentRow() < 0)
        GridComment->setCurrentCell(0, 0);
}

void TFormMain::GridCommentDrawCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Whole-row selection: the current row is the selected one, from the first view on.
    const bool selected = index.row() == GridComment->currentRow();
    // A focused cell gets the highlight background even when its row is not current, but keeps the
    // normal text colour.
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    const QPalette& palette = GridComment->palette();
    painter->save();
    painter->fillRect(option.rect, palette.color(selected || focused ? QPalette::Highlight : QPalette::Base));
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    // The text is inset by kGridCellMargin on every side. Column 4 uses the comment layout; the
    // other columns use a single line.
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
    // The entry is copied because the dialog's event loop may replace m_entries while the dialog
    // is open.
    const TEntry entry = *shown;
    TFormComment dialog(m_prompter, *m_urlOpener, this);
    dialog.SetUrl(entry.GetUrl());
    dialog.SetTitle(entry.GetTitle());
    dialog.SetComment(entry.GetComment());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog's event loop may have reloaded or emptied the list: the row is looked up again.
    const TEntry* now = GridCommentEntry(row);
    // The URL check makes sure the row still holds the same entry before anything is written.
    if (now == nullptr || now->GetUrl() != entry.GetUrl())
        return;
    TEntry& edited = m_entries[static_cast<size_t>(row)];
    edited.SetComment(dialog.GetComment());
    // The new comment is written to the working database at once.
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
    // used starts at 4 pixels, added to the four fixed columns. For example, a 600-pixel viewport
    // with columns of 50, 70, 150 and 50 leaves 600 - 324 = 276 for column 4. A narrower viewport
    // gives 0.
    int used = 4;
    for (int column = 0; column < 4; ++column)
        used += GridComment->columnWidth(column);
    GridComment->setColumnWidth(4, qMax(0, GridComment->viewport()->width() - used));
}

// ---- HTML making

void TFormMain::ActionHtmlMakeExecute()
{
    const int index = ComboBoxHtmlTemplate->currentIndex();
    // With no template selected, the command returns before asking for a file.
    if (index < 0 || static_cast<size_t>(index) >= m_templates.GetTemplates().size())
        return;
    const auto output = m_prompter.SaveFile(this, SaveDialogHtml);
    if (!output)
        return;
    // htmlTemplate is declared before box, so it outlives the box that holds its address.
    const THtmlTemplate htmlTemplate = GetSelectedHtmlTemplate();
    TFormMakingHtmlStatus box(this);
    // html.mdb is read from the same db folder as the new-project file.
    box.SetHtmlDbPath(GetDbFolder() + u"html.mdb"_s);
    box.SetHtmlConf(THtmlConf::ToLines(HtmlConfRows()));
    box.SetDb(m_db.get());
    box.SetHtmlTemplate(&htmlTemplate);
    box.SetOutputFile(*output);
    box.exec();
    // RaiseJobError is called only after the box has closed.
    box.RaiseJobError();
}
