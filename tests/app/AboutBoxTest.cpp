#include "app/AboutBox.h"

#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

TEST(AboutBoxTest, BuildDateInGermanForm) {
    EXPECT_EQ(BuildDateText("Dec  9 2026"), QStringLiteral("09.12.2026"));
    EXPECT_EQ(BuildDateText("Feb 28 2025"), QStringLiteral("28.02.2025"));
    // Anything else is shown as the compiler gave it.
    EXPECT_EQ(BuildDateText("Feb 30 2025"), QStringLiteral("Feb 30 2025"));
    EXPECT_EQ(BuildDateText("yesterday"), QStringLiteral("yesterday"));
}

TEST(AboutBoxTest, ShowsVersionWithBuildDateAndClosesWithOk) {
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Info"));
    EXPECT_TRUE(box.Version->text().startsWith(QStringLiteral("Version ")));
    EXPECT_TRUE(box.Version->text().endsWith(BuildDateText(__DATE__)));
    box.show();
    box.OKButton->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
}

// Info stands over the window it belongs to, not in the middle of the screen.
TEST(AboutBoxTest, StandsOverItsOwner) {
    QWidget owner;
    owner.setGeometry(20, 30, 300, 200);
    owner.show();
    TAboutBox box(&owner);
    QRect shown;
    // Once the window system has drawn its frame.
    QTimer::singleShot(50, &box, [&] {
        shown = box.frameGeometry();
        box.OKButton->click();
    });
    box.exec();
    EXPECT_LE((shown.center() - owner.frameGeometry().center()).manhattanLength(), 2)
        << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
}
