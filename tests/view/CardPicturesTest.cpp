#include "view/CardPictures.h"
#include "common/Exception.h"
#include "common/PackStream.h"
#include "common/xBitmap.h"
#include "data/xLib.h"
#include "support/DataDir.h"
#include "support/ImageFiles.h"
#include "support/Raised.h"
#include "support/TestPaths.h"
#include "support/WholeFile.h"
#include "view/PageImport.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb White = 0xFFFFFFFF;
// A Cyrillic letter and a star.
constexpr const char* NameOutsideWindows1252 = "\xD0\x96/\xE2\x98\x85.gif";

// 32 x 32: the left half opaque red, the right half transparent.
QByteArray HalfRedPng() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(0);
    QPainter(&image).fillRect(0, 0, 16, 32, QColor(Red));
    return Encoded(image, "PNG");
}

// A data folder of its own whose pictures lie in a folder "Images" or, packed, in an
// archive of that name. Its path has Cyrillic letters, a space and quotes.
class CardPictures : public testing::TestWithParam<bool> {
protected:
    CardPictures() {
        const std::string data = DataDir();
        const std::string source =
            GetParam() ? FFolder.path().toStdString() + "/source/" : data + "Images/";
        WriteFile(source + "G.gif", ReadFile(SampleDir + "images/G.gif"));
        WriteFile(source + "2/W.gif", ReadFile(SampleDir + "images/2/W.gif"));
        WriteFile(source + "Half.png", HalfRedPng());
        WriteFile(source + "bad.gif", "GIF89a but nothing else");
        WriteFile(source + "X.tif", HalfRedPng());
        WriteFile(source + "w.gif", ReadFile(SampleDir + "images/W.gif"));
        WriteFile(source + "Mixed/Up.gif", ReadFile(SampleDir + "images/G.gif"));
        if (GetParam())
            PackFolder(source, data + "Images");
        else // an archive's names are Windows-1252; a folder's may hold any character
            WriteFile(source + NameOutsideWindows1252, ReadFile(SampleDir + "images/G.gif"));
    }

    // Removes a picture file from the folder, or empties the archive.
    void RemovePictures() {
        const QString images = QString::fromStdString(DataDir() + "Images");
        if (GetParam())
            WriteFile(DataDir() + "Images", QByteArray());
        else
            QDir(images).removeRecursively();
    }

    static QImage Canvas(int width, int height) {
        QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(White);
        return canvas;
    }

private:
    QTemporaryDir FFolder;
    TDataDir FDataDir{FFolder.path().toStdString() + "/\xD0\x96\xD1\x83\xD0\xBA \"'n'\"/Data/"};
};

} // namespace

// The picture keeps the file's own bitmap; the page gives it its size and the drawing takes
// the copy for the screen, so no request resamples it.
TEST_P(CardPictures, SymbolPictureKeepsTheSourceBitmapAtItsOwnSize) {
    std::vector<std::string> names = {"G.gif", "2/W.gif"};
    if (!GetParam())
        names.push_back(NameOutsideWindows1252);
    for (const std::string& src : names) {
        const auto picture = PictureNeeded(src, 16, 16);
        ASSERT_NE(picture, nullptr) << src;
        EXPECT_FALSE(picture->GetEmpty()) << src;
        EXPECT_EQ(static_cast<TBitmapProxy&>(*picture).Source(),
                  &Factory().GetBitmap(DataDir() + "Images/" + src))
            << src;
        EXPECT_EQ(picture->GetWidth(), 32) << src;
        EXPECT_EQ(picture->GetHeight(), 32) << src;
    }
    TxBitmap* copy;
    EXPECT_FALSE(Factory().BitmapCache().TryGetObject(DataDir() + "Images/G.gif#16#16", copy));
}

TEST_P(CardPictures, EachPictureFileIsReadOnceForEveryPage) {
    const auto first = PictureNeeded("G.gif", 16, 16);
    const auto second = PictureNeeded("G.gif", 16, 16);
    RemovePictures();
    const auto later = PictureNeeded("G.gif", 16, 16);
    const TxBitmap* source = static_cast<TBitmapProxy&>(*first).Source();
    EXPECT_EQ(static_cast<TBitmapProxy&>(*second).Source(), source);
    EXPECT_EQ(static_cast<TBitmapProxy&>(*later).Source(), source);
    EXPECT_FALSE(later->GetEmpty());
}

TEST_P(CardPictures, MissingPictureIsEmptyAndDrawsNothing) {
    const auto picture = PictureNeeded("Nothing.gif", 16, 16);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->GetEmpty());
    EXPECT_EQ(picture->GetWidth(), 0);
    picture->SetWidth(16);
    picture->SetHeight(16);
    QImage canvas = Canvas(16, 16);
    QPainter painter(&canvas);
    EXPECT_NO_THROW(picture->Draw(painter, QRect(0, 0, 16, 16)));
    painter.end();
    EXPECT_EQ(canvas, Canvas(16, 16));
}

TEST_P(CardPictures, PictureOutsideImagesIsNeverRead) {
    WriteFile(DataDir() + "outside.png", HalfRedPng());
    for (const char* src : {"../outside.png", "2/../../outside.png", "..", "2/../G.gif"})
        EXPECT_EQ(PictureNeeded(src, 16, 16), nullptr) << src;
    if (GetParam())
        return;
    // Dots within a name are ordinary.
    WriteFile(DataDir() + "Images/..G.gif", ReadFile(SampleDir + "images/G.gif"));
    EXPECT_FALSE(PictureNeeded("..G.gif", 16, 16)->GetEmpty());
}

TEST_P(CardPictures, DamagedOrUnsupportedPictureRaisesItsError) {
    const std::string bad = DataDir() + "Images/bad.gif";
    EXPECT_NE(MessageOf([] { PictureNeeded("bad.gif", 16, 16); }).find(bad), std::string::npos);
    EXPECT_EQ(MessageOf([] { PictureNeeded("X.tif", 16, 16); }),
              "Unsupported image format: " + DataDir() + "Images/X.tif");
}

TEST_P(CardPictures, ProxyDrawsItsBitmapScaledIntoTheRectangle) {
    const auto picture = PictureNeeded("Half.png", 16, 16);
    QImage canvas = Canvas(30, 30);
    QPainter painter(&canvas);
    painter.translate(4, 2);
    picture->Draw(painter, QRect(6, 8, 16, 16));
    painter.end();
    // The red half lands at x 10..17, y 10..25; the transparent half leaves the ground.
    EXPECT_EQ(canvas.pixel(11, 12), Red);
    EXPECT_EQ(canvas.pixel(13, 23), Red);
    EXPECT_EQ(canvas.pixel(24, 12), White);
    EXPECT_EQ(canvas.pixel(9, 12), White);
    EXPECT_EQ(canvas.pixel(11, 9), White);
    EXPECT_EQ(canvas.pixel(11, 26), White);
}

TEST_P(CardPictures, EachDrawingTakesTheCopyForItsSizeFromTheCache) {
    const std::string path = DataDir() + "Images/Half.png";
    TBitmapProxy picture(&Factory().GetBitmap(path), false);
    EXPECT_EQ(picture.GetWidth(), 32);
    picture.SetWidth(16);
    picture.SetHeight(16);
    QImage canvas = Canvas(40, 40);
    QPainter painter(&canvas);
    picture.Draw(painter, QRect(0, 0, 16, 16));
    TxBitmap* copy;
    EXPECT_TRUE(Factory().BitmapCache().TryGetObject(path + "#16#16", copy));
    EXPECT_FALSE(Factory().BitmapCache().TryGetObject(path + "#20#16", copy));

    picture.SetWidth(20);
    EXPECT_EQ(picture.GetWidth(), 20);
    EXPECT_EQ(picture.GetHeight(), 16);
    picture.Draw(painter, QRect(0, 20, 20, 16));
    painter.end();
    EXPECT_TRUE(Factory().BitmapCache().TryGetObject(path + "#20#16", copy));
    EXPECT_EQ(canvas.pixel(4, 28), Red);
    EXPECT_EQ(canvas.pixel(17, 28), White);
}

TEST_P(CardPictures, PageShowsItsSymbolsFromTheCache) {
    QTextDocument document;
    TPageImporter importer(document);
    importer.SetPictureRequest(PictureNeeded);
    const std::string symbol = "<img src=\"Half.png\" width=16 height=16 vshift=-3>";
    importer.Load("<div>" + symbol + " and " + symbol + "<br></div>");
    RemovePictures();
    QTextDocument later;
    TPageImporter laterImporter(later);
    laterImporter.SetPictureRequest(PictureNeeded);
    laterImporter.Load("<div>" + symbol + "<br></div>");

    QImage canvas = Canvas(200, 60);
    QPainter painter(&canvas);
    document.drawContents(&painter);
    painter.translate(0, 30);
    later.drawContents(&painter);
    painter.end();
    // Three pictures, each a red 8 x 16 half on the ground.
    std::vector<QRect> pictures;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const QRect pixel(x, y, 1, 1);
            if (canvas.pixel(x, y) != Red)
                continue;
            auto near = std::find_if(pictures.begin(), pictures.end(), [&](const QRect& r) {
                return r.adjusted(-2, -2, 2, 2).intersects(pixel);
            });
            if (near == pictures.end())
                pictures.push_back(pixel);
            else
                *near |= pixel;
        }
    ASSERT_EQ(pictures.size(), 3u);
    for (const QRect& picture : pictures) {
        EXPECT_EQ(picture.height(), 16);
        EXPECT_NEAR(picture.width(), 8, 2);
    }
}

namespace {

// Passes the page's drawing on to a real picture and notes the box it was drawn into.
class TRecordedPicture : public TGraphic {
public:
    TRecordedPicture(std::unique_ptr<TGraphic> picture, std::vector<QRect>& boxes)
        : FPicture(std::move(picture)), FBoxes(boxes) {}
    void Draw(QPainter& canvas, const QRect& rect) override {
        FBoxes.push_back(rect);
        FPicture->Draw(canvas, rect);
    }
    bool GetEmpty() const override { return FPicture->GetEmpty(); }
    int GetWidth() const override { return FPicture->GetWidth(); }
    int GetHeight() const override { return FPicture->GetHeight(); }
    void SetWidth(int value) override { FPicture->SetWidth(value); }
    void SetHeight(int value) override { FPicture->SetHeight(value); }

private:
    std::unique_ptr<TGraphic> FPicture;
    std::vector<QRect>& FBoxes;
};

// A logical rectangle in device pixels: each corner times the ratio, rounded.
QRect DeviceBox(const QRect& logical, qreal ratio) {
    const auto at = [ratio](int v) { return int(std::lround(v * ratio)); };
    return QRect(
        QPoint(at(logical.left()), at(logical.top())),
        QPoint(at(logical.left() + logical.width()), at(logical.top() + logical.height())) -
            QPoint(1, 1));
}

// What a Lanczos copy of `source` at `size` looks like over a white ground.
QImage LanczosOverWhite(const TxBitmap& source, QSize size) {
    TxBitmap copy(size.width(), size.height(), 0);
    StretchCopy(source, copy);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(White);
    QPainter(&image).drawImage(0, 0, *copy.Pixels());
    return image;
}

} // namespace

// On screens scaled by 100 %, 125 %, 150 % and 200 %, each symbol of a page fills exactly its
// 16 x 16 box (shifted down 3) times the ratio, drawn from a Lanczos copy of the 32 x 32
// source made for that many device pixels, and nothing of it lies outside the box.
TEST_P(CardPictures, PageSymbolsAreInPlaceAndSharpAtEveryPixelRatio) {
    const std::string symbol = " width=16 height=16 vshift=-3>";
    const std::string page = "<div>Cost: <img src=\"G.gif\"" + symbol +
                             " and <img src=\"Half.png\"" + symbol + "<br></div>";
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        QTextDocument document;
        TPageImporter importer(document);
        std::vector<QRect> boxes;
        std::vector<std::string> sources;
        importer.SetPictureRequest([&](const std::string& src, int width, int height) {
            sources.push_back(src);
            return std::make_unique<TRecordedPicture>(PictureNeeded(src, width, height), boxes);
        });
        importer.Load(page);
        QImage canvas(int(200 * ratio), int(40 * ratio), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(White);
        QPainter painter(&canvas);
        document.drawContents(&painter);
        painter.end();
        canvas.setDevicePixelRatio(1);

        ASSERT_EQ(boxes.size(), 2u) << ratio;
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].size(), QSize(16, 16)) << ratio;
            const QRect device = DeviceBox(boxes[i], ratio);
            EXPECT_EQ(device.size(), QSize(16, 16) * ratio) << ratio;
            const TxBitmap& source = Factory().GetBitmap(DataDir() + "Images/" + sources[i]);
            EXPECT_EQ(canvas.copy(device), LanczosOverWhite(source, device.size()))
                << sources[i] << " at " << ratio;
            // The ring around the box is the ground.
            const QRect ring = device.adjusted(-1, -1, 1, 1);
            for (int x = ring.left(); x <= ring.right(); ++x)
                for (int y : {ring.top(), ring.bottom()})
                    EXPECT_EQ(canvas.pixel(x, y), White) << x << "," << y << " at " << ratio;
            for (int y = ring.top(); y <= ring.bottom(); ++y)
                for (int x : {ring.left(), ring.right()})
                    EXPECT_EQ(canvas.pixel(x, y), White) << x << "," << y << " at " << ratio;
        }
    }
}

// A folder on disk tells letter cases apart; a picture is found whatever the case the page
// writes, and a miss is remembered only when no spelling of the name exists.
TEST_P(CardPictures, PictureIsFoundWhateverTheLetterCaseOfItsName) {
    const auto upper = PictureNeeded("W.gif", 16, 16); // the file is "w.gif"
    const auto lower = PictureNeeded("w.gif", 16, 16);
    EXPECT_FALSE(upper->GetEmpty());
    EXPECT_EQ(static_cast<TBitmapProxy&>(*upper).Source(),
              static_cast<TBitmapProxy&>(*lower).Source());
    EXPECT_FALSE(PictureNeeded("mIXED/uP.GIF", 16, 16)->GetEmpty());
    EXPECT_TRUE(PictureNeeded("Nothing.gif", 16, 16)->GetEmpty());
    EXPECT_TRUE(PictureNeeded("mixed/Nothing.gif", 16, 16)->GetEmpty());
}

INSTANTIATE_TEST_SUITE_P(FolderOrArchive, CardPictures, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Packed" : "Folder";
                         });

// Run in a fresh process, where the shipped data folder is found from $XDG_DATA_DIRS.
TEST(CardPicturesDeathTest, APictureTheDataFolderLacksComesFromTheShippedOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto check = [] {
        QTemporaryDir root;
        const std::string base = root.path().toStdString();
        const std::string shipped = base + "/system/lorewick/Data/";
        WriteFile(shipped + "Images/G.gif", ReadFile(SampleDir + "images/G.gif"));
        WriteFile(shipped + "Images/Half.png", Encoded(QImage(8, 8, QImage::Format_ARGB32), "PNG"));
        const std::string own = base + "/own/Data/";
        WriteFile(own + "Images/Half.png", HalfRedPng());
        qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(base + "/system"));
        SetDataDir(own);
        return ShippedDataDir() == shipped && PictureNeeded("G.gif", 0, 0)->GetWidth() == 32 &&
               PictureNeeded("Half.png", 0, 0)->GetWidth() == 32 &&
               PictureNeeded("Nothing.gif", 0, 0)->GetEmpty();
    };
    EXPECT_EXIT(std::exit(check() ? 0 : 1), testing::ExitedWithCode(0), "");
}
