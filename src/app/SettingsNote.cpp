/*
 * Reports a failed settings save twice, as a Notice line and as a warning box; the function
 * returns at once, without waiting for the box to be answered.
 */
#include "app/SettingsNote.h"

#include "common/Exception.h"
#include "common/ExtUtils.h"

#include <QMessageBox>

void ShowSettingsNotSaved(QWidget* parent, const std::string& failure) {
    const QString reason = QString::fromStdString(DisplayText(failure));
    Notice("the settings cannot be saved (" + reason +
           "); the program runs with the settings it read and tries again at the next save.");
    auto* note = new QMessageBox(QMessageBox::Warning, "Lorewick",
                                 "Changes to the settings cannot be saved.\n\n" + reason +
                                     "\n\nLorewick runs with the settings it read and tries "
                                     "again when the preferences are saved.",
                                 QMessageBox::Ok, parent);
    note->setObjectName("SettingsNotSaved");
    note->setModal(false);
    // Being modeless and deleted on close, the box frees itself once dismissed, and no pointer to
    // it is kept.
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->show();
}
