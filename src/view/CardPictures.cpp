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

void TBitmapProxy::Draw(QPainter& canvas, const QRect& rect) {
    const std::unique_ptr<TxGraphics> graphics = Factory().NewGraphics(canvas, rect, false);
    if (!FScaled)
        FScaled = &Factory().GetScaledBitmap(*FSource, FWidth, FHeight);
    graphics->DrawBitmap(*FScaled, rect);
}

bool TBitmapProxy::GetEmpty() const {
    return FSource->IsEmpty();
}

void TBitmapProxy::SetWidth(int value) {
    FWidth = value;
    FScaled = nullptr;
}

void TBitmapProxy::SetHeight(int value) {
    FHeight = value;
    FScaled = nullptr;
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

std::unique_ptr<TGraphic> PictureNeeded(const std::string& src, int width, int height) {
    if (!StaysBelowImages(src))
        return nullptr;
    const TxBitmap& bitmap = PictureFile(AnsiToUtf8(src));
    const TxBitmap& scaled = Factory().GetScaledBitmap(bitmap, width, height);
    return std::make_unique<TBitmapProxy>(&scaled, false);
}
