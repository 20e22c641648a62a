#pragma once

#include <QDialog>
#include <QStringList>

#include <vector>

class QLabel;
class QPushButton;
class QSplitter;
class QTextBrowser;
class QTreeWidget;
class QWidget;

// The help windows' shared layout: a list on top, the help page of the clicked row below, a close
// button. The page follows mouse clicks only; a click below the rows clears the selection.
class THelpListForm : public QDialog
{
    Q_OBJECT

public:
    ~THelpListForm() override;

    // The list's click: shows the page of the selected row (the subclass's own list gives its path).
    virtual void ListViewBlogClick() = 0;

    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QTreeWidget* ListViewBlog = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* Panel2 = nullptr;
    QTextBrowser* WebBrowser1 = nullptr;
    QWidget* Panel3 = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    THelpListForm(const QString& caption, const QString& label, const QStringList& columns, QWidget* owner);

    // Replaces the rows, each the given column texts; selects the first and shows its page.
    void SetRows(const std::vector<QStringList>& rows);
    // The selected row, or -1.
    int SelectedIndex() const;
    // Shows a local file as it is given: no check that it exists.
    void Navigate(const QString& path);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
