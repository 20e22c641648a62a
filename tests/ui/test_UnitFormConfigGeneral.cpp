/*
 * Tests the general settings dialog against the TAppConfig singleton. store writes a Settings
 * record into it before a dialog is built, and expectStored reads it back after the dialog has
 * closed. Dialog makes a fresh form each time, so the form loads whatever is stored at
 * construction. The tests cover layout, the proxy edits following the radio choice, how OK parses
 * each edit into stored values, and that Cancel, Esc or Enter on Cancel store nothing.
 */
#include "engine/Tappconfig.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormConfigGeneral.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Qt::Literals::StringLiterals;

// One full set of the four settings, in the order the tests' brace initializers use: proxy on,
// server, port, wait in ms.
struct Settings
{
    bool useProxy;
    QString server;
    int port;
    int sleep;
};

void store(const Settings& s)
{
    // The configuration is shared by every test, so each one stores what it needs first.
    TAppConfig* config = TAppConfig::GetInstance();
    config->SetUseProxy(s.useProxy);
    config->SetProxyServer(s.server);
    config->SetProxyPort(s.port);
    config->SetSleepTime(s.sleep);
}

// what names the case in each failure message.
void expectStored(const Settings& s, const std::string& what)
{
    const TAppConfig* config = TAppConfig::GetInstance();
    EXPECT_EQ(config->GetUseProxy(), s.useProxy) << what;
    EXPECT_EQ(config->GetProxyServer(), s.server) << what;
    EXPECT_EQ(config->GetProxyPort(), s.port) << what;
    EXPECT_EQ(config->GetSleepTime(), s.sleep) << what;
}

// Owns one dialog and the prompter handed to it. prompter is declared first, so it is built before
// the form and destroyed after it.
class Dialog
{
public:
    Dialog()
        : form(std::make_unique<TFormConfigGeneral>(prompter, nullptr))
    { }
    // Finds a child by object name, recording a failure with the name when it is absent.
    template <typename T>
    T* child(const char* name) const
    {
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    // 1 selects the direct connection button; any other number selects the manual proxy button.
    QRadioButton* radio(int n) const
    {
        return child<QRadioButton>(n == 1 ? "RadioButtonUseProxy1" : "RadioButtonUseProxy2");
    }

    testsupport::RecordingPrompter prompter;
    std::unique_ptr<TFormConfigGeneral> form;
};

TEST(FormConfigGeneral, Layout)
{
    // A known stored state: direct connection, empty server, port 0, no wait.
    store({false, QString(), 0, 0});
    const Dialog d;
    EXPECT_EQ(d.form->windowTitle(), u"全般設定"_s);
    auto* pages = d.child<QTabWidget>("PageControl1");
    ASSERT_EQ(pages->count(), 1);
    EXPECT_EQ(pages->tabText(0), u"インターネット接続(&1)"_s);
    EXPECT_EQ(d.radio(1)->text(), u"インターネットに直接接続する(&D)"_s);
    EXPECT_EQ(d.radio(2)->text(), u"手動でプロキシを設定する(&M)"_s);
    const QStringList labels = {u"HTTPプロキシ(&Y)"_s, u"ポート(&P)"_s, u"ページダウンロード後の待機時間"_s, u"ms"_s};
    QStringList shown;
    for (const QLabel* label : d.form->findChildren<QLabel*>())
        shown.append(label->text());
    for (const QString& label : labels)
        EXPECT_TRUE(shown.contains(label)) << label.toStdString();
    // Input methods must be off in the server, port and wait edits.
    for (const char* name : {"EditProxyServer", "EditProxyPort", "EditSleepTime"})
        EXPECT_FALSE(d.edit(name)->testAttribute(Qt::WA_InputMethodEnabled)) << name;
    EXPECT_EQ(d.child<QPushButton>("BtnOK")->text(), u"OK"_s);
    EXPECT_TRUE(d.child<QPushButton>("BtnOK")->isDefault());
    EXPECT_EQ(d.child<QPushButton>("BtnCancel")->text(), u"キャンセル"_s);
    EXPECT_EQ(d.form->minimumSize(), d.form->maximumSize()); // fixed size
}

TEST(FormConfigGeneral, OpensWithTheStoredValuesAndTheProxyEditsFollowTheChoice)
{
    // Direct connection stored with a server and port: the edits still show both values, only
    // disabled.
    store({false, u"proxy.example"_s, 8080, 250});
    {
        const Dialog d;
        EXPECT_TRUE(d.radio(1)->isChecked());
        EXPECT_FALSE(d.radio(2)->isChecked());
        EXPECT_FALSE(d.edit("EditProxyServer")->isEnabled());
        EXPECT_FALSE(d.edit("EditProxyPort")->isEnabled());
        EXPECT_EQ(d.edit("EditProxyServer")->text(), u"proxy.example"_s);
        EXPECT_EQ(d.edit("EditProxyPort")->text(), u"8080"_s);
        EXPECT_EQ(d.edit("EditSleepTime")->text(), u"250"_s);
        d.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.form.get()));
        // On the button's circle: the button is as wide as the page.
        QTest::mouseClick(d.radio(2), Qt::LeftButton, {}, QPoint(6, d.radio(2)->height() / 2));
        EXPECT_TRUE(d.edit("EditProxyServer")->isEnabled());
        EXPECT_TRUE(d.edit("EditProxyPort")->isEnabled());
        QTest::mouseClick(d.radio(1), Qt::LeftButton, {}, QPoint(6, d.radio(1)->height() / 2));
        EXPECT_FALSE(d.edit("EditProxyPort")->isEnabled());
        // The wait edit stays enabled whichever choice is made.
        EXPECT_TRUE(d.edit("EditSleepTime")->isEnabled());
    }
    // Proxy on with port -1: the edit shows the stored number as it is, sign included.
    store({true, u"proxy.example"_s, -1, 0});
    const Dialog d;
    EXPECT_TRUE(d.radio(2)->isChecked());
    EXPECT_TRUE(d.edit("EditProxyServer")->isEnabled());
    EXPECT_EQ(d.edit("EditProxyPort")->text(), u"-1"_s);
}

TEST(FormConfigGeneral, OkStoresEachFieldAsTheRulesSay)
{
    struct Case
    {
        const char* what;
        Settings before;
        bool manual;
        QString server, port, sleep;
        Settings after;
    };
    // Each case gives the stored values before, the radio choice and three edit texts set before
    // OK, and the values expected after. Port "$1F90" becomes 8080 and wait "0x10" becomes 16.
    // Port "abc" or "0X1F90" keeps the stored port. The wait falls to 0 on a negative, unreadable
    // or empty text. A direct choice clears server and port whatever the edits hold.
    const Case cases[] = {
        {"direct: empty server and port 0, whatever the edits show",
         {true, u"p"_s, 3128, 0},
         false,
         u"proxy"_s,
         u"8080"_s,
         u"100"_s,
         {false, QString(), 0, 100}},
        {"manual: the server as typed, blanks kept",
         {false, QString(), 0, 0},
         true,
         u" proxy.example "_s,
         u"8080"_s,
         u"0"_s,
         {true, u" proxy.example "_s, 8080, 0}},
        {"letters in the port keep the port held before",
         {true, u"p"_s, 3128, 0},
         true,
         u"p"_s,
         u"abc"_s,
         u"0"_s,
         {true, u"p"_s, 3128, 0}},
        {"an empty port after a direct connection is 0",
         {false, QString(), 0, 0},
         true,
         u"p"_s,
         QString(),
         u"0"_s,
         {true, u"p"_s, 0, 0}},
        {"leading blanks are read, trailing ones are not",
         {true, u"p"_s, 1, 0},
         true,
         u"p"_s,
         u"  8080 "_s,
         u"  20"_s,
         {true, u"p"_s, 1, 20}},
        {"hexadecimal after $", {true, u"p"_s, 1, 0}, true, u"p"_s, u"$1F90"_s, u"0x10"_s, {true, u"p"_s, 8080, 16}},
        {"a sign before $ is read, an upper-case 0X is not",
         {true, u"p"_s, 1, 500},
         true,
         u"p"_s,
         u"-$1F90"_s,
         u"0X10"_s,
         {true, u"p"_s, -8080, 0}},
        {"0X in the port keeps the port held before",
         {true, u"p"_s, 1, 0},
         true,
         u"p"_s,
         u"0X1F90"_s,
         u"0"_s,
         {true, u"p"_s, 1, 0}},
        {"no range check on the port; outside 32 bits falls back",
         {true, u"p"_s, 1, 0},
         true,
         u"p"_s,
         u"-1"_s,
         u"4294967296"_s,
         {true, u"p"_s, -1, 0}},
        {"a negative wait is stored as 0", {true, u"p"_s, 1, 500}, true, u"p"_s, u"1"_s, u"-5"_s, {true, u"p"_s, 1, 0}},
        {"letters or nothing in the wait store 0",
         {true, u"p"_s, 1, 500},
         true,
         u"p"_s,
         u"1"_s,
         u"abc"_s,
         {true, u"p"_s, 1, 0}},
        {"an empty wait stores 0", {true, u"p"_s, 1, 500}, true, u"p"_s, u"1"_s, QString(), {true, u"p"_s, 1, 0}},
        {"a signed wait", {true, u"p"_s, 1, 0}, true, u"p"_s, u"+7"_s, u"+1500"_s, {true, u"p"_s, 7, 1500}},
    };
    for (const Case& c : cases) {
        store(c.before);
        // A fresh dialog per case, so it opens with c.before loaded.
        const Dialog d;
        // The texts are set after this even when the direct choice has disabled the edits, so OK
        // must ignore them.
        d.radio(c.manual ? 2 : 1)->setChecked(true);
        d.edit("EditProxyServer")->setText(c.server);
        d.edit("EditProxyPort")->setText(c.port);
        d.edit("EditSleepTime")->setText(c.sleep);
        d.form->show();
        // A real click after show(), so the accept path runs and result() becomes Accepted.
        QTest::mouseClick(d.child<QPushButton>("BtnOK"), Qt::LeftButton);
        EXPECT_EQ(d.form->result(), QDialog::Accepted) << c.what;
        EXPECT_FALSE(d.form->isVisible()) << c.what;
        expectStored(c.after, c.what);
    }
}

TEST(FormConfigGeneral, DirectOkThenReopenShowsEmptyServerAndPortZero)
{
    store({true, u"proxy.example"_s, 8080, 0});
    {
        // The inner scope destroys this dialog before the next one reads the store.
        const Dialog d;
        d.radio(1)->setChecked(true);
        d.child<QPushButton>("BtnOK")->click();
    }
    // The second dialog reads what the first stored: an empty server shown empty, and port 0 shown
    // as "0".
    const Dialog d;
    EXPECT_EQ(d.edit("EditProxyServer")->text(), QString());
    EXPECT_EQ(d.edit("EditProxyPort")->text(), u"0"_s);
    EXPECT_FALSE(d.edit("EditProxyServer")->isEnabled());
}

TEST(FormConfigGeneral, CancelAndEscChangeNothing)
{
    const Settings before {true, u"proxy.example"_s, 8080, 300};
    store(before);
    // Three ways to reject. Each time the radio choice and the wait are changed first, and none of
    // it may reach the store.
    for (const char* way : {"Cancel", "Esc", "Enter on Cancel"}) {
        const Dialog d;
        d.form->show();
        d.radio(1)->setChecked(true);
        d.edit("EditSleepTime")->setText(u"9"_s);
        auto* cancel = d.child<QPushButton>("BtnCancel");
        // Compared as std::string, because comparing the char pointers themselves would compare
        // addresses.
        if (way == std::string("Esc")) {
            QTest::keyClick(d.form.get(), Qt::Key_Escape);
        } else if (way == std::string("Cancel")) {
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else {
            // Focus moves to Cancel first so that Return presses it rather than the default OK.
            cancel->setFocus();
            QTest::keyClick(cancel, Qt::Key_Return);
        }
        EXPECT_EQ(d.form->result(), QDialog::Rejected) << way;
        EXPECT_FALSE(d.form->isVisible()) << way;
        expectStored(before, way);
    }
}

} // namespace
