#include "ui/UnitFormMakingHtmlStatus.h"

#include "engine/Thtmldb.h"
#include "engine/Ttemplatemanager.h"
#include "platform/Exception.h"
#include "platform/shell/StartDetached.h"
#include "ui/widgets/Tcursorhourglass.h"
#include "ui/widgets/WindowBorder.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <stdexcept>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace {

// Why a start failed, in words, from the errno of the step that failed.
QString StartFailureReason(const QString& program, int error)
{
    // Starting a folder fails as a file without the right to run it would.
    if (!program.isEmpty() && QFileInfo(program).isDir())
        return u"プログラムではなくフォルダーです。"_s;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return u"ファイルが見つかりません。"_s;
    case EACCES:
    case EPERM:
        return u"実行できるファイルではないか、実行する権限がありません。"_s;
    case ENOEXEC:
        return u"実行できる形式のファイルではありません。"_s;
    default:
        return QString::fromLocal8Bit(std::generic_category().message(error).c_str());
    }
}

// The message when the template program could not be started: the path, then on the next line why.
QString StartFailureMessage(const QString& program, int error)
{
    // The path in quotes, so that blanks at its ends show.
    return u"テンプレートのプログラムを起動できませんでした。\n\""_s + program + u"\"\n"_s
        + StartFailureReason(program, error);
}

} // namespace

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
        if (const int error
            = shell::StartDetached(program, {dataFile, m_outputFile, program}, QFileInfo(program).path())) {
            // Only a program that runs reads the data file.
            QFile::remove(dataFile);
            throw Exception(StartFailureMessage(program, error));
        }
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
