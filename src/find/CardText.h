#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reading a card's texts out of the database files as they are. All text is Windows-1252.

// The parts of an oracle record's fragment: bold name, cost, type, power/toughness and rules,
// each ended by "<br>" (the rules by the fragment's end). The rules are still HTML: line
// breaks as "<br>", reminder text inside "<i>(" and ")</i>".
struct TOracleParts {
    std::string_view Cost;
    std::string_view Type;
    std::string_view PowerToughness;
    std::string_view Rules;
};
TOracleParts SplitOracleFragment(std::string_view fragment);

// An HTML fragment as text: tags dropped ("<br>" and "<p>" become line ends), character
// references decoded, runs of spaces and spaces at line ends gone. With `withoutReminder`,
// every "<i>(" ... ")</i>" span (nested ones inside it too) is left out.
std::string FragmentText(std::string_view html, bool withoutReminder = false);

// The cost's mana value: a number counts as itself, X as 0, a hybrid with a number ({2/W})
// as that number, every other symbol as 1.
std::int32_t ManaValue(std::string_view cost);

// Colour bits of a cost, from its symbols' letters; a hybrid symbol has both colours.
enum TColour : std::uint8_t {
    ColourW = 1,
    ColourU = 2,
    ColourB = 4,
    ColourR = 8,
    ColourG = 16,
};
std::uint8_t CostColours(std::string_view cost);

// Power or toughness as a number; none for "*", "X", "1+*" or an empty text.
std::optional<std::int32_t> StatValue(std::string_view text);
// The power and toughness texts of "P/T".
std::pair<std::string_view, std::string_view> SplitPowerToughness(std::string_view text);
