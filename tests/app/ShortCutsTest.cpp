/*
 * Checks how shortcut texts and TShortCut values convert both ways. TextToShortCut reads modifier
 * prefixes in any order and case, then one key name. ShortCutToText writes the modifiers in a
 * fixed order before the name. A round trip walks every named key code through both functions and
 * checks that each can be grabbed. Further tests split a shortcut into its key code and hot-key
 * modifier bits, and decide which shortcuts may be global.
 */
#include "app/ShortCuts.h"
#include "platform/KeyCodes.h"

#include <gtest/gtest.h>

TEST(ShortCuts, ParsesPrefixesInAnyOrderAndCaseThenTheKeyName) {
    const struct {
        const char* Text;
        // 0 marks a text that does not parse: one that is empty, ends after a prefix, names an
        // unknown key or has anything after the key.
        TShortCut Expected;
    } cases[] = {
        {"Ctrl+`", ShortCutCtrl | 192},
        {"Ctrl+Shift+`", ShortCutCtrl | ShortCutShift | 192},
        {"ctrl+shift+a", ShortCutCtrl | ShortCutShift | 'A'},
        {"^F5", ShortCutCtrl | 116},
        {"alt+^sHIFT+del", ShortCutAlt | ShortCutCtrl | ShortCutShift | 46},
        {"Ctrl+Num +", ShortCutCtrl | 107},
        {"Enter", 13},
        {"Ctrl+5", ShortCutCtrl | '5'}, // the keypad's 5 has the same name; the walk finds 53 first
        {"Ctrl+", 0},
        {"", 0},
        {"Alt+", 0},
        {"Ctrl+Shift+", 0},
        {"Ctrl+NoSuchKey", 0},
        {"Ctrl+`+", 0},
    };
    // The streamed text names the failing case, since the loop alone would not show which one it
    // was.
    for (const auto& c : cases)
        EXPECT_EQ(TextToShortCut(c.Text), c.Expected) << c.Text;
}

TEST(ShortCuts, WritesShiftThenCtrlThenAltThenTheName) {
    EXPECT_EQ(ShortCutToText(ShortCutCtrl | ShortCutShift | 'A'), "Shift+Ctrl+A");
    EXPECT_EQ(ShortCutToText(ShortCutAlt | ShortCutCtrl | ShortCutShift | 192), "Shift+Ctrl+Alt+`");
    EXPECT_EQ(ShortCutToText(ShortCutAlt | 27), "Alt+Esc");
    // Key code 101 lies in the keypad range 96 to 105 and is written with the same name as the
    // digit key.
    EXPECT_EQ(ShortCutToText(101), "5");
    EXPECT_EQ(ShortCutToText(135), "F24");
    // A key code without a name gives empty text even when modifiers are set, and so does a
    // modifier with no key.
    EXPECT_EQ(ShortCutToText(ShortCutCtrl | 255), ""); // a key without a name
    EXPECT_EQ(ShortCutToText(ShortCutCtrl), "");
}

TEST(ShortCuts, EveryNamedKeyReadsBackAsItselfAndCanBeGrabbed) {
    // Codes below 8 are not tried, and codes without a name are skipped because they have no text
    // to read back.
    for (int keyCode = 8; keyCode <= 255; ++keyCode) {
        const std::string name = KeyCodeName(keyCode);
        if (name.empty())
            continue;
        const TShortCut shortCut = ShortCutShift | ShortCutAlt | keyCode;
        // Keypad digits share their names with the digit keys, and parsing finds the digit key
        // first. For example, 101 is written "5", which reads back as 53, that is shortCut - 96 +
        // '0' = 101 - 96 + 48.
        const bool keypadDigit = keyCode >= 96 && keyCode <= 105;
        EXPECT_EQ(TextToShortCut(ShortCutToText(shortCut)),
                  keypadDigit ? shortCut - 96 + '0' : shortCut)
            << name;
        // A named key that maps to key sym 0 could be written into the settings but never
        // registered as a hot key.
        EXPECT_NE(KeyCodeToKeySym(keyCode), 0u) << name;
    }
}

TEST(ShortCuts, SplitsIntoKeyCodeAndHotKeyModifiers) {
    const TShortCutKey key = SplitShortCut(TextToShortCut("Ctrl+Shift+`"));
    EXPECT_EQ(key.KeyCode, 192);
    EXPECT_EQ(HotKeyModifiers(key), 6u);
    EXPECT_EQ(HotKeyModifiers(SplitShortCut(TextToShortCut("Alt+F1"))), 1u);
    // MakeShortCut reverses SplitShortCut, so the key code and modifiers together lose nothing.
    EXPECT_EQ(MakeShortCut(key), TextToShortCut("Ctrl+Shift+`"));
}

// A bare key would be taken from every other program on the desktop.
TEST(ShortCuts, OnlyCombinationsWithCtrlOrAltAndFunctionKeysAreGlobal) {
    const struct {
        const char* Text;
        bool Global;
    } cases[] = {
        {"Ctrl+`", true},        {"Alt+X", true}, {"Shift+Ctrl+A", true},
        {"Ctrl+Enter", true},    {"F1", true},    {"Shift+F24", true},
        {"Enter", false},        {"BkSp", false}, {"A", false},
        {"Shift+A", false},      {"Esc", false},  {"Shift+Del", false},
        {NoShortCutText, false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsGlobalShortCut(TextToShortCut(c.Text)), c.Global) << c.Text;
    // NoShortCutText parses to 0, and 0 is never global.
    EXPECT_EQ(TextToShortCut(NoShortCutText), 0) << "no key is called so";
    EXPECT_FALSE(IsGlobalShortCut(ShortCutCtrl | 255)) << "a key without a name";
}
