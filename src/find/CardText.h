#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading a card's texts out of the database files as they are.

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

// The text of a record element's CDATA sections, joined in `joined` when there are several,
// read from the element's text as the file spells it; none when the element holds anything
// but CDATA sections and whitespace (the caller then parses it).
std::optional<std::string_view> RecordSections(std::string_view element, std::string& joined);

// Where reminder text stands in a text: from `Begin` up to `End`.
struct TTextSpan {
    std::uint32_t Begin = 0;
    std::uint32_t End = 0;
};

// Appends the text of an HTML fragment (UTF-8, as the database files hold it) to `out`,
// folded by AnsiSortKey: tags dropped ("<br>" and "<p>" end a line), character references
// decoded, runs of spaces and spaces at line ends gone. With `reminders`, the place in `out`
// of each outermost "<i>(" ... ")</i>" span (nested ones inside it) is added there.
void AppendFoldedText(std::string_view html, std::string& out,
                      std::vector<TTextSpan>* reminders = nullptr);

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
