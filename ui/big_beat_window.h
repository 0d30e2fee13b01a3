// The big beat (B or F11): the beat of the bar as a large number, the bar's
// beats as a row of large lamps in the panel's colours (accent red, plain
// blue, muted amber), the tempo and the example's caption; readable from
// across the room. It resizes with its window and goes full screen with F11
// (Escape comes back). It shows what the main window's lamps are told.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class TBigBeatWindow : public QWidget {
    Q_OBJECT
public:
    explicit TBigBeatWindow(QWidget* parent = nullptr);

    // What plays: the caption, beats to a bar (1 ... 16) and the tempo.
    void SetExample(const QString& caption, int32_t beatsPerBar);
    void SetTempo(int32_t tempo);
    // A lamp lit: the lamp's number as the main window has it (1 ... 16,
    // counting on through the bars of a pass), accented or in a muted bar.
    void Beat(int32_t lampNo, bool accented, bool muted);
    // The lit lamp goes dark (the number stays, dimmed).
    void Off();

    // For tests: the beat shown (1 ... beats to a bar; 0 before the first),
    // the lit lamp (0-based, -1 none) and its colour.
    int32_t BeatShown() const { return beat_; }
    int32_t LitLamp() const { return lit_; }
    QColor LitColor() const { return litColor_; }
    int32_t BeatsPerBar() const { return beatsPerBar_; }
    // Full screen by F11 (the window manager's state may lag behind).
    bool FullScreenShown() const { return fullScreen_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FullScreen(bool on);

    bool fullScreen_ = false;
    QRect normalGeometry_;
    QString caption_;
    int32_t beatsPerBar_ = 4;
    int32_t tempo_ = 0;
    int32_t beat_ = 0;
    int32_t lit_ = -1;
    QColor litColor_;
};
