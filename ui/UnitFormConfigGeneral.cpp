/*
 * Edits the proxy choice, proxy host and port, and the pause after each downloaded page on the
 * settings singleton. The constructor builds one tab and connects the radio buttons before loading
 * the current values, so the enabled state of the proxy edits follows the loaded choice.
 * BtnOKClick writes every edit back to the singleton and then accepts. Cancel rejects without
 * touching the singleton.
 */
#include "ui/UnitFormConfigGeneral.h"

#include "engine/Tappconfig.h"
#include "engine/Tintegertext.h"
#include "ui/DialogButtons.h"
#include "ui/widgets/ExceptionDisplay.h"
#include "ui/widgets/WindowBorder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Numbers and host names only: an input method would only get in the way.
QLineEdit* NumberOrHostEdit(QWidget* parent, const QString& name, int width)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Each edit gets a fixed pixel width from its caller, for example 57 for the port.
    edit->setFixedWidth(width);
    return edit;
}

QLabel* LabelFor(QWidget* parent, const QString& name, const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // The buddy makes the label's & accelerator move focus to its edit.
    label->setBuddy(buddy);
    return label;
}

} // namespace

TFormConfigGeneral::TFormConfigGeneral(Prompter& prompter, QWidget* owner)
    : QDialog(owner)
    , m_prompter(prompter)
{
    setObjectName(u"FormConfigGeneral"_s);
    setWindowTitle(u"全般設定"_s);
    setWindowFlags(BorderFlags(TWindowBorder::Dialog));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(u"PageControl1"_s);
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(u"TabSheet1"_s);
    PageControl1->addTab(TabSheet1, u"インターネット接続(&1)"_s);

    RadioButtonUseProxy1 = new QRadioButton(u"インターネットに直接接続する(&D)"_s, TabSheet1);
    RadioButtonUseProxy1->setObjectName(u"RadioButtonUseProxy1"_s);
    RadioButtonUseProxy2 = new QRadioButton(u"手動でプロキシを設定する(&M)"_s, TabSheet1);
    RadioButtonUseProxy2->setObjectName(u"RadioButtonUseProxy2"_s);
    EditProxyServer = NumberOrHostEdit(TabSheet1, u"EditProxyServer"_s, 121);
    LabelProxyServer = LabelFor(TabSheet1, u"LabelProxyServer"_s, u"HTTPプロキシ(&Y)"_s, EditProxyServer);
    EditProxyPort = NumberOrHostEdit(TabSheet1, u"EditProxyPort"_s, 57);
    LabelProxyPort = LabelFor(TabSheet1, u"LabelProxyPort"_s, u"ポート(&P)"_s, EditProxyPort);
    EditSleepTime = NumberOrHostEdit(TabSheet1, u"EditSleepTime"_s, 49);
    LabelSleepTime = LabelFor(TabSheet1, u"LabelSleepTime"_s, u"ページダウンロード後の待機時間"_s, EditSleepTime);
    Label1 = new QLabel(u"ms"_s, TabSheet1);
    Label1->setObjectName(u"Label1"_s);

    auto* proxyRow = new QHBoxLayout;
    proxyRow->addSpacing(16);
    proxyRow->addWidget(LabelProxyServer);
    proxyRow->addWidget(EditProxyServer);
    proxyRow->addSpacing(8);
    proxyRow->addWidget(LabelProxyPort);
    proxyRow->addWidget(EditProxyPort);
    proxyRow->addStretch();
    auto* sleepRow = new QHBoxLayout;
    sleepRow->addWidget(LabelSleepTime);
    sleepRow->addWidget(EditSleepTime);
    sleepRow->addWidget(Label1);
    sleepRow->addStretch();
    auto* page = new QVBoxLayout(TabSheet1);
    page->addWidget(RadioButtonUseProxy1);
    page->addWidget(RadioButtonUseProxy2);
    page->addLayout(proxyRow);
    page->addSpacing(16);
    page->addLayout(sleepRow);
    page->addStretch();

    BtnOK = MakeOkButton(this, u"BtnOK"_s);
    BtnOK->setMinimumSize(91, 26);
    BtnCancel = MakeCancelButton(this, u"BtnCancel"_s);
    BtnCancel->setMinimumSize(98, 26);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setSizeGripEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    // There is no bottom margin, so the status bar sits on the dialog's lower edge.
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    setTabOrder(PageControl1, RadioButtonUseProxy1);
    setTabOrder(RadioButtonUseProxy1, RadioButtonUseProxy2);
    setTabOrder(RadioButtonUseProxy2, EditProxyServer);
    setTabOrder(EditProxyServer, EditProxyPort);
    setTabOrder(EditProxyPort, EditSleepTime);
    setTabOrder(EditSleepTime, BtnOK);
    setTabOrder(BtnOK, BtnCancel);

    // Any change of the choice (mouse, keys, code) counts as the click.
    ConnectGuarded(RadioButtonUseProxy1, &QRadioButton::toggled, this, m_prompter,
                   [this] { RadioButtonUseProxy1Click(); });
    // Both buttons share one handler. A change of choice toggles both buttons, so the handler runs
    // twice, and because it only reads the current state, both runs give the same result.
    ConnectGuarded(RadioButtonUseProxy2, &QRadioButton::toggled, this, m_prompter,
                   [this] { RadioButtonUseProxy1Click(); });
    ConnectGuarded(BtnOK, &QPushButton::clicked, this, m_prompter, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    const TAppConfig* config = TAppConfig::GetInstance();
    (config->GetUseProxy() ? RadioButtonUseProxy2 : RadioButtonUseProxy1)->setChecked(true);
    EditProxyServer->setText(config->GetProxyServer());
    EditProxyPort->setText(QString::number(config->GetProxyPort()));
    EditSleepTime->setText(QString::number(config->GetSleepTime()));

    // The size is fixed at 428 by 295 unless the layout needs more.
    setFixedSize(qMax(428, sizeHint().width()), qMax(295, sizeHint().height()));
}

void TFormConfigGeneral::RadioButtonUseProxy1Click()
{
    // The edits are enabled only while the manual choice is checked. A disabled edit keeps its
    // text, but that text is written only if manual is chosen at OK.
    const bool manual = RadioButtonUseProxy2->isChecked();
    EditProxyServer->setEnabled(manual);
    EditProxyPort->setEnabled(manual);
}

void TFormConfigGeneral::BtnOKClick()
{
    TAppConfig* config = TAppConfig::GetInstance();
    const bool manual = RadioButtonUseProxy2->isChecked();
    config->SetUseProxy(manual);
    if (manual) {
        config->SetProxyServer(EditProxyServer->text());
        // The stored port is the default, so text that does not convert to a number leaves the
        // port as it was.
        config->SetProxyPort(TIntegerText::StrToIntDef(EditProxyPort->text(), config->GetProxyPort()));
    } else {
        // A direct connection clears the server and sets the port to 0, so the typed values are
        // dropped instead of kept for later.
        config->SetProxyServer(QString());
        config->SetProxyPort(0);
    }
    // A pause below 0 is stored as 0.
    config->SetSleepTime(TIntegerText::StrToIntDef(EditSleepTime->text(), 0));
    // The dialog is accepted only after every value has been written to the singleton.
    accept();
}
