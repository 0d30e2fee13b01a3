// TBitMapBtn, the picture button: draws each state as one frame of a
// picture strip and can act as a toggle button.
#pragma once

#include <QPixmap>
#include <QString>

#include "bit_btn_component.h"

// Picture button. Each state is one frame of a picture strip:
//  - Bitmap (while BitName is empty), two frames: normal, then held down
//    (also shown for the checked state);
//  - the named picture BitName, four frames: normal, (unused), held down,
//    checked.
// A missing named picture falls back to Bitmap; with no picture at all the
// button shows its background colour.
class TBitMapBtn : public TBitBtnComponent {
    Q_OBJECT
public:
    explicit TBitMapBtn(QWidget* parent = nullptr);
    ~TBitMapBtn() override;

    static constexpr int MaxBitNameLength = 30;

    // Name of a picture resource that replaces Bitmap (at most 30 characters;
    // a longer name is cut).
    QString BitName() const { return bitName_; }
    void SetBitName(const QString& name);

    // Assigning a picture at run time: the button takes a copy, fires
    // OnChange, and when the picture is not empty becomes half its width
    // wide and its height high. Every later change fires OnChange as well.
    const QPixmap& Bitmap() const { return bitmap_; }
    void SetBitmap(const QPixmap& picture);
    // Takes a picture as a stored window description does: no size change,
    // and no OnChange unless SetBitmap has attached the button before.
    void LoadBitmap(const QPixmap& picture);

    bool Visible() const { return isVisible(); }
    void SetVisible(bool visible) { setVisible(visible); }

    // The frame of the current picture source drawn for a state, and the
    // number of frames of that source (2 for Bitmap, 4 for a named picture).
    int FrameIndex(TBitBtnKind kind) const;
    int FrameCount() const;

    TNotifyEvent OnChange;

protected:
    void PaintState(QPainter& painter, TBitBtnKind kind) override;
    TBitBtnKind StateAfterRelease(TBitBtnKind state) const override;
    void ApplyBitBtnKind(TBitBtnKind kind) override;
    void NotifyParent() override;

private:
    void PictureChanged();
    QPixmap NamedPicture() const;

    QString bitName_;
    QPixmap bitmap_;
    bool changeAttached_ = false;
};
