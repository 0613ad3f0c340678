/*
 * Catches any exception escaping Qt's event delivery and shows its text in a critical message box
 * over the active window; that event then reports as unhandled.
 */
#include "app/Application.h"

#include "common/Exception.h"

#include <QMessageBox>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

QString CurrentExceptionText() {
    try {
        // Rethrows the exception being handled so the catch clauses pick its text by type; with
        // none active, std::terminate is called.
        throw;
    } catch (const Exception& error) {
        return QString::fromStdString(DisplayText(error.Message()));
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void ShowCurrentException() {
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Lorewick"),
                          CurrentExceptionText());
}
