/*
 * Shows a query box, a help button, a count label and a list of the cards a query finds. Each edit
 * of the query re-parses it and runs it through a TCardFinder that is built from the card list on
 * first use. The results are row numbers into that card list, which the panel and its model hold
 * by reference, so the list must outlive both. Enter or a double-click emits ShowRequested with
 * the current card and whether Ctrl is held; Esc emits CloseRequested.
 */
#include "app/FindPanel.h"

#include "common/ExtUtils.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "find/Query.h"

#include <QAbstractListModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QToolButton>

// The found cards as rows of display names.
class TFindResultsModel : public QAbstractListModel {
public:
    // Keeps only a reference to the card list: every row of this model is an index into that
    // list's rows.
    TFindResultsModel(const TCardList& cards, QObject* parent)
        : QAbstractListModel(parent), FCards(cards) {}

    // A full reset, so views drop their indexes into the old results before the new ones are
    // shown.
    void SetFound(std::vector<int> found) {
        beginResetModel();
        FFound = std::move(found);
        endResetModel();
    }
    // Maps a result row to the card list row stored for it, then to that row's item; `row` must
    // lie inside the results.
    const TDataItem* Item(int row) const { return FCards.Row(FFound[row]).Item; }

    // A flat list: any valid parent has no children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(FFound.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // The row's text is converted with AnsiToQString; every role other than the display role
        // gives an empty value.
        return AnsiToQString(FCards.Row(FFound[index.row()]).Text);
    }

private:
    const TCardList& FCards;
    std::vector<int> FFound;
};

namespace {

// The English locale groups digits with commas whatever the system locale is, so 12345 becomes
// "12,345".
QString Thousands(int number) {
    return QLocale(QLocale::English).toString(number);
}

} // namespace

QString FindHelpText() {
    return "Words find cards whose name holds each of them, also inside a word; case and "
           "accents do not matter.\n\n"
           "\"two words\"\ta phrase\n"
           "!\"Exact Name\"\tthe whole name\n"
           "o:draw\trules text without reminder text (also oracle:)\n"
           "fo:untap\trules text with reminder text\n"
           "ru:sickness\trulings\n"
           "t:creature\ttype line (also type:)\n"
           "e:or\tset (also set:)\n"
           "r:rare\trarity: c, u, r, m or the word (also rarity:)\n"
           "c:rw\tall of these colours: w u b r g (also color:, colour:)\n"
           "c:c, c:m\tcolourless; two or more colours\n"
           "mv<=2\tmana value (also cmc); = != < <= > >=\n"
           "pow>3, tou=1\tpower, toughness; * and X match no comparison\n\n"
           "Terms side by side must all hold; \"or\" between terms, \"-\" before a term for "
           "not, parentheses to group:\n"
           "t:creature (c:r or c:g) -o:\"can't block\" mv<=3";
}

TFindPanel::TFindPanel(const TCardList& cards, QWidget* parent) : QWidget(parent), FCards(cards) {
    setObjectName("FindPanel");
    QueryEdit = new QLineEdit(this);
    QueryEdit->setObjectName("FindQuery");
    QueryEdit->setAccessibleName("Find query");
    QueryEdit->setPlaceholderText("t:creature c:r mv<=2");
    QueryEdit->setClearButtonEnabled(true);
    HelpButton = new QToolButton(this);
    HelpButton->setText("?");
    HelpButton->setToolTip("How to write a query");
    HelpButton->setAccessibleName("How to write a query");
    CountLabel = new QLabel(this);
    CountLabel->setWordWrap(true);
    CountLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Results = new QListView(this);
    Results->setObjectName("FindResults");
    Results->setAccessibleName("Cards found");
    Results->setUniformItemSizes(true);
    Results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FModel = new TFindResultsModel(FCards, this);
    Results->setModel(FModel);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(QueryEdit, 0, 0);
    layout->addWidget(HelpButton, 0, 1);
    layout->addWidget(CountLabel, 1, 0, 1, 2);
    layout->addWidget(Results, 2, 0, 1, 2);
    // Focusing the panel puts the focus in the query box.
    setFocusProxy(QueryEdit);

    connect(QueryEdit, &QLineEdit::textChanged, this, &TFindPanel::QueryChanged);
    connect(HelpButton, &QToolButton::clicked, this, &TFindPanel::ShowHelp);
    // Ctrl is read when the double-click arrives, not from the click itself.
    connect(Results, &QListView::doubleClicked, this, [this] {
        if (const TDataItem* item = CurrentItem())
            emit ShowRequested(item, QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
    });
    // Both the box and the list are filtered, so Enter, Esc and the paging keys act the same in
    // either.
    QueryEdit->installEventFilter(this);
    Results->installEventFilter(this);
}

TFindPanel::~TFindPanel() = default;

// The fields are read the first time something is to be found, not at start: the lookups
// never wait for them.
void TFindPanel::BuildCards() {
    // Built once; only Reset makes the next query build it again.
    if (FFinder)
        return;
    std::vector<const TDataItem*> items;
    items.reserve(static_cast<std::size_t>(FCards.Count()));
    for (int row = 0; row < FCards.Count(); ++row)
        items.push_back(FCards.Row(row).Item);
    // Finder results are positions in this vector, which are the same as the row numbers of FCards
    // that the model expects.
    FFinder = std::make_unique<TCardFinder>(items);
}

void TFindPanel::Refresh() {
    QueryChanged();
}

// Clears the shown results and drops the finder, so the next query builds it from the card list as
// it is then.
void TFindPanel::Reset() {
    FModel->SetFound({});
    FFinder.reset();
}

void TFindPanel::QueryChanged() {
    BuildCards();
    const std::string text = QueryText(QueryEdit->text());
    // A query made only of spaces and tabs clears both the list and the status.
    if (!FFinder || text.find_first_not_of(" \t") == std::string::npos) {
        ShowResults({}, "");
        return;
    }
    TQueryNode query;
    try {
        query = ParseQuery(text, true);
    } catch (const TQueryError& error) {
        // The results of the last readable query stay; the message says what is wrong.
        CountLabel->setText(QString::fromStdString(error.Message()));
        return;
    }
    std::vector<int> found = FFinder->Find(query);
    // For example, 3 hits among 12345 cards reads "3 of 12,345 cards".
    QString status = QString("%1 of %2 cards")
                         .arg(Thousands(static_cast<int>(found.size())), Thousands(FCards.Count()));
    if (const std::string note = FFinder->IndexNote(query); !note.empty()) {
        // Static: the notice is given at most once per process, across all panels, while the label
        // repeats the note for every query.
        static bool told = false;
        if (!told)
            Notice(QString::fromStdString(note));
        told = true;
        status += "\n" + QString::fromStdString(note);
    }
    ShowResults(std::move(found), status);
}

void TFindPanel::ShowResults(std::vector<int> found, const QString& status) {
    FModel->SetFound(std::move(found));
    CountLabel->setText(status);
    // Selecting the first hit lets Enter show it without first moving in the list.
    if (FModel->rowCount() > 0)
        Results->setCurrentIndex(FModel->index(0));
}

const TDataItem* TFindPanel::CurrentItem() const {
    const QModelIndex current = Results->currentIndex();
    return current.isValid() ? FModel->Item(current.row()) : nullptr;
}

void TFindPanel::ShowHelp() {
    QMessageBox box(QMessageBox::NoIcon, "Find", FindHelpText(), QMessageBox::Ok, this);
    box.exec();
}

bool TFindPanel::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends ShortcutOverride before KeyPress; accepting it makes the key arrive as a key press
    // instead of firing a shortcut.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const bool mine = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter ||
                          key.key() == Qt::Key_Escape;
        if (event->type() == QEvent::ShortcutOverride) {
            // Enter and Esc belong to the panel here, not to the main window's actions.
            if (mine)
                event->accept();
            // Returning false lets the override event go on, so the KeyPress that follows reaches
            // this filter.
            return false;
        }
        return HandleKey(watched, key);
    }
    return QWidget::eventFilter(watched, event);
}

bool TFindPanel::HandleKey(QObject* watched, const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const TDataItem* item = CurrentItem())
            emit ShowRequested(item, key.modifiers() & Qt::ControlModifier);
        // The key is taken even when nothing is selected, so it never reaches the main window.
        return true;
    case Qt::Key_Escape:
        emit CloseRequested();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Typed in the query box, they move in the results.
        if (watched == QueryEdit) {
            // A copy is sent to the list so that its current row moves; returning true keeps the
            // key out of the line edit. The same keys pressed in the list itself keep their
            // default handling.
            QKeyEvent copy(key.type(), key.key(), key.modifiers());
            QCoreApplication::sendEvent(Results, &copy);
            return true;
        }
        return false;
    default:
        return false;
    }
}
