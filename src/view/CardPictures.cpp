#include "view/CardPictures.h"

#include "data/xLib.h"

#include <QDir>
#include <algorithm>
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

// The spelling of `name` (parts split by "/") that exists below the folder `images`, each
// part matched without regard to letter case as a packed archive matches its names; `name`
// itself when `images` is no folder (an archive stands there) or no spelling exists.
std::string ExistingSpelling(const std::string& images, const std::string& name) {
    QDir folder(QString::fromStdString(images));
    if (!folder.exists())
        return name;
    const QStringList parts = QString::fromStdString(name).split('/');
    QStringList found;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString spelling = parts[i];
        if (spelling.isEmpty())
            return name;
        if (!folder.exists(spelling)) {
            const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);
            const auto same =
                std::find_if(entries.begin(), entries.end(), [&](const QString& entry) {
                    return entry.compare(spelling, Qt::CaseInsensitive) == 0;
                });
            if (same == entries.end())
                return name;
            spelling = *same;
        }
        found << spelling;
        if (i + 1 < parts.size() && !folder.cd(spelling))
            return name;
    }
    return found.join('/').toStdString();
}

// The picture in `data`'s "Images" in whatever letter case it is written there: the cache
// ignores case, so the first spelling asked for stands for every other, and an empty bitmap
// is cached only when no spelling exists.
const TxBitmap& PictureIn(const std::string& data, const std::string& name) {
    const std::string images = data + "Images/";
    TxBitmap* cached = nullptr;
    if (Factory().BitmapCache().TryGetObject(images + name, cached))
        return *cached;
    return Factory().GetBitmap(images + ExistingSpelling(images, name));
}

// The picture in the data folder's "Images", else the one shipped with the program: a user who
// imported their own sources still has the cost symbols. `name` is a file name.
const TxBitmap& PictureFile(const std::string& name) {
    const TxBitmap& own = PictureIn(DataDir(), name);
    const std::string shipped = ShippedDataDir();
    if (!own.IsEmpty() || shipped.empty() || shipped == DataDir())
        return own;
    return PictureIn(shipped, name);
}

} // namespace

std::unique_ptr<TGraphic> PictureNeeded(const std::string& src, int, int) {
    if (!StaysBelowImages(src))
        return nullptr;
    const TxBitmap& bitmap = PictureFile(src);
    return std::make_unique<TBitmapProxy>(&bitmap, false);
}
