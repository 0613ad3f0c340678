#pragma once
#include "view/Graphic.h"
#include <QObject>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <memory>
#include <optional>
#include <private/qtextdocumentlayout_p.h>
#include <string>
#include <unordered_map>
#include <vector>

class QTextDocument;

// Object type and format properties of the page's pictures. A picture is one object
// character whose format names, by its position, a `TGraphic` the document's picture store
// owns. The position is an integer because the document hashes its formats by their
// properties' values, and an integer hashes by value where a pointer would hash by its type
// alone: with a pointer every picture's format fell into one bucket and each new one was
// compared with all earlier ones.
namespace PageFormat {
constexpr int PictureObject = QTextFormat::UserObject + 1;
constexpr int PictureIndex = QTextFormat::UserProperty + 1;  // position in the picture store
constexpr int PictureSource = QTextFormat::UserProperty + 2; // the "src" text
constexpr int PictureShift = QTextFormat::UserProperty + 3;  // "vshift" in pixels
} // namespace PageFormat

// Owns the pictures of one document (as a child of it, so they die with it) and sizes and
// draws them as the document's inline objects. The same request (source and size) gives the
// same picture, kept once, so a page repeating one symbol holds one picture and one format.
class TPictureStore : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    // The position of the picture kept for `request`, -1 when its request gave none, nullopt
    // when it was not asked for yet.
    std::optional<int> Find(const std::string& request) const;
    // Keeps `picture` (which may be null) for `request` and gives its position (-1 for null).
    int Keep(const std::string& request, std::unique_ptr<TGraphic> picture);
    // The format of the object character that shows the picture at `index`, made from `format`.
    static QTextCharFormat ObjectFormat(int index, QTextCharFormat format, const QString& source,
                                        int shift);

    TGraphic* Picture(int index) const;
    // Scales every picture's size (the page's zoom); each is scaled once however often shown.
    void Scale(qreal factor);

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override;

private:
    std::vector<std::unique_ptr<TGraphic>> FPictures;
    std::unordered_map<std::string, int> FRequests;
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

// The picture store of a card page's document, or null for any other document.
TPictureStore* PictureStoreOf(const QTextDocument& document);
// The picture an object format of `document` points at, or null for any other format.
TGraphic* PagePicture(const QTextDocument& document, const QTextFormat& format);
