// The card page's tokens on any bytes: every text and value is valid UTF-8, every name is
// lower-case ASCII, and the tokens written back out as a page read back as the same tokens.
#include "FuzzSupport.h"

#include "view/PageTokens.h"

#include <string>
#include <vector>

namespace {

// Checks only the byte structure of UTF-8. The lead byte sets the sequence length, and each
// following byte must match 10xxxxxx. For example, C3 A9 gives a length of 2, and A9 & C0 = 80
// passes. Lead bytes 80 to C1 give a length of 0 and are refused.
bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80    ? 1
                              : lead >= 0xF0 ? 4
                              : lead >= 0xE0 ? 3
                              : lead >= 0xC2 ? 2
                                             : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// UTF-8 back to a page: ASCII as it is (the markup characters as references), the rest as
// decimal references.
std::string Escaped(std::string_view utf8) {
    std::string page;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Expects input that has already passed IsUtf8. Every caller checks its text first, so the
        // lead byte alone sets the length.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Worked example for C3 A9: 0x3F >> 1 = 0x1F, and C3 & 1F = 03. Then (03 << 6) | 29 = E9,
        // which is written as "&#233;".
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        if (code == '&' || code == '<' || code == '>' || code == '"' || code >= 0x80)
            page += "&#" + std::to_string(unsigned(code)) + ";";
        else
            page += char(code);
    }
    return page;
}

// The tokens as read, with adjacent texts joined, together with the page built from them.
struct TRead {
    std::vector<TPageToken> Tokens;
    std::string Page; // the tokens written back
};

// Tokenizes the page and checks each token's promises. It also writes the page back out with
// escaped text and values, and double-quoted attributes in their original order.
TRead Read(std::string_view page) {
    TRead read;
    TPageTokenizer tokenizer(page);
    TPageToken token;
    while (tokenizer.Next(token)) {
        // Checked before each push, so the number of tokens stays within the number of bytes read.
        FUZZ_CHECK(read.Tokens.size() <= page.size(), "more tokens than bytes");
        if (token.Kind == TPageToken::TKind::Text) {
            FUZZ_CHECK(!token.Text.empty() && IsUtf8(token.Text), "a text that is not UTF-8");
            read.Page += Escaped(token.Text);
            // Text split by a comment reads back as one text.
            if (!read.Tokens.empty() && read.Tokens.back().Kind == TPageToken::TKind::Text) {
                read.Tokens.back().Text += token.Text;
                continue;
            }
        } else {
            FUZZ_CHECK(!token.Name.empty(), "a tag without a name");
            for (char c : token.Name)
                FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'),
                           "a name not in lower case");
            const bool end = token.Kind == TPageToken::TKind::EndTag;
            read.Page += (end ? "</" : "<") + token.Name;
            for (const TPageAttribute& attribute : token.Attributes) {
                FUZZ_CHECK(IsUtf8(attribute.Value), "a value that is not UTF-8");
                // The lookup by name gives the first value with that name. It only points at this
                // attribute when no earlier one shares the name.
                FUZZ_CHECK(token.Attribute(attribute.Name) == &attribute.Value,
                           "a name given twice");
                read.Page += " " + attribute.Name + "=\"" + Escaped(attribute.Value) + "\"";
            }
            read.Page += ">";
        }
        read.Tokens.push_back(token);
    }
    return read;
}

bool SameTokens(const std::vector<TPageToken>& a, const std::vector<TPageToken>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Kind != b[i].Kind || a[i].Text != b[i].Text || a[i].Name != b[i].Name ||
            a[i].Attributes.size() != b[i].Attributes.size())
            return false;
        for (size_t k = 0; k < a[i].Attributes.size(); ++k)
            if (a[i].Attributes[k].Name != b[i].Attributes[k].Name ||
                a[i].Attributes[k].Value != b[i].Attributes[k].Value)
                return false;
    }
    return true;
}

} // namespace

// A round trip: the tokens of the input must equal the tokens of the page written from them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TRead first = Read(AsText(data, size));
    const TRead second = Read(first.Page);
    FUZZ_CHECK(SameTokens(first.Tokens, second.Tokens), "the tokens written out read differently");
    return 0;
}
