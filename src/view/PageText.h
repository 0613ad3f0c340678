#pragma once
#include <QString>

class QTextBlock;
class QTextCursor;
class QTextFormat;

// What a card page says as text, for copying and for "-print": each paragraph a line, a
// rule a line of dashes of its own, each picture its symbol in braces as the card texts
// write it ("{T}: Add {G}."), a link its text.
struct TPageText {
    QString Plain;
    // The same text as HTML: bold, italic and underline kept, a rule as "<hr>", lines
    // ended by "<br>", pictures as their symbols.
    QString Html;
};

// The text of the selection of `cursor`; a line break where the selection runs past the end
// of a paragraph.
TPageText PageSelectionText(const QTextCursor& cursor);

// The text a picture of the page stands for: its symbol in braces, as the card texts write
// it ("{T}", "{2/W}"). Copies, "-print" and what screen readers are given all use it.
QString PageSymbolText(const QTextFormat& format);
// Whether a paragraph is a rule, and the line of dashes that stands for it in text.
bool IsPageRule(const QTextBlock& block);
QString PageRuleText();
