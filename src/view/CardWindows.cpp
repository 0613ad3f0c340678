#include "view/CardWindows.h"
#include "data/Data.h"
#include "view/PageAccessible.h"
#include "view/WInfo.h"
#include <QLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

TCardWindows::TCardWindows(QWidget* mainWindow) : FMainWindow(mainWindow) {}

// The card windows refer to this registry while they live: they end first.
TCardWindows::~TCardWindows() {
    CloseAllCardWindows();
}

TInfoForm* TCardWindows::ShowCard(const TDataItem& item, bool newWindow, bool activate) {
    TInfoForm* window = newWindow ? NewCardWindow(item.Id()) : GetCardWindow(item.Id());
    window->SetItem(&item);
    if (newWindow || activate)
        window->ShowActive();
    else
        window->ShowInactive();
    // The focus mostly stays in the main window: screen readers hear the card all the same.
    AnnouncePage(*window->RichView());
    return window;
}

TInfoForm* TCardWindows::OpenCard(const std::string& id) {
    const TDataItem* item = Database() ? Database()->FindItem(id) : nullptr;
    return item ? ShowCard(*item, true, true) : nullptr;
}

// The main window's outer frame; windows dock to its top-right corner and cascade from it.
QRect TCardWindows::MainFrame() const {
    return FMainWindow ? FMainWindow->frameGeometry() : QRect();
}

QSize TCardWindows::MainSize() const {
    return FMainWindow ? FMainWindow->size() : QSize();
}

QPoint TCardWindows::DockPosition() const {
    return MainFrame().topLeft() + QPoint(MainFrame().width(), 0);
}

void TCardWindows::UseWidthOfMainWindowOnFirstUse() {
    if (FWidth == 0)
        FWidth = 2 * MainSize().width();
}

bool TCardWindows::CascadePositionTaken(QPoint candidate) const {
    for (int i = 0; i < FWindows.Count(); ++i) {
        if (FWindows.Objects(i)->Holds(candidate))
            return true;
    }
    return false;
}

void TCardWindows::Register(TInfoForm& window) {
    FWindows.Add(window.Key(), &window);
    connect(&window, &TInfoForm::LinkClicked, this, &TCardWindows::LinkClicked);
}

void TCardWindows::Unregister(TInfoForm& window) {
    if (FReusable == &window)
        FReusable = nullptr;
    FWindows.Remove(window.Key());
    if (window.Docked())
        CloseDock();
}

// The main window grows by the card's width; its list keeps its own.
void TCardWindows::OpenDock() {
    if (!FDockArea->isHidden() || !FMainWindow)
        return;
    // Showing the area may already stretch the window to its layout's new minimum.
    const QSize before = FMainWindow->size();
    FDockArea->setFixedWidth(FWidth);
    FDockArea->show();
    FMainWindow->resize(before.width() + FWidth, before.height());
}

void TCardWindows::CloseDock() {
    if (!FDockArea || FDockArea->isHidden())
        return;
    FDockArea->hide();
    if (!FMainWindow)
        return;
    // The window's minimum still counts the area until the layouts between them are redone,
    // from the inside out.
    for (QWidget* widget = FDockArea->parentWidget(); widget;
         widget = widget == FMainWindow ? nullptr : widget->parentWidget())
        if (QLayout* layout = widget->layout()) {
            layout->invalidate();
            layout->activate();
        }
    FMainWindow->resize(FMainWindow->width() - FDockArea->width(), FMainWindow->height());
}

void TCardWindows::MainWindowFramed(QSize unframed) {
    // A card view shown inside the main window is not part of the width cards take after.
    const int dock = FDockArea && !FDockArea->isHidden() ? FDockArea->width() : 0;
    const QSize early(2 * (unframed.width() - dock), unframed.height());
    // A width set after the main window had its frame stays; at a fractional scale the early
    // width may come back from the device pixels a pixel off, which the card's width doubles.
    if (std::abs(FWidth - early.width()) > 2)
        return;
    FWidth = 2 * (MainSize().width() - dock);
    // Only the reusable window can be there yet. It is made anew rather than resized: a resize
    // of a window the window manager may not have framed yet lands its frame a title bar high,
    // while a window made now docks as after a normal start.
    if (FReusable && !FReusable->Docked()) {
        const std::string key = FReusable->Key();
        const TDataItem* item = FReusable->Item();
        const bool shown = FReusable->isVisible();
        delete FReusable;
        TInfoForm* window = GetCardWindow(key);
        window->SetItem(item);
        if (shown)
            window->ShowInactive();
    }
    if (dock == early.width() && FMainWindow) {
        FDockArea->setFixedWidth(FWidth);
        FMainWindow->resize(FMainWindow->width() - dock + FWidth, FMainWindow->height());
    }
}

void TCardWindows::SetCardDock(QWidget* area) {
    FDockArea = area;
    if (!area)
        return;
    if (!area->layout()) {
        auto* layout = new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    area->hide();
}

void TCardWindows::SetPageZoom(int steps) {
    constexpr int MinZoomSteps = -5;
    constexpr int MaxZoomSteps = 10;
    steps = std::clamp(steps, MinZoomSteps, MaxZoomSteps);
    if (steps == FZoomSteps)
        return;
    FZoomSteps = steps;
    for (int i = 0; i < FWindows.Count(); ++i)
        FWindows.Objects(i)->ComposePage();
}

TInfoForm* TCardWindows::GetCardWindow(const std::string& id) {
    TInfoForm* window = nullptr;
    if (FWindows.TryGetObject(id, window))
        return window;
    UseWidthOfMainWindowOnFirstUse();
    if (FReusable) {
        FReusable->SetItem(nullptr);
        FReusable->Rekey(id);
        return FReusable;
    }
    window = new TInfoForm(*this, id, FDockArea);
    FReusable = window;
    if (!FDockArea) {
        window->Place(DockPosition());
        window->resize(FWidth, MainSize().height());
    }
    return window;
}

TInfoForm* TCardWindows::NewCardWindow(const std::string& id) {
    TInfoForm* window = nullptr;
    if (FWindows.TryGetObject(id, window))
        return window;
    UseWidthOfMainWindowOnFirstUse();
    const QPoint position = FindCascadePosition();
    window = new TInfoForm(*this, id);
    window->Place(position);
    window->resize(FWidth, MainSize().height());
    return window;
}

void TCardWindows::Rehearse(const TDataItem& item) {
    TInfoForm window(*this, std::string());
    window.resize(FWidth > 0 ? FWidth : 2 * MainSize().width(), MainSize().height());
    window.Rehearse(item);
}

QPoint TCardWindows::FindCascadePosition() const {
    const QPoint origin = DockPosition();
    QPoint base = origin;
    QPoint candidate = origin;
    for (;;) {
        candidate += QPoint(30, 20);
        if (candidate.y() - origin.y() > 200) {
            base.rx() += 20;
            candidate = base;
        }
        if (base.x() - origin.x() > 300) {
            base = QPoint(origin.x(), base.y() + 20);
            candidate = base;
        }
        if (base.y() - origin.y() > 200)
            return origin;
        if (!CascadePositionTaken(candidate))
            return candidate;
    }
}

void TCardWindows::CloseAllCardWindows() {
    while (FWindows.Count() > 0)
        delete FWindows.Objects(0);
}
