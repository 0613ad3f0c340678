#pragma once
#include <cstddef>
#include <string_view>

// How many elements a document's tree holds at least, read from its text before it is parsed:
// a file whose tree cannot fit under the parser's memory cap is refused for the cost of its
// text alone, instead of for the cap's.
//
// An element is counted where the parser certainly makes one: a "<" followed by a name's
// first character outside comments, CDATA sections, processing instructions, the document
// type declaration and the tags themselves (quoted attribute values included). Text in
// another encoding than UTF-8 counts fewer, never more.

// The offset of the start tag of element number `count` + 1 of `text`, or npos when `text`
// holds no more than `count` elements.
std::size_t ElementAfter(std::string_view text, std::size_t count);
