#pragma once
#include <QLineEdit>
#include <QListView>

class TSearchEdit;

// The card list and its search box share the keyboard: navigation typed in the search box moves
// the list, and editing keys and characters typed in the list edit the search box. Each control
// passes the keys of its table to its partner without moving the focus; all other keys stay.

// The card list: one column of fixed-height rows in Arial, a vertical scroll bar always shown,
// no focus rectangle or hover highlight, and the current row lit also when inactive.
class TCardListView : public QListView {
    Q_OBJECT
public:
    explicit TCardListView(QWidget* parent);

    // Where editing keys and characters typed in the list go.
    TSearchEdit* Partner = nullptr;

signals:
    // A double click, after the list has made the clicked row current.
    void DblClick(Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The search box: Arial, no undo, the selection lit also when the box is inactive.
// Entered from another control, it cancels its selection.
class TSearchEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TSearchEdit(QWidget* parent);

    // Where navigation keys typed in the box go.
    TCardListView* Partner = nullptr;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// The main window's centre: the list above a strip that holds the search box on its bottom
// edge. The two controls are each other's partner.
class TCardListPanel : public QWidget {
    Q_OBJECT
public:
    explicit TCardListPanel(QWidget* parent);

    TCardListView* DataGrid;
    TSearchEdit* SearchEdit;
};

// The modifiers that a key passed to the other control carries along: Shift, Ctrl and Alt.
Qt::KeyboardModifiers KeyDataFromShift(Qt::KeyboardModifiers shift);
