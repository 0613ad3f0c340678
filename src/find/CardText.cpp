#include "find/CardText.h"

#include "common/ExtUtils.h"
#include "common/Win1252.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace {

// Turns the ASCII letters of [begin, end), which holds nothing beyond ASCII, to upper case:
// eight bytes at a time, as a byte from "a" to "z" is one whose sum with 31 reaches 128 and
// whose sum with 5 does not (no sum carries into the next byte).
void UpperCaseAscii(char* begin, char* end) {
    constexpr std::uint64_t Ones = 0x0101010101010101, High = 0x8080808080808080;
    for (; end - begin >= 8; begin += 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, begin, 8);
        const std::uint64_t lower = (bytes + Ones * 31) & ~(bytes + Ones * 5) & High;
        bytes ^= lower >> 2;
        std::memcpy(begin, &bytes, 8);
    }
    for (; begin != end; ++begin)
        if (*begin >= 'a' && *begin <= 'z')
            *begin = static_cast<char>(*begin - ('a' - 'A'));
}

// Appends the text of a fragment to a string, folded by AnsiSortKey: spaces collapse to one,
// and no line begins or ends with one.
class TTextOut {
public:
    explicit TTextOut(std::string& text) : FText(text), FStart(text.size()) {}
    void Space() { FSpace = FText.size() > FStart && FText.back() != '\n'; }
    // Characters that are not markup, UTF-8; `ascii` when none is beyond ASCII.
    void Run(std::string_view utf8, bool ascii) {
        Flush();
        if (!ascii) {
            AppendAnsiSortKey(FText, Utf8ToAnsi(utf8));
            return;
        }
        // AnsiSortKey of ASCII is its upper case: copied, then changed in place.
        const std::size_t start = FText.size();
        FText.append(utf8);
        UpperCaseAscii(FText.data() + start, FText.data() + FText.size());
    }
    void Code(char32_t code) {
        std::string utf8;
        AppendUtf8(utf8, code);
        Run(utf8, code < 0x80);
    }
    void LineEnd() {
        FSpace = false;
        if (FText.size() > FStart && FText.back() != '\n')
            FText += '\n';
    }
    // Where the next character goes, a space still to come written first.
    std::uint32_t Position() {
        Flush();
        return static_cast<std::uint32_t>(FText.size());
    }
    void Finish() {
        if (FText.size() > FStart && FText.back() == '\n')
            FText.pop_back();
    }

private:
    void Flush() {
        if (FSpace)
            FText += ' ';
        FSpace = false;
    }
    std::string& FText;
    const std::size_t FStart;
    bool FSpace = false;
};

// What a byte of a fragment is to its text: most are copied as they stand.
enum TByteKind : std::uint8_t { Plain, Blank, Markup };
constexpr std::array<TByteKind, 256> ByteKinds = [] {
    std::array<TByteKind, 256> kinds{};
    kinds[' '] = kinds['\t'] = kinds['\r'] = kinds['\n'] = Blank;
    kinds['<'] = kinds['&'] = Markup;
    return kinds;
}();

TByteKind KindOf(char c) {
    return ByteKinds[static_cast<unsigned char>(c)];
}

// The bytes of an eight-byte word that are zero, as 0x80 there and 0 elsewhere (exact: no
// borrow runs from one byte into the next).
std::uint64_t ZeroBytes(std::uint64_t word) {
    constexpr std::uint64_t Low = 0x7F7F7F7F7F7F7F7F;
    return ~(((word & Low) + Low) | word | Low);
}

std::uint64_t BytesEqual(std::uint64_t word, char c) {
    return ZeroBytes(word ^ (0x0101010101010101 * static_cast<unsigned char>(c)));
}

// Where the run of text that begins at `at` (a plain byte) ends: at the first markup or blank
// byte, but taking single spaces between its words along, so that a sentence is one call, not
// one per word. `ascii` is cleared when the run holds a byte beyond ASCII. Eight bytes are
// taken at a time while they hold no markup, no blank but single spaces, and no space that
// the byte after them would leave at the run's end.
std::size_t PlainRunEnd(std::string_view html, std::size_t at, bool& ascii) {
    constexpr std::uint64_t High = 0x8080808080808080, LastByte = 0x80ull << 56;
    std::uint64_t seen = static_cast<unsigned char>(html[at]);
    std::size_t end = at + 1;
    while (end < html.size()) {
        if (std::endian::native == std::endian::little && html.size() - end >= 8) {
            std::uint64_t word;
            std::memcpy(&word, html.data() + end, 8);
            const std::uint64_t stops = BytesEqual(word, '<') | BytesEqual(word, '&') |
                                        BytesEqual(word, '\t') | BytesEqual(word, '\r') |
                                        BytesEqual(word, '\n');
            const std::uint64_t spaces = BytesEqual(word, ' ');
            const bool lastSpaceEndsRun =
                (spaces & LastByte) != 0 &&
                (html.size() - end == 8 || KindOf(html[end + 8]) != Plain);
            if (stops == 0 && (spaces & (spaces >> 8)) == 0 && !lastSpaceEndsRun) {
                seen |= word;
                end += 8;
                continue;
            }
        }
        const char next = html[end];
        if (KindOf(next) == Plain) {
            seen |= static_cast<unsigned char>(next);
            ++end;
        } else if (next == ' ' && end + 1 < html.size() && KindOf(html[end + 1]) == Plain) {
            ++end;
        } else {
            break;
        }
    }
    ascii = (seen & High) == 0;
    return end;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where a tag starting at `at` ("<" followed by a letter, "/" and a letter, "!" or "?") ends,
// one past its ">"; or `at` when the "<" is text.
std::size_t TagEnd(std::string_view html, std::size_t at) {
    const std::string_view rest = html.substr(at + 1);
    const bool tag = !rest.empty() && (IsLetter(rest[0]) || rest[0] == '!' || rest[0] == '?' ||
                                       (rest[0] == '/' && rest.size() > 1 && IsLetter(rest[1])));
    if (!tag)
        return at;
    const std::size_t close = html.find('>', at);
    return close == std::string_view::npos ? at : close + 1;
}

// True for the tags that end a line: "br", "p" and "/p", in any letter case.
bool EndsLine(std::string_view tag) {
    std::size_t at = tag.size() > 1 && tag[1] == '/' ? 2 : 1;
    const auto lower = [&tag](std::size_t i) { return i < tag.size() ? tag[i] | 0x20 : 0; };
    std::size_t length = 0;
    if (lower(at) == 'b' && lower(at + 1) == 'r')
        length = 2;
    else if (lower(at) == 'p')
        length = 1;
    return length != 0 && !IsLetter(at + length < tag.size() ? tag[at + length] : ' ');
}

// Decodes the character reference at `at` ("&amp;", "&#233;", "&#xE9;") into `out`; returns
// its length, or 0 when it is not one (the "&" is then text).
std::size_t Reference(std::string_view html, std::size_t at, TTextOut& out) {
    const std::size_t end = html.find(';', at);
    if (end == std::string_view::npos || end - at > 10)
        return 0;
    const std::string_view name = html.substr(at + 1, end - at - 1);
    static constexpr std::array<std::pair<std::string_view, char32_t>, 6> Named{
        {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}}};
    for (const auto& [known, code] : Named)
        if (name == known) {
            if (code == ' ')
                out.Space();
            else
                out.Code(code);
            return end - at + 1;
        }
    if (name.size() < 2 || name[0] != '#')
        return 0;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    unsigned code = 0;
    const auto [last, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    if (error != std::errc() || last != digits.data() + digits.size())
        return 0;
    out.Code(code <= 0x10FFFF ? code : U'?');
    return end - at + 1;
}

// One past the ")</i>" that closes the reminder opened at `at`, nested ones counted; the
// fragment's end when it is never closed.
std::size_t ReminderEnd(std::string_view html, std::size_t at) {
    constexpr std::string_view Open = "<i>(", Close = ")</i>";
    int depth = 0;
    for (std::size_t i = at; i < html.size(); ++i) {
        if (html.substr(i, Open.size()) == Open) {
            ++depth;
            i += Open.size() - 1;
        } else if (html.substr(i, Close.size()) == Close) {
            i += Close.size() - 1;
            if (--depth == 0)
                return i + 1;
        }
    }
    return html.size();
}

// The value of one cost symbol (the text between its braces).
std::int32_t SymbolValue(std::string_view symbol) {
    if (symbol == "X" || symbol == "x")
        return 0;
    const std::string_view number = symbol.substr(0, symbol.find('/'));
    if (!number.empty() &&
        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::int32_t value = 0;
        const auto [last, error] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        return error == std::errc() ? value : 1000000;
    }
    return 1;
}

// Calls `symbol` for each symbol of a cost: the text inside each pair of braces; outside
// braces, a run of digits or any other character that is not a space.
template <typename F> void ForEachSymbol(std::string_view cost, F symbol) {
    std::size_t i = 0;
    while (i < cost.size()) {
        const char c = cost[i];
        if (c == '{') {
            const std::size_t close = cost.find('}', i);
            const std::size_t end = close == std::string_view::npos ? cost.size() : close;
            symbol(cost.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c >= '0' && c <= '9') {
            std::size_t end = i;
            while (end < cost.size() && cost[end] >= '0' && cost[end] <= '9')
                ++end;
            symbol(cost.substr(i, end - i));
            i = end;
        } else {
            if (c != ' ' && c != '}')
                symbol(cost.substr(i, 1));
            ++i;
        }
    }
}

} // namespace

TOracleParts SplitOracleFragment(std::string_view fragment) {
    constexpr std::string_view Break = "<br>";
    std::string_view parts[4];
    for (std::string_view& part : parts) {
        const std::size_t end = fragment.find(Break);
        if (end == std::string_view::npos) {
            part = fragment;
            fragment = {};
        } else {
            part = fragment.substr(0, end);
            fragment.remove_prefix(end + Break.size());
        }
    }
    // parts[0] is the bold name, which the database already gives.
    return {TrimControls(parts[1]), TrimControls(parts[2]), TrimControls(parts[3]),
            TrimControls(fragment)};
}

namespace {

// Where the "]]>" that ends a CDATA section stands from `at` on, or npos: found by its "]",
// which card text seldom holds, a memchr at a time.
std::size_t SectionEnd(std::string_view element, std::size_t at) {
    const char* const begin = element.data();
    const char* const end = begin + element.size();
    for (const char* from = begin + at; from < end;) {
        const auto* bracket =
            static_cast<const char*>(std::memchr(from, ']', static_cast<std::size_t>(end - from)));
        if (!bracket)
            break;
        if (end - bracket >= 3 && bracket[1] == ']' && bracket[2] == '>')
            return static_cast<std::size_t>(bracket - begin);
        from = bracket + 1;
    }
    return std::string_view::npos;
}

} // namespace

std::optional<std::string_view> RecordSections(std::string_view element, std::string& joined) {
    if (element.empty() || element[0] != '<')
        return std::nullopt;
    // An attribute value holds no "<": the content begins at the first one after the start
    // tag's ">" (found thus with one search rather than a walk through the attributes).
    std::size_t at = element.find('<', 1);
    if (at == std::string_view::npos)
        return element.ends_with("/>") ? std::optional<std::string_view>(std::string_view())
                                       : std::nullopt;
    const std::size_t tagEnd = element.find_last_not_of(" \t\r\n", at - 1);
    if (element[tagEnd] != '>' || element[tagEnd - 1] == '/')
        return std::nullopt;
    constexpr std::string_view Open = "<![CDATA[", Close = "]]>";
    std::string_view first;
    int pieces = 0;
    for (;;) {
        at = element.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos)
            return std::nullopt;
        if (element.compare(at, 2, "</") == 0)
            break;
        if (element.compare(at, Open.size(), Open) != 0)
            return std::nullopt;
        const std::size_t end = SectionEnd(element, at + Open.size());
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view piece = element.substr(at + Open.size(), end - at - Open.size());
        if (++pieces == 1)
            first = piece;
        else
            joined.append(pieces == 2 ? first : std::string_view()).append(piece);
        at = end + Close.size();
    }
    return pieces > 1 ? std::string_view(joined) : first;
}

void AppendFoldedText(std::string_view html, std::string& text, std::vector<TTextSpan>* reminders) {
    constexpr std::string_view Open = "<i>(";
    TTextOut out(text);
    std::size_t reminderEnd = 0; // where the reminder being read ends in `html`
    std::uint32_t reminderBegin = 0;
    std::size_t i = 0;
    while (i < html.size()) {
        if (reminders && reminderEnd != 0 && i == reminderEnd) {
            reminders->push_back({reminderBegin, static_cast<std::uint32_t>(text.size())});
            reminderEnd = 0;
        }
        if (reminders && reminderEnd == 0 && html.substr(i, Open.size()) == Open) {
            reminderEnd = ReminderEnd(html, i);
            reminderBegin = out.Position();
        }
        const char c = html[i];
        if (KindOf(c) == Plain) {
            bool ascii = true;
            const std::size_t end = PlainRunEnd(html, i, ascii);
            out.Run(html.substr(i, end - i), ascii);
            i = end;
            continue;
        }
        if (c == '<') {
            const std::size_t end = TagEnd(html, i);
            if (end != i) {
                if (EndsLine(html.substr(i, end - i)))
                    out.LineEnd();
                i = end;
                continue;
            }
        } else if (c == '&') {
            if (const std::size_t length = Reference(html, i, out)) {
                i += length;
                continue;
            }
        }
        if (KindOf(c) == Blank)
            out.Space();
        else
            out.Run(html.substr(i, 1), true); // a "<" or "&" that is text
        ++i;
    }
    out.Finish();
    if (reminders && reminderEnd != 0)
        reminders->push_back({reminderBegin, static_cast<std::uint32_t>(text.size())});
    // The line end the text ended with is gone: a reminder that reached it ends where it was.
    if (reminders) {
        const auto size = static_cast<std::uint32_t>(text.size());
        for (TTextSpan& span : *reminders)
            span = {std::min(span.Begin, size), std::min(span.End, size)};
    }
}

std::int32_t ManaValue(std::string_view cost) {
    std::int64_t total = 0;
    ForEachSymbol(cost, [&total](std::string_view symbol) { total += SymbolValue(symbol); });
    return static_cast<std::int32_t>(std::min<std::int64_t>(total, 1000000000));
}

std::uint8_t CostColours(std::string_view cost) {
    std::uint8_t colours = 0;
    ForEachSymbol(cost, [&colours](std::string_view symbol) {
        for (const char c : symbol) {
            switch (c | 0x20) {
            case 'w':
                colours |= ColourW;
                break;
            case 'u':
                colours |= ColourU;
                break;
            case 'b':
                colours |= ColourB;
                break;
            case 'r':
                colours |= ColourR;
                break;
            case 'g':
                colours |= ColourG;
                break;
            default:
                break;
            }
        }
    });
    return colours;
}

std::optional<std::int32_t> StatValue(std::string_view text) {
    text = TrimControls(text);
    std::int32_t value = 0;
    const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const auto [last, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || last != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::pair<std::string_view, std::string_view> SplitPowerToughness(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return {TrimControls(text), {}};
    return {TrimControls(text.substr(0, slash)), TrimControls(text.substr(slash + 1))};
}
