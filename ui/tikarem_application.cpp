/*
 * Catches any exception thrown while an event is delivered, shows its text through ShowError, and
 * returns false so the program goes on.
 */
#include "tikarem_application.h"

#include <QMessageBox>

#include <exception>

TTikaremApplication::TTikaremApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The message box uses the active window as parent, or none when no window is active.
    ShowError = [](const QString& text) {
        QMessageBox::critical(activeWindow(), QStringLiteral("Tikarem"), text);
    };
}

bool TTikaremApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowError(QString::fromUtf8(error.what()));
    } catch (...) {
        // An exception that is not a std::exception has no text of its own, so a fixed message is
        // shown instead.
        ShowError(QStringLiteral("An unknown error occurred."));
    }
    // The event then counts as not handled.
    return false;
}
