/*
 * Tests the card database built from a data folder's oracle.xml and cards_summary.xml. The
 * DatabaseTest fixture points the data folder at a directory through Load, which calls
 * LoadDatabase and turns a raised Exception into its message. Database() is null until a load.
 * After the first load, whether it succeeds or fails, later loads keep the same database, so cases
 * that load more than once call ResetDatabaseForTesting in between. A value's BaseIndex is 0 for a
 * record from oracle.xml and 1 for one from cards_summary.xml. InHashListOrder models the order in
 * which the hash list enumerates entries.
 */
#include "data/Data.h"

#include "common/HashList.h"
#include "common/Win1252.h"
#include "data/xLib.h"
#include "support/DataDir.h"
#include "support/TestPaths.h"
#include "support/WholeFile.h"

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Holds both files, with records that lack identifiers, identifiers that differ only in case, and
// escaped names.
const std::string TwoBasesDir = FixturesDir + "data/two_bases/";

// Each test starts without a database and chooses its own data folder.
class DatabaseTest : public testing::Test {
protected:
    // Loads from `dir`; the message of the error it raised, or nullopt.
    static std::optional<std::string> Load(const std::string& dir) {
        // Must come before LoadDatabase, which reads from the data folder set here.
        SetDataDir(dir);
        try {
            LoadDatabase();
        } catch (const Exception& e) {
            // Only Exception is caught; anything else propagates out of the test.
            return e.Message();
        }
        return std::nullopt;
    }

    // "base:name:first CDATA text" for each value of the entry.
    static std::vector<std::string> Values(const TDataItem& item) {
        std::vector<std::string> values;
        for (std::int32_t i = 0; i < item.ValueCount(); ++i) {
            const TDataValue value = item.Values(i);
            // Only the first child is shown, and "-" stands for an element with no children. For
            // example, a record with a name and CDATA gives "0:Both Named:<b>Both Named</b>".
            const IXMLDOMNode first = value.Node.childNodes().item(0);
            values.push_back(std::to_string(value.BaseIndex) + ":" + value.Name + ":" +
                             (first ? first.nodeValue() : "-"));
        }
        return values;
    }

    TDataDir FDataDir;
};

using Strings = std::vector<std::string>;

// Identifiers in the hash list's order: by bucket (the low ten bits of the upper-cased
// identifier's hash), then by insertion within a bucket.
Strings InHashListOrder(Strings ids) {
    // The stable sort keeps the given order inside a bucket, so `ids` must be listed in insertion
    // order. The mask keeps the hash's low ten bits, giving buckets 0 to 1023.
    std::stable_sort(ids.begin(), ids.end(), [](auto& a, auto& b) {
        return (TextHash(AnsiUpperCase(a)) & 1023) < (TextHash(AnsiUpperCase(b)) & 1023);
    });
    return ids;
}

// The database's identifiers by position.
Strings ItemIds() {
    Strings ids;
    for (std::int32_t k = 0; k < Database()->Count(); ++k)
        ids.push_back(Database()->Items(k)->Id());
    return ids;
}

} // namespace

TEST_F(DatabaseTest, IsAbsentUntilLoaded) {
    // Nothing has loaded yet in this test, so no database exists.
    EXPECT_EQ(Database(), nullptr);
}

TEST_F(DatabaseTest, GathersTheRecordsOfBothFilesUnderOneEntryPerCard) {
    ASSERT_EQ(Load(TwoBasesDir), std::nullopt);
    const TDatabase* database = Database();
    ASSERT_NE(database, nullptr);
    // Six entries, because records with the same identifier in either file, in any case, are
    // gathered into one.
    EXPECT_EQ(database->Count(), 6);

    struct TCase {
        std::string Lookup, Id, DisplayName;
        Strings Names, Values;
    };
    // "TWICE" and "MIXED_case" are looked up in another case than their Id. A card unnamed in
    // oracle.xml ("both_unnamed") takes its display name from the summary. "TWICE ONE" appears
    // among the values but not in Names, so names differing only in case count once.
    const TCase cases[] = {
        {"both_named",
         "both_named",
         "Both Named",
         {"Both Named", "Both Named Summary"},
         {"0:Both Named:<b>Both Named</b>", "1:Both Named Summary:<p>ruling</p>"}},
        {"both_unnamed",
         "both_unnamed",
         "Named In Summary",
         {"Named In Summary"},
         {"0::<b>?</b>", "1:Named In Summary:-"}},
        {"summary_only", "summary_only", "Summary Only", {"Summary Only"}, {"1:Summary Only:-"}},
        {"TWICE",
         "twice",
         "Twice One",
         {"Twice One", "Twice Two"},
         {"0:Twice One:first", "0:TWICE ONE:second", "1:Twice Two:<p>third</p>"}},
        {"MIXED_case",
         "Mixed_Case",
         "Mixed",
         {"Mixed", "Mixed Other"},
         {"0:Mixed:-", "0:Mixed Other:-"}},
        {"escaped",
         "escaped",
         "Fish & Chips\r\n'Quoted' <x>",
         {"Fish & Chips\r\n'Quoted' <x>"},
         {"0:Fish & Chips\r\n'Quoted' <x>:"}},
    };
    for (const TCase& c : cases) {
        const TDataItem* item = database->FindItem(c.Lookup);
        ASSERT_NE(item, nullptr) << c.Lookup;
        EXPECT_EQ(item->Id(), c.Id);
        EXPECT_EQ(item->DisplayName(), c.DisplayName) << c.Lookup;
        EXPECT_EQ(item->Names(), c.Names) << c.Lookup;
        EXPECT_EQ(Values(*item), c.Values) << c.Lookup;
    }
}

TEST_F(DatabaseTest, SkipsRecordsWithoutIdentifierAndChildrenThatAreNotElements) {
    ASSERT_EQ(Load(TwoBasesDir), std::nullopt);
    // An empty identifier, a missing one and a text-only record all leave no entry.
    for (const char* id : {"", "no_id", "empty_id", "stray_text"})
        EXPECT_EQ(Database()->FindItem(id), nullptr) << id;
}

TEST_F(DatabaseTest, ItemsFollowTheHashListsEnumerationOrder) {
    ASSERT_EQ(Load(TwoBasesDir), std::nullopt);
    // Listed in file order. The expected order comes from InHashListOrder, not from this list.
    const Strings expected = {"both_named", "both_unnamed", "twice",
                              "Mixed_Case", "escaped",      "summary_only"};
    EXPECT_EQ(ItemIds(), InHashListOrder(expected));
}

// As many cards as the benchmarks' set, so that the list keeps its index: entries are still
// found whatever the case of their identifier, each gathers its records from both files, and
// the order stays the hash list's.
TEST_F(DatabaseTest, ThousandsOfCardsAreFoundAndKeepTheHashListsOrder) {
    constexpr int Cards = 30000;
    std::string oracle = "<table>", summary = "<table>";
    Strings expected;
    for (int k = 0; k < Cards; ++k) {
        // 7919 shares no factor with 100003, so k from 0 to 29999 gives distinct, scattered
        // identifiers. For example, k=1 gives card_7919 and k=13 gives 102947-100003, which is
        // card_2944.
        const std::string id = "card_" + std::to_string(k * 7919 % 100003);
        expected.push_back(id);
        oracle += "<card id=\"" + id + "\" name=\"N" + std::to_string(k) + "\"/>";
        // The summary spells each identifier in upper case, so matching must ignore case for every
        // entry to get two values.
        summary += "<card id=\"" + AnsiUpperCase(id) + "\"/>";
    }
    QTemporaryDir dir;
    WriteFile(dir.filePath("oracle.xml").toStdString(),
              QByteArray::fromStdString(oracle + "</table>"));
    WriteFile(dir.filePath("cards_summary.xml").toStdString(),
              QByteArray::fromStdString(summary + "</table>"));
    ASSERT_EQ(Load(dir.path().toStdString()), std::nullopt);
    ASSERT_EQ(Database()->Count(), Cards);
    // Every 97th card is sampled and looked up by its upper-cased identifier.
    for (int k = 0; k < Cards; k += 97) {
        const TDataItem* item = Database()->FindItem(AnsiUpperCase(expected[k]));
        ASSERT_NE(item, nullptr) << expected[k];
        EXPECT_EQ(item->Id(), expected[k]);
        EXPECT_EQ(item->ValueCount(), 2);
        EXPECT_EQ(item->DisplayName(), "N" + std::to_string(k));
    }
    // A prefix shared by every identifier matches none of them.
    EXPECT_EQ(Database()->FindItem("card_"), nullptr);
    EXPECT_EQ(ItemIds(), InHashListOrder(expected));
}

TEST_F(DatabaseTest, OutOfRangeLookupsRaiseOrGiveNull) {
    ASSERT_EQ(Load(TwoBasesDir), std::nullopt);
    const TDatabase& database = *Database();
    try {
        database.Items(database.Count());
        ADD_FAILURE() << "Items(Count()) returned";
    } catch (const EListError& e) {
        // rfind with position 0 only tests that the message starts with this text.
        EXPECT_EQ(e.Message().rfind("Item not found ($0", 0), 0u) << e.Message();
    }
    EXPECT_THROW(database.Items(-1), EListError);
    EXPECT_EQ(database.FindItem("no_such_card"), nullptr);
    const TDataItem& item = *database.FindItem("summary_only");
    // summary_only has a single value, so index 1 is out of range.
    EXPECT_THROW(item.Values(item.ValueCount()), Exception);
}

TEST_F(DatabaseTest, LoadsOnlyOnce) {
    QTemporaryDir dir;
    // The files are copied so that one can be deleted without touching the fixture folder.
    for (const char* file : {"oracle.xml", "cards_summary.xml"})
        std::filesystem::copy_file(TwoBasesDir + file, dir.filePath(file).toStdString());
    ASSERT_EQ(Load(dir.path().toStdString()), std::nullopt);
    const TDatabase* first = Database();
    std::filesystem::remove(dir.filePath("oracle.xml").toStdString());
    // The load succeeds with oracle.xml gone and returns the same database object.
    EXPECT_EQ(Load(dir.path().toStdString()), std::nullopt) << "the files are not read again";
    EXPECT_EQ(Database(), first);
    EXPECT_EQ(Database()->Count(), 6);
}

TEST_F(DatabaseTest, AcceptsAnyNameForTheRootAndTheRecords) {
    QTemporaryDir dir;
    // The root and record element names differ between the two files and from the fixture's; only
    // the attributes matter.
    WriteFile(dir.filePath("oracle.xml").toStdString(), "<cards><c id=\"a\" name=\"A\"/></cards>");
    WriteFile(dir.filePath("cards_summary.xml").toStdString(), "<x><y id=\"b\"/></x>");
    ASSERT_EQ(Load(dir.path().toStdString()), std::nullopt);
    EXPECT_EQ(Database()->Count(), 2);
}

// A failed load keeps what it read before the error and is not tried again.
TEST_F(DatabaseTest, AFailedLoadKeepsWhatWasReadAndIsNotRetried) {
    // Two cards, "a" named and "b" unnamed.
    const std::string good = "<table><card id=\"a\" name=\"A\"/><card id=\"b\"/></table>";
    struct TCase {
        const char* What;
        std::optional<std::string> Oracle, Summary;
        std::int32_t Count;
        const char* BadFile;
    };
    // Any failure in oracle.xml, even one after a whole record, keeps 0 entries. A failing summary
    // keeps the 2 oracle entries and adds nothing from itself.
    const TCase cases[] = {
        {"oracle missing", std::nullopt, good, 0, "oracle.xml"},
        {"oracle empty", "", good, 0, "oracle.xml"},
        {"oracle truncated", "<table><card id=\"a\" name=\"A\"/><card id=", good, 0, "oracle.xml"},
        {"oracle malformed", "<table><card id=\"a\"></table>", good, 0, "oracle.xml"},
        {"oracle not XML at all", std::string("\0\1garbage", 9), good, 0, "oracle.xml"},
        {"summary missing", good, std::nullopt, 2, "cards_summary.xml"},
        {"summary malformed", good, "<table><card id=\"c\"/>", 2, "cards_summary.xml"},
    };
    for (const TCase& c : cases) {
        ResetDatabaseForTesting();
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/";
        if (c.Oracle)
            WriteFile(folder + "oracle.xml", *c.Oracle);
        if (c.Summary)
            WriteFile(folder + "cards_summary.xml", *c.Summary);

        const std::optional<std::string> error = Load(folder);
        ASSERT_TRUE(error.has_value()) << c.What;
        EXPECT_EQ(error->rfind("XML Parse Error (0x", 0), 0u) << c.What << ": " << *error;
        // The message carries the full path of the file that failed.
        EXPECT_NE(error->find(folder + c.BadFile), std::string::npos) << c.What;
        ASSERT_NE(Database(), nullptr) << c.What;
        EXPECT_EQ(Database()->Count(), c.Count) << c.What;
        // Every kept entry's first value comes from oracle.xml, so nothing of a failing summary
        // was merged.
        for (std::int32_t k = 0; k < Database()->Count(); ++k)
            EXPECT_EQ(Database()->Items(k)->Values(0).BaseIndex, 0) << c.What;

        // Valid files now sit in the folder. The count stays the same because the failed load is
        // not retried.
        WriteFile(folder + "oracle.xml", good);
        WriteFile(folder + "cards_summary.xml", "<table><card id=\"z\"/></table>");
        EXPECT_EQ(Load(folder), std::nullopt) << c.What;
        EXPECT_EQ(Database()->Count(), c.Count) << c.What << ": not loaded again";
    }
}

// The database read ahead on a thread of its own is the one a load would read: taken over
// once the reading ended, or read again when a load comes first; an error that ended the
// reading is raised by the load that takes it over, and the load is not tried again.
TEST_F(DatabaseTest, APreloadedDatabaseIsTheOneALoadReads) {
    // Each identifier gets its value count and display name appended, so the comparison catches
    // more than order.
    auto ids = [] {
        Strings ids = ItemIds();
        for (std::int32_t k = 0; k < Database()->Count(); ++k)
            ids[k] += ":" + std::to_string(Database()->Items(k)->ValueCount()) +
                      Database()->Items(k)->DisplayName();
        return ids;
    };
    ASSERT_EQ(Load(TwoBasesDir), std::nullopt);
    const Strings expected = ids();
    // With true, the load comes after the preload's end callback and takes the result over. With
    // false, the load may start while the preload still runs.
    for (const bool waitForTheEnd : {true, false}) {
        ResetDatabaseForTesting();
        std::promise<void> ended;
        // The preload reads the folder that the previous Load set, TwoBasesDir.
        PreloadDatabase([&ended] { ended.set_value(); });
        // Preloading alone does not make the database visible.
        EXPECT_EQ(Database(), nullptr);
        if (waitForTheEnd) {
            ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(10)),
                      std::future_status::ready);
        }
        ASSERT_EQ(Load(TwoBasesDir), std::nullopt);
        EXPECT_EQ(ids(), expected) << waitForTheEnd;
        ResetDatabaseForTesting(); // waits for a reading that was not waited for
    }

    QTemporaryDir dir;
    SetDataDir(dir.path().toStdString() + "/"); // no files at all
    std::promise<void> ended;
    PreloadDatabase([&ended] { ended.set_value(); });
    ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The error that ended the preload is raised by this load, the one that takes it over.
    const std::optional<std::string> error = Load(dir.path().toStdString() + "/");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind("XML Parse Error (0x", 0), 0u) << *error;
    ASSERT_NE(Database(), nullptr);
    EXPECT_EQ(Database()->Count(), 0);
    // TwoBasesDir is valid, yet the database stays empty because the failed load is not tried
    // again.
    EXPECT_EQ(Load(TwoBasesDir), std::nullopt) << "not tried again";
    EXPECT_EQ(Database()->Count(), 0);
}
