#pragma once
#include "app/CardList.h"
#include "find/CardFinder.h"

#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QToolButton;
class TDataItem;
class TFindResultsModel;

// The find panel: a query box, a line saying how many cards it finds, and the found cards
// in the card list's order, updated on every keystroke. It reads the main window's sorted
// rows (`cards`) and keeps the cards' fields, built the first time it finds; it never changes
// the main window's list or search box: it only asks for cards to be shown and for being
// closed.
class TFindPanel : public QWidget {
    Q_OBJECT
public:
    TFindPanel(const TCardList& cards, QWidget* parent);
    ~TFindPanel() override;

    QLineEdit* QueryEdit = nullptr;
    QLabel* CountLabel = nullptr;
    QListView* Results = nullptr;
    QToolButton* HelpButton = nullptr;

    // The card of the current result, or null.
    const TDataItem* CurrentItem() const;
    // Runs the query in the box again (also builds the fields when they are missing).
    void Refresh();
    // The rows are about to be filled again: the fields are read afresh at the next find.
    void Reset();

signals:
    // Enter or a double click (newWindow false), Ctrl+Enter or Ctrl with a double click (true).
    void ShowRequested(const TDataItem* item, bool newWindow);
    // Esc.
    void CloseRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildCards();
    void QueryChanged();
    void ShowResults(std::vector<int> found, const QString& status);
    void ShowHelp();
    bool HandleKey(QObject* watched, const QKeyEvent& key);

    const TCardList& FCards;
    std::unique_ptr<TCardFinder> FFinder;
    TFindResultsModel* FModel = nullptr;
};

// The language in short, as the help box shows it.
QString FindHelpText();
