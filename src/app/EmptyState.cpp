#include "app/EmptyState.h"

#include "common/Exception.h"
#include "data/Data.h"
#include "data/xLib.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QVBoxLayout>
#include <sys/stat.h>
#include <vector>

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

bool Exists(const std::string& path, bool folder) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) == folder;
}

// What is wrong, in plain words where a folder or a file is simply not there; a file that
// exists but cannot be read keeps the load's own detail (the parse error's line and reason).
std::string Problem(const std::string& loadError) {
    if (loadError.empty())
        return "The database holds no cards.";
    if (!Exists(DataDir(), true))
        return "This folder does not exist.";
    std::vector<std::string> missing;
    for (const std::string& name : DatabaseFileNames())
        if (!Exists(DataDir() + name, false))
            missing.push_back(name);
    // The load stops at its first failure: a damaged file before a missing one keeps its say.
    if (missing.empty() || loadError.find(DataDir() + missing[0]) == std::string::npos)
        return DisplayText(loadError);
    if (missing.size() == 1)
        return "The database file " + missing[0] + " is not in this folder.";
    std::string names;
    for (size_t i = 0; i < missing.size(); ++i)
        names += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    return "The database files " + names + " are not in this folder.";
}

} // namespace

std::string EmptyStateText(const std::string& loadError) {
    const std::string folder = ImportFolder();
    return "No cards to show.\n\nData folder: " + DataDir() + "\n" + Problem(loadError) +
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
