#pragma once
#include <string>
#include <string_view>

class QTextDocument;
class TPageImporter;

// A card page comes from a database file that anyone may have written. Layout time grows
// with the page, and some shapes of page made it grow without end (rules and divisions by
// the hundred thousand), so a page is cut before it is rendered: after MaxPageBytes bytes or
// MaxPageParagraphs tags or line ends that may start a paragraph, at the start of a tag, and
// a note at the end says so.
constexpr std::size_t MaxPageBytes = std::size_t(1) << 20;
constexpr std::size_t MaxPageParagraphs = 100000;

// The shown end of the page: the page itself when it is within the bounds.
std::string_view ShownPart(std::string_view page);

// The note after a cut page, as its last paragraph.
inline constexpr const char* CutNote = "[This page is too long; the rest of it is not shown.]";

// Loads a card's page into `document` through `importer`, cut with the note when it is beyond
// the bounds.
void LoadCardPage(TPageImporter& importer, QTextDocument& document, std::string_view page);
