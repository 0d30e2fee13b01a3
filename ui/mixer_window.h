// The practice mixer's window (key M): a master fader, and one strip per part
// of the example loaded (volume, mute, solo), in the panel's look. Every move
// is handed on at once (Changed), so that it is heard while playing; the
// window keeps no levels of its own beyond what it shows.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "engine/practice_mixer.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;

// The practice windows' look: the main window's brushed dark panel, engraved
// captions, LCD-green values and lamp-coloured buttons.
QString PracticePanelStyleSheet();
void PaintPracticePanel(QWidget* widget);

class TMixerWindow : public QWidget {
    Q_OBJECT
public:
    explicit TMixerWindow(QWidget* parent = nullptr);

    // Shows these strips and levels; the title names the example.
    void ShowLevels(const QString& title, const std::vector<TMixerStrip>& strips, const TMixerLevels& levels);
    TMixerLevels Levels() const { return levels_; }

    // Called with the whole levels after each change the user makes.
    std::function<void(const TMixerLevels&)> Changed;

    // For tests and the keyboard: the strip of a channel, or null.
    struct TStripControls {
        int32_t Channel = -1; // -1: the master
        QLabel* Name = nullptr;
        QSlider* Volume = nullptr;
        QLabel* Value = nullptr;
        QPushButton* Mute = nullptr;
        QPushButton* Solo = nullptr;
    };
    const TStripControls* Strip(int32_t channel) const;
    const std::vector<TStripControls>& Strips() const { return strips_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TStripControls AddStrip(int32_t channel, const QString& name);
    void Edited(int32_t channel);

    QLabel* title_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    std::vector<TStripControls> strips_;
    TMixerLevels levels_;
    bool showing_ = false; // filling the controls: no Changed
};
