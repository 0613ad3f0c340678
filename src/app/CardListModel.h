#pragma once
#include "app/CardList.h"

#include <QAbstractListModel>

class TDatabase;

// The rows of the card list as the list view sees them: one row per card, texts converted
// only when a row is drawn.
class TCardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Replaces every row by the cards of `database` in its enumeration order, in one reset.
    void Fill(const TDatabase* database);
    // Sorts the rows by name; the current row and every other kept index follow their card.
    void Sort();
    const TCardList& Cards() const { return FCards; }

private:
    TCardList FCards;
};
