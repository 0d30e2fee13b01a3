/*
 * Draws the picture button by cutting one frame out of a picture strip, preferring the named
 * picture over Bitmap. Releases return to the normal state unless the button is a toggle.
 * SetBitmap attaches OnChange for good, and LoadBitmap fires it only after that.
 */
#include "bit_map_btn.h"

#include "qt/named_picture.h"

#include <QPainter>

TBitMapBtn::TBitMapBtn(QWidget* parent) : TBitBtnComponent(parent) { resize(22, 21); }

TBitMapBtn::~TBitMapBtn() = default;

void TBitMapBtn::SetBitName(const QString& name)
{
    // Cutting before comparing makes a name that differs only past its 30th character a no-op.
    const QString stored = name.left(MaxBitNameLength);
    if (stored == bitName_)
        return;
    bitName_ = stored;
    update();
}

void TBitMapBtn::SetBitmap(const QPixmap& picture)
{
    changeAttached_ = true;
    bitmap_ = picture;
    PictureChanged();
    if (!bitmap_.isNull()) {
        const QSize size = PictureSize(bitmap_);
        // Halved because Bitmap holds two frames side by side: a 44 x 21 picture gives a 22 x 21
        // button.
        resize(size.width() / 2, size.height());
    }
    update();
}

void TBitMapBtn::LoadBitmap(const QPixmap& picture)
{
    bitmap_ = picture;
    if (changeAttached_)
        PictureChanged();
    else
        update();
}

void TBitMapBtn::PictureChanged()
{
    update();
    if (OnChange)
        OnChange(this);
}

QPixmap TBitMapBtn::NamedPicture() const
{
    if (bitName_.isEmpty())
        return QPixmap();
    return LoadNamedPicture(bitName_);
}

int TBitMapBtn::FrameCount() const { return NamedPicture().isNull() ? 2 : 4; }

int TBitMapBtn::FrameIndex(TBitBtnKind kind) const
{
    // With Bitmap alone only bkUpBtn gets frame 0; every other state, disabled and flat included,
    // gets the held-down frame.
    if (FrameCount() == 2)
        return kind == bkUpBtn ? 0 : 1;
    switch (kind) {
    case bkDownBtn:
        return 2;
    case bkCheckedBtn:
    case bkFlatBtn:
        return 3;
    default:
        return 0;
    }
}

void TBitMapBtn::PaintState(QPainter& painter, TBitBtnKind kind)
{
    // The named picture is loaded for this drawing only.
    const QPixmap named = NamedPicture();
    const QPixmap& source = named.isNull() ? bitmap_ : named;
    if (source.isNull())
        return;
    const int frames = named.isNull() ? 2 : 4;
    // An 88-pixel named strip gives 22-pixel frames, so the held-down frame is cut from x = 44. A
    // strip narrower than its frame count draws nothing.
    const int frameWidth = source.width() / frames;
    if (frameWidth <= 0)
        return;
    const int index = FrameIndex(kind);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawPixmap(QRectF(rect()), source, QRectF(index * frameWidth, 0, frameWidth, source.height()));
}

TBitBtnKind TBitMapBtn::StateAfterRelease(TBitBtnKind state) const
{
    // Without CheckedKind every release inside returns to bkUpBtn.
    if (!CheckedKind())
        return bkUpBtn;
    return TBitBtnComponent::StateAfterRelease(state);
}

void TBitMapBtn::ApplyBitBtnKind(TBitBtnKind /*kind*/)
{
    // The picture button keeps a state of its own, set only by releases.
}

void TBitMapBtn::NotifyParent() { emit ParentMessage(BitMapBtnParentMessage, 0, 0); }
