#include "ui/UnitFormMakingHtmlStatus.h"

#include "engine/Thtmldb.h"
#include "engine/Ttemplatemanager.h"
#include "platform/Exception.h"
#include "platform/shell/StartDetached.h"
#include "ui/widgets/Tcursorhourglass.h"
#include "ui/widgets/WindowBorder.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

TFormMakingHtmlStatus::TFormMakingHtmlStatus(QWidget* owner)
    : QDialog(owner, BorderFlags(TWindowBorder::None))
{
    setObjectName(u"FormMakingHtmlStatus"_s);
    setFixedSize(318, 88);
    Label1 = new QLabel(u"ファイルを作成しています。"_s, this);
    Label1->setObjectName(u"Label1"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 0, Qt::AlignCenter);
}

void TFormMakingHtmlStatus::FormShow()
{
    if (m_jobHooked)
        return;
    m_jobHooked = true;
    // At the first idle moment of the modal loop, once the box is painted.
    QTimer::singleShot(0, this, &TFormMakingHtmlStatus::MakeHtmlIdle);
}

void TFormMakingHtmlStatus::MakeHtmlIdle()
{
    if (m_jobDone)
        return;
    try {
        const TCursorHourGlass hourGlass;
        if (m_db == nullptr || m_htmlTemplate == nullptr)
            throw std::logic_error("HTML making without a database or template");
        const auto processMessages = [] { QCoreApplication::processEvents(); };
        const QString dataFile = THtmlDb::CreateDataFile(*m_db, m_htmlDbPath, m_htmlConf, processMessages);
        processMessages();
        const QString program = m_htmlTemplate->GetExePath();
        if (shell::StartDetached(program, {dataFile, m_outputFile, program}, QFileInfo(program).path()) != 0)
            throw Exception(StartFailureMessage(program));
    } catch (...) {
        m_failure = std::current_exception();
    }
    m_jobDone = true;
    done(QDialog::Accepted);
}

void TFormMakingHtmlStatus::RaiseJobError() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

QString TFormMakingHtmlStatus::StartFailureMessage(const QString& program)
{
    // The path in quotes: the error box adds no full stop after a quote, which could read as part of the name.
    return u"テンプレートのプログラムを起動できませんでした。\n\""_s + program + u'"';
}

void TFormMakingHtmlStatus::reject()
{
    // Only the job closes the box.
}

void TFormMakingHtmlStatus::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormMakingHtmlStatus::closeEvent(QCloseEvent* event)
{
    if (!m_jobDone)
        event->ignore();
}
