/*
 * Keeps a page's pictures and lets the document's layout size and draw them. Find and Keep map a
 * request text to a position in the picture vector, and ObjectFormat writes that position, the
 * source and the shift into an object character's format. Layout and painting come back through
 * PagePicture, which finds the store as the document's handler for the picture object type, then
 * the picture by its index. The shift is used twice in step: TPageLayout sets the line's ascent
 * and descent from it, and drawObject places the picture inside the box that results.
 */
#include "view/PagePictures.h"
#include <QPainter>
#include <QTextDocument>
#include <algorithm>

std::optional<int> TPictureStore::Find(const std::string& request) const {
    const auto found = FRequests.find(request);
    if (found == FRequests.end())
        return std::nullopt;
    return found->second;
}

// A null picture is still recorded, as -1, so Find can tell a request that gave nothing from one
// never asked; keeping the same request again overwrites its entry, while the earlier picture
// stays in the vector.
int TPictureStore::Keep(const std::string& request, std::unique_ptr<TGraphic> picture) {
    int index = -1;
    if (picture) {
        index = int(FPictures.size());
        FPictures.push_back(std::move(picture));
    }
    FRequests[request] = index;
    return index;
}

QTextCharFormat TPictureStore::ObjectFormat(int index, QTextCharFormat format,
                                            const QString& source, int shift) {
    format.setObjectType(PageFormat::PictureObject);
    format.setProperty(PageFormat::PictureIndex, index);
    format.setProperty(PageFormat::PictureSource, source);
    format.setProperty(PageFormat::PictureShift, shift);
    return format;
}

// The -1 of a request without a picture lands here and gives null.
TGraphic* TPictureStore::Picture(int index) const {
    if (index < 0 || size_t(index) >= FPictures.size())
        return nullptr;
    return FPictures[size_t(index)].get();
}

// Sizes are rounded at each call, so width 15 at factor 1.5 becomes qRound(22.5) = 23.
void TPictureStore::Scale(qreal factor) {
    for (const std::unique_ptr<TGraphic>& picture : FPictures) {
        picture->SetWidth(qRound(picture->GetWidth() * factor));
        picture->SetHeight(qRound(picture->GetHeight() * factor));
    }
}

// Negative sizes count as zero, so such a picture takes no space.
QSizeF TPictureStore::intrinsicSize(QTextDocument* document, int, const QTextFormat& format) {
    const TGraphic* picture = PagePicture(*document, format);
    if (!picture)
        return {};
    return QSizeF(std::max(0, picture->GetWidth()), std::max(0, picture->GetHeight()));
}

// The box the layout gave the picture: its bottom part when the shift moves the picture
// wholly below the baseline, else its top part.
void TPictureStore::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                               const QTextFormat& format) {
    TGraphic* picture = PagePicture(*document, format);
    if (!picture)
        return;
    // Height 16 with shift -20 gets ascent 0 and descent 20 from the layout, a box 20 high; above
    // is -4, so the picture is drawn 4 down with its bottom on the box's bottom. With shift -5,
    // above is 11 and the picture fills the box from its top.
    const int height = std::max(0, picture->GetHeight());
    const int above = height + format.intProperty(PageFormat::PictureShift);
    const QRectF box(rect.left(), rect.top() + std::max(0, -above), rect.width(), height);
    picture->Draw(*painter, box.toRect());
}

void TPageLayout::resizeInlineObject(QTextInlineObject item, int position,
                                     const QTextFormat& format) {
    // The base call sizes the object first; only a picture's ascent and descent are then replaced,
    // and the line height follows them. Height 16 with shift -5 gives ascent 11 and descent 5;
    // shift 4 gives ascent 20 and descent 0.
    QTextDocumentLayout::resizeInlineObject(item, position, format);
    const TGraphic* picture = PagePicture(*document(), format);
    if (!picture)
        return;
    const int height = std::max(0, picture->GetHeight());
    const int shift = format.intProperty(PageFormat::PictureShift);
    item.setAscent(std::max(0, height + shift));
    item.setDescent(std::max(0, -shift));
}

TPictureStore* PictureStoreOf(const QTextDocument& document) {
    const QAbstractTextDocumentLayout* layout = document.documentLayout();
    // The cast gives null when the registered handler is not a TPictureStore.
    return layout
               ? dynamic_cast<TPictureStore*>(layout->handlerForObject(PageFormat::PictureObject))
               : nullptr;
}

TGraphic* PagePicture(const QTextDocument& document, const QTextFormat& format) {
    // The type is checked first, so other formats never look the store up.
    if (format.objectType() != PageFormat::PictureObject)
        return nullptr;
    const TPictureStore* store = PictureStoreOf(document);
    return store ? store->Picture(format.intProperty(PageFormat::PictureIndex)) : nullptr;
}
