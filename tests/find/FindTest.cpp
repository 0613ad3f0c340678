#include "common/Win1252.h"
#include "data/Data.h"
#include "data/xLib.h"
#include "find/CardFinder.h"
#include "find/CardText.h"
#include "find/Query.h"
#include "support/DataDir.h"

#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using TNames = std::set<std::string>;

// The display names (UTF-8) of the cards the query finds in the loaded database.
class TFinderOn {
public:
    explicit TFinderOn(const std::string& folder) : FData(folder) {
        LoadDatabase();
        for (int k = 0; k < Database()->Count(); ++k)
            FItems.push_back(Database()->Items(k));
        FFinder = std::make_unique<TCardFinder>(FItems);
    }
    TNames Names(const std::string& utf8Query, bool halfTyped = false) const {
        TNames names;
        for (const int card : FFinder->Find(ParseQuery(Utf8ToAnsi(utf8Query), halfTyped)))
            names.insert(AnsiToUtf8(FItems[card]->DisplayName()));
        return names;
    }
    const TCardFinder& Finder() const { return *FFinder; }

private:
    TDataDir FData;
    std::vector<const TDataItem*> FItems;
    std::unique_ptr<TCardFinder> FFinder;
};

// The cards of the data folder in use, loaded, in the database's order.
std::vector<const TDataItem*> LoadedItems() {
    LoadDatabase();
    std::vector<const TDataItem*> items;
    for (int k = 0; k < Database()->Count(); ++k)
        items.push_back(Database()->Items(k));
    return items;
}

std::string QueryError(const std::string& utf8Query, bool halfTyped = false) {
    try {
        ParseQuery(Utf8ToAnsi(utf8Query), halfTyped);
    } catch (const TQueryError& error) {
        return error.Message();
    }
    return "(no error)";
}

struct TCase {
    const char* Query;
    TNames Names;
};

const TNames Lands = {"Glimmerfen Marsh", "Copperwood Grove", "Sunspire Plateau",
                      "Bridge of 1,000 Steps", "Riverbend Ford"};
const TNames Tokens = {"Lantern", "Wall", "Squirrel"};

TNames Joined(TNames a, const TNames& b) {
    a.insert(b.begin(), b.end());
    return a;
}

} // namespace

// Every keyword, comparison and combination on the sample cards.
TEST(Find, QueriesGiveTheirCardsOnTheSampleData) {
    const TFinderOn sample(LOREWICK_DATA_DIR);
    const std::vector<TCase> cases = {
        // Words anywhere in the name, also inside words; case and accents ignored.
        {"lamp", {"Ashen Lamplighter", "Lamp of the Watch"}},
        {"LAMP", {"Ashen Lamplighter", "Lamp of the Watch"}},
        {"karvold", {"Kárvöld Skald"}},
        {"MÂCHEFER", {"Mâchefer Golem"}},
        {"lantern the", {"The 100,000 Lanterns", "Æther Lantern"}}, // "AETHER" holds "THE"
        {"\"of the\"", {"Lamp of the Watch"}},
        {"\"lamp  of\tthe\"", {"Lamp of the Watch"}}, // spaces count as one, as in the texts
        {"fool’s", {"Fool's Wager"}},                 // a typographic apostrophe is a plain one
        {"!\"Lantern\"", {"Lantern"}},
        {"!lantern", {"Lantern"}},
        {"!\"lamp of the watch\"", {"Lamp of the Watch"}},
        {"!\"Lamp of the\"", {}},
        // Rules text without and with reminder text, rulings.
        {"o:\"can't be blocked\"", {"Bramblefoot Scout", "Gallowsrest Ferryman"}},
        {"fo:\"can’t be blocked\"",
         {"Bramblefoot Scout", "Gallowsrest Ferryman", "Skyvault Sentinel"}},
        {"oracle:draw",
         {"Orsolya, Queen of Tides", "Æther Lantern", "Mirewalker Pact", "Tidecaller's Gift"}},
        {"o:untap", {"Bridge of 1,000 Steps", "Hollowpeak Colossus", "Clocktower Chicken"}},
        {"fo:untap",
         {"Bridge of 1,000 Steps", "Hollowpeak Colossus", "Clocktower Chicken", "Æther Lantern"}},
        {"o:\"haste rattlebone\"", {}}, // lines stay apart
        {"ru:\"summoning sickness\"", {"Ashen Lamplighter"}},
        {"ru:\"salt & ember\"", {"Fool's Wager", "Salt & Ember"}},
        {"ru:href", {}},
        // Types, sets and rarities.
        {"t:\"legendary creature\"", {"Orsolya, Queen of Tides"}},
        {"type:token", Tokens},
        {"t:\"right half\"", {"G.R.R. (Big Furry Monster)"}}, // its second record
        {"e:po r:r", {"Lamp of the Watch", "Saint Ilse's Shelter"}},
        {"set:UG rarity:rare", {"G.R.R. (Big Furry Monster)", "Jester's Sombrero"}},
        {"e:promo", {"Orsolya, Queen of Tides"}},
        {"e:4e", {"Brassbound Sentry"}},
        {"e:o", {}},
        {"r:common t:artifact", {"Nil Prism"}},
        // Colours from the cost, hybrids counting for both.
        {"c:rw", {"Salt & Ember"}},
        {"color:wr", {"Salt & Ember"}},
        {"c:m",
         {"Salt & Ember", "Mirewalker Pact", "Rattlebone Mob", "Thornwhistle Druid",
          "Fíadh Warden"}},
        {"c:u -t:creature", {"Mirewalker Pact", "Wellspring of Echoes", "Tidecaller's Gift"}},
        {"c:c",
         Joined(Joined(Lands, Tokens),
                {"Brassbound Sentry", "Æther Lantern", "Kettle of Winters", "Hollowpeak Colossus",
                 "Nil Prism", "The Fifteenth Bell", "Mossgrown Idol", "Lullaby of Reeds",
                 "Mâchefer Golem", "Jester's Sombrero", "Lamp of the Watch"})},
        {"t:creature c:r mv<=2", {"Ashen Lamplighter", "Grimward Tinker", "Knock-Knock Gremlin"}},
        // Mana value: numbers, X as 0, {2/W} as 2, other symbols 1.
        {"mv=6", {"Twofold Herald", "Embercoil Serpent", "Oakheart Guardian"}},
        {"mv:3 c:w", {"Stonehew Mason", "Fíadh Warden"}},
        {"mv>8", {"The Fifteenth Bell"}},
        {"mv>=8", {"The Fifteenth Bell", "Hollowpeak Colossus"}},
        {"mv<1", Joined(Joined(Lands, Tokens), {"Nil Prism"})},
        {"mv!=2 t:instant", {"Ash (Cinder/Ash)", "Hush (Hush/Howl)"}},
        {"cmc=2 c:c -t:creature",
         {"Æther Lantern", "Mossgrown Idol", "Lullaby of Reeds", "Jester's Sombrero"}},
        // Power and toughness; a creature whose line is rules text has none.
        {"pow>=5", {"Hollowpeak Colossus", "Embercoil Serpent", "G.R.R. (Big Furry Monster)"}},
        {"pow=1 tou<2",
         {"Bramblefoot Scout", "Quillback Hedgehog", "Voilà Trickster", "Footsore Pilgrim",
          "Grimward Tinker", "Knock-Knock Gremlin"}},
        {"tou>5", {"Hollowpeak Colossus", "Oakheart Guardian", "G.R.R. (Big Furry Monster)"}},
        {"pow<0", {}},
        {"t:merfolk pow>=0", {"Marée Caller", "Orsolya, Queen of Tides"}},
        // Not, or, parentheses.
        {"t:land or t:token", Joined(Lands, Tokens)},
        {"t:land OR t:token OR !squirrel", Joined(Lands, Tokens)},
        {"(t:land or t:token) -t:legendary",
         {"Glimmerfen Marsh", "Copperwood Grove", "Bridge of 1,000 Steps", "Riverbend Ford",
          "Lantern", "Wall", "Squirrel"}},
        {"t:elf (c:g or c:w) -druid", {"Bramblefoot Scout", "Fíadh Warden"}},
        {"-(-t:zombie)", {"Rattlebone Mob", "Gallowsrest Ferryman"}},
        {"((t:zombie)) c:b -(pow>2 or haste)", {"Gallowsrest Ferryman"}},
    };
    for (const TCase& item : cases)
        EXPECT_EQ(sample.Names(item.Query), item.Names) << item.Query;
}

TEST(Find, BadQueriesNameTheirBadPart) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"mv>>3", "`mv>>3`: '>>' is not a comparison"},
        {"t:elf pow=<2", "`pow=<2`: '=<' is not a comparison"},
        {"mv<=x", "`mv<=x`: 'x' is not a number"},
        {"mv=", "`mv=`: a number must follow '='"},
        {"c:rq", "`c:rq`: 'q' is not a colour"},
        {"lamp foo:bar", "`foo:bar`: 'foo' is not a keyword"},
        {"(t:land", "`(t:land`: '(' is not closed"},
        {"t:land) lamp", "`)`: ')' has no '('"},
        {"o:\"dra", "`o:\"dra`: '\"' is not closed"},
        {"lamp or", "`or`: 'or' needs a term on each side"},
        {"or lamp", "`or`: 'or' needs a term on each side"},
        {"lamp - t:land", "`-`: '-' needs a term after it"},
        {"t: elf", "`t:`: 't:' needs a value"},
        {"!", "`!`: '!' needs a name"},
        {"()", "`()`: '()' holds no term"},
        {"  ", "The query is empty."},
    };
    for (const auto& [query, message] : cases)
        EXPECT_EQ(QueryError(query), message) << query;
    // Too deep a nesting is refused, not recursed into.
    EXPECT_NE(QueryError(std::string(10000, '(') + "lamp"), "(no error)");
    EXPECT_NE(QueryError(std::string(10000, '-') + "lamp"), "(no error)");
}

// What someone is still typing keeps the results instead of showing an error.
TEST(Find, HalfTypedQueriesKeepTheirResults) {
    const TFinderOn sample(LOREWICK_DATA_DIR);
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"o:\"dra", "o:dra"},       {"(t:land or t:token", "t:land or t:token"},
        {"t:elf c:re", "t:elf"},    {"t:elf mv<", "t:elf"},
        {"t:elf mv<-", "t:elf"},    {"lamp or", "lamp"},
        {"lamp -", "lamp"},         {"t:zombie o:", "t:zombie"},
        {"!\"Lamp of", "lamp of"},  {"t:zombie (", "t:zombie"},
        {"t:zombie !", "t:zombie"},
    };
    for (const auto& [typing, complete] : cases)
        EXPECT_EQ(sample.Names(typing, true), sample.Names(complete)) << typing;
    // A mistake that more typing cannot mend is still one.
    EXPECT_EQ(QueryError("mv>>3", true), "`mv>>3`: '>>' is not a comparison");
    EXPECT_EQ(QueryError("c:rq", true), "`c:rq`: 'q' is not a colour");
}

// A folder of its own: a power of "*", references and nested reminders in the rules, and no
// card index.
TEST(Find, StarPowerReferencesAndNoCardIndex) {
    const TFinderOn fixture(LOREWICK_FIXTURES_DIR "find/");
    EXPECT_EQ(fixture.Names("pow>=0"), TNames{"Stone & Bone"});
    EXPECT_EQ(fixture.Names("pow!=5"), TNames{"Stone & Bone"});
    EXPECT_EQ(fixture.Names("tou<100"), TNames{"Stone & Bone"});
    EXPECT_EQ(fixture.Names("mv=2"), (TNames{"Mossback Lurker", "Stone & Bone"}));
    EXPECT_EQ(fixture.Names("o:\"salt & pepper after\""), TNames{"Stone & Bone"});
    EXPECT_EQ(fixture.Names("o:nested"), TNames{});
    EXPECT_EQ(fixture.Names("fo:\"one (nested) reminder.\""), TNames{"Stone & Bone"});
    EXPECT_EQ(fixture.Names("ru:\"mossback & co\""), TNames{"Stone & Bone"});
    EXPECT_EQ(fixture.Names("t:lhurgoyf"), TNames{"Mossback Lurker"});

    // Set and rarity terms find nothing and say why; other queries say nothing.
    EXPECT_EQ(fixture.Names("e:or or r:c"), TNames{});
    EXPECT_NE(fixture.Finder().IndexNote(ParseQuery("lamp or -e:or")), "");
    EXPECT_EQ(fixture.Finder().IndexNote(ParseQuery("lamp")), "");
}

TEST(Find, CostsGiveManaValueAndColours) {
    const std::vector<std::tuple<const char*, int, std::uint8_t>> cases = {
        {"{2}{U}{U}", 4, ColourU},
        {"{X}{W}{W}", 2, ColourW},
        {"{2/W}{2/W}{2/W}", 6, ColourW},
        {"{W/U}{W/U}", 2, ColourW | ColourU},
        {"{B/R}", 1, ColourB | ColourR},
        {"{15}", 15, 0},
        {"{C}{C}", 2, 0},
        {"", 0, 0},
        {"3RG", 5, ColourR | ColourG}, // written without braces
    };
    for (const auto& [cost, value, colours] : cases) {
        EXPECT_EQ(ManaValue(cost), value) << cost;
        EXPECT_EQ(CostColours(cost), colours) << cost;
    }
    EXPECT_EQ(StatValue("*"), std::nullopt);
    EXPECT_EQ(StatValue("X"), std::nullopt);
    EXPECT_EQ(StatValue("1+*"), std::nullopt);
    EXPECT_EQ(StatValue("-1"), -1);
}

// The common words of the type, rules and rulings are kept as codes: every search over the
// coded texts finds what the plain folded texts hold, parts of words and phrases across the
// codes alike, outside reminders too.
TEST(Find, CodedTextsFindWhatThePlainTextsHold) {
    const TDataDir data(LOREWICK_DATA_DIR);
    const std::vector<const TDataItem*> items = LoadedItems();
    const TCardFields coded(items, "", true), plain(items, "", false);
    const int count = static_cast<int>(items.size());
    for (const TTextColumn column : {TTextColumn::Type, TTextColumn::Rules, TTextColumn::Rulings}) {
        for (int card = 0; card < count; ++card)
            ASSERT_EQ(coded.Text(column, card), plain.Text(column, card));
        ASSERT_LT(coded.TextBytes(column), plain.TextBytes(column));
        // Needles cut from the texts at every third byte, of several lengths.
        std::set<std::string> needles;
        for (int card = 0; card < count; ++card) {
            const std::string text = plain.Text(column, card);
            for (std::size_t at = 0; at < text.size(); at += 3)
                for (const std::size_t length : {1, 2, 3, 5, 8, 13})
                    if (at + length <= text.size() && text.find('\n', at) >= at + length)
                        needles.insert(text.substr(at, length));
        }
        // Also card by card, over every third card alone (as a term after cheaper ones).
        TCardFields::TMarks within(items.size(), 0);
        for (std::size_t card = 0; card < within.size(); card += 3)
            within[card] = 1;
        for (const std::string& needle : needles)
            for (const bool outside : {false, true}) {
                if (outside && column != TTextColumn::Rules)
                    continue;
                TCardFields::TMarks fromCoded(items.size(), 0), fromPlain(items.size(), 0);
                coded.MarkContaining(column, needle, fromCoded, outside);
                plain.MarkContaining(column, needle, fromPlain, outside);
                ASSERT_EQ(fromCoded, fromPlain) << int(column) << " \"" << needle << "\"";
                TCardFields::TMarks fromWithin(items.size(), 0);
                coded.MarkContaining(column, needle, fromWithin, outside, &within);
                for (std::size_t card = 0; card < within.size(); ++card) {
                    if (within[card]) {
                        ASSERT_EQ(fromWithin[card], fromPlain[card])
                            << int(column) << " \"" << needle << "\" within";
                    }
                }
            }
    }
}

// A query that needs several columns reads them side by side: each must come out as when
// read alone, the reminders of the rules included.
TEST(Find, ColumnsReadSideBySideHoldWhatTheyHoldReadOneByOne) {
    const TDataDir data(LOREWICK_DATA_DIR);
    const std::vector<const TDataItem*> items = LoadedItems();
    const std::vector<TTextColumn> all = {TTextColumn::Name,  TTextColumn::Type,
                                          TTextColumn::Rules, TTextColumn::Rulings,
                                          TTextColumn::Sets,  TTextColumn::Rarities};
    for (const bool codeWords : {false, true}) {
        const TCardFields together(items, DataDir() + "cards_index.xml", codeWords);
        const TCardFields alone(items, DataDir() + "cards_index.xml", codeWords);
        together.Read(all);
        ASSERT_TRUE(together.HasCardIndex());
        for (const TTextColumn column : all) {
            for (int card = 0; card < together.Count(); ++card)
                ASSERT_EQ(together.Text(column, card), alone.Text(column, card))
                    << int(column) << " " << card;
            ASSERT_EQ(together.TextBytes(column), alone.TextBytes(column));
        }
        for (int card = 0; card < together.Count(); ++card)
            ASSERT_EQ(together.ManaValue(card), alone.ManaValue(card));
        for (const char* needle : {"CAN'T BE BLOCKED", "UNTAP", "NESTED"}) {
            TCardFields::TMarks fromTogether(items.size(), 0), fromAlone(items.size(), 0);
            together.MarkContaining(TTextColumn::Rules, needle, fromTogether, true);
            alone.MarkContaining(TTextColumn::Rules, needle, fromAlone, true);
            ASSERT_EQ(fromTogether, fromAlone) << needle;
        }
    }
}

TEST(Find, RecordSectionsAreReadFromTheElementText) {
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"<card id=\"a\"><![CDATA[<b>A</b>]]></card>", "<b>A</b>"},
        {"<card name='x>y' id=\"a\">\n <![CDATA[one]]> <![CDATA[two]]>\n</card>", "onetwo"},
        {"<card id=\"a\"/>", ""},
        {"<card id=\"a\"></card>", ""},
        {"<card id=\"a\">text</card>", std::nullopt},
        {"<card id=\"a\"><![CDATA[open</card>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [element, text] : cases) {
        std::string joined;
        const auto sections = RecordSections(element, joined);
        EXPECT_EQ(sections ? std::optional<std::string>(*sections) : std::nullopt, text) << element;
    }
}

// Reminder text is kept as places in the folded text, in order and inside it, also where a
// tag or a run of text steps over the place its reminder ends (found by the fuzzer).
TEST(Find, ReminderPlacesStayInOrderInsideTheText) {
    static constexpr char Fuzzed[] = "Reach <i>(On>(One <is(>ne<br><brp;inteoinder.)</inder.\0\0\0"
                                     "ndrer.)\xd9 <)</3)</i> ";
    const std::string_view pages[] = {
        "Draw <i>(a card.)</i> then <i>(another.)</i>",
        std::string_view(Fuzzed, sizeof(Fuzzed) - 1),
    };
    for (const std::string_view page : pages) {
        SCOPED_TRACE(std::string(page));
        std::string text = "x";
        std::vector<TTextSpan> reminders;
        AppendFoldedText(page, text, &reminders);
        std::uint32_t last = 1;
        for (const TTextSpan& span : reminders) {
            EXPECT_GE(span.Begin, last);
            EXPECT_LE(span.Begin, span.End);
            EXPECT_LE(span.End, text.size());
            last = span.End;
        }
    }
}

// Text runs are read eight bytes at a time: the folding must not depend on where spaces,
// markup and letters beyond ASCII fall among those eight. Each page is also read after
// one to eight more letters, which moves every byte across those boundaries.
TEST(Find, FoldedTextDoesNotDependOnWhereItsBytesFall) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"Draw a card <br>then", "DRAW A CARD\nTHEN"},
        {"abcdefg <br>x", "ABCDEFG\nX"},
        {"abcdefgh  ijklmnop", "ABCDEFGH IJKLMNOP"},
        {"abcdefg  hijklmnop", "ABCDEFG HIJKLMNOP"},
        {"abcdefgh \tijk", "ABCDEFGH IJK"},
        {"abcdefg ", "ABCDEFG"},
        {"abcdefgh i", "ABCDEFGH I"},
        {"K\xc3\xa1rv\xc3\xb6ld Skald deals one", "KARVOLD SKALD DEALS ONE"},
        {"salt &amp; ember, abcdefgh", "SALT & EMBER, ABCDEFGH"},
        {"one two three<p>four five six", "ONE TWO THREE\nFOUR FIVE SIX"},
        {"a b c d e f g h i j k", "A B C D E F G H I J K"},
        {"abcdefghijklmnop \n", "ABCDEFGHIJKLMNOP"},
    };
    for (const auto& [page, folded] : cases)
        for (std::size_t lead = 0; lead <= 8; ++lead) {
            const std::string html = std::string(lead, 'x') + std::string(page);
            std::string text;
            AppendFoldedText(html, text);
            EXPECT_EQ(text, std::string(lead, 'X') + std::string(folded)) << html;
        }
}
