#pragma once

#include "engine/Tdownloadrun.h"
#include "platform/http/HttpClient.h"

#include <QDialog>

#include <functional>

class Prompter;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class TLdbDb;

// What the two download dialogs share: the URL label, the log, the cancel and close buttons, the
// HTTP client the run fetches through, and a run that happens once inside the modal loop. While the
// run goes on, Cancel and Esc set the cancel flag, and the close box only asks for the dialog to close
// once the run has returned.
class TDownloadDialogBase : public QDialog
{
    Q_OBJECT

public:
    ~TDownloadDialogBase() override;

    void SetDb(TLdbDb* db) { m_db = db; }
    void SetBlogConfig(const TBlogConfig& blogConfig) { m_blogConfig = blogConfig; }

    void BtnCancelClick();
    void AddLog(const QString& text);

    bool IsRunning() const { return m_running; }

    void reject() override;

protected:
    TDownloadDialogBase(Prompter& prompter, const QString& objectName, const QString& caption, QWidget* owner);

    // Room between the log and the buttons for a dialog's own controls.
    QVBoxLayout* ExtraLayout() const { return m_extra; }
    // The log, the URL label, the messages and the pause of the window, and the cancel flag.
    TDownloadHooks Hooks();
    // The program's settings as they stand now; each run reads them as it starts.
    static TDownloadSettings ReadSettings();
    // Runs the job through the guard (a failure that it raises goes to the error box, and the buttons
    // stay as they are); then the buttons switch and a close asked for meanwhile is carried out.
    void RunOnce(const std::function<void()>& job);
    // Hooks the run to the first moment the event loop is idle after construction.
    void StartWhenIdle();
    virtual void DownloadIdle() = 0;

    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    QLabel* LabelUrl;
    QPlainTextEdit* Memo1;
    QPushButton* BtnCancel;
    QPushButton* BtnClose;
    HttpClient IdHTTP1;

    TLdbDb* m_db = nullptr;
    TBlogConfig m_blogConfig;
    bool m_cancel = false;

private:
    // A URL wider than the label is shortened in the middle; the tool tip holds all of it.
    void ShowUrl(const QString& url);
    void FitUrl();

    Prompter& m_prompter;
    QString m_url;
    QVBoxLayout* m_extra;
    bool m_running = false;
    bool m_closeRequested = false;
};
