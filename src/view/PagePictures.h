#pragma once
#include "view/Graphic.h"
#include <QObject>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <memory>
#include <private/qtextdocumentlayout_p.h>
#include <vector>

// Object type and format properties of the page's pictures. A picture is one object
// character whose format points at the `TGraphic` the document's picture store owns.
namespace PageFormat {
constexpr int PictureObject = QTextFormat::UserObject + 1;
constexpr int PictureProperty = QTextFormat::UserProperty + 1; // TGraphic*, as quintptr
constexpr int PictureSource = QTextFormat::UserProperty + 2;   // the "src" text
constexpr int PictureShift = QTextFormat::UserProperty + 3;    // "vshift" in pixels
} // namespace PageFormat

// Owns the pictures of one document (as a child of it, so they die with it) and sizes and
// draws them as the document's inline objects.
class TPictureStore : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    // Keeps `picture` and gives `format` made into the format of its object character.
    QTextCharFormat Keep(std::unique_ptr<TGraphic> picture, QTextCharFormat format,
                         const QString& source, int shift);

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override;

private:
    std::vector<std::unique_ptr<TGraphic>> FPictures;
};

// The layout of a card page's document: a picture's box on its line is where the picture is
// drawn, its shift included (above the baseline by its height plus "vshift", below it by
// the negative part of "vshift"), so the line's height includes the shifted picture and no
// picture reaches into the next line. Qt's own layout puts every object on the baseline
// and offers no public way to give it a depth, hence the subclass of its private layout.
class TPageLayout : public QTextDocumentLayout {
public:
    using QTextDocumentLayout::QTextDocumentLayout;

protected:
    void resizeInlineObject(QTextInlineObject item, int position,
                            const QTextFormat& format) override;
};

// The picture an object format points at, or null for any other format.
TGraphic* PagePicture(const QTextFormat& format);
