/*
 * Builds a card's page from its records and reads it back as plain text. ComposePageText gathers
 * the CDATA sections of every value into one markup string. PagePlainText imports that string into
 * an off-screen document whose pictures are placeholders, so no picture file is read, and takes
 * the text of a selection spanning the whole document.
 */
#include "view/CardPage.h"
#include "common/ExtUtils.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "view/PageBound.h"
#include "view/PageImport.h"
#include "view/PageText.h"
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A picture of the plain-text page: stands for its symbol, draws nothing.
class TTextPicture : public TGraphic {
public:
    void Draw(QPainter&, const QRect&) override {}
    bool GetEmpty() const override { return true; }
    int GetWidth() const override { return FWidth; }
    int GetHeight() const override { return FHeight; }
    void SetWidth(int value) override { FWidth = value; }
    void SetHeight(int value) override { FHeight = value; }

private:
    // Kept only so the import can give the placeholder the size of its tag.
    int FWidth = 0;
    int FHeight = 0;
};

} // namespace

std::string ComposePageText(const TDataItem* item) {
    std::string page;
    if (!item)
        return page;
    // Each value's CDATA children become one section, in value order and then child order, and any
    // other kind of node is skipped.
    for (std::int32_t value = 0; value < item->ValueCount(); ++value) {
        const IXMLDOMNodeList children = item->Values(value).Node.childNodes();
        const std::int32_t count = children.length();
        for (std::int32_t i = 0; i < count; ++i) {
            const IXMLDOMNode child = children.item(i);
            if (child.nodeType() != NodeCDataSection)
                continue;
            if (!page.empty())
                page += "<hr>";
            page += "<div>" + child.nodeValue() + "<br></div>";
        }
    }
    // Every brace in the whole page is replaced, wherever it stands. Example: "{R}" becomes <img
    // src="R.gif" width=16 height=16 vshift=-3>.
    page = ReplaceAll(page, "{", "<img src=\"");
    return ReplaceAll(page, "}", ".gif\" width=16 height=16 vshift=-3>");
}

std::string PagePlainText(const TDataItem* item) {
    QTextDocument document;
    TPageImporter importer(document);
    // A placeholder picture for each tag, so the import never reaches the files below "Images".
    importer.SetPictureRequest(
        [](const std::string&, int, int) { return std::make_unique<TTextPicture>(); });
    LoadCardPage(importer, document, ComposePageText(item));
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    QString text = PageSelectionText(all).Plain;
    // Any trailing line breaks collapse to exactly one, and an empty page stays empty.
    while (text.endsWith('\n'))
        text.chop(1);
    if (!text.isEmpty())
        text += '\n';
    return QStringToAnsi(text);
}
