#pragma once
#include <QString>

class QTextCursor;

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
