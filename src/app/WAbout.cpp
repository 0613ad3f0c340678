/*
 * Builds the plain text of the About box and shows it, without blocking, with the program's icon
 * over a parent window.
 */
#include "app/WAbout.h"

#include "app/WindowIdentity.h"
#include "common/FileNames.h"
#include "data/xLib.h"

#include <QMessageBox>

QString AboutText(int cardCount) {
    // LOREWICK_VERSION must be a string literal, since it is joined to the literals around it at
    // compile time; only exactly 1 is singular, so 0 gives "0 cards".
    return QStringLiteral("Lorewick " LOREWICK_VERSION "\n"
                          "A desktop reference for the cards of a collectible card game.\n\n"
                          "Free software under the GNU General Public License, version 3 or "
                          "later (GPL-3.0-or-later).\n\n"
                          "Data folder: ") +
           FileNameToQString(DataDir()) + "\n" +
           (cardCount == 1 ? QStringLiteral("1 card") : QString::number(cardCount) + " cards");
}

void ShowAbout(QWidget* parent, int cardCount) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Lorewick"),
                                AboutText(cardCount), QMessageBox::Ok, parent);
    box->setIconPixmap(ProgramIcon().pixmap(64, 64));
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Since open() returns at once, the box frees itself on close rather than here.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
