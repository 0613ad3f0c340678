/*
 * Splits a card page into text, start-tag and end-tag tokens while moving forward through it,
 * decoding character references on the way. Next finds each "<" and asks Markup whether it opens
 * markup; the text before it is returned first, and a tag Markup read waits in FTag, flagged by
 * FTagWaiting, for the following call. Comments, declarations and the content of hidden elements
 * give no token, and a "<" that opens nothing stays in the text. Text and attribute values both
 * pass through DecodePageText.
 */
#include "view/PageTokens.h"
#include "common/Win1252.h"
#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

// The HTML 4 Latin-1 names, codes 161 to 255 in order.
constexpr const char* Latin1Names[] = {
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",
    "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",
    "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",
    "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute",
    "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave",
    "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde",
    "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute",
    "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

std::optional<char32_t> NamedCharacter(std::string_view name) {
    // Built once on first use; the keys view string literals, which live as long as the program,
    // and the lookup is case-sensitive, so "AMP" is no reference.
    static const std::unordered_map<std::string_view, char32_t> names = [] {
        std::unordered_map<std::string_view, char32_t> table = {
            {"quot", '"'}, {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"nbsp", ' '}};
        char32_t code = 161;
        for (const char* latin1 : Latin1Names)
            table.emplace(latin1, code++);
        return table;
    }();
    const auto found = names.find(name);
    if (found == names.end())
        return std::nullopt;
    return found->second;
}

// The elements whose content is never shown.
bool IsHiddenElement(std::string_view name) {
    return name == "title" || name == "script" || name == "style" || name == "noembed";
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiAlnum(char c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}
bool IsHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// A character reference starting at `amp`: the named ones above, or a decimal or
// hexadecimal code. Gives the character and the length of the reference.
std::optional<std::pair<char32_t, size_t>> CharacterReference(std::string_view text, size_t amp) {
    constexpr size_t LongestReference = 10;
    // The name may hold at most LongestReference characters, letters and digits plus a leading
    // "#". Example: "&amp;" at 0 stops at the ";" at 4, name "amp", length 5; "&#x41;" gives name
    // "#x41", hex digits "41", length 6.
    size_t end = amp + 1;
    while (end < text.size() && end - amp <= LongestReference && text[end] != ';' &&
           (IsAsciiAlnum(text[end]) || (end == amp + 1 && text[end] == '#')))
        ++end;
    if (end >= text.size() || text[end] != ';' || end == amp + 1)
        return std::nullopt;
    const std::string_view name = text.substr(amp + 1, end - amp - 1);
    const size_t length = end - amp + 1;
    if (name[0] != '#') {
        if (const auto named = NamedCharacter(name))
            return std::pair{*named, length};
        return std::nullopt;
    }
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    unsigned code = 0;
    const auto [last, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    // The whole digit run must parse, so "&#12a;" is no reference, nor is an overflowing code,
    // zero, a code past 0x10FFFF or a surrogate.
    const bool valid = !digits.empty() && error == std::errc() &&
                       last == digits.data() + digits.size() && code > 0 && code <= 0x10FFFF &&
                       !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid)
        return std::nullopt;
    return std::pair{char32_t(code), length};
}

// Reads the attributes between a tag's name and its closing ">". A quoted value that
// is not closed runs to the end of the tag; the first of two equal names counts.
void ReadAttributes(std::string_view tag, TPageToken& token) {
    size_t p = 0;
    while (p < tag.size()) {
        while (p < tag.size() && (IsHtmlSpace(tag[p]) || tag[p] == '/'))
            ++p;
        const size_t nameStart = p;
        while (p < tag.size() && !IsHtmlSpace(tag[p]) && tag[p] != '=' && tag[p] != '/')
            ++p;
        // An empty name, as at a stray "=", ends the reading and drops the rest of the tag.
        if (p == nameStart)
            break;
        std::string name = AsciiLower(tag.substr(nameStart, p - nameStart));
        while (p < tag.size() && IsHtmlSpace(tag[p]))
            ++p;
        std::string_view value;
        if (p < tag.size() && tag[p] == '=') {
            ++p;
            while (p < tag.size() && IsHtmlSpace(tag[p]))
                ++p;
            if (p < tag.size() && (tag[p] == '"' || tag[p] == '\'')) {
                // After an unclosed quote p lands one past the tag's end, which ends the outer
                // loop.
                const size_t close = tag.find(tag[p], p + 1);
                const size_t end = close == std::string_view::npos ? tag.size() : close;
                value = tag.substr(p + 1, end - p - 1);
                p = end + 1;
            } else {
                const size_t valueStart = p;
                // An unquoted value runs to the next space, so "href=a/b" keeps "a/b" whole.
                while (p < tag.size() && !IsHtmlSpace(tag[p]))
                    ++p;
                value = tag.substr(valueStart, p - valueStart);
            }
        }
        // Names are stored lowered, so "HREF" repeats "href", and Attribute only matches lowercase
        // names.
        if (!token.Attribute(name))
            token.Attributes.push_back({std::move(name), DecodePageText(value)});
    }
}

} // namespace

const std::string* TPageToken::Attribute(std::string_view name) const {
    for (const TPageAttribute& attribute : Attributes)
        if (attribute.Name == name)
            return &attribute.Value;
    return nullptr;
}

std::string DecodePageText(std::string_view text) {
    std::string decoded;
    size_t start = 0;
    // Text between references is converted as one run with AnsiToUtf8. A "&" that starts no
    // reference stays in the pending run and the search goes on after it: in "a&&amp;b" the first
    // "&" fails, the second decodes, and the result is "a&&b".
    for (size_t amp = text.find('&'); amp != std::string_view::npos;
         amp = text.find('&', amp + 1)) {
        const auto reference = CharacterReference(text, amp);
        if (!reference)
            continue;
        decoded += AnsiToUtf8(text.substr(start, amp - start));
        AppendUtf8(decoded, reference->first);
        start = amp + reference->second;
        amp = start - 1;
    }
    decoded += AnsiToUtf8(text.substr(start));
    return decoded;
}

bool TPageTokenizer::Next(TPageToken& token) {
    if (FTagWaiting) {
        FTagWaiting = false;
        // The swap hands the tag over without copying; Markup clears FTag's text and attributes
        // before filling it again.
        std::swap(token, FTag);
        return true;
    }
    for (;;) {
        const size_t lt = FPage.find('<', FSearch);
        const bool last = lt == std::string_view::npos;
        const size_t textEnd = last ? FPage.size() : lt;
        const size_t next = last ? FPage.size() : Markup(lt);
        // Markup gives 0 for a "<" that opens nothing, a value no markup can end at; FTextStart
        // stays put, so the "<" is kept in the text, as in "a < b".
        if (!last && next == 0) { // a "<" of the text
            FSearch = lt + 1;
            continue;
        }
        const std::string_view text = FPage.substr(FTextStart, textEnd - FTextStart);
        FTextStart = FSearch = next;
        // Only a tag sets FTagRead; comments, declarations and hidden content leave nothing
        // waiting.
        FTagWaiting = FTagRead;
        FTagRead = false;
        if (!text.empty()) {
            token.Kind = TPageToken::TKind::Text;
            token.Text = DecodePageText(text);
            return true;
        }
        // With no text before it the tag is returned now; the nested call goes straight to the
        // waiting branch.
        if (FTagWaiting)
            return Next(token);
        // Text at the page's end is returned first; the next call finds no "<" and no text, and
        // ends.
        if (last)
            return false;
    }
}

size_t TPageTokenizer::Markup(size_t lt) {
    const std::string_view rest = FPage.substr(lt);
    // An unclosed comment runs to the end of the page, and "<!-->" is not closed by its own ">".
    if (rest.starts_with("<!--")) {
        const size_t close = FPage.find("-->", lt + 4);
        return close == std::string_view::npos ? FPage.size() : close + 3;
    }
    const bool declaration = rest.size() > 1 && (rest[1] == '!' || rest[1] == '?');
    const bool end = rest.size() > 2 && rest[1] == '/' && IsAsciiLetter(rest[2]);
    const bool start = rest.size() > 1 && IsAsciiLetter(rest[1]);
    if (!declaration && !end && !start)
        return 0;
    // The tag ends at the first ">", even one inside a quoted value; with none left the "<" is
    // text.
    const size_t gt = NextGreaterThan(lt);
    if (gt == std::string_view::npos)
        return 0;
    if (declaration)
        return gt + 1;

    const size_t nameStart = lt + (end ? 2 : 1);
    size_t nameEnd = nameStart;
    while (nameEnd < gt && IsAsciiAlnum(FPage[nameEnd]))
        ++nameEnd;
    std::string name = AsciiLower(FPage.substr(nameStart, nameEnd - nameStart));
    // A hidden start tag skips to its end tag; a hidden end tag on its own is dropped.
    if (IsHiddenElement(name))
        return end ? gt + 1 : SkipHiddenContent(name, gt + 1);
    FTag.Kind = end ? TPageToken::TKind::EndTag : TPageToken::TKind::StartTag;
    FTag.Name = std::move(name);
    FTag.Text.clear();
    FTag.Attributes.clear();
    if (!end)
        ReadAttributes(FPage.substr(nameEnd, gt - nameEnd), FTag);
    FTagRead = true;
    return gt + 1;
}

// Each search goes on from where the last one stopped, so a page full of "<" without
// ">" is still read in one pass.
size_t TPageTokenizer::NextGreaterThan(size_t from) {
    // FGreaterThan is reused while it lies at or after `from`, and FNoGreaterThanFrom keeps where
    // a search found none. In "<a <b <c" the search from 0 fails once, and the calls from 3 and 6
    // then return without searching.
    if (FNoGreaterThanFrom <= from)
        return std::string_view::npos;
    if (FGreaterThan == std::string_view::npos || FGreaterThan < from) {
        FGreaterThan = FPage.find('>', from);
        if (FGreaterThan == std::string_view::npos)
            FNoGreaterThanFrom = from;
    }
    return FGreaterThan;
}

// Hidden content runs to the matching end tag, or to the end of the page.
size_t TPageTokenizer::SkipHiddenContent(const std::string& name, size_t from) const {
    for (size_t lt = FPage.find("</", from); lt != std::string_view::npos;
         lt = FPage.find("</", lt + 2)) {
        const std::string_view candidate = FPage.substr(lt + 2, name.size());
        const size_t after = lt + 2 + name.size();
        // The name must be followed by a non-alphanumeric character or the page's end, so
        // "</titles" does not end "title", while case is ignored, so "</TITLE >" does.
        if (AsciiLower(candidate) == name &&
            (after >= FPage.size() || !IsAsciiAlnum(FPage[after]))) {
            const size_t gt = FPage.find('>', after);
            return gt == std::string_view::npos ? FPage.size() : gt + 1;
        }
    }
    return FPage.size();
}
