/*
 * Turns a raw selection into the forms the forgiving lookup compares. It works on Windows-1252
 * bytes. CleanSelection collapses blanks and strips bullets, trailing punctuation, enclosing
 * quotes or brackets and lone marks, repeating until nothing changes. StripDecklistLine removes a
 * leading count and trailing set codes and collector numbers, and SplitCardLeftHalf keeps the part
 * before a slash. LooseKey, StemKey and KeyWords build space-separated word keys from the sort
 * key, and IsContentWord tells real words from little ones.
 */
#include "app/LookupText.h"

#include "common/Win1252.h"

#include <algorithm>
#include <array>

namespace {

// Every byte up to 32 is a control character or the space; 0xA0 is the no-break space.
bool IsBlank(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 32 || byte == 0xA0; // controls, space, no-break space
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAsciiLetterOrDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// After the sort key's folding: digits, A to Z, and the accented letters it leaves (Ð, Þ).
bool IsKeyLetter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (byte >= 0xC0 && byte != 0xD7 && byte != 0xF7);
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Trims the text and turns each inner run of blanks into one space, e.g. "  Moor\t\tHound "
// becomes "Moor Hound".
std::string CollapseBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (char c : Trimmed(text)) {
        if (IsBlank(c)) {
            gap = true;
            continue;
        }
        if (gap)
            out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

struct TPair {
    std::string_view Open;
    std::string_view Close;
};

// Quotes and brackets that people select around a name, in Windows-1252: straight and
// typographic quotes (also the low German opening quote), guillemets either way round, the
// double brackets of wiki and forum card tags, and plain brackets.
constexpr std::array<TPair, 12> Pairs{{{"[[", "]]"},
                                       {"\"", "\""},
                                       {"\x93", "\x94"},
                                       {"\x84", "\x93"},
                                       {"\x84", "\x94"},
                                       {"'", "'"},
                                       {"\x91", "\x92"},
                                       {"\xAB", "\xBB"},
                                       {"\xBB", "\xAB"},
                                       {"(", ")"},
                                       {"[", "]"},
                                       {"{{", "}}"}}};

// True when the opening mark at the start is the partner of the closing one at the end, not
// of another inside: "(OR) Moor Hound (OR)" is not one bracketed text.
bool EnclosesAll(std::string_view text, const TPair& pair) {
    // The text must hold both marks without them overlapping: a lone `"` is 1 byte against the
    // pair's 2, so it is not an enclosed text.
    if (text.size() < pair.Open.size() + pair.Close.size() || !text.starts_with(pair.Open) ||
        !text.ends_with(pair.Close))
        return false;
    const std::string_view inner =
        text.substr(pair.Open.size(), text.size() - pair.Open.size() - pair.Close.size());
    if (pair.Open == "'" || pair.Open == "\x91")
        return true; // apostrophes inside a quoted name are its own: 'Fool's Wager'
    // With identical marks, any third mark inside means separate quotations: in `"A" and "B"` the
    // outer quotes do not belong together.
    if (pair.Open == pair.Close)
        return inner.find(pair.Open) == std::string_view::npos;
    // Counts nesting inside the marks: each inner opening adds one, each inner closing takes one
    // away. Going below zero means the first mark closed before the end; "(OR) Moor Hound (OR)"
    // has inner "OR) Moor Hound (OR", whose first ")" gives -1.
    int depth = 0;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner.substr(i).starts_with(pair.Open))
            ++depth;
        else if (inner.substr(i).starts_with(pair.Close) && --depth < 0)
            return false;
    }
    return true;
}

// One mark at the start without its partner anywhere after it, or at the end without one
// before it: what a selection that began or stopped inside a quotation keeps.
bool StripLoneMark(std::string& text) {
    for (const TPair& pair : Pairs) {
        if (pair.Open == "'" || pair.Open == "\x91")
            continue; // a trailing apostrophe may be a possessive
        // An opening mark whose closing mark never appears later in the text is removed.
        if (text.starts_with(pair.Open) &&
            text.find(pair.Close, pair.Open.size()) == std::string::npos) {
            text.erase(0, pair.Open.size());
            // Only one mark is removed per call; CleanSelection retrims and calls again.
            return true;
        }
        // The search for an opening mark starts just before the closing one, so only text in front
        // of it is checked.
        if (text.ends_with(pair.Close) &&
            text.rfind(pair.Open, text.size() - pair.Close.size() - 1) == std::string::npos) {
            text.erase(text.size() - pair.Close.size());
            return true;
        }
    }
    return false;
}

bool StripEnclosingPair(std::string& text) {
    for (const TPair& pair : Pairs) {
        if (EnclosesAll(text, pair)) {
            text =
                text.substr(pair.Open.size(), text.size() - pair.Open.size() - pair.Close.size());
            return true;
        }
    }
    return false;
}

bool StripTrailingPunctuation(std::string& text) {
    constexpr std::string_view Marks = ".,;:!?\x85"; // \x85: the ellipsis
    // If the whole text is marks, find_last_not_of gives npos, end + 1 wraps to 0 and everything
    // is erased: "?!" becomes "". An empty text gives 0 == size and counts as unchanged.
    const std::size_t end = text.find_last_not_of(Marks);
    if (end + 1 == text.size())
        return false;
    text.erase(end == std::string::npos ? 0 : end + 1);
    return true;
}

// "- ", "* ", "• " and dashes in front of a list's lines.
bool StripBullet(std::string& text) {
    constexpr std::string_view Bullets = "-*+\x95\x96\x97";
    // The bullet needs a space after it, so "-1" or "*Name" stays as it is.
    if (text.size() >= 2 && Bullets.find(text[0]) != std::string_view::npos && text[1] == ' ') {
        text.erase(0, 2);
        return true;
    }
    return false;
}

void Retrim(std::string& text) {
    text = std::string(Trimmed(text));
}

// Returns the position of the first non-digit at or after `at`, or the size.
std::size_t SkipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    return at;
}

// "4 ", "4x ", "4 x ", "x4 ": the length of the count in front, or 0.
std::size_t LeadingCount(std::string_view text) {
    const bool xFirst = !text.empty() && (text[0] == 'x' || text[0] == 'X');
    std::size_t at = xFirst ? 1 : 0;
    const std::size_t digits = SkipDigits(text, at);
    // No digit, or more than three, means no count.
    if (digits == at || digits - at > 3)
        return 0;
    at = digits;
    if (!xFirst) { // "4x " and "4 x "
        // Examples: "4x Moor" returns 3 ("4x "), "4 x Moor" returns 4, "x4 Moor" returns 3; "4"
        // with nothing after returns 0, since a space must follow.
        std::size_t x = at < text.size() && text[at] == ' ' ? at + 1 : at;
        if (x + 1 < text.size() && (text[x] == 'x' || text[x] == 'X') && text[x + 1] == ' ')
            at = x + 1;
    }
    return at < text.size() && text[at] == ' ' ? at + 1 : 0;
}

// A set code in brackets at the end: two to six letters or digits, "(OR)" or "[OR]".
bool StripTrailingSetCode(std::string& text) {
    for (const auto& [open, close] : {std::pair{'(', ')'}, std::pair{'[', ']'}}) {
        if (text.empty() || text.back() != close)
            continue;
        // The last opening bracket is used. One at position 0 is rejected, so a text that is
        // nothing but "(OR)" keeps it.
        const std::size_t start = text.rfind(open);
        if (start == std::string::npos || start == 0)
            continue;
        // The code is the text between the brackets: "Moor Hound (OR)" gives start 11 and code
        // "OR", and erasing from 11 and retrimming leaves "Moor Hound".
        const std::string_view code(text.data() + start + 1, text.size() - start - 2);
        if (code.size() < 2 || code.size() > 6 ||
            !std::all_of(code.begin(), code.end(), IsAsciiLetterOrDigit))
            continue;
        text.erase(start);
        Retrim(text);
        return true;
    }
    return false;
}

// "#123" at the end, or a collector number ("123", "123a") after a set code.
bool StripTrailingNumber(std::string& text) {
    std::size_t end = text.size();
    // Trailing lower-case letters are taken as a suffix of the number, as in "123a".
    while (end > 0 && (text[end - 1] >= 'a' && text[end - 1] <= 'z'))
        --end;
    std::size_t start = end;
    while (start > 0 && IsDigit(text[start - 1]))
        --start;
    // No digits, or digits starting the text, mean there is no trailing number to remove.
    if (start == end || start == 0)
        return false;
    if (text[start - 1] == '#') {
        text.erase(start - 1);
        Retrim(text);
        return true;
    }
    const std::string_view before = Trimmed(std::string_view(text).substr(0, start));
    // The number must follow a blank after a closing bracket: "Moor Hound (OR) 123" becomes "Moor
    // Hound (OR)", but "(OR)123" is left alone.
    if (start > before.size() && (before.ends_with(')') || before.ends_with(']'))) {
        text.erase(before.size());
        return true;
    }
    return false;
}

// The words are upper case, like the ASCII letters of a loose key.
constexpr std::array<std::string_view, 55> LittleWords{
    "A",   "AN",  "AND",  "ANY",  "ARE",  "AS",   "AT",   "BE",    "BUT",  "BY",   "CAN",
    "DO",  "FOR", "FROM", "HAS",  "HAVE", "HE",   "HER",  "HIS",   "HOW",  "I",    "IF",
    "IN",  "IS",  "IT",   "ITS",  "ME",   "MY",   "NO",   "NOT",   "OF",   "ON",   "OR",
    "OUR", "SHE", "SO",   "THAT", "THE",  "THEM", "THEN", "THERE", "THEY", "THIS", "TO",
    "UP",  "US",  "WAS",  "WE",   "WHAT", "WHEN", "WHO",  "WITH",  "YOU",  "YOUR", "YES"};

// Examples: "HOUNDS" becomes "HOUND" and "BERRIES" becomes "BERRY". "GLASS" and "IRIS" stay as
// they are, and words under four letters are never changed. "TIES" is too short for the "IES" rule
// and becomes "TIE".
std::string StemWord(std::string_view word) {
    const std::size_t n = word.size();
    if (n < 4)
        return std::string(word);
    if (word.ends_with("IES") && n > 4)
        return std::string(word.substr(0, n - 3)) + "Y";
    // Only "ES" is dropped: "BOXES" becomes "BOX", "CHURCHES" becomes "CHURCH".
    for (std::string_view ending : {"SSES", "XES", "ZES", "CHES", "SHES"})
        if (word.ends_with(ending))
            return std::string(word.substr(0, n - 2));
    if (word.ends_with('S') && !word.ends_with("SS") && !word.ends_with("US") &&
        !word.ends_with("IS"))
        return std::string(word.substr(0, n - 1));
    return std::string(word);
}

} // namespace

std::string CleanSelection(std::string_view text) {
    // Because of ||, each pass removes one kind of mark, tried in this order. The example below
    // takes four passes: the brackets, the quotes, the full stop, and a last pass that changes
    // nothing.
    std::string out = CollapseBlanks(text);
    // Each mark taken off may uncover another: "(\x93Moor Hound.\x94)".
    for (bool changed = true; changed && !out.empty(); Retrim(out))
        changed = StripBullet(out) || StripTrailingPunctuation(out) || StripEnclosingPair(out) ||
                  StripLoneMark(out);
    return out;
}

std::string StripDecklistLine(std::string_view text) {
    std::string out(Trimmed(text));
    // Only a count that leaves some text after it is removed.
    if (const std::size_t count = LeadingCount(out); count > 0 && count < out.size())
        out.erase(0, count);
    // Numbers and set codes are removed in turn until neither is left, so "Moor Hound (OR) 123"
    // loses the number and then the code.
    for (bool changed = true; changed;)
        changed = StripTrailingNumber(out) || StripTrailingSetCode(out);
    Retrim(out);
    // If removing everything left nothing, the trimmed input is returned instead.
    return out.empty() ? std::string(Trimmed(text)) : out;
}

std::string SplitCardLeftHalf(std::string_view text) {
    // "//" is tried first, so "Cinder // Ash" splits at the double slash and not at one of its
    // single slashes.
    std::size_t slash = text.find("//");
    std::size_t right = slash + 2;
    if (slash == std::string_view::npos) {
        slash = text.find('/');
        right = slash + 1;
    }
    if (slash == std::string_view::npos)
        return {};
    const std::string_view left = Trimmed(text.substr(0, slash));
    const std::string_view rest = Trimmed(text.substr(right));
    const auto hasLetter = [](std::string_view half) {
        return std::any_of(half.begin(), half.end(), IsAsciiLetterOrDigit);
    };
    // Each half needs an ASCII letter or digit. "/ Ash" or text without a slash gives an empty
    // string, which later lookup steps treat as no text.
    if (!hasLetter(left) || !hasLetter(rest))
        return {};
    return std::string(left);
}

std::string LooseKey(std::string_view text) {
    const std::string key = AnsiSortKey(text);
    std::string out;
    out.reserve(key.size());
    bool gap = false;
    // A space is added only between words. A gap at the start or the end leaves no space, so words
    // are always separated by exactly one space.
    const auto word = [&](std::string_view letters) {
        if (gap && !out.empty())
            out += ' ';
        gap = false;
        out += letters;
    };
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (IsKeyLetter(c))
            word(std::string_view(&key[i], 1));
        else if (c == '\'' || c == '.')
            continue; // "Fool's", "G.R.R.": the word goes on
        else if (c == ',' && i > 0 && i + 1 < key.size() && IsDigit(key[i - 1]) &&
                 IsDigit(key[i + 1]))
            continue; // "1,000"
        else if (c == '&') {
            // "&" closes the word before it and stands as the word AND: "A&B" becomes "A AND B".
            gap = true;
            word("AND");
            gap = true;
        } else
            gap = true;
    }
    return out;
}

std::string StemKey(std::string_view looseKey) {
    std::string out;
    out.reserve(looseKey.size());
    // The stemmed words are joined with single spaces, e.g. "MOOR HOUNDS" becomes "MOOR HOUND".
    for (std::string_view word : KeyWords(looseKey)) {
        if (!out.empty())
            out += ' ';
        out += StemWord(word);
    }
    return out;
}

// The returned views point into `key`'s storage, so `key` must outlive them. Empty pieces from
// leading or doubled spaces are skipped.
std::vector<std::string_view> KeyWords(std::string_view key) {
    std::vector<std::string_view> words;
    while (!key.empty()) {
        const std::size_t space = key.find(' ');
        if (space != 0)
            words.push_back(key.substr(0, space));
        if (space == std::string_view::npos)
            break;
        key.remove_prefix(space + 1);
    }
    return words;
}

bool IsContentWord(std::string_view word) {
    // Single characters, pure numbers such as "4" or "1000", and the little words are not content
    // words.
    if (word.size() < 2 || std::all_of(word.begin(), word.end(), IsDigit))
        return false;
    return std::find(LittleWords.begin(), LittleWords.end(), word) == LittleWords.end();
}
