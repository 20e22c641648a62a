#pragma once

#include "engine/Tblogconfig.h"
#include "engine/Tcategory.h"
#include "engine/Tentry.h"
#include "engine/Thtmlconf.h"
#include "engine/Tproject.h"
#include "engine/Ttemplatemanager.h"
#include "ui/UrlOpener.h"
#include "ui/widgets/Prompter.h"

#include <QIcon>
#include <QMainWindow>
#include <QModelIndex>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TLdbDb;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPushButton;
class QStatusBar;
class QStyleOptionViewItem;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The main window: the blog and its categories, the comments, the HTML file. Every slot runs through
// the guard, which shows a failure in the error box and leaves the window usable.
class TFormMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormMain(Prompter& prompter, QWidget* parent = nullptr);
    ~TFormMain() override;

    // The start-up work, run once from the event loop's first idle moment.
    void StartupIdle();
    void FormClose();
    void ActionFileCloseExecute();
    // The program's folder followed by "db/".
    static QString GetDbFolder();

    void ActionFileNewExecute();
    void ActionFileOpenExecute();
    void ActionFileSaveExecute();
    void ActionFileSaveAsExecute();
    void ProjectToForm(TProject project);
    void FormToProject(TProject& project);
    void UpdateCaption(const QString& path);

    void ComboBoxBlogTypeChange();
    TBlogConfig GetSelectedBlogConfig() const;
    void ActionBlogTypeHelpExecute();

    void ActionInsertCategoryExecute();
    void ActionUpdateCategoryExecute();
    void ActionDeleteCategoryExecute();
    std::vector<TCategoryData> GetCategoryDataList() const;

    void ComboBoxHtmlTemplateChange();
    void ResetHtmlConf();
    THtmlTemplate GetSelectedHtmlTemplate() const;
    void ActionHtmlHelpExecute();

    void ActionDownloadEntryExecute();
    void ActionDownloadCategoryExecute();
    void ActionConfigGeneralExecute();
    void ActionCommentEditExecute();
    void ActionCommentOpenUrlExecute();
    void ActionHtmlMakeExecute();
    void ActionHelpVersionExecute();
    void FormResize();
    void PageControl1Change();
    void GridCommentDrawCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);

    // The browser that "URLを開く" and the comment dialog hand web URLs to (the desktop's own unless set).
    void SetUrlOpener(TUrlOpener& opener);
    // The text that the comment grid draws in a data cell (row 0 is the first entry).
    QString GridCommentCellText(int row, int column) const;

    // The connection; null once the window has closed.
    TLdbDb* GetDb() const { return m_db.get(); }
    const TProject& GetProject() const { return m_project; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildUrlPage();
    void BuildCommentPage();
    void BuildHtmlPage();
    void SetTabOrder();
    // Shows a page without the handling of a user's page change.
    void ShowPage(int index);
    THtmlConf::Rows HtmlConfRows() const;
    // Replaces the rows of EditHtmlConf.
    void ShowHtmlConf(const THtmlConf::Rows& rows);
    void AppendCategoryRow(const QString& name, const QString& url, std::optional<qint32> linkId);
    QTreeWidgetItem* SelectedCategoryRow() const;
    // Runs the category dialog on the edits' start texts; true when it was closed with OK.
    bool EditCategory(QString& name, QString& url);
    void Connect(QAction* action, void (TFormMain::*handler)());
    // The entry behind a data row of the comment grid; null for none.
    const TEntry* GridCommentEntry(int row) const;

    Prompter& m_prompter;

public:
    // The window's components and controls, named as the layout names them.
    std::array<QIcon, 6> ImageList1;
    QAction* ActionDownloadEntry = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QMenu* F1 = nullptr;
    QAction* ActionInsertCategory = nullptr;
    QAction* ActionUpdateCategory = nullptr;
    QAction* ActionDeleteCategory = nullptr;
    QAction* ActionDownloadCategory = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheetUrl = nullptr;
    QWidget* TabSheetComment = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QLineEdit* EditEntryUrl = nullptr;
    QTreeWidget* ListViewCategory = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QAction* ActionFileOpen = nullptr;
    QAction* ActionFileNew = nullptr;
    QAction* ActionFileSaveAs = nullptr;
    QAction* ActionFileSave = nullptr;
    QAction* ActionConfigGeneral = nullptr;
    QMenu* N2 = nullptr;
    QMenu* PopupMenuListViewCategory = nullptr;
    QAction* ActionCommentEdit = nullptr;
    QWidget* PanelComment = nullptr;
    QTableWidget* GridComment = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QMenu* PopupMenuGridComment = nullptr;
    QAction* ActionCommentOpenUrl = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBoxHtmlTemplate = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QAction* ActionHtmlMake = nullptr;
    QTableWidget* EditHtmlConf = nullptr;
    QToolBar* ControlBar1 = nullptr;
    QWidget* Panel1 = nullptr;
    QToolButton* SpeedButton8 = nullptr;
    QToolButton* SpeedButton9 = nullptr;
    QToolButton* SpeedButton10 = nullptr;
    QAction* ActionHelpVersion = nullptr;
    QMenu* H1 = nullptr;
    QComboBox* ComboBoxBlogType = nullptr;
    QLabel* Label2 = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QAction* ActionBlogTypeHelp = nullptr;
    QAction* ActionFileClose = nullptr;
    QToolButton* SpeedButton11 = nullptr;
    QAction* ActionHtmlHelp = nullptr;
    QCheckBox* CheckBoxDownloadNewEntryOnly = nullptr;

    // The file dialogs, as the prompter shows them.
    static const FileDialogOptions OpenDialogProject;
    static const FileDialogOptions SaveDialogProject;
    static const FileDialogOptions SaveDialogHtml;

private:
    std::unique_ptr<TLdbDb> m_db;
    TProject m_project;
    std::vector<TEntry> m_entries;
    std::map<int, TCategory> m_categories;
    TTemplateManager m_templates;
    TBlogConfigManager m_blogConfigs;
    qint32 m_lastTemplateIndex = 0;
    TDesktopUrlOpener m_desktopUrlOpener;
    TUrlOpener* m_urlOpener = &m_desktopUrlOpener;
};
