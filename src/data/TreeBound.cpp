/*
 * Finds where a document's text starts its next element beyond a given count, without parsing it.
 * ElementAfter walks from one "<" to the next and sorts each by what follows it. It passes over
 * comments, CDATA sections and processing instructions with After, and over declarations and start
 * tags with AfterTag, so that a "<" inside them is never counted. Only a "<" followed by a name's
 * first character counts as an element.
 */
#include "data/TreeBound.h"

namespace {

// Any byte of 0x80 or above passes, so a name that starts with a non-ASCII character counts by its
// first UTF-8 byte alone.
bool IsNameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':';
}

// The position after `end` from `from` on, or the end of the text.
std::size_t After(std::string_view text, std::size_t from, std::string_view end) {
    const std::size_t found = text.find(end, from);
    return found == std::string_view::npos ? text.size() : found + end.size();
}

// The position after the ">" that ends a tag or declaration begun at `from`, passing over
// quoted values and, with `brackets`, an internal subset in "[...]".
std::size_t AfterTag(std::string_view text, std::size_t from, bool brackets) {
    // depth counts open "[" so that a ">" inside an internal subset does not end the declaration;
    // in "<!DOCTYPE a [<!ENTITY b 'c'>]>" the first ">" is read at depth 1 and passed over, and
    // only the last one returns.
    int depth = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const std::size_t close = text.find(c, i + 1);
            // A quote that is never closed takes the rest of the text into the tag.
            if (close == std::string_view::npos)
                return text.size();
            i = close;
        } else if (brackets && c == '[') {
            ++depth;
        } else if (brackets && c == ']' && depth > 0) {
            --depth;
        } else if (c == '>' && depth == 0) {
            return i + 1;
        }
    }
    return text.size();
}

} // namespace

std::size_t ElementAfter(std::string_view text, std::size_t count) {
    std::size_t elements = 0;
    // Each branch leaves i past what it read, so the next search for "<" starts after that
    // construct.
    for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i)) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            i = After(text, i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = After(text, i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = After(text, i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            i = AfterTag(text, i + 2, true);
        } else if (rest.size() > 1 && IsNameStart(rest[1])) {
            // count elements come before the one returned, so a count of 0 gives the offset of the
            // first start tag.
            if (elements == count)
                return i;
            ++elements;
            // Skipping the whole tag keeps a "<" inside a quoted attribute value from being
            // counted.
            i = AfterTag(text, i + 1, false);
        } else {
            // An end tag, or a "<" followed by anything else, is not an element; the search moves
            // one byte on.
            ++i;
        }
    }
    return std::string_view::npos;
}
