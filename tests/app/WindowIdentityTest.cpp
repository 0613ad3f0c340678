// The program's icon and its About box.
#include "app/WindowIdentity.h"
#include "app/WAbout.h"
#include "support/DataDir.h"

#include <gtest/gtest.h>

TEST(WindowIdentity, TheProgramIconHasEverySizeRenderedFromItsSource) {
    const QList<QSize> sizes = ProgramIcon().availableSizes();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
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
