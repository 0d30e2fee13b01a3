/*
 * Builds and runs the mixer's own window, and draws the dark panel that the practice windows
 * share. ShowLevels lays out a master strip (channel -1) followed by one strip per part; it builds
 * the strips again only when the channels or their names change, and otherwise just sets the
 * controls. While ShowLevels sets the controls, the showing_ flag stops their signals from
 * reporting back. A change made by the user runs through Edited, which updates the window's copy
 * of the levels and passes the whole set to Changed.
 */
#include "mixer_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "lamp.h"

namespace {

// The main window's brushed panel, its engraved captions and its lamps.
const QString PanelStyle = QStringLiteral(
    "QLabel { color: #d6d6d6; font-family: Arial; font-weight: bold; }"
    "QLabel#title { font-size: 15px; letter-spacing: 1px; }"
    "QLabel#value { color: #1b2a10; background: #b7c996; border: 2px solid #1a1a1a; padding: 1px 4px;"
    " font-size: 13px; }"
    "QPushButton { color: #202020; font-family: Arial; font-weight: bold; min-width: 26px; min-height: 22px;"
    " border: 1px solid #151515; border-radius: 2px;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e8e8e8, stop:1 #a9a9a9); }"
    "QPushButton#mute:checked { background: %1; color: #1a1a1a; }"
    "QPushButton#solo:checked { background: %2; color: #f0f0f0; }"
    "QSlider::groove:vertical { width: 6px; background: #111; border: 1px solid #555; }"
    "QSlider::handle:vertical { height: 16px; margin: 0 -9px; border: 1px solid #111;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f2f2f2, stop:0.5 #9c9c9c, stop:1 #e0e0e0); "
    "}");

} // namespace

// %1 becomes the colour of a checked mute button and %2 that of a checked solo button, both taken
// from the lamp colours.
QString PracticePanelStyleSheet() { return PanelStyle.arg(TLamp::Amber.name(), TLamp::Blue.name()); }

void PaintPracticePanel(QWidget* widget)
{
    QPainter painter(widget);
    const QRect rect = widget->rect();
    // The gradient runs diagonally across the widget, from the top-left corner to the bottom-right
    // one.
    QLinearGradient panel(0, 0, rect.width(), rect.height());
    panel.setColorAt(0, QColor(64, 66, 70));
    panel.setColorAt(1, QColor(40, 42, 45));
    painter.fillRect(rect, panel);
    // The brushed grain, as on the main panel.
    painter.setPen(QColor(255, 255, 255, 10));
    // A faint white line every 3 pixels gives the brushed grain.
    for (int y = 0; y < rect.height(); y += 3)
        painter.drawLine(0, y, rect.width(), y);
    painter.setPen(QColor(20, 20, 20));
    // With a one-pixel pen, QPainter::drawRect covers one pixel more than the rectangle's width
    // and height, so the rectangle is shrunk by one to keep the outer frame inside the widget.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.setPen(QColor(120, 120, 120));
    // The second frame is drawn two pixels inside the first, in a lighter grey.
    painter.drawRect(rect.adjusted(2, 2, -3, -3));
}

// Qt::Window makes this a separate top-level window, even though the parent still owns it and
// deletes it.
TMixerWindow::TMixerWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Tikarem mixer"));
    setStyleSheet(PracticePanelStyleSheet());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    title_ = new QLabel(this);
    // The object name picks the "title" rule of the style sheet; the fader values use the "value"
    // rule the same way.
    title_->setObjectName(QStringLiteral("title"));
    column->addWidget(title_);
    row_ = new QHBoxLayout;
    row_->setSpacing(14);
    column->addLayout(row_);
}

void TMixerWindow::paintEvent(QPaintEvent*) { PaintPracticePanel(this); }

TMixerWindow::TStripControls TMixerWindow::AddStrip(int32_t channel, const QString& name)
{
    TStripControls strip;
    strip.Channel = channel;
    auto* box = new QVBoxLayout;
    box->setSpacing(6);
    // The name label is kept in the strip so that ShowLevels can compare names when deciding
    // whether to rebuild.
    strip.Name = new QLabel(name, this);
    strip.Name->setAlignment(Qt::AlignHCenter);
    strip.Value = new QLabel(this);
    strip.Value->setObjectName(QStringLiteral("value"));
    strip.Value->setAlignment(Qt::AlignHCenter);
    strip.Volume = new QSlider(Qt::Vertical, this);
    // The fader's range is 0 to MixerMaxVolume, and QSlider keeps any value set into that range.
    strip.Volume->setRange(0, MixerMaxVolume);
    strip.Volume->setPageStep(10);
    strip.Volume->setMinimumHeight(170);
    strip.Volume->setAccessibleName(name + QStringLiteral(" volume"));
    box->addWidget(strip.Name);
    box->addWidget(strip.Value);
    box->addWidget(strip.Volume, 1, Qt::AlignHCenter);
    // Only part strips get mute and solo buttons; the master strip gets a gap of the same height
    // instead, so its fader lines up with the others.
    if (channel >= 0) {
        auto* buttons = new QHBoxLayout;
        strip.Mute = new QPushButton(QStringLiteral("M"), this);
        strip.Mute->setObjectName(QStringLiteral("mute"));
        strip.Mute->setToolTip(QStringLiteral("Mute ") + name);
        strip.Solo = new QPushButton(QStringLiteral("S"), this);
        strip.Solo->setObjectName(QStringLiteral("solo"));
        strip.Solo->setToolTip(QStringLiteral("Solo ") + name);
        for (QPushButton* button : {strip.Mute, strip.Solo}) {
            button->setCheckable(true);
            // The buttons take no focus, so the keyboard focus is not moved away by clicking them.
            button->setFocusPolicy(Qt::NoFocus);
            buttons->addWidget(button);
            // Mute and solo report through the same Edited call as the fader, so each change
            // passes the whole strip on together.
            connect(button, &QPushButton::toggled, this, [this, channel] { Edited(channel); });
        }
        box->addLayout(buttons);
    } else {
        box->addSpacing(28);
    }
    connect(strip.Volume, &QSlider::valueChanged, this, [this, channel] { Edited(channel); });
    row_->addLayout(box);
    return strip;
}

void TMixerWindow::ShowLevels(const QString& title, const std::vector<TMixerStrip>& strips,
                              const TMixerLevels& levels)
{
    showing_ = true;
    levels_ = levels.Sanitized();
    title_->setText(title);
    // Strips of another example are replaced as a whole.
    std::vector<int32_t> wanted{-1};
    for (const TMixerStrip& s : strips)
        wanted.push_back(s.Channel);
    std::vector<int32_t> shown;
    for (const TStripControls& s : strips_)
        shown.push_back(s.Channel);
    bool sameNames = wanted == shown;
    for (std::size_t i = 0; sameNames && i < strips.size(); ++i)
        sameNames = strips_[i + 1].Name->text() == QString::fromStdString(strips[i].Name);
    if (!sameNames) {
        // The old strips are torn down one level at a time: row, strip box, then button row. Each
        // widget is deleted together with its layout item; for an item that holds a layout,
        // widget() is null and deleting null does nothing.
        while (QLayoutItem* item = row_->takeAt(0)) {
            if (QLayout* box = item->layout()) {
                while (QLayoutItem* inner = box->takeAt(0)) {
                    if (QLayout* buttons = inner->layout())
                        while (QLayoutItem* b = buttons->takeAt(0)) {
                            delete b->widget();
                            delete b;
                        }
                    delete inner->widget();
                    delete inner;
                }
            }
            delete item;
        }
        strips_.clear();
        // The strips are built again in the same order as the wanted list: master first, then the
        // parts in the order given.
        strips_.push_back(AddStrip(-1, QStringLiteral("Master")));
        for (const TMixerStrip& s : strips)
            strips_.push_back(AddStrip(s.Channel, QString::fromStdString(s.Name)));
        // The stretch at the end keeps the strips packed to the left when the window is wider than
        // they need.
        row_->addStretch(1);
    }
    for (TStripControls& s : strips_) {
        if (s.Channel < 0) {
            s.Volume->setValue(levels_.Master);
        } else {
            // Each part strip's channel must be a valid index into levels_.Channels.
            const TChannelMix& mix = levels_.Channels[static_cast<std::size_t>(s.Channel)];
            s.Volume->setValue(mix.Volume);
            s.Mute->setChecked(mix.Mute);
            s.Solo->setChecked(mix.Solo);
        }
        // The number shows the fader's value after QSlider has clamped it to its range.
        s.Value->setText(QString::number(s.Volume->value()));
    }
    // showing_ is cleared only after every control is set, so none of the signals they sent called
    // Changed.
    showing_ = false;
    adjustSize();
}

const TMixerWindow::TStripControls* TMixerWindow::Strip(int32_t channel) const
{
    for (const TStripControls& s : strips_)
        if (s.Channel == channel)
            return &s;
    return nullptr;
}

void TMixerWindow::Edited(int32_t channel)
{
    // Signals from filling the controls in ShowLevels are ignored; only changes made by the user
    // get through.
    if (showing_)
        return;
    const TStripControls* strip = Strip(channel);
    if (strip == nullptr)
        return;
    strip->Value->setText(QString::number(strip->Volume->value()));
    if (channel < 0) {
        levels_.Master = strip->Volume->value();
    } else {
        // The whole mix of the channel is read back from its controls, so a mute click also stores
        // the fader's current value.
        levels_.Channels[static_cast<std::size_t>(channel)] = {
            strip->Volume->value(), strip->Mute->isChecked(), strip->Solo->isChecked()};
    }
    // Changed gets the whole set of levels, not just the strip that changed.
    if (Changed)
        Changed(levels_);
}
