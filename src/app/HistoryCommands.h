#pragma once
#include <QObject>

class QAction;
class TMainForm;

// The main window's commands of the recent cards and the favourites: the keys Ctrl+H and
// Ctrl+Shift+H (the menus keep their fixed entries), "Clear History" in the Help menu, and Alt+Left
// and Alt+Right in the list and search box, which step the docked card window back and forward. The
// lists are written when the program ends. A child of the window.
class THistoryCommands : public QObject {
    Q_OBJECT
public:
    explicit THistoryCommands(TMainForm& form);
    ~THistoryCommands() override;

    void ShowRecent();
    void ShowFavourites();

    QAction* aRecent = nullptr;
    QAction* aFavourites = nullptr;
    QAction* aClearHistory = nullptr;

private:
    void ShowList(bool favourites);
    TMainForm& FForm;
};
