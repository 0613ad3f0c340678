#pragma once
#include "view/Graphic.h"

#include <memory>
#include <string>

class TxBitmap;

// A card page's picture: keeps the source bitmap of the factory's cache and draws it at the
// size the page gives it through a painter, which takes from the cache the copy resampled to
// the picture's size in device pixels. An empty bitmap (a missing picture file) draws
// nothing.
class TBitmapProxy : public TGraphic {
public:
    // Width and height start as the bitmap's own. With `ownsSource` the proxy destroys the
    // bitmap with itself; the page's pictures borrow theirs from the cache.
    TBitmapProxy(const TxBitmap* source, bool ownsSource);
    ~TBitmapProxy() override;

    TBitmapProxy(const TBitmapProxy&) = delete;
    TBitmapProxy& operator=(const TBitmapProxy&) = delete;

    void Draw(QPainter& canvas, const QRect& rect) override;
    bool GetEmpty() const override;
    int GetWidth() const override { return FWidth; }
    int GetHeight() const override { return FHeight; }
    void SetWidth(int value) override { FWidth = value; }
    void SetHeight(int value) override { FHeight = value; }

    const TxBitmap* Source() const { return FSource; }

private:
    const TxBitmap* FSource;
    bool FOwnsSource;
    int FWidth;
    int FHeight;
};

// The card page's picture request: the bitmap of `src` in the folder "Images" of the data
// folder (or the packed archive standing in its place), else in that of the shipped data
// folder, read once for the life of the program, at its own size; the page then gives it the
// size of the tag, and the drawing takes the copy for the screen. A file missing from both
// gives an empty picture; a damaged or unsupported one raises its error. A `src` with a ".."
// part gives no picture at all, so no file outside "Images" is ever read.
std::unique_ptr<TGraphic> PictureNeeded(const std::string& src, int width, int height);
