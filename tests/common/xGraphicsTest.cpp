/*
 * These tests cover TxGraphics, which draws bitmaps for a logical rectangle through a caller's
 * QPainter. It maps that rectangle to device pixels through the painter's transform and the
 * surface's pixel ratio. It gets a copy of each bitmap at device size from a scaling function,
 * clips to the rectangle, and restores the painter's state afterwards. The Painter fixture gives a
 * 60 x 60 grey canvas with an active painter. TScaler records each device size requested. In
 * buffered mode, drawing appears only when the graphics object is destroyed.
 */
#include "common/xGraphics.h"
#include "common/Exception.h"
#include "common/xBitmap.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr QRgb Ground = 0xFF808080;
constexpr QRgb Red = 0xFFFF0000;

// Stands in for the factory: records the device sizes asked for and answers with a plain
// copy of the bitmap's top-left colour at that size (kept alive here).
struct TScaler {
    // Requests lists the sizes asked for, in the order of the calls.
    std::vector<QSize> Requests;
    // Each copy is held by unique_ptr, so the references handed out keep pointing at valid objects
    // even when the vector grows.
    std::vector<std::unique_ptr<TxBitmap>> Copies;

    TScaleBitmap Function() {
        // The lambda captures this, so the TScaler must outlive every use of the function.
        return [this](const TxBitmap& bitmap, int width, int height) -> const TxBitmap& {
            Requests.emplace_back(width, height);
            Copies.push_back(
                std::make_unique<TxBitmap>(width, height, bitmap.Pixels()->pixel(0, 0)));
            return *Copies.back();
        };
    }
};

class Painter : public testing::Test {
protected:
    Painter() : FCanvas(60, 60, QImage::Format_ARGB32_Premultiplied) {
        FCanvas.fill(Ground);
        // The painter is begun here, so a test can transform or clip it before building
        // TxGraphics.
        FPainter.begin(&FCanvas);
    }

    // The device rectangle that holds `colour` (empty when no pixel does), after the
    // painter has finished.
    QRect AreaOf(QRgb colour) {
        // Drawing must be finished before pixels are read, so an active painter is ended first.
        if (FPainter.isActive())
            FPainter.end();
        QRect area;
        for (int y = 0; y < FCanvas.height(); ++y)
            for (int x = 0; x < FCanvas.width(); ++x)
                if (FCanvas.pixel(x, y) == colour)
                    area |= QRect(x, y, 1, 1);
        return area;
    }
    int CountOf(QRgb colour) {
        if (FPainter.isActive())
            FPainter.end();
        int count = 0;
        for (int y = 0; y < FCanvas.height(); ++y)
            for (int x = 0; x < FCanvas.width(); ++x)
                count += FCanvas.pixel(x, y) == colour;
        return count;
    }

    QImage FCanvas;
    QPainter FPainter;
    TScaler FScaler;
};

// What a painter's user can see of its state.
struct TPainterState {
    QTransform Transform;
    bool Clipping;
    QRegion Clip;
    QRect Window;
    QRect Viewport;
    QPainter::CompositionMode Mode;

    // combinedTransform covers both the world transform and the window/viewport mapping, so any
    // leftover mapping shows up.
    explicit TPainterState(const QPainter& p)
        : Transform(p.combinedTransform()), Clipping(p.hasClipping()), Clip(p.clipRegion()),
          Window(p.window()), Viewport(p.viewport()), Mode(p.compositionMode()) {}
    bool operator==(const TPainterState&) const = default;
};

} // namespace

TEST_F(Painter, DrawsOneToOneAtItsRectangle) {
    const TxBitmap bitmap(16, 16, Red);
    {
        // The inner scope destroys graphics before the canvas is checked.
        TxGraphics graphics(FPainter, QRect(10, 10, 16, 16), false, FScaler.Function());
        EXPECT_EQ(graphics.DeviceRect(), QRect(10, 10, 16, 16));
        graphics.DrawBitmap(bitmap, QRect(10, 10, 16, 16));
    }
    // A bitmap that already has the device size is still requested through the scaler, exactly
    // once.
    EXPECT_EQ(FScaler.Requests, std::vector<QSize>{QSize(16, 16)});
    EXPECT_EQ(AreaOf(Red), QRect(10, 10, 16, 16));
    EXPECT_EQ(CountOf(Red), 16 * 16);
}

TEST_F(Painter, FollowsThePainterTransformOfItsCaller) {
    // As inside a scrolled text view: the caller's coordinates are translated.
    FPainter.translate(7, -3);
    const TxBitmap bitmap(64, 64, Red);
    TxGraphics graphics(FPainter, QRect(10, 10, 16, 16), false, FScaler.Function());
    EXPECT_EQ(graphics.DeviceRect(), QRect(17, 7, 16, 16));
    graphics.DrawBitmap(bitmap, QRect(10, 10, 16, 16));
    EXPECT_EQ(FScaler.Requests, std::vector<QSize>{QSize(16, 16)});
    EXPECT_EQ(AreaOf(Red), QRect(17, 7, 16, 16));
}

// On a surface scaled for a high-DPI screen the logical rectangle maps onto its device
// pixels once: 16 x 16 at (10, 10) is 32 x 32 at (20, 20) at ratio 2, and the one copy asked
// for has the device size.
TEST(PainterOnScaledSurface, MapsLogicalToDevicePixelsOnce) {
    // Each device rectangle is the logical one times the ratio. For example, at 1.25, 10 becomes
    // 12.5, which rounds to 13, and 16 becomes 20.
    const struct {
        qreal Ratio;
        QRect Device;
    } cases[] = {{1, {10, 10, 16, 16}},
                 {1.25, {13, 13, 20, 20}},
                 {1.5, {15, 15, 24, 24}},
                 {2, {20, 20, 32, 32}}};
    for (const auto& c : cases) {
        QImage canvas(80, 80, QImage::Format_ARGB32_Premultiplied);
        // The painter works in logical units, but canvas.pixel reads device pixels.
        canvas.setDevicePixelRatio(c.Ratio);
        canvas.fill(Ground);
        TScaler scaler;
        {
            QPainter painter(&canvas);
            TxGraphics graphics(painter, QRect(10, 10, 16, 16), false, scaler.Function());
            EXPECT_EQ(graphics.DeviceRect(), c.Device) << c.Ratio;
            graphics.DrawBitmap(TxBitmap(64, 64, Red), QRect(10, 10, 16, 16));
        }
        EXPECT_EQ(scaler.Requests, std::vector<QSize>{c.Device.size()}) << c.Ratio;
        QRect red;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (canvas.pixel(x, y) == Red)
                    red |= QRect(x, y, 1, 1);
        EXPECT_EQ(red, c.Device) << c.Ratio;
    }
}

TEST_F(Painter, LogicalSizeIsStretchedOntoTheDeviceRectangle) {
    const TxBitmap bitmap(100, 100, Red);
    TxGraphics graphics(FPainter, QRect(5, 5, 50, 50), false, FScaler.Function());
    // A logical 100 x 100 fills the 50 x 50 device rectangle, so the whole bitmap is requested at
    // 50 x 50.
    graphics.SetLogicalSize(100, 100);
    graphics.DrawBitmap(bitmap, QRect(0, 0, 100, 100));
    EXPECT_EQ(FScaler.Requests, std::vector<QSize>{QSize(50, 50)});
    EXPECT_EQ(AreaOf(Red), QRect(5, 5, 50, 50));
    EXPECT_EQ(CountOf(Red), 50 * 50);
}

TEST_F(Painter, StretchesXAndYIndependently) {
    const TxBitmap bitmap(8, 8, Red);
    TxGraphics graphics(FPainter, QRect(0, 0, 40, 10), false, FScaler.Function());
    // A 10 x 10 logical area fills 40 x 10 device pixels, scaling x by 4 and y by 1. Logical (105,
    // 100, 5, 5) then becomes device (20, 0, 20, 5).
    graphics.SetLogicalRect(100, 100, 110, 110);
    graphics.DrawBitmap(bitmap, QRect(105, 100, 5, 5));
    EXPECT_EQ(FScaler.Requests, std::vector<QSize>{QSize(20, 5)});
    EXPECT_EQ(AreaOf(Red), QRect(20, 0, 20, 5));
}

TEST_F(Painter, ClipsDrawingToItsLogicalRectangle) {
    const TxBitmap bitmap(16, 16, Red);
    TxGraphics graphics(FPainter, QRect(10, 10, 16, 16), false, FScaler.Function());
    // Only the part inside the logical rectangle, 18 to 26 on each axis, is drawn.
    graphics.DrawBitmap(bitmap, QRect(18, 18, 16, 16));
    EXPECT_EQ(AreaOf(Red), QRect(18, 18, 8, 8));
}

TEST_F(Painter, NestedBracketsRestoreThePainterOnlyAtTheOutermostEnd) {
    FPainter.translate(3, 4);
    // The state is captured after a translation, so resetting to identity would not pass.
    const TPainterState before(FPainter);
    TxGraphics graphics(FPainter, QRect(10, 10, 16, 16), false, FScaler.Function());
    graphics.SetLogicalSize(100, 100);
    // Setting the logical size alone must not touch the painter.
    EXPECT_EQ(TPainterState(FPainter), before);

    graphics.BeginDraw();
    const TPainterState inside(FPainter);
    // The logical 100 x 100 covers the device rectangle (13, 14, 16, 16).
    EXPECT_EQ(FPainter.deviceTransform().map(QPointF(0, 0)), QPointF(13, 14));
    EXPECT_EQ(FPainter.deviceTransform().map(QPointF(100, 100)), QPointF(29, 30));
    EXPECT_TRUE(FPainter.hasClipping());
    graphics.BeginDraw();
    graphics.EndDraw();
    // A nested Begin/End pair, and a draw within the bracket, leave the outer bracket's state in
    // place.
    EXPECT_EQ(TPainterState(FPainter), inside);
    graphics.DrawBitmap(TxBitmap(4, 4, Red), QRect(0, 0, 50, 50));
    EXPECT_EQ(TPainterState(FPainter), inside);
    graphics.EndDraw();
    EXPECT_EQ(TPainterState(FPainter), before);
}

TEST_F(Painter, UnbufferedPainterLeavesItsTargetAsItWas) {
    // A clip set by the caller must survive.
    FPainter.setClipRect(QRect(0, 0, 40, 40));
    const TPainterState before(FPainter);
    {
        TxGraphics graphics(FPainter, QRect(10, 10, 16, 16), false, FScaler.Function());
        graphics.BeginDraw();
        graphics.EndDraw();
        graphics.Flush();
    }
    EXPECT_EQ(TPainterState(FPainter), before);
    EXPECT_EQ(CountOf(Ground), 60 * 60);
}

TEST_F(Painter, ErrorWhileDrawingStillRestoresThePainter) {
    const TPainterState before(FPainter);
    TxGraphics graphics(
        FPainter, QRect(10, 10, 16, 16), false,
        [](const TxBitmap&, int, int) -> const TxBitmap& { throw Exception("scaling failed"); });
    EXPECT_THROW(graphics.DrawBitmap(TxBitmap(4, 4, Red), QRect(10, 10, 16, 16)), Exception);
    EXPECT_EQ(TPainterState(FPainter), before);
}

TEST_F(Painter, EmptyBitmapDrawsNothing) {
    const TxBitmap empty("/nonexistent/W.gif");
    {
        TxGraphics graphics(
            FPainter, QRect(10, 10, 16, 16), false,
            [](const TxBitmap& bitmap, int, int) -> const TxBitmap& { return bitmap; });
        graphics.DrawBitmap(empty, QRect(10, 10, 16, 16));
    }
    EXPECT_EQ(CountOf(Ground), 60 * 60);
}

TEST_F(Painter, BufferedDrawingAppearsOnlyWhenFlushed) {
    const TxBitmap bitmap(8, 8, Red);
    // The object is on the heap so reset() can choose the moment it is destroyed, which is when
    // the buffer is written.
    auto graphics =
        std::make_unique<TxGraphics>(FPainter, QRect(20, 20, 20, 20), true, FScaler.Function());
    graphics->SetLogicalSize(10, 10);
    graphics->DrawBitmap(bitmap, QRect(0, 0, 5, 5));
    // Logical 5 x 5 out of 10 x 10 on a 20 x 20 device gives a 10 x 10 request.
    EXPECT_EQ(FScaler.Requests, std::vector<QSize>{QSize(10, 10)});
    FPainter.end();
    EXPECT_EQ(CountOf(Ground), 60 * 60);

    // The painter is active again before the graphics object is destroyed, because destruction
    // writes the buffer through it.
    FPainter.begin(&FCanvas);
    graphics.reset();
    EXPECT_EQ(AreaOf(Red), QRect(20, 20, 10, 10));
    // The buffer is copied whole: its untouched pixels replace the ground as well.
    EXPECT_EQ(CountOf(Ground), 60 * 60 - 20 * 20);
}

TEST_F(Painter, ExtTextOutFillsAndClipsToItsRectangle) {
    TxGraphics graphics(FPainter, QRect(0, 0, 60, 60), false, FScaler.Function());
    FPainter.setBackground(QColor(0, 0, 255));
    FPainter.setPen(Red);
    FPainter.setFont(QFont("Liberation Sans", 20));
    const QRect box(10, 10, 12, 30);
    // "MMMM" at 20 pt is far wider than the 12-pixel box, so any ink outside the box means
    // clipping failed.
    graphics.ExtTextOut(FPainter, 12, 12, TxGraphics::TextOpaque | TxGraphics::TextClipped, &box,
                        "MMMM", 4, nullptr);
    FPainter.end();
    int inkOutside = 0, inkInside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const QRgb p = FCanvas.pixel(x, y);
            if (box.contains(x, y))
                inkInside += qRed(p) > 0;
            else
                inkOutside += p != Ground;
        }
    EXPECT_GT(inkInside, 0);
    EXPECT_EQ(inkOutside, 0);
    EXPECT_EQ(FCanvas.pixel(10, 10), 0xFF0000FFu); // filled with the background
}
