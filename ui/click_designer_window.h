// The click designer's window ("New click...", "Edit click..."): beats and
// beat unit, groupings, a lamp per beat whose level a click cycles (accent,
// normal, soft, silent, as on drum machines) with its subdivision below it,
// a second voice for polyrhythms, the sounds, the tempo and the title. In the
// mixer's skinned look.
//
// The window only edits a design: previewing and saving are the main
// window's, through the callbacks. While the preview runs, every change is
// handed on at once, so that it is heard.
#pragma once

#include <QWidget>

#include <array>
#include <functional>

#include "engine/click_design.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TClickDesignerWindow : public QWidget {
    Q_OBJECT
public:
    explicit TClickDesignerWindow(QWidget* parent = nullptr);

    // Shows a design to edit; the heading says what it is ("New click").
    void SetDesign(const TClickDesign& design, const QString& heading);
    const TClickDesign& Design() const { return design_; }

    // The preview's state as the main window knows it (a Stop there ends it).
    void SetPreviewing(bool previewing);
    bool Previewing() const { return previewing_; }
    // A line under the buttons: what was saved, or why not.
    void ShowStatus(const QString& text, bool failure);

    // Start (or restart with a changed design) and stop the preview; save.
    std::function<void(const TClickDesign&)> Preview;
    std::function<void()> StopPreview;
    std::function<void(const TClickDesign&)> Save;

    // The controls, for the keyboard's focus and for tests.
    struct TControls {
        QLineEdit* Title = nullptr;
        QSpinBox* Tempo = nullptr;
        QSpinBox* Beats = nullptr;
        QComboBox* Unit = nullptr;
        QLineEdit* Groups = nullptr;
        std::array<QPushButton*, MaxDesignBeats> Levels{};
        std::array<QPushButton*, MaxDesignBeats> Subdivisions{};
        QComboBox* Sound = nullptr;
        QComboBox* Poly = nullptr;
        QComboBox* PolySound = nullptr;
        QPushButton* Play = nullptr;
        QPushButton* SaveButton = nullptr;
        QLabel* Status = nullptr;
    };
    const TControls& Controls() const { return controls_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildBeatRow(class QGridLayout* grid);
    // Shows design_ in every control, without handing anything on.
    void ShowDesign();
    // design_ changed by the user: shown, and heard when previewing.
    void Edited();

    TClickDesign design_;
    TControls controls_;
    QLabel* heading_ = nullptr;
    bool showing_ = false;
    bool previewing_ = false;
};
