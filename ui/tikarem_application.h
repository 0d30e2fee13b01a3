// The application object. An error that leaves an event handler (a damaged
// example file at Start, say) must not end the program: it is caught where
// Qt hands the event over, shown in a message box, and the program goes on.
#pragma once

#include <QApplication>

#include <functional>

class TTikaremApplication : public QApplication {
public:
    TTikaremApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the text of a caught error (a message box; tests replace it).
    std::function<void(const QString& text)> ShowError;
};
