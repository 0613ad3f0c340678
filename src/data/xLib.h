#pragma once
#include "common/HashList.h"
#include "common/xBitmap.h"
#include "common/xGraphics.h"
#include "data/xXML.h"

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Where the program finds its shared resources: the folders it runs from and reads its data
// from, and the one factory of XML documents.

// Folder names are the system's (common/FileNames.h) and end with "/".

// The folder of the running executable.
std::string AppDir();
// The data folder: found in the order of data/DataFolder.h unless SetDataDir chose another.
std::string DataDir();
// Makes `path` the data folder ("/" is appended when missing). For the "-data" switch and
// for tests; call it before anything reads data.
void SetDataDir(std::string_view path);
// The data folder the program was shipped with (data/DataFolder.h), or the empty text. A
// picture that the data folder lacks is taken from there.
std::string ShippedDataDir();
// The user's own data folder, $XDG_DATA_HOME/lorewick/Data/; "-import" without "-data"
// converts the sources there, since an installed tree is read-only.
std::string UserDataDir();

// A schema to register for a namespace before loading.
struct TNamespaceItem {
    std::string NamespaceURI;
    std::string SchemaLocation;
};
using TNamespaceArray = std::vector<TNamespaceItem>;

class TxFactory {
public:
    TxFactory() = default;
    TxFactory(const TxFactory&) = delete;
    TxFactory& operator=(const TxFactory&) = delete;

    // The bitmap of `fileName`, read on the first request and kept for the life of the
    // program (names differing only in case share one bitmap). A missing file gives an empty
    // bitmap, cached as well; errors reading an existing file propagate and cache nothing.
    const TxBitmap& GetBitmap(const std::string& fileName);
    // A copy of `bitmap` resampled to `width` x `height`, cached under the file name
    // followed by "#width#height". Gives `bitmap` itself when it has no file name, no
    // picture, or is smaller than the size asked for in either direction (a bitmap is never
    // enlarged), when a size is 0 or less, and when the size is larger than every screen;
    // those answers are not cached. Copies are kept within ScaledCopyBudget bytes of pixels:
    // beyond it the copy used longest ago is freed, so a copy stays valid until the next
    // request for another one (sources stay for the life of the program).
    const TxBitmap& GetScaledBitmap(const TxBitmap& bitmap, int width, int height);
    // A painter for `rect` of `dc` that takes its scaled bitmaps from this cache.
    std::unique_ptr<TxGraphics> NewGraphics(QPainter& dc, const QRect& rect, bool buffered);
    // A bitmap of that size, every pixel `color`; not cached.
    std::unique_ptr<TxBitmap> NewBitmap(int width, int height, quint32 color);

    // Every bitmap the factory holds: file names and scaled-copy keys, case-insensitive.
    const TStringHashList<TxBitmap>& BitmapCache() const { return FBitmapCache; }

    // Bytes of pixels held by scaled copies.
    qint64 ScaledBytes() const { return FScaledBytes; }
    static constexpr qint64 ScaledCopyBudget = qint64(64) << 20;

private:
    void KeepScaledCopiesWithinBudget();

    TStringHashList<TxBitmap> FBitmapCache{false, 256, true};
    // The scaled copies, most recently used first, with their keys.
    std::list<std::pair<std::string, TxBitmap*>> FScaledCopies;
    std::unordered_map<const TxBitmap*, decltype(FScaledCopies)::iterator> FScaledPlaces;
    qint64 FScaledBytes = 0;
};

// The factory, created on the first call; it lives until the program ends and is never freed.
TxFactory& Factory();

// A new, empty document with the standard settings.
void NewXMLDocument(IXMLDOMDocument2& document);
// Loads `fileName` into a new document with the standard settings. A missing or malformed
// file raises the "XML Parse Error (0x" Exception. Schema namespaces are not supported: any
// raise an Exception before the file is read.
void LoadXMLDocument(std::string_view fileName, bool validate, IXMLDOMDocument2& document,
                     const TNamespaceArray& namespaces = {});
