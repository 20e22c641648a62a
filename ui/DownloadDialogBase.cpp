/*
 * Builds the frame shared by the download dialogs and runs a download inside the modal loop
 * without letting the dialog close under it. StartWhenIdle queues DownloadIdle for the first idle
 * moment. A subclass's job goes through RunOnce, which sets m_running so that reject only records
 * a close, and on leaving clears it and carries that close out. Hooks give the run its log, URL
 * label, event pumping, pauses and the cancel flag that BtnCancelClick sets.
 */
#include "ui/DownloadDialogBase.h"

#include "engine/Tappconfig.h"
#include "ui/widgets/EnterPressesButton.h"
#include "ui/widgets/ExceptionDisplay.h"
#include "ui/widgets/WindowBorder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

TDownloadDialogBase::TDownloadDialogBase(Prompter& prompter, const QString& objectName, const QString& caption,
                                         QWidget* owner)
    : QDialog(owner, BorderFlags(TWindowBorder::Sizeable))
    , LabelUrl(new QLabel(QStringLiteral("URL"), this))
    , Memo1(new QPlainTextEdit(this))
    , BtnCancel(
          new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("キャンセル"), this))
    , BtnClose(new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("閉じる(&C)"), this))
    , m_prompter(prompter)
    , m_extra(new QVBoxLayout)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setSizeGripEnabled(true);

    LabelUrl->setObjectName(QStringLiteral("LabelUrl"));
    // Downloaded text is never read as markup; a long URL must not widen the dialog.
    LabelUrl->setTextFormat(Qt::PlainText);
    LabelUrl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // No default button: Enter in the log presses nothing; on a focused button it presses that one.
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    PressedByEnter(BtnCancel);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setAutoDefault(false);
    PressedByEnter(BtnClose);
    // Close stays disabled until a run ends normally.
    BtnClose->setEnabled(false);
    // The windows repaint while a page is awaited; what the user does is handled when the run next looks.
    IdHTTP1.SetWaitHandler([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelUrl);
    // Stretch 1 gives all spare height to the log.
    layout->addWidget(Memo1, 1);
    layout->addLayout(m_extra);
    layout->addLayout(buttons);
    resize(538, 293);

    // During a run reject only records the request, so Cancel sets the flag and the dialog closes
    // once the run returns.
    ConnectGuarded(BtnCancel, &QPushButton::clicked, this, m_prompter, [this] {
        BtnCancelClick();
        reject();
    });
    ConnectGuarded(BtnClose, &QPushButton::clicked, this, m_prompter, [this] { reject(); });
}

TDownloadDialogBase::~TDownloadDialogBase() = default;

void TDownloadDialogBase::BtnCancelClick()
{
    m_cancel = true;
}

void TDownloadDialogBase::AddLog(const QString& text)
{
    Memo1->appendPlainText(text);
}

void TDownloadDialogBase::reject()
{
    if (m_running)
        m_closeRequested = true;
    else
        QDialog::reject();
}

void TDownloadDialogBase::keyPressEvent(QKeyEvent* event)
{
    // Esc presses the cancel button, and nothing once the run has disabled it: the log stays readable
    // until the close button or the close box.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (BtnCancel->isEnabled())
            BtnCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDownloadDialogBase::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The base handler runs first, so the label's contentsRect already has the new width when the
    // URL is refitted.
    FitUrl();
}

void TDownloadDialogBase::ShowUrl(const QString& url)
{
    m_url = url;
    LabelUrl->setToolTip(url);
    FitUrl();
}

void TDownloadDialogBase::FitUrl()
{
    // A null m_url means no URL has been shown yet, and the label keeps its "URL" text.
    if (!m_url.isNull())
        LabelUrl->setText(LabelUrl->fontMetrics().elidedText(m_url, Qt::ElideMiddle, LabelUrl->contentsRect().width()));
}

TDownloadHooks TDownloadDialogBase::Hooks()
{
    TDownloadHooks hooks;
    hooks.AddLog = [this](const QString& line) { AddLog(line); };
    hooks.ShowUrl = [this](const QString& url) { ShowUrl(url); };
    // Unlike the wait handler, this also handles user input, so a click on Cancel is handled here.
    hooks.ProcessMessages = [] { QCoreApplication::processEvents(); };
    // The window repaints while it waits; the cancel flag is still looked at only where the run looks.
    hooks.Pause = [](int milliseconds) {
        if (milliseconds <= 0)
            return;
        QEventLoop wait;
        QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
        wait.exec();
    };
    hooks.IsCancelled = [this] { return m_cancel; };
    return hooks;
}

TDownloadSettings TDownloadDialogBase::ReadSettings()
{
    const TAppConfig* config = TAppConfig::GetInstance();
    return {config->GetUseProxy(), config->GetProxyServer(), config->GetProxyPort(), config->GetSleepTime()};
}

void TDownloadDialogBase::StartWhenIdle()
{
    // With this as context, the call is dropped if the dialog is gone first.
    QTimer::singleShot(0, this, [this] { RunGuarded(m_prompter, this, [this] { DownloadIdle(); }); });
}

void TDownloadDialogBase::RunOnce(const std::function<void()>& job)
{
    m_running = true;
    // Runs on every way out of RunOnce, so the running state is cleared even after a failure.
    const auto finish = qScopeGuard([this] {
        m_running = false;
        if (m_closeRequested)
            QDialog::reject();
    });
    bool ended = false;
    RunGuarded(m_prompter, this, [&] {
        job();
        ended = true;
    });
    // A failed job leaves Cancel enabled and Close disabled.
    if (!ended)
        return;
    BtnCancel->setEnabled(false);
    BtnClose->setEnabled(true);
}
