#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// A shortcut value holds one key combination: the key code in the low bits plus a bit for each
// modifier; 0 means no shortcut. Settings and the preferences dialog hold the same combination
// as text: modifier prefixes followed by the key's name ("Ctrl+`", "Shift+Ctrl+A").
using TShortCut = uint16_t;

constexpr TShortCut ShortCutShift = 0x2000;
constexpr TShortCut ShortCutCtrl = 0x4000;
constexpr TShortCut ShortCutAlt = 0x8000;

// Identifiers of the global hotkeys. A later start of the program asks for HotKeyOpen's work.
constexpr int HotKeyOpen = 0xBFFF;
constexpr int HotKeySearch = 0xBFFE;

struct TShortCutKey {
    int KeyCode = 0;
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};

// The name of a key code, or the empty text for a key without a name.
std::string KeyCodeName(int keyCode);

// Parses a shortcut text: prefixes "Shift+", "Ctrl+" or "^", "Alt+" in any order and case, then
// a key name; 0 when nothing but prefixes is left or no key has the name.
TShortCut TextToShortCut(std::string_view text);
// Writes "Shift+", "Ctrl+", "Alt+" in this order, then the key's name; the empty text when the
// key has no name.
std::string ShortCutToText(TShortCut shortCut);

TShortCut MakeShortCut(const TShortCutKey& key);
TShortCutKey SplitShortCut(TShortCut shortCut);
// Whether a shortcut may be taken from every program on the desktop: it needs Ctrl or Alt,
// except the function keys F1 to F24, which may stand alone. A bare Enter or letter would be
// lost to every other program.
bool IsGlobalShortCut(TShortCut shortCut);
// The text of no shortcut, which the preferences show for a cleared field; it names no key.
constexpr const char* NoShortCutText = "None";
// The modifier flags of a global hotkey: Shift 4, Ctrl 2, Alt 1.
unsigned HotKeyModifiers(const TShortCutKey& key);
