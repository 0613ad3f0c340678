#pragma once
#include <string>
#include <string_view>
#include <vector>

// The lexical half of the card page's HTML dialect: splits a page (Windows-1252) into text
// and tags. It knows no Qt text classes, so it can be tested and fuzzed on its own; the page
// builder gives the tokens their meaning.
//
// Choices where the dialect is silent: a tag ends at the first ">" after its "<"; a "<" not
// followed by a letter, "/" and a letter, "!" or "?" (or with no ">" after it) is text;
// comments, declarations and the content of "title", "script", "style" and "noembed" give
// no token at all. Every search moves forward, so any page costs linear time.

struct TPageAttribute {
    std::string Name;  // lower case
    std::string Value; // UTF-8, character references decoded
};

struct TPageToken {
    enum class TKind { Text, StartTag, EndTag };

    TKind Kind = TKind::Text;
    // Text: UTF-8 with character references decoded, white space as the page wrote it.
    std::string Text;
    // Tags: the name in lower case ASCII.
    std::string Name;
    // Start tags: in page order, only the first of equal names.
    std::vector<TPageAttribute> Attributes;

    // The value of attribute `name` (lower case), or null when the tag has none.
    const std::string* Attribute(std::string_view name) const;
};

class TPageTokenizer {
public:
    explicit TPageTokenizer(std::string_view page) : FPage(page) {}

    // Fills `token` with the next token of the page; false at the end.
    bool Next(TPageToken& token);

private:
    // Reads the markup at `lt` into FTag; the position after it, or 0 when the "<" is text.
    size_t Markup(size_t lt);
    size_t NextGreaterThan(size_t from);
    size_t SkipHiddenContent(const std::string& name, size_t from) const;

    std::string_view FPage;
    size_t FTextStart = 0; // where the text not yet given out begins
    size_t FSearch = 0;    // where to look for the next "<"
    TPageToken FTag;       // a tag read after text, given out next
    bool FTagWaiting = false;
    bool FTagRead = false; // whether the last Markup read a tag into FTag
    size_t FGreaterThan = std::string_view::npos;
    size_t FNoGreaterThanFrom = std::string_view::npos;
};

// Decodes the character references of an 8-bit text into UTF-8: the HTML 4 Latin-1 names,
// "quot", "amp", "lt", "gt", "nbsp" (as a plain space), and decimal and hexadecimal codes.
// Anything that is not such a reference stays as it is.
std::string DecodePageText(std::string_view text);
