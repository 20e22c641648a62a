#include "engine/Tkappinfo.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/UnitFormAboutBox.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;

QString labelText(const TFormAboutBox& box, const char* name)
{
    // A missing label gives the text "<missing>", so the comparison fails showing that text
    // instead of dereferencing a null pointer.
    const auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : u"<missing>"_s;
}

TEST(FormAboutBox, ShowsTheTitleAndTheVersionStringsEachTime)
{
    const TkAppInfo info;
    // Two boxes in a row, so the texts must be filled in on every construction, not just the
    // first.
    for (int opening = 0; opening < 2; ++opening) {
        const TFormAboutBox box(nullptr);
        EXPECT_EQ(box.windowTitle(), u"バージョン情報"_s);
        // The application title, not the version strings' product name.
        EXPECT_EQ(labelText(box, "ProductName"), u"ブログ目次作成ソフト Kestrix"_s);
        EXPECT_EQ(labelText(box, "Version"), info.GetValue(3));
        EXPECT_TRUE(QRegularExpression(u"^\\d+\\.\\d+\\.\\d+\\.\\d+$"_s).match(labelText(box, "Version")).hasMatch());
        EXPECT_EQ(labelText(box, "Copyright"), info.GetValue(5));
        EXPECT_FALSE(labelText(box, "Copyright").isEmpty());
        const auto* icon = box.findChild<QLabel*>(u"ProgramIcon"_s);
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(icon->pixmap().isNull());
        EXPECT_EQ(icon->size(), QSize(65, 57));
    }
}

TEST(FormAboutBox, EscLeavesItOpenEnterAndTheCloseBoxClose)
{
    TFormAboutBox box(nullptr);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Esc must be ignored. Return then accepts, so result() reads Accepted.
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(box.isVisible());
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);

    box.show();
    box.close();
    EXPECT_FALSE(box.isVisible());
}

} // namespace
