/*
 * Drives the settings and version commands of the main window. SetUp removes the settings file and
 * resets the shared TAppConfig instance to its defaults after the window has started, so each test
 * begins from defaults. runSettings registers a handler that fills in the dialog and closes it
 * with OK or Esc, then triggers the command. settingsFile reads the file's bytes so that an
 * unchanged file can be compared byte for byte.
 */
#include "engine/Tappconfig.h"
#include "engine/Tkappinfo.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormAboutBox.h"
#include "ui/UnitFormConfigGeneral.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace uitest;

namespace {

class SettingsAndVersionTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        startUp();
        QFile::remove(TAppConfig::GetIniPath());
        TAppConfig::GetInstance()->SetDefaults();
    }
    // Runs the settings command with the dialog filled in and closed by OK or Cancel.
    void runSettings(bool manual, const QString& server, const QString& port, const QString& sleep, bool ok)
    {
        // Captured by value, because the handler runs later, when the command shows the dialog.
        onNextDialog<TFormConfigGeneral>([=](TFormConfigGeneral& dialog) {
            dialog.findChild<QRadioButton*>(manual ? u"RadioButtonUseProxy2"_s : u"RadioButtonUseProxy1"_s)
                ->setChecked(true);
            dialog.findChild<QLineEdit*>(u"EditProxyServer"_s)->setText(server);
            dialog.findChild<QLineEdit*>(u"EditProxyPort"_s)->setText(port);
            dialog.findChild<QLineEdit*>(u"EditSleepTime"_s)->setText(sleep);
            if (ok)
                dialog.findChild<QPushButton*>(u"BtnOK"_s)->click();
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        trigger("ActionConfigGeneral");
    }
    static QByteArray settingsFile() { return testsupport::readFile(TAppConfig::GetIniPath()); }
};

TEST_F(SettingsAndVersionTest, OkSavesTheSettingsFileCancelLeavesIt)
{
    // A negative sleep time is stored as 0, as checked below.
    runSettings(true, u"proxy.example"_s, u"8080"_s, u"-20"_s, true);
    TAppConfig saved;
    saved.Load(TAppConfig::GetIniPath());
    EXPECT_TRUE(saved.GetUseProxy());
    EXPECT_EQ(saved.GetProxyServer(), u"proxy.example"_s);
    EXPECT_EQ(saved.GetProxyPort(), 8080);
    EXPECT_EQ(saved.GetSleepTime(), 0);

    const QByteArray before = settingsFile();
    ASSERT_FALSE(before.isEmpty());
    // Esc cancels, so neither the file nor the in-memory settings change.
    runSettings(false, QString(), u"1"_s, u"500"_s, false);
    EXPECT_EQ(settingsFile(), before);
    EXPECT_TRUE(TAppConfig::GetInstance()->GetUseProxy());
    EXPECT_EQ(TAppConfig::GetInstance()->GetSleepTime(), 0);

    // With the proxy off the server is saved empty, and the non-numeric port and sleep time are
    // both saved as 0.
    runSettings(false, u"ignored"_s, u"abc"_s, u"abc"_s, true);
    saved.Load(TAppConfig::GetIniPath());
    EXPECT_FALSE(saved.GetUseProxy());
    EXPECT_EQ(saved.GetProxyServer(), QString());
    EXPECT_EQ(saved.GetProxyPort(), 0);
    EXPECT_EQ(saved.GetSleepTime(), 0);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(SettingsAndVersionTest, VersionCommandShowsTheAboutBoxWhichEscDoesNotClose)
{
    QStringList texts;
    bool openAfterEsc = false;
    onNextDialog<TFormAboutBox>([&](TFormAboutBox& box) {
        for (const char* name : {"ProductName", "Version", "Copyright"})
            texts << box.findChild<QLabel*>(QLatin1String(name))->text();
        // Esc is pressed first and the box's visibility noted; only the OK button then closes it.
        QTest::keyClick(&box, Qt::Key_Escape);
        openAfterEsc = box.isVisible();
        box.findChild<QPushButton*>(u"OKButton"_s)->click();
    });
    trigger("ActionHelpVersion");
    const TkAppInfo info;
    EXPECT_EQ(texts, QStringList({kTitle, info.GetValue(3), info.GetValue(5)}));
    EXPECT_TRUE(openAfterEsc);
    // No modal window is left once OK has been clicked.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
