/*
 * Builds the recent or favourites dialog with one tree row per entry, each holding its card's
 * identifier and its name's sort key in item data. Typing hides rows whose key lacks the typed key
 * and makes the first shown, enabled row current. Choose takes the current row's identifier, and
 * Export writes the shown names.
 */
#include "app/CardListDialog.h"
#include "common/AtomicFile.h"
#include "common/Win1252.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Item data on column 0: the card's identifier, and the sort key that Filter searches.
constexpr int IdRole = Qt::UserRole;
constexpr int KeyRole = Qt::UserRole + 1;

} // namespace

QString EntryTimeText(std::int64_t time) {
    // The time is seconds since the epoch, shown in local time.
    return QDateTime::fromSecsSinceEpoch(time).toString("yyyy-MM-dd HH:mm");
}

std::vector<TCardEntry> ByName(std::vector<TCardEntry> entries) {
    // Names that compare equal keep their given order.
    std::stable_sort(entries.begin(), entries.end(), [](const TCardEntry& a, const TCardEntry& b) {
        return AnsiCompareText(a.Name, b.Name) < 0;
    });
    return entries;
}

TCardListDialog::TCardListDialog(TKind kind, const std::vector<TCardEntry>& entries,
                                 const std::function<bool(const std::string& id)>& known,
                                 QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(kind == TKind::Recent ? "Recent Cards" : "Favourites");
    FilterEdit = new QLineEdit(this);
    FilterEdit->setObjectName("FilterEdit");
    FilterEdit->setPlaceholderText("Filter");
    FilterEdit->setClearButtonEnabled(true);
    Cards = new QTreeWidget(this);
    Cards->setObjectName("Cards");
    Cards->setRootIsDecorated(false);
    Cards->setHeaderLabels({"Card", kind == TKind::Recent ? "Shown" : "Added"});
    Cards->header()->setStretchLastSection(false);
    Cards->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Cards->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (const TCardEntry& entry : entries) {
        auto* row =
            new QTreeWidgetItem(Cards, {AnsiToQString(entry.Name), EntryTimeText(entry.Time)});
        row->setData(0, IdRole, QByteArray::fromStdString(entry.Id));
        // The key is folded once per row, so filtering does not fold every name again on each
        // keystroke.
        row->setData(0, KeyRole, QByteArray::fromStdString(AnsiSortKey(entry.Name)));
        // An unknown card stays listed and filterable, but Filter never makes it current and
        // Choose refuses it.
        if (!known(entry.Id)) {
            row->setDisabled(true);
            row->setToolTip(0, "This card is not in the database.");
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Close, this);
    if (kind == TKind::Favourites) {
        ExportButton = buttons->addButton("Export...", QDialogButtonBox::ActionRole);
        connect(ExportButton, &QPushButton::clicked, this, &TCardListDialog::Export);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &TCardListDialog::Choose);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FilterEdit);
    layout->addWidget(Cards);
    layout->addWidget(buttons);
    resize(420, 480);

    connect(FilterEdit, &QLineEdit::textChanged, this, &TCardListDialog::Filter);
    connect(Cards, &QTreeWidget::itemActivated, this, &TCardListDialog::Choose);
    FilterEdit->installEventFilter(this);
    FilterEdit->setFocus();
    // An empty key is contained in every key, so this shows all rows and selects the first enabled
    // one.
    Filter({});
}

// Shows the rows whose name holds the text and selects the first that can be chosen.
void TCardListDialog::Filter(const QString& text) {
    // The typed text is folded like the stored keys, so it matches any part of a name with case
    // and accents ignored.
    const QByteArray wanted = QByteArray::fromStdString(AnsiSortKey(QStringToAnsi(text)));
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < Cards->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = Cards->topLevelItem(i);
        const bool shown = row->data(0, KeyRole).toByteArray().contains(wanted);
        row->setHidden(!shown);
        if (shown && !first && !row->isDisabled())
            first = row;
    }
    // When no shown row is enabled, `first` is null, no row is current, and Choose does nothing.
    Cards->setCurrentItem(first);
}

// Up, Down, Page Up and Page Down typed in the filter box move in the list.
bool TCardListDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FilterEdit && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        const int key = press->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
            key == Qt::Key_PageDown) {
            // The tree gets its own copy of the key, and returning true keeps the line edit from
            // also handling it.
            QKeyEvent copy(QEvent::KeyPress, key, press->modifiers());
            QCoreApplication::sendEvent(Cards, &copy);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TCardListDialog::Choose() {
    const QTreeWidgetItem* row = Cards->currentItem();
    // Enter or a double click on a hidden or disabled row leaves the dialog open.
    if (!row || row->isHidden() || row->isDisabled())
        return;
    FChosen = row->data(0, IdRole).toByteArray().toStdString();
    accept();
}

QByteArray TCardListDialog::ExportText() const {
    QByteArray text;
    for (int i = 0; i < Cards->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = Cards->topLevelItem(i);
        // The export follows the current filter; each name is UTF-8 and ends in a newline.
        if (!row->isHidden())
            text += row->text(0).toUtf8() + '\n';
    }
    return text;
}

void TCardListDialog::ExportTo(const QString& path) const {
    TAtomicFile file(path);
    // An ESaveError from writing or committing passes to Export, which shows it.
    file.Write(ExportText());
    file.Commit();
}

void TCardListDialog::Export() {
    const QString path = QFileDialog::getSaveFileName(this, "Export Favourites",
                                                      QDir::homePath() + "/favourites.txt",
                                                      "Text files (*.txt);;All files (*)");
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty())
        return;
    try {
        ExportTo(path);
    } catch (const ESaveError& error) {
        QMessageBox::warning(this, "Lorewick",
                             "Cannot save file \"" + path + "\". " +
                                 QString::fromLocal8Bit(error.Message()));
    }
}
