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

// The layout puts an object's bottom on the baseline; the shift moves it from there,
// a negative value downwards.
void TPictureStore::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                               const QTextFormat& format) {
    TGraphic* picture = PagePicture(format);
    if (!picture)
        return;
    const int shift = format.intProperty(PageFormat::PictureShift);
    picture->Draw(*painter, rect.translated(0, -shift).toRect());
}

TGraphic* PagePicture(const QTextFormat& format) {
    if (format.objectType() != PageFormat::PictureObject)
        return nullptr;
    return reinterpret_cast<TGraphic*>(
        format.property(PageFormat::PictureProperty).value<quintptr>());
}
