#include "view/CardPictures.h"

#include "common/Win1252.h"
#include "data/xLib.h"

#include <sstream>

TBitmapProxy::TBitmapProxy(const TxBitmap* source, bool ownsSource)
    : FSource(source), FOwnsSource(ownsSource), FWidth(source->Width()), FHeight(source->Height()) {
}

TBitmapProxy::~TBitmapProxy() {
    if (FOwnsSource)
        delete FSource;
}

// The painter asks the cache for the copy of the source at the rectangle's size in device
// pixels, so that copy is the one drawn, whatever the screen's pixel ratio.
void TBitmapProxy::Draw(QPainter& canvas, const QRect& rect) {
    const std::unique_ptr<TxGraphics> graphics = Factory().NewGraphics(canvas, rect, false);
    graphics->DrawBitmap(*FSource, rect);
}

bool TBitmapProxy::GetEmpty() const {
    return FSource->IsEmpty();
}

namespace {

// A database copied from elsewhere may name any file; only those below "Images" are pictures.
bool StaysBelowImages(const std::string& src) {
    std::istringstream parts(src);
    for (std::string part; std::getline(parts, part, '/');)
        if (part == "..")
            return false;
    return true;
}

// The picture in the data folder's "Images", else the one shipped with the program: a user who
// imported their own sources still has the cost symbols. `name` is a file name.
const TxBitmap& PictureFile(const std::string& name) {
    const TxBitmap& own = Factory().GetBitmap(DataDir() + "Images/" + name);
    const std::string shipped = ShippedDataDir();
    if (!own.IsEmpty() || shipped.empty() || shipped == DataDir())
        return own;
    return Factory().GetBitmap(shipped + "Images/" + name);
}

} // namespace

std::unique_ptr<TGraphic> PictureNeeded(const std::string& src, int, int) {
    if (!StaysBelowImages(src))
        return nullptr;
    const TxBitmap& bitmap = PictureFile(AnsiToUtf8(src));
    return std::make_unique<TBitmapProxy>(&bitmap, false);
}
