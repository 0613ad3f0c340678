#include "view/PagePictures.h"
#include <QPainter>
#include <algorithm>

QTextCharFormat TPictureStore::Keep(std::unique_ptr<TGraphic> picture, QTextCharFormat format,
                                    const QString& source, int shift) {
    FPictures.push_back(std::move(picture));
    format.setObjectType(PageFormat::PictureObject);
    format.setProperty(PageFormat::PictureSource, source);
    format.setProperty(PageFormat::PictureShift, shift);
    format.setProperty(PageFormat::PictureProperty,
                       QVariant::fromValue(reinterpret_cast<quintptr>(FPictures.back().get())));
    return format;
}

QSizeF TPictureStore::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
    const TGraphic* picture = PagePicture(format);
    if (!picture)
        return {};
    return QSizeF(std::max(0, picture->GetWidth()), std::max(0, picture->GetHeight()));
}

// The box the layout gave the picture: its bottom part when the shift moves the picture
// wholly below the baseline, else its top part.
void TPictureStore::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                               const QTextFormat& format) {
    TGraphic* picture = PagePicture(format);
    if (!picture)
        return;
    const int height = std::max(0, picture->GetHeight());
    const int above = height + format.intProperty(PageFormat::PictureShift);
    const QRectF box(rect.left(), rect.top() + std::max(0, -above), rect.width(), height);
    picture->Draw(*painter, box.toRect());
}

void TPageLayout::resizeInlineObject(QTextInlineObject item, int position,
                                     const QTextFormat& format) {
    QTextDocumentLayout::resizeInlineObject(item, position, format);
    const TGraphic* picture = PagePicture(format);
    if (!picture)
        return;
    const int height = std::max(0, picture->GetHeight());
    const int shift = format.intProperty(PageFormat::PictureShift);
    item.setAscent(std::max(0, height + shift));
    item.setDescent(std::max(0, -shift));
}

TGraphic* PagePicture(const QTextFormat& format) {
    if (format.objectType() != PageFormat::PictureObject)
        return nullptr;
    return reinterpret_cast<TGraphic*>(
        format.property(PageFormat::PictureProperty).value<quintptr>());
}
