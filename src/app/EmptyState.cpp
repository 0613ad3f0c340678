#include "app/EmptyState.h"

#include "common/Exception.h"
#include "data/xLib.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The folder an import should fill: the data folder itself when it was given or lies beside
// the program; otherwise (found in the user's or a shipped read-only folder, or nowhere) the
// user's own folder, which "-import" fills and which wins over the shipped ones.
std::string ImportFolder() {
    const std::string data = DataDir();
    const bool found = data == UserDataDir() || data == ShippedDataDir();
    return found && data != AppDir() + "Data/" ? UserDataDir() : data;
}

// A shell word: single quotes around it, each quote inside written as '\''.
std::string ShellQuoted(const std::string& text) {
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::string ImportCommand(const std::string& folder) {
    if (folder == UserDataDir())
        return "lorewick -import";
    return "lorewick -import -data " + ShellQuoted(folder);
}

} // namespace

std::string EmptyStateText(const std::string& loadError) {
    const std::string folder = ImportFolder();
    return "No cards to show.\n\nData folder: " + DataDir() + "\n" +
           (loadError.empty() ? std::string("The database holds no cards.")
                              : DisplayText(loadError)) +
           "\n\nTo import the card files, put oracle/ORT110-01-03.txt, oracle/ORUnglued.txt, "
           "oracle/ORPortal.txt, cardindex/index.txt and summary/rule-cards.html into " +
           folder + " and run:\n" + ImportCommand(folder) + "\n";
}

void ShowEmptyState(QAbstractScrollArea& list, const std::string& text) {
    QWidget* viewport = list.viewport();
    auto* label = viewport->findChild<QLabel*>("EmptyState", Qt::FindDirectChildrenOnly);
    if (!label) {
        if (text.empty())
            return;
        label = new QLabel(viewport);
        label->setObjectName("EmptyState");
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setMargin(6);
        (new QVBoxLayout(viewport))->addWidget(label);
        viewport->layout()->setContentsMargins(0, 0, 0, 0);
    }
    label->setText(QString::fromStdString(text));
    label->setVisible(!text.empty());
}
