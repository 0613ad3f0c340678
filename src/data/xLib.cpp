#include "data/xLib.h"

#include "common/Exception.h"
#include "data/DataFolder.h"

#include <QGuiApplication>
#include <QScreen>
#include <climits>
#include <filesystem>
#include <system_error>

namespace {

// /proc/self/exe names the executable also before (and without) a Qt application object.
std::string ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "./";
    return executable.parent_path().native() + "/";
}

std::string WithTrailingSlash(std::string_view path) {
    std::string result(path);
    if (result.empty() || result.back() != '/')
        result += '/';
    return result;
}

std::string& DataDirValue() {
    static std::string dataDir = FindDataFolder(TDataPlaces::OfThisProcess());
    return dataDir;
}

// Never freed, like the card database: the cached bitmaps stay until the process ends and
// go with it. Held by a pointer, so they stay reachable for leak checkers.
TxFactory*& FactoryInstance() {
    static TxFactory* instance = nullptr;
    return instance;
}

qint64 PixelBytes(const TxBitmap& bitmap) {
    return bitmap.Pixels() ? bitmap.Pixels()->sizeInBytes() : 0;
}

// The largest screen in device pixels; without screens (no GUI application) no bound.
QSize LargestScreen() {
    QSize largest;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (const QScreen* screen : QGuiApplication::screens())
            largest = largest.expandedTo(screen->geometry().size() * screen->devicePixelRatio());
    return largest.isEmpty() ? QSize(INT_MAX, INT_MAX) : largest;
}

} // namespace

std::string AppDir() {
    static const std::string appDir = ExecutableFolder();
    return appDir;
}

std::string DataDir() {
    return DataDirValue();
}

void SetDataDir(std::string_view path) {
    DataDirValue() = WithTrailingSlash(path);
}

std::string ShippedDataDir() {
    static const std::string shipped = FindShippedDataFolder(TDataPlaces::OfThisProcess());
    return shipped;
}

std::string UserDataDir() {
    return UserDataFolder(TDataPlaces::OfThisProcess());
}

TxFactory& Factory() {
    TxFactory*& instance = FactoryInstance();
    if (!instance)
        instance = new TxFactory();
    return *instance;
}

void NewXMLDocument(IXMLDOMDocument2& document) {
    CreateXMLDocument(document);
    document.setProperty("SelectionLanguage", "XPath");
    document.setProperty("NewParser", true);
}

void LoadXMLDocument(std::string_view fileName, bool validate, IXMLDOMDocument2& document,
                     const TNamespaceArray& namespaces) {
    CreateXMLDocument(document);
    document.setAsync(false);
    document.setValidateOnParse(validate);
    document.setResolveExternals(true);
    document.setProperty("SelectionLanguage", "XPath");
    document.setProperty("NewParser", true);
    if (!namespaces.empty()) {
        IXMLDOMSchemaCollection2 cache;
        CreateSchemaCache(cache);
        if (!cache)
            throw Exception("XML schemas are not supported: cannot validate \"" +
                            std::string(fileName) + "\" against " +
                            namespaces.front().SchemaLocation);
    }
    if (!document.load(fileName))
        CheckParseError(document.parseError());
}

const TxBitmap& TxFactory::GetBitmap(const std::string& fileName) {
    TxBitmap* bitmap;
    if (FBitmapCache.TryGetObject(fileName, bitmap))
        return *bitmap;
    auto loaded = std::make_unique<TxBitmap>(fileName);
    FBitmapCache.Add(fileName, loaded.get());
    return *loaded.release();
}

const TxBitmap& TxFactory::GetScaledBitmap(const TxBitmap& bitmap, int width, int height) {
    if (bitmap.FileName().empty())
        return bitmap;
    const std::string key =
        bitmap.FileName() + "#" + std::to_string(width) + "#" + std::to_string(height);
    TxBitmap* scaled;
    if (FBitmapCache.TryGetObject(key, scaled)) {
        FScaledCopies.splice(FScaledCopies.begin(), FScaledCopies, FScaledPlaces.at(scaled));
        return *scaled;
    }
    // Never enlarged; and a size of nothing gives no copy either (a picture without a size
    // keeps its own instead of vanishing). A size beyond every screen gets no copy: the
    // painter stretches the source instead of the cache holding a picture nobody can see whole.
    const QSize screen = LargestScreen();
    if (bitmap.IsEmpty() || width > bitmap.Width() || height > bitmap.Height() || width <= 0 ||
        height <= 0 || width > screen.width() || height > screen.height())
        return bitmap;
    auto copy = NewBitmap(width, height, 0);
    StretchCopy(bitmap, *copy);
    FBitmapCache.Add(key, copy.get());
    FScaledCopies.push_front({key, copy.get()});
    FScaledPlaces[copy.get()] = FScaledCopies.begin();
    FScaledBytes += PixelBytes(*copy);
    KeepScaledCopiesWithinBudget();
    return *copy.release();
}

void TxFactory::KeepScaledCopiesWithinBudget() {
    // The newest copy stays even alone beyond the budget: it is about to be drawn.
    while (FScaledBytes > ScaledCopyBudget && FScaledCopies.size() > 1) {
        const auto [key, oldest] = FScaledCopies.back();
        FScaledCopies.pop_back();
        FScaledPlaces.erase(oldest);
        FBitmapCache.Remove(key);
        FScaledBytes -= PixelBytes(*oldest);
        delete oldest;
    }
}

std::unique_ptr<TxGraphics> TxFactory::NewGraphics(QPainter& dc, const QRect& rect, bool buffered) {
    return std::make_unique<TxGraphics>(
        dc, rect, buffered,
        [this](const TxBitmap& bitmap, int width, int height) -> const TxBitmap& {
            return GetScaledBitmap(bitmap, width, height);
        });
}

std::unique_ptr<TxBitmap> TxFactory::NewBitmap(int width, int height, quint32 color) {
    return std::make_unique<TxBitmap>(width, height, color);
}
