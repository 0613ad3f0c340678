#pragma once
#include "view/Graphic.h"
#include <string>
#include <string_view>
#include <vector>

class QTextDocument;
class TPictureStore;

constexpr char16_t PageWordBreak = u'\u200B';

// The meaning half of the card page's HTML dialect: renders the tokens of `page`
// (Windows-1252) into `document`, which is expected empty, through one cursor: character
// styles, paragraphs and their alignment, rules, links, named anchors and inline pictures.
// Start tags whose end tag gives something back keep it on explicit stacks, never
// recursing, so deep nesting costs linear time.
//
// Every "img" is answered by `request` (nothing is inserted without one) and the picture is
// kept in `pictures`. Each link carries its jump number, in decimal, as its anchor address;
// its "href" text is appended to `linkTargets` at that index. An error of the picture
// request ends the build; what was rendered so far stays.
//
// A word longer than 256 characters gets a zero-width space, `PageWordBreak`, after every 256
// of them, so the layout may break it; the page's text leaves them out.
void BuildPage(std::string_view page, QTextDocument& document, TPictureStore& pictures,
               const TPictureRequest& request, std::vector<std::string>& linkTargets);
