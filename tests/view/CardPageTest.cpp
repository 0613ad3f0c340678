/*
 * Checks the page composed for a card of the view's fixture database in two forms. The rich form
 * is the name in bold, cost symbols as 16-pixel img tags, and the sections joined by an hr. The
 * plain form turns symbols back into braced codes and the rule into a line of dashes. The last
 * test feeds a composed page to TPageImporter and checks that each cost symbol becomes one picture
 * request.
 */
#include "view/CardPage.h"
#include "data/Data.h"
#include "support/DataDir.h"
#include "support/TestPaths.h"
#include "view/PageImport.h"
#include <QTextDocument>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// The page of a card, without a window, from the view's fixture cards.
class PageComposition : public testing::Test {
protected:
    // The data folder member is built in the initializer list, before the constructor body loads
    // the database.
    PageComposition() : FDataDir(FixturesDir + "view/Data/") { LoadDatabase(); }

    // Throws on an unknown id so a misspelt fixture fails loudly. Otherwise a null item would
    // reach ComposePageText, which returns an empty page and could let a test pass.
    static const TDataItem* Card(const std::string& id) {
        const TDataItem* item = Database()->FindItem(id);
        if (!item)
            throw std::runtime_error("no card " + id);
        return item;
    }

    TDataDir FDataDir;
};

TEST_F(PageComposition, SectionsOfBothBasesAreJoinedByARule) {
    EXPECT_EQ(ComposePageText(Card("grove_sentinel")),
              "<div><b>Grove Sentinel</b><br>\n"
              "<img src=\"1.gif\" width=16 height=16 vshift=-3><img src=\"G.gif\" width=16 "
              "height=16 vshift=-3><br>\nCreature - Elf<br>\n1/2<br>\n"
              "<img src=\"T.gif\" width=16 height=16 vshift=-3>: Add <img src=\"G.gif\" "
              "width=16 height=16 vshift=-3>.<br></div><hr><div><p>Its ability is a mana "
              "ability. See <a href=\"quiet_pond\">Quiet Pond</a>.</p><p>Not a card: <a "
              "href=\"general_rules\">rules</a>.</p><br></div>");
    EXPECT_EQ(PagePlainText(Card("grove_sentinel")),
              "Grove Sentinel\n{1}{G}\nCreature - Elf\n1/2\n{T}: Add {G}.\n"
              "----------------------------------------\n"
              "Its ability is a mana ability. See Quiet Pond.\nNot a card: rules.\n");
}

// A card without rulings keeps its blank lines and has no dashed rule. A card with no text
// composes to nothing at all, and the lone-brace card's text is compared literally.
TEST_F(PageComposition, PagesWithoutRulingsOrSectionsAndTheLoneBrace) {
    const std::pair<const char*, const char*> cases[] = {
        {"quiet_pond", "Quiet Pond\n\nLand\n\n{T}: Add {U}.\n"},
        {"blank_slate", ""},
        {"brace_mishap", "Pay .gif\" width=16 height=16 vshift=-3> now.\n"},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(PagePlainText(Card(id)), text) << id;
    EXPECT_EQ(ComposePageText(Card("blank_slate")), "");
    // A null card is accepted and gives the same empty page as a card without text.
    EXPECT_EQ(ComposePageText(nullptr), "");
}

TEST_F(PageComposition, CostSymbolsBecomeSixteenPixelPictureRequests) {
    QTextDocument document;
    TPageImporter importer(document);
    std::vector<std::tuple<std::string, int, int>> requests;
    // The request notes every picture asked for and answers with no picture. The symbols therefore
    // leave no character behind, which is why the plain text reads ": Add .".
    importer.SetPictureRequest([&](const std::string& src, int width, int height) {
        requests.emplace_back(src, width, height);
        return std::unique_ptr<TGraphic>();
    });
    importer.Load(ComposePageText(Card("quiet_pond")));
    EXPECT_EQ(requests, (std::vector<std::tuple<std::string, int, int>>{{"T.gif", 16, 16},
                                                                        {"U.gif", 16, 16}}));
    EXPECT_TRUE(document.toPlainText().contains(": Add ."));
}

} // namespace
