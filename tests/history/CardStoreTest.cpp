#include "history/CardStore.h"
#include "common/Win1252.h"
#include "support/ConfigHome.h"
#include "support/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Both files of a test in folders of its own.
class CardStores : public testing::Test {
protected:
    CardStores() { ResetCardStoresForTesting(); }
    ~CardStores() override { ResetCardStoresForTesting(); }

    TEnvFolder FState{"XDG_STATE_HOME"};
    TEnvFolder FData{"XDG_DATA_HOME"};
};

std::vector<std::string> Ids(const TCardStore& store) {
    std::vector<std::string> ids;
    for (const TCardEntry& entry : store.Entries())
        ids.push_back(entry.Id);
    return ids;
}

} // namespace

TEST_F(CardStores, LiveInTheStateAndDataFolders) {
    EXPECT_EQ(RecentCardsPath(), FState.Path() + "/lorewick/history.txt");
    EXPECT_EQ(FavouritesPath(), FData.Path() + "/lorewick/favourites.txt");
    TEnvironment relative;
    relative.Set("XDG_STATE_HOME", "state");
    EXPECT_EQ(RecentCardsPath(), QDir::homePath() + "/.local/state/lorewick/history.txt");
}

// Names and identifiers are Windows-1252 inside, UTF-8 in the file, with the characters that
// would break a line escaped.
TEST_F(CardStores, FileKeepsEveryEntryExactly) {
    const std::vector<TCardEntry> entries = {
        {"k\xe4rv\xf6ld", "K\xe4rv\xf6ld, the \x93Old\x94", 1765617125},
        {"odd\tid", "line\nbreak\r and \\ back", 0},
    };
    const std::string text = SerializeCardList("# title", entries);
    EXPECT_NE(text.find("K\xc3\xa4rv\xc3\xb6ld"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    std::vector<TCardEntry> read;
    ASSERT_TRUE(ParseCardList(text, "# title", read));
    ASSERT_EQ(read.size(), entries.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].Id, entries[i].Id);
        EXPECT_EQ(read[i].Name, entries[i].Name);
        EXPECT_EQ(read[i].Time, entries[i].Time);
    }
    // A file a person edited still reads: CR LF, blank lines, no final line end.
    ASSERT_TRUE(ParseCardList("# title\r\n\r\n5\ta\tA\r\n6\tb\tB", "# title", read));
    EXPECT_EQ(read.size(), 2u);
    EXPECT_TRUE(ParseCardList("", "# title", read));
    EXPECT_TRUE(read.empty());
}

TEST_F(CardStores, DamagedFileIsMovedAsideAndAnEmptyListStarts) {
    const QByteArray cases[] = {
        "# Lorewick settings\n1\ta\tA\n",      // another file
        "# Lorewick history\n1\ta\n",          // a field missing
        "# Lorewick history\n1\ta\tA\tmore\n", // one too many
        "# Lorewick history\nx\ta\tA\n",       // not a time
        "# Lorewick history\n-1\ta\tA\n",      // before 1970
        "# Lorewick history\n1\t\tA\n",        // no identifier
        "# Lorewick history\n1\ta\\q\tA\n",    // unknown escape
        "# Lorewick history\n1\ta\tA\\\n",     // lone backslash
        "# Lorewick history\n1\ta\t\xff\n",    // not UTF-8
        [] {
            const char text[] = "# Lorewick history\n1\ta\0\tA\n"; // a NUL
            return QByteArray(text, sizeof text - 1);
        }(),
    };
    const QString path = RecentCardsPath();
    for (const QByteArray& content : cases) {
        SCOPED_TRACE(content.toStdString());
        WriteFile(path, content);
        ResetCardStoresForTesting();
        TRecentCards& recent = RecentCards();
        EXPECT_TRUE(recent.Entries().empty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(ReadFile(path + ".bad"), content);
        // The new list is saved in place of the damaged one.
        recent.Add("cabal", "Cabal", 7);
        recent.Save();
        EXPECT_EQ(ReadFile(path), "# Lorewick history\n7\tcabal\tCabal\n");
    }
    // A FIFO would hang the start: it is moved aside unread.
    QFile::remove(path);
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    ResetCardStoresForTesting();
    EXPECT_TRUE(RecentCards().Entries().empty());
    EXPECT_TRUE(QFileInfo(path + ".bad").exists() && !QFileInfo(path + ".bad").isFile());
}

TEST_F(CardStores, RecentCardsMergeRepeatsAndKeepTheLast200) {
    TRecentCards& recent = RecentCards();
    for (int i = 0; i < 250; ++i)
        recent.Add("card" + std::to_string(i), "Card " + std::to_string(i), 1000 + i);
    ASSERT_EQ(recent.Entries().size(), 200u);
    EXPECT_EQ(recent.Entries().front().Id, "card249");
    EXPECT_EQ(recent.Entries().back().Id, "card50");

    // A repeated lookup moves the card to the top with its new time; letter case does not
    // make another card, and nothing falls off.
    recent.Add("CARD120", "Card 120", 5000);
    ASSERT_EQ(recent.Entries().size(), 200u);
    EXPECT_EQ(recent.Entries().front().Id, "CARD120");
    EXPECT_EQ(recent.Entries().front().Time, 5000);
    EXPECT_EQ(std::count_if(recent.Entries().begin(), recent.Entries().end(),
                            [](const TCardEntry& e) { return AnsiSameText(e.Id, "card120"); }),
              1);
    EXPECT_EQ(recent.Entries().back().Id, "card50");

    recent.Save();
    ResetCardStoresForTesting();
    EXPECT_EQ(Ids(RecentCards()).size(), 200u);
    EXPECT_EQ(RecentCards().Entries().front().Id, "CARD120");

    RecentCards().Clear();
    RecentCards().Save();
    ResetCardStoresForTesting();
    EXPECT_TRUE(RecentCards().Entries().empty());
}

TEST_F(CardStores, AFileWithMoreOrRepeatedCardsKeepsTheNewestOfEach) {
    std::vector<TCardEntry> entries;
    for (int i = 0; i < 300; ++i)
        entries.push_back({"card" + std::to_string(i % 250), "Card", 300 - i});
    WriteFile(RecentCardsPath(),
              QByteArray::fromStdString(SerializeCardList("# Lorewick history", entries)));
    const std::vector<std::string> ids = Ids(RecentCards());
    ASSERT_EQ(ids.size(), 200u);
    EXPECT_EQ(ids.front(), "card0");
    EXPECT_EQ(RecentCards().Entries().front().Time, 300);
    EXPECT_EQ(ids.back(), "card199");
}

TEST_F(CardStores, FavouritesToggleAndSurviveARestart) {
    TFavourites& favourites = Favourites();
    EXPECT_TRUE(favourites.Toggle("cabal", "Cabal", 1));
    EXPECT_TRUE(favourites.Toggle("bayou", "Bayou", 2));
    EXPECT_TRUE(favourites.Contains("CABAL"));
    EXPECT_FALSE(favourites.Toggle("Cabal", "Cabal", 3));
    EXPECT_FALSE(favourites.Contains("cabal"));
    EXPECT_TRUE(favourites.Toggle("cabal", "Cabal", 4));
    favourites.Save();
    ResetCardStoresForTesting();
    EXPECT_EQ(Ids(Favourites()), (std::vector<std::string>{"bayou", "cabal"}));
    EXPECT_FALSE(QFile::exists(RecentCardsPath())) << "nothing changed there";
}

// A change reaches the disk within a second, and a burst of changes is one write.
TEST_F(CardStores, ChangesAreWrittenTogetherWithinASecond) {
    TRecentCards& recent = RecentCards();
    recent.Add("cabal", "Cabal", 1);
    recent.Add("bayou", "Bayou", 2);
    EXPECT_TRUE(recent.Unsaved());
    EXPECT_FALSE(QFile::exists(RecentCardsPath())) << "written at once, not batched";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recent.Unsaved(); }, 1000));
    EXPECT_EQ(ReadFile(RecentCardsPath()),
              "# Lorewick history\n2\tbayou\tBayou\n1\tcabal\tCabal\n");
}

TEST_F(CardStores, AFailedSaveIsToldAndTriedAgainLater) {
    // The folder cannot be made: a file stands where it should be.
    WriteFile(FState.Path() + "/lorewick", "in the way");
    TRecentCards& recent = RecentCards();
    recent.Add("cabal", "Cabal", 1);
    testing::internal::CaptureStderr();
    recent.Save();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("cannot save " + RecentCardsPath().toStdString()), std::string::npos)
        << told;
    EXPECT_TRUE(recent.Unsaved());

    QFile::remove(FState.Path() + "/lorewick");
    recent.Save();
    EXPECT_FALSE(recent.Unsaved());
    EXPECT_EQ(ReadFile(RecentCardsPath()), "# Lorewick history\n1\tcabal\tCabal\n");
}
