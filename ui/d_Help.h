// The help window, THelpDlg: a small borderless window with the program's
// picture and three actions: open the manual (Manual.pdf), open the
// program's home page (about.html, shipped with it) and close. Created
// hidden at start-up, shown modally by the main window's Info button; it
// keeps its place between showings.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <string>

#include "controls/vop_scl.h"

class THelpDlg : public QDialog {
    Q_OBJECT
public:
    explicit THelpDlg(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* ShortName = nullptr;
    QLabel* MakerName = nullptr;
    QLabel* Street = nullptr;
    QLabel* Town = nullptr;
    QPushButton* HomepageButton = nullptr;
    QPushButton* HelpButton = nullptr;
    TBitMapBtn* CloseBttn = nullptr;

    // The program's folder, set by the main window before each showing.
    std::string ExeDir;
    // Where the manual and the home page lie: the program's folder, or the
    // shared folder of an installed program. Empty means ExeDir.
    std::string DocDir;

    void HelpButtonClick();
    void HomepageButtonClick();
    void CloseBttnClick();

    std::string ManualPath() const;
    std::string HomePagePath() const;
    // Opens a document or page in the program the desktop associates with
    // it, without waiting (tests replace it). Returns why it cannot (the
    // file is not there, no program for it was found), empty when it can.
    std::function<std::string(const std::string& path)> OpenDocument;
    // Says that a document cannot be opened (a message box; tests replace it).
    std::function<void(const QString& text)> ShowMessage;

protected:
    // Opens the document, or says why not, naming it and its file.
    void Open(const QString& what, const std::string& path);
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
