/*
 * Turns the selection of a card page's document into plain text and HTML. PageSelectionText walks
 * the blocks the selection touches and hands each to AppendBlock, which clips its fragments to the
 * selection and writes every piece to both outputs at once, plain as it stands and HTML escaped
 * and wrapped by Styled. Rule paragraphs and pictures are replaced by the text that stands for
 * them.
 */
#include "view/PageText.h"
#include "view/PagePictures.h"
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace {

const QString RuleLine = QStringLiteral("----------------------------------------");

QString Styled(const QString& text, const QTextCharFormat& format) {
    // Escaping comes first so the tags added below stay markup; bold ends up outermost, so bold
    // italic "x" gives "<b><i>x</i></b>".
    QString html = text.toHtmlEscaped();
    // A link's own style is the link's; copied, it is plain text.
    if (format.isAnchor())
        return html;
    if (format.fontUnderline())
        html = "<u>" + html + "</u>";
    if (format.fontItalic())
        html = "<i>" + html + "</i>";
    if (format.fontWeight() >= QFont::Bold)
        html = "<b>" + html + "</b>";
    return html;
}

// The characters [from, to) of the document that lie in `block`.
void AppendBlock(const QTextBlock& block, int from, int to, TPageText& text) {
    // A rule is written whole, even when the selection covers only part of it.
    if (IsPageRule(block)) {
        text.Plain += PageRuleText();
        text.Html += QStringLiteral("<hr>");
        return;
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // A fragment at 10 of length 5 with `from` 12 gives start 12 and end 15: three characters
        // from its offset 2.
        const int start = std::max(from, fragment.position());
        const int end = std::min(to, fragment.position() + fragment.length());
        if (start >= end)
            continue;
        const QTextCharFormat format = fragment.charFormat();
        // A picture takes one character, so each selected picture character gives its symbol once.
        const QString piece = PagePicture(format)
                                  ? PageSymbolText(format).repeated(end - start)
                                  : fragment.text().mid(start - fragment.position(), end - start);
        text.Plain += piece;
        text.Html += Styled(piece, format);
    }
}

} // namespace

bool IsPageRule(const QTextBlock& block) {
    return block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

QString PageRuleText() {
    return RuleLine;
}

QString PageSymbolText(const QTextFormat& format) {
    QString symbol = format.stringProperty(PageFormat::PictureSource);
    // Source "T.GIF" gives "{T}"; a source not ending in ".gif" keeps its whole text.
    if (symbol.endsWith(".gif", Qt::CaseInsensitive))
        symbol.chop(4);
    return "{" + symbol + "}";
}

TPageText PageSelectionText(const QTextCursor& cursor) {
    TPageText text;
    const QTextDocument* document = cursor.document();
    if (!document || !cursor.hasSelection())
        return text;
    const int from = cursor.selectionStart(), to = cursor.selectionEnd();
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        AppendBlock(block, from, to, text);
        // The paragraph's end is its last position; a selection past it takes the line break.
        if (block.position() + block.length() - 1 < to) {
            // A block at 0 of length 6 ends at 5: a selection ending at 6 takes its line break,
            // one ending at 5 does not.
            text.Plain += '\n';
            // The "<hr>" already breaks the line in HTML, so after a rule only a newline is added.
            text.Html += IsPageRule(block) ? QStringLiteral("\n") : QStringLiteral("<br>\n");
        }
    }
    return text;
}
