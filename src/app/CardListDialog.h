#pragma once
#include "history/CardListFile.h"

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QTreeWidget;

// The list of recent cards (Ctrl+H) or of favourites (Ctrl+Shift+H): a box that filters the
// list as one types (any part of the name, case and accents ignored) and the cards, each with
// its time. Enter, or a double click, chooses the selected card. A card the database no longer
// holds is shown greyed and cannot be chosen. The favourites' list also exports the names.
class TCardListDialog : public QDialog {
    Q_OBJECT
public:
    enum class TKind { Recent, Favourites };

    TCardListDialog(TKind kind, const std::vector<TCardEntry>& entries,
                    const std::function<bool(const std::string& id)>& known, QWidget* parent);

    // The identifier of the chosen card once the dialog is accepted.
    const std::string& ChosenId() const { return FChosen; }
    // The names of the shown cards (as filtered), one a line.
    QByteArray ExportText() const;
    // Writes ExportText through the atomic writer; raises ESaveError.
    void ExportTo(const QString& path) const;

    QLineEdit* FilterEdit = nullptr;
    QTreeWidget* Cards = nullptr;
    QPushButton* ExportButton = nullptr; // favourites only

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Filter(const QString& text);
    void Choose();
    void Export();

    std::string FChosen;
};

// Local time of an entry as the lists and "-recent" show it: "2026-12-13 09:12".
QString EntryTimeText(std::int64_t time);
// Favourites as the lists show them: by name.
std::vector<TCardEntry> ByName(std::vector<TCardEntry> entries);
