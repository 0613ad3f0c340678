// The program's icon and its About box.
#include "app/WindowIdentity.h"
#include "app/WAbout.h"
#include "support/DataDir.h"

#include <algorithm>
#include <gtest/gtest.h>

// Every size a window's icon has goes to the X server with each new window: the program keeps
// the sizes a title bar, a task bar or a window switcher shows, and no larger ones.
TEST(WindowIdentity, TheProgramIconHasTheSizesWindowsShowAndNoLarger) {
    QList<QSize> sizes = ProgramIcon().availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
}

TEST(About, NamesTheVersionTheLicenceTheDataFolderAndItsCards) {
    QString text;
    {
        const TDataDir dataDir("/home/\xD0\x96\xD1\x83\xD0\xBA/my cards/Data");
        text = AboutText(62);
    }
    for (const QString& part :
         {QString("Lorewick " LOREWICK_VERSION "\n"), QString("GPL-3.0-or-later"),
          QString::fromUtf8("Data folder: /home/\xD0\x96\xD1\x83\xD0\xBA/my cards/Data/\n"),
          QString("\n62 cards")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(AboutText(1).endsWith("\n1 card"));
}
