#include "view/PageImport.h"
#include "view/PageBuilder.h"
#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Closes the document's edit step also when a picture request fails part-way.
class TEditBlock {
public:
    explicit TEditBlock(QTextDocument& document) : FCursor(&document) { FCursor.beginEditBlock(); }
    ~TEditBlock() { FCursor.endEditBlock(); }

private:
    QTextCursor FCursor;
};

} // namespace

TPageImporter::TPageImporter(QTextDocument& document) : FDocument(document) {
    FDocument.setDocumentLayout(new TPageLayout(&FDocument));
}

TPageImporter::~TPageImporter() = default;

void TPageImporter::Load(std::string_view page) {
    FDocument.clear();
    FLinkTargets.clear();
    delete FPictures; // after the clear, no character refers to the old pictures
    FPictures = new TPictureStore(&FDocument);
    FDocument.documentLayout()->registerHandler(PageFormat::PictureObject, FPictures);
    FDocument.setUndoRedoEnabled(false);

    TEditBlock edit(FDocument);
    BuildPage(page, FDocument, *FPictures, FRequest, FLinkTargets);
}

const std::string* TPageImporter::LinkTarget(int jump) const {
    if (jump < 0 || jump >= int(FLinkTargets.size()))
        return nullptr;
    return &FLinkTargets[size_t(jump)];
}
