/*
 * These tests check the Win1252 helpers, which do the following: round trips between the code page
 * and UTF-8 or QString, '?' for characters the code page lacks, case mapping, case-insensitive
 * comparison and a folded sort key. The last test checks the comparisons that build no keys
 * (CompareAnsiSortKeys, CompareAnsiSortKeyStart, AnsiSortKeyPrefix). It tests every ordered pair
 * of a fixed list and compares each result with the plain byte order of the AnsiSortKey results.
 */
#include "common/Win1252.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

TEST(Win1252, RoundTripsEveryByteThroughUtf8AndQString) {
    std::string all;
    // The loop starts at 1, so the text holds each nonzero byte once, 255 bytes in all.
    for (int i = 1; i < 256; ++i)
        all += static_cast<char>(i);
    // Both round trips must give back the whole string unchanged, so one byte that maps wrongly in
    // either direction fails the test.
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
    EXPECT_EQ(QStringToAnsi(AnsiToQString(all)), all);
}

TEST(Win1252, MapsTheHighRangeToItsUnicodeCharacters) {
    EXPECT_EQ(AnsiToUtf8("\x92"), "\u2019");
    EXPECT_EQ(AnsiToUtf8("\xC6"), "\u00C6");
    EXPECT_EQ(AnsiToUtf8("\x80"), "\u20AC");
    EXPECT_EQ(AnsiToQString("\x9C"), QString(QChar(0x0153)));
}

TEST(Win1252, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // An unmappable character becomes a single '?'. This holds whether its UTF-8 form takes three
    // bytes, as here, or four, as on the next line.
    EXPECT_EQ(Utf8ToAnsi("a\u4E2Db"), "a?b");
    EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80"), "?");
    EXPECT_EQ(QStringToAnsi(QString::fromUtf8("x\xF0\x9F\x98\x80y")), "x?y");
    EXPECT_EQ(Utf8ToAnsi("\xC3"), "?"); // truncated sequence
}

TEST(Win1252, CaseTableCoversAccentedLettersOnly) {
    EXPECT_EQ(AnsiUpperCase("abc \xE6\xE9\x9A\x9C\x9E\xFF"), "ABC \xC6\xC9\x8A\x8C\x8E\x9F");
    EXPECT_EQ(AnsiLowerCase("\xC6\xC9\x8A\x8C\x8E\x9F"), "\xE6\xE9\x9A\x9C\x9E\xFF");
    EXPECT_EQ(AnsiUpperCase("\xDF\xF7\xB5"), "\xDF\xF7\xB5"); // sharp s, division sign, micro
    EXPECT_EQ(AnsiLowerCase("\xD7"), "\xD7");                 // multiplication sign
}

TEST(Win1252, ComparisonIgnoresCaseAndSortsPrefixesFirst) {
    // Case is ignored, so "Cabal" sorts after "badger" by its letters. A proper prefix sorts
    // first, as "Bay" does before "bayou".
    EXPECT_EQ(AnsiCompareText("bayou", "BAYOU"), 0);
    EXPECT_LT(AnsiCompareText("Bay", "bayou"), 0);
    EXPECT_GT(AnsiCompareText("Cabal", "badger"), 0);
    EXPECT_LT(AnsiCompareText("Z", "\xC6"), 0); // by byte value after upper-casing
    EXPECT_TRUE(AnsiSameText("\xE6ther", "\xC6THER"));
    EXPECT_TRUE(AnsiStartsText("ba", "Badger"));
    // A start text that is longer than the text it is tested against never matches.
    EXPECT_FALSE(AnsiStartsText("badgers", "Badger"));
}

TEST(Win1252, SortKeyFoldsCaseAccentsAndTypographicMarks) {
    const struct {
        std::string Text, Key;
    } cases[] = {
        {"K\xE4rv\xF6ld Skald", "KARVOLD SKALD"},
        {"\xC6ther Vial", "AETHER VIAL"},
        {"Stra\xDF"
         "e",
         "STRASSE"},
        {"Jester\x92s Cap", "JESTER'S CAP"},
        {"\x93Quoted\x94 \x96 Dash", "\"QUOTED\" - DASH"},
        {"\x8A\x9C\x8E\x9F", "SOEZY"},
        {"100,000 Needles", "100,000 NEEDLES"},
        {"\xD7\xF7", "\xD7\xF7"},
    };
    // The expected keys show upper-casing, accents dropped, one byte expanding to two letters
    // ("STRASSE"), typographic quotes and dashes becoming plain ASCII, and digits and other signs
    // kept.
    for (const auto& c : cases)
        EXPECT_EQ(AnsiSortKey(c.Text), c.Key) << c.Text;
    // Folding character by character keeps prefixes prefixes.
    const std::string name = "M\xE2"
                             "chefer \xC6ther";
    // For every length from 0 to the whole name, the prefix's key must appear at position 0 of the
    // full key. rfind(..., 0) returns 0 only in that case, and the empty key at length 0 always
    // passes.
    for (size_t length = 0; length <= name.size(); ++length)
        EXPECT_EQ(AnsiSortKey(name).rfind(AnsiSortKey(name.substr(0, length)), 0), 0u) << length;
}

// The comparisons that fold as they go order exactly as the keys they do not make: texts
// whose keys differ inside a two-letter fold, end there, or only at the eighth byte or later.
TEST(Win1252, KeyComparisonsWithoutKeysOrderAsTheKeys) {
    // The list pairs texts such as "AE" with "AEz" and "Stra\xDF" with "Strass", whose keys meet
    // inside a two-letter fold. It also holds "Lantern K" and "Lantern Ke", which differ only
    // after eight bytes, plus the empty text and a lone NUL byte.
    const std::vector<std::string> texts = {"",           "a",          "A",
                                            "\xC6",       "AE",         "AEz",
                                            "\xC6ther",   "Aether",     "Aetherz",
                                            "\xE6th",     "Stra\xDF",   "Strass",
                                            "Strasse",    "Strast",     "Lantern K",
                                            "Lantern Ke", "lantern-ke", "Lantern Keeper",
                                            "Lanterns",   "\xFF",       "y",
                                            "\x9F",       "\xFE",       "TH",
                                            "THz",        "\xD7\xF7",   std::string(1, '\0'),
                                            "\x01"};
    // Only the sign of a comparison has to agree, so any magnitude is reduced to -1, 0 or 1.
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const std::string& a : texts) {
        const std::string keyA = AnsiSortKey(a);
        std::uint64_t prefix = 0;
        // The prefix packs the first eight key bytes big-endian and pads with zero bytes. For
        // example, key "AE" gives 0x4145000000000000.
        for (std::size_t i = 0; i < 8; ++i)
            prefix = prefix << 8 | (i < keyA.size() ? static_cast<unsigned char>(keyA[i]) : 0u);
        EXPECT_EQ(AnsiSortKeyPrefix(a), prefix) << a;
        for (const std::string& b : texts) {
            const std::string keyB = AnsiSortKey(b);
            EXPECT_EQ(sign(CompareAnsiSortKeys(a, b)), sign(keyA.compare(keyB))) << a << " | " << b;
            // CompareAnsiSortKeyStart must order like a's key cut to keyB's length, so 0 means a's
            // key starts with keyB.
            EXPECT_EQ(sign(CompareAnsiSortKeyStart(a, keyB)),
                      sign(keyA.substr(0, keyB.size()).compare(keyB)))
                << a << " | " << b;
        }
    }
}
