#include "converter/UnitMainKestrixDb.h"

#include "converter/ChosenPaths.h"
#include "converter/ProjTableCopy.h"
#include "engine/Tappconfig.h"
#include "engine/Tfileutility.h"
#include "platform/Exception.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbWorkingCopy.h"
#include "platform/jet/MdbTableRead.h"
#include "platform/shell/AtomicCopy.h"
#include "platform/shell/HeldFile.h"
#include "platform/shell/ProgramFolder.h"
#include "ui/widgets/DrawnImages.h"
#include "ui/widgets/EnterPressesButton.h"
#include "ui/widgets/ExceptionDisplay.h"
#include "ui/widgets/Prompter.h"
#include "ui/widgets/Tcursorhourglass.h"
#include "ui/widgets/WindowBorder.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString& createFailedMessage()
{
    static const QString message = u"変換先のFDBファイルのパスにファイルを作成できませんでした。"_s;
    return message;
}

} // namespace

// Closes both connections and removes the private temporary file however a conversion ends.
class TConversionScope
{
public:
    explicit TConversionScope(TFormMainKestrixDb& form)
        : m_form(form)
    { }
    ~TConversionScope()
    {
        try {
            m_form.CloseConnections();
        } catch (...) {
            // Dropping the handles below lets go of them without a commit.
        }
        m_form.ADOCon.clear();
        m_form.IBQuery.reset();
        m_form.IBDatabase1.reset();
        if (!m_form.m_workFdbPath.isEmpty())
            QFile::remove(m_form.m_workFdbPath);
        m_form.m_workFdbPath.clear();
        m_form.m_workFdb.reset();
    }
    TConversionScope(const TConversionScope&) = delete;
    TConversionScope& operator=(const TConversionScope&) = delete;

private:
    TFormMainKestrixDb& m_form;
};

TFormMainKestrixDb::TFormMainKestrixDb(Prompter& prompter, QWidget* parent)
    : QMainWindow(parent, BorderFlags(TWindowBorder::Dialog, Qt::Window))
    , m_prompter(prompter)
    , ImageList1({images::Folder(), images::Start(), images::Database()})
{
    setObjectName(u"FormMainKestrixDb"_s);
    setWindowTitle(u"Kestrixデータ変換"_s);

    auto* central = new QWidget(this);
    setCentralWidget(central);

    auto makeEdit = [this, central](const QString& name, void (TFormMainKestrixDb::*click)()) {
        auto* edit = new QLineEdit(central);
        edit->setObjectName(name);
        edit->setReadOnly(true);
        edit->setMinimumWidth(410);
        QAction* browse = edit->addAction(ImageList1[0], QLineEdit::TrailingPosition);
        connect(browse, &QAction::triggered, this,
                [this, click] { RunGuarded(m_prompter, this, [this, click] { (this->*click)(); }); });
        return edit;
    };
    auto makeLabel = [central](const QString& name, const QString& caption, QWidget* buddy) {
        auto* label = new QLabel(caption, central);
        label->setObjectName(name);
        label->setBuddy(buddy);
        return label;
    };

    EditMdbPath = makeEdit(u"EditMdbPath"_s, &TFormMainKestrixDb::EditMdbPathRightButtonClick);
    Label1 = makeLabel(u"Label1"_s, u"変換元のPROJファイル"_s, EditMdbPath);
    EditFdbPath = makeEdit(u"EditFdbPath"_s, &TFormMainKestrixDb::EditFdbPathRightButtonClick);
    Label2 = makeLabel(u"Label2"_s, u"変換先のFDBファイルのパス"_s, EditFdbPath);

    ActionStartConvert = new QAction(ImageList1[1], u"変換開始"_s, this);
    ActionStartConvert->setObjectName(u"ActionStartConvert"_s);
    connect(ActionStartConvert, &QAction::triggered, this,
            [this] { RunGuarded(m_prompter, this, [this] { ActionStartConvertExecute(); }); });

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), u"閉じる(&C)"_s, central);
    BitBtn1->setObjectName(u"BitBtn1"_s);
    BitBtn1->setMinimumSize(75, 25);
    PressedByEnter(BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { RunGuarded(m_prompter, this, [this] { close(); }); });

    BitBtn2 = new QPushButton(ActionStartConvert->icon(), ActionStartConvert->text(), central);
    BitBtn2->setObjectName(u"BitBtn2"_s);
    BitBtn2->setMinimumSize(89, 25);
    PressedByEnter(BitBtn2);
    connect(BitBtn2, &QPushButton::clicked, ActionStartConvert, &QAction::trigger);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addSpacing(6);
    buttons->addWidget(BitBtn1);
    buttons->addSpacing(10);

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 10, 8);
    layout->setSpacing(4);
    layout->addWidget(Label1);
    layout->addWidget(EditMdbPath);
    layout->addSpacing(8);
    layout->addWidget(Label2);
    layout->addWidget(EditFdbPath);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    layout->addStretch(1);

    setTabOrder(EditMdbPath, EditFdbPath);
    setTabOrder(EditFdbPath, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    // Error texts carry paths and database messages: never rich text.
    StatusBar1->setTextFormat(Qt::PlainText);
    // A long text is cut at the right edge instead of widening the fixed window.
    StatusBar1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(StatusBar1, 1);

    // At least the designed client area; more where the fonts need it, never less.
    const QSize hint = sizeHint();
    setFixedSize(std::max(428, hint.width()), std::max(162, hint.height()));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFormMainKestrixDb::~TFormMainKestrixDb() = default;

void TFormMainKestrixDb::SetStatusText(const QString& text)
{
    // One line, so that a database error of several lines does not squeeze the controls; the whole text
    // in the tool tip.
    QString line = text;
    line.replace(u"\r\n"_s, u" "_s)
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    StatusBar1->setText(line);
    // A tool tip that looks like markup would be shown as rich text.
    StatusBar1->setToolTip(Qt::convertFromPlainText(text));
    emit StatusTextSet(text);
}

void TFormMainKestrixDb::EditMdbPathRightButtonClick()
{
    const auto chosen = m_prompter.OpenFile(this, {u"PROJファイル(*.PROJ)|*.PROJ|すべてのファイル(*.*)|*.*"_s});
    if (!chosen)
        return;
    const QString path = WithDefaultExtension(*chosen, u".PROJ"_s, true);
    EditMdbPath->setText(path);
    if (EditFdbPath->text().isEmpty())
        EditFdbPath->setText(ChangeFileExt(path, u".FDB"_s));
}

void TFormMainKestrixDb::EditFdbPathRightButtonClick()
{
    const auto chosen = m_prompter.SaveFile(this, {u"FDBファイル(*.FDB)|*.FDB|すべてのファイル|*.*"_s});
    if (chosen)
        EditFdbPath->setText(WithDefaultExtension(*chosen, u".FDB"_s, false));
}

void TFormMainKestrixDb::ActionStartConvertExecute()
{
    if (!QFileInfo(EditMdbPath->text()).isFile()) {
        m_prompter.Warning(this, u"変換元のPROJファイルが選択されていません。"_s);
        return;
    }
    if (EditFdbPath->text().isEmpty()) {
        m_prompter.Warning(this, u"変換先のFDBファイルのパスが選択されていません。"_s);
        return;
    }
    if (shell::IsSameFile(EditMdbPath->text(), EditFdbPath->text())) {
        m_prompter.Warning(this, u"変換元と変換先に同じファイルが選択されています。"_s);
        return;
    }

    const TCursorHourGlass hourGlass;
    try {
        {
            const TConversionScope scope(*this);
            ConnectMdb();
            CreateFdb();
            ConnectFdb();
            CopyTables();
            CloseConnections();
            StoreFdb();
        }
        m_prompter.Information(this, u"データの移行が完了しました。"_s);
    } catch (const Exception& e) {
        m_prompter.Error(this, e.Message());
        SetStatusText(e.Message());
    }
}

void TFormMainKestrixDb::ConnectMdb()
{
    ADOCon = jet::ReadTablesInChild(EditMdbPath->text(), ProjTableQueries());
    SetStatusText(u"PROJファイルに接続しました。"_s);
    ProcessPendingMessages();
}

void TFormMainKestrixDb::CreateFdb()
{
    const QString templatePath = shell::ProgramFolder() + u"/db/KESTRIX.FDB"_s;
    // The empty database that every new project starts from is never a target.
    if (shell::IsSameFile(templatePath, EditFdbPath->text()))
        throw Exception(createFailedMessage());
    // Built in a private file: the target is only replaced by a finished conversion.
    // Held while it is built, and copied into in place, so that no other run's start takes it for a dead one's.
    m_workFdb = fb::MakeWorkingCopy();
    m_workFdbPath = m_workFdb->Path();
    if (!shell::CopyIntoExistingFile(templatePath, m_workFdbPath))
        throw Exception(createFailedMessage());
    ProcessPendingMessages();
}

namespace {

fb::FbConnectParams fdbParams(bool forcedWrites)
{
    fb::FbConnectParams params;
    // The main program opens what this writes, so both use its setting.
    params.password = TAppConfig::ReadDatabasePassword();
    params.forcedWrites = forcedWrites;
    return params;
}

} // namespace

void TFormMainKestrixDb::ConnectFdb()
{
    IBDatabase1 = std::make_unique<fb::FbDatabase>();
    // The private file is thrown away on any failure, so its writes need not wait for the disk; the
    // stored file waits again (see StoreFdb).
    IBDatabase1->Attach(m_workFdbPath, fdbParams(false));
    IBQuery = std::make_unique<fb::FbQuery>(*IBDatabase1);
    SetStatusText(u"FDBファイルに接続しました。"_s);
    ProcessPendingMessages();
}

void TFormMainKestrixDb::CopyTables()
{
    const std::vector<TableCopy>& copies = ProjTableCopies();
    for (size_t i = 0; i < copies.size(); ++i)
        CopyTable(ADOCon.at(i), copies[i], *IBQuery);
    IBDatabase1->Commit();
    SetStatusText(u"データをコピーしました。"_s);
    ProcessPendingMessages();
}

void TFormMainKestrixDb::CloseConnections()
{
    ADOCon.clear();
    IBQuery.reset();
    if (IBDatabase1 && IBDatabase1->IsConnected())
        IBDatabase1->Detach(); // anything not committed is rolled back
    IBDatabase1.reset();
}

void TFormMainKestrixDb::StoreFdb()
{
    {
        fb::FbDatabase settle;
        settle.Attach(m_workFdbPath, fdbParams(true));
        settle.Detach();
    }
    if (!TFileUtility::CopyPath(m_workFdbPath, EditFdbPath->text(), false))
        throw Exception(createFailedMessage());
}

void TFormMainKestrixDb::ProcessPendingMessages()
{
    // Repaints the status bar; clicks wait, so no second conversion starts inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
