/*
 * Checks ElementAfter, which scans raw XML text and gives the offset where the element past a
 * given count begins, or npos when the text holds no more than that many. Each case is pinned from
 * both sides: its own count gives npos, one less gives a position. pugixml, told to keep comments
 * and processing instructions, must also build at least that many elements, so the scan never
 * counts markup the parser would not make an element of.
 */
#include "data/TreeBound.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <string>

namespace {

// Counts the element nodes pugixml builds. The load result is not checked, so only whatever nodes
// the document holds afterwards are counted.
std::size_t ParsedElements(const std::string& text) {
    pugi::xml_document document;
    document.load_buffer(text.data(), text.size(),
                         pugi::parse_default | pugi::parse_comments | pugi::parse_pi);
    std::size_t elements = 0;
    struct TCounter : pugi::xml_tree_walker {
        std::size_t* Count;
        bool for_each(pugi::xml_node& node) override {
            *Count += node.type() == pugi::node_element;
            // Returning true keeps the walk going over every node.
            return true;
        }
    } counter;
    counter.Count = &elements;
    document.traverse(counter);
    return elements;
}

// Element-like text where the parser makes no element must not count: a file refused for it
// would be one the parser reads.
TEST(TreeBound, CountsOnlyWhatTheParserMakesElementsOf) {
    const struct {
        const char* Shape;
        std::string Text;
        std::size_t Elements;
    } cases[] = {
        {"plain", "<r><a/><b x=\"1\">t</b></r>", 3},
        {"comment", "<r><!-- <a/><a/> --><a/></r>", 2},
        {"CDATA", "<r><![CDATA[<a/><a>]]></r>", 1},
        {"processing instruction", "<?pi <a/> ?><r/>", 1},
        {"quoted values", "<r a=\"<b>\" c='<d/>'/>", 1},
        {"document type", "<!DOCTYPE r [<!ENTITY e \"<a>\"><!ELEMENT r ANY>]><r><a/></r>", 2},
        {"text", "<r>1 < 2, 3<4</r>", 1},
        {"name beyond ASCII", "<r><\xC3\xA9/></r>", 2},
        {"end tags", "<r></r><s></s>", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ElementAfter(c.Text, c.Elements), std::string_view::npos) << c.Shape;
        // Guards the subtraction on the next line: Elements is unsigned, so zero would wrap round
        // to the largest size_t.
        ASSERT_GT(c.Elements, 0u);
        EXPECT_NE(ElementAfter(c.Text, c.Elements - 1), std::string_view::npos) << c.Shape;
        EXPECT_LE(c.Elements, ParsedElements(c.Text)) << c.Shape;
    }
    EXPECT_EQ(ElementAfter(std::string("<\0r\0/\0>\0", 8), 0), std::string_view::npos)
        << "UTF-16 counts fewer, never more";
}

TEST(TreeBound, GivesWhereTheElementBeyondTheCountBegins) {
    const std::string text = "<r><a/><!--<x/>--><b/></r>";
    // Count 0 gives the root at offset 0, and count 1 skips <r> to give 3, where <a/> begins.
    // Count 2 steps over <a/> and the commented <x/> and lands on <b. Count 3 leaves nothing
    // further.
    EXPECT_EQ(ElementAfter(text, 0), 0u);
    EXPECT_EQ(ElementAfter(text, 1), 3u);
    EXPECT_EQ(ElementAfter(text, 2), text.find("<b"));
    EXPECT_EQ(ElementAfter(text, 3), std::string_view::npos);
}

} // namespace
