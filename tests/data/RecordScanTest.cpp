#include "data/RecordScan.h"

#include "data/Data.h"
#include "data/xLib.h"
#include "support/DataDir.h"
#include "support/WholeFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// Everything the database tells of its cards, in its order: identifiers, names, and each
// value's base, name and the kinds and texts of its element's children.
std::string DatabaseDump() {
    std::string dump;
    for (std::int32_t k = 0; k < Database()->Count(); ++k) {
        const TDataItem* item = Database()->Items(k);
        dump += item->Id() + " \"" + item->DisplayName() + "\"";
        for (const std::string& name : item->Names())
            dump += " {" + name + "}";
        for (std::int32_t v = 0; v < item->ValueCount(); ++v) {
            const TDataValue value = item->Values(v);
            dump += " [" + std::to_string(value.BaseIndex) + ":" + value.Name;
            const IXMLDOMNodeList children = value.Node.childNodes();
            for (std::int32_t c = 0; c < children.length(); ++c)
                dump += " " + std::to_string(children.item(c).nodeType()) + ":" +
                        children.item(c).nodeValue();
            dump += "]";
        }
        dump += "\n";
    }
    return dump;
}

// Loads the two texts as the database files; the dump, or the error.
std::string LoadDump(const std::string& oracle, const std::string& summary) {
    QTemporaryDir dir;
    WriteFile(dir.filePath("oracle.xml"), QByteArray::fromStdString(oracle));
    WriteFile(dir.filePath("cards_summary.xml"), QByteArray::fromStdString(summary));
    const TDataDir data(dir.path().toStdString() + "/");
    try {
        LoadDatabase();
    } catch (const Exception& error) {
        return "error: " + error.Message();
    }
    return DatabaseDump();
}

} // namespace

// A plain file read by the scan gives the database that the XML parser's reading gives: the
// same text with a comment after the root is not plain, so the parser reads it.
TEST(RecordScan, PlainFilesGiveWhatTheParserGives) {
    const std::string cases[] = {
        "<table><card id=\"a\" name=\"A\"><![CDATA[<b>A</b>\r\nx\ry]]></card></table>",
        // references in names and identifiers, both quotes, spaces around "="
        "<table><card id='b&amp;c' name = \"Fish &amp;amp; Chips&amp;#xD;&amp;apos;Q&amp;apos;\"/>"
        "<card name=\"&#233;&#xe9;&#x1F600; &lt;&gt;&quot;&apos;\" id=\"d\"/></table>",
        // UTF-8 names and identifiers, a byte order mark, whitespace between and in records
        "\xEF\xBB\xBF<t>\n <c id=\"caf\xC3\xA9\" name=\"Caf\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC\"> "
        "<![CDATA[one]]>\n<![CDATA[two ]] ]>]]> </c>\r\n</t>\n",
        // the first of two attributes of one name counts; sets and textsource are ignored
        "<table><card id=\"e\" id=\"f\" name=\"E\" name=\"F\" sets=\"&amp;x\" "
        "textsource=\"y\"><![CDATA[]]></card><card id=\"E\" name=\"e\"/><card id=\"\" "
        "name=\"none\"/><card name=\"no id\"/></table>",
        // a root with attributes, and an empty root
        "<table version=\"1\"><card id=\"g\"></card></table>",
        "<table/>",
    };
    for (const std::string& text : cases) {
        ASSERT_TRUE(IsPlainRecordText(text)) << text;
        const std::string summary = "<table><card id=\"A\" name=\"a\"><![CDATA[s]]></card></table>";
        const std::string scanned = LoadDump(text, summary);
        EXPECT_EQ(scanned, LoadDump(text + "<!---->", summary + "<!---->")) << text;
        EXPECT_EQ(scanned.rfind("error", 0), std::string::npos) << scanned;
    }
}

// Entries keep two records in place and the rest apart, and a name where its record keeps it
// only when it lies within 64 KiB of the record's start and is shorter than that: cards of
// many records, a summary whose records the scan takes back (it ends in a comment), and names
// far into their records or long give what the parser's reading gives.
TEST(RecordScan, ManyRecordsOfACardAndFarOrLongNamesGiveWhatTheParserGives) {
    const std::string many = "<t><c id=\"a\" name=\"1\"/><c id=\"A\" name=\"2\"/>"
                             "<c id=\"a\" name=\"3\"><![CDATA[x]]></c><c id=\"b\"/></t>";
    const std::string summary = "<t><c id=\"a\" name=\"4\"/><c id=\"b\" name=\"5\"/>"
                                "<c id=\"B\" name=\"6\"/><c id=\"new\" name=\"7\"/></t>";
    const std::string filler(70000, 'x');
    const std::string far = "<t><c id=\"far\" sets=\"" + filler + "\" name=\"Far\"/>"
                            "<c id=\"long\" name=\"" + filler + "\"/>"
                            "<c id=\"edge\" name=\"" + filler.substr(0, 65535) + "\"/></t>";
    for (const auto& [oracle, cards] : {std::pair(many, summary), std::pair(far, summary)}) {
        const std::string parsed = LoadDump(oracle + "<!---->", cards + "<!---->");
        EXPECT_EQ(LoadDump(oracle, cards), parsed);
        EXPECT_EQ(LoadDump(oracle, cards + "<!---->"), parsed);
        EXPECT_EQ(parsed.rfind("error", 0), std::string::npos) << parsed;
    }
    EXPECT_NE(LoadDump(many, summary).find("a \"1\" {1} {2} {3} {4} [0:1] [0:2] [0:3 4:x] [1:4]"),
              std::string::npos)
        << LoadDump(many, summary);
}

// What the scan does not read exactly as the parser does is left to the parser.
TEST(RecordScan, AnythingBeyondThePlainLayoutIsLeftToTheParser) {
    const std::string cases[] = {
        "",
        "<?xml version=\"1.0\"?><table/>",
        "<!DOCTYPE table><table/>",
        "<table><!-- c --></table>",
        "<table>text</table>",
        "<table><card id=\"a\">text</card></table>",
        "<table><card id=\"a\"><b/></card></table>",
        "<table><card id=\"a\"><!-- c --></card></table>",
        "<table><card id=\"a\" name=\"&foo;\"/></table>",
        "<table><card id=\"a\" name=\"&#X41;\"/></table>",
        "<table><card id=\"a\" name=\"&#0;\"/></table>",
        "<table><card id=\"a\" name=\"&amp\"/></table>",
        "<table><card id=\"a\" name=\"a\tb\"/></table>",
        "<table><card id=\"a\" name=\"a<b\"/></table>",
        "<table><card id=\"a\"name=\"b\"/></table>",
        "<table><card id=a/></table>",
        "<table><card id=\"a\"></cards></table>",
        "<table><card id=\"a\"><![CDATA[x]]></table>",
        "<table><card id=\"a\"/>",
        "<table><card id=\"a\"/></table>x",
        "<table><card id=\"a\"/></table><!-- after -->",
        std::string("<table><card id=\"a\"/>\0</table>", 31),
        "\xFF\xFE<\0t\0/\0>\0",
        "<t\xC3\xA9/>",
    };
    for (const std::string& text : cases)
        EXPECT_FALSE(IsPlainRecordText(text)) << text;
}

// Small random changes to a plain file, with the characters that matter to XML: whatever the
// scan still takes for plain, the parser reads the same way.
TEST(RecordScan, WhatTheScanAcceptsTheParserReadsAlike) {
    const std::string base =
        "<t><c id=\"a&amp;b\" name='N &#233;'><![CDATA[x]]>\n</c><c name=\"M\" id=\"A\"/></t>";
    const std::string alphabet = "<>/\"'&;#=![]x \t\r\nCDATA";
    std::mt19937 random(5);
    int plain = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text = base;
        for (int change = 0, changes = 1 + static_cast<int>(random() % 3); change < changes;
             ++change) {
            const std::size_t at = random() % (text.size() + 1);
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0:
                text.insert(at, 1, c);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            default:
                if (at < text.size())
                    text[at] = c;
            }
        }
        if (!IsPlainRecordText(text))
            continue;
        ++plain;
        const std::string summary = "<t/>";
        EXPECT_EQ(LoadDump(text, summary), LoadDump(text + "<!---->", summary)) << text;
    }
    EXPECT_GT(plain, 20) << "the changes left too few plain texts to compare";
}

// A malformed file still fails as the parser says, whatever the scan made of it.
TEST(RecordScan, MalformedFilesFailWithTheParsersError) {
    const std::string good = "<table><card id=\"a\"/></table>";
    for (const std::string bad : {"<table><card id=\"a\"></cards></table>",
                                  "<table><card id=\"a\"/>", "<table><card id=a/></table>"}) {
        const std::string dump = LoadDump(bad, good);
        EXPECT_EQ(dump.rfind("error: XML Parse Error (0x", 0), 0u) << bad << ": " << dump;
    }
}
