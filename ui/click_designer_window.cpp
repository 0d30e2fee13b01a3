/*
 * Builds the click designer's form, a row of accent and split buttons for each beat, and the Play,
 * Save and Close buttons, with design_ as the single source of truth. Each control's signal writes
 * its field into design_ and calls Edited. Edited sanitizes the design, redraws every control
 * through ShowDesign and, while previewing, hands the design to Preview at once. Because
 * ShowDesign sets the controls from code, their change signals fire too, and the showing_ flag
 * makes those handlers return without writing back. Preview, StopPreview and Save are optional
 * callbacks, each tested before it is called.
 */
#include "click_designer_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <numeric>

#include "lamp.h"
#include "mixer_window.h"

namespace {

// The value boxes read like the panel's LCDs.
const QString EditStyle = QStringLiteral(
    "QLineEdit, QSpinBox, QComboBox { color: #1b2a10; background: #b7c996; border: 2px solid #1a1a1a;"
    " font-family: Arial; font-weight: bold; font-size: 13px; padding: 1px 4px; min-height: 20px; }"
    "QComboBox:disabled { color: #5d6a4a; background: #8c9a76; }"
    "QLineEdit#bad { background: %1; }"
    "QLabel#heading { font-size: 15px; letter-spacing: 1px; }"
    "QLabel#failure { color: %1; }"
    "QPushButton#level { min-width: 30px; min-height: 30px; font-size: 14px; }"
    "QPushButton#play:checked { background: %2; color: #f0f0f0; }"
    "QPushButton#play, QPushButton#action { min-width: 64px; min-height: 24px; }");

// One entry per beat level: the colour its level button gets and the name its tooltip shows.
struct TLevelLook {
    TBeatLevel Level;
    QColor Color;
    const char* Name;
};
const TLevelLook LevelLooks[] = {{TBeatLevel::Accent, TLamp::Red, "accent"},
                                 {TBeatLevel::Normal, TLamp::Blue, "normal"},
                                 {TBeatLevel::Soft, QColor(10, 62, 100), "soft"},
                                 {TBeatLevel::Silent, TLamp::Dark, "silent"}};

// Falls back to the normal look for any level missing from the table.
const TLevelLook& LookOf(TBeatLevel level)
{
    for (const TLevelLook& look : LevelLooks)
        if (look.Level == level)
            return look;
    return LevelLooks[1];
}

const std::pair<TClickSound, const char*> SoundNames[] = {
    {TClickSound::Metronome, "Metronome click and bell"},
    {TClickSound::SideStick, "Side stick"},
    {TClickSound::Woodblock, "Woodblock"},
    {TClickSound::Claves, "Claves"},
    {TClickSound::Cowbell, "Cowbell"}};

// Each item carries its TClickSound as data, so the handlers and ShowDesign find a sound by its
// value rather than by its position.
void FillSounds(QComboBox* box)
{
    for (const auto& [sound, name] : SoundNames)
        box->addItem(QString::fromLatin1(name), static_cast<int>(sound));
}

QLabel* Caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The style sheet's look for an object name, taken at once.
void SetLook(QWidget* widget, const QString& name)
{
    // Style sheet selectors on object names are reapplied only after unpolish and polish. The
    // early return skips that work when the name is unchanged.
    if (widget->objectName() == name)
        return;
    widget->setObjectName(name);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// One click per beat shows as a dash, so only real splits carry a number.
QString SubdivisionText(int32_t parts) { return parts <= 1 ? QStringLiteral("–") : QString::number(parts); }

} // namespace

TClickDesignerWindow::TClickDesignerWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Tikarem click designer"));
    // In EditStyle, %1 becomes amber, used for a bad groups field and a failed status, and %2
    // becomes blue, used for the Play button while it is checked.
    setStyleSheet(PracticePanelStyleSheet() + EditStyle.arg(TLamp::Amber.name(), TLamp::Blue.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(10);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("heading"));
    column->addWidget(heading_);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(10);
    controls_.Title = new QLineEdit(this);
    controls_.Title->setMaxLength(static_cast<int>(MaxDesignTitleBytes));
    controls_.Tempo = new QSpinBox(this);
    controls_.Tempo->setRange(LowestDesignTempo, HighestDesignTempo);
    controls_.Tempo->setSuffix(QStringLiteral(" BPM"));
    controls_.Tempo->setToolTip(QStringLiteral("Quarter notes per minute, as the tempo knob shows it"));
    controls_.Beats = new QSpinBox(this);
    controls_.Beats->setRange(1, MaxDesignBeats);
    controls_.Unit = new QComboBox(this);
    controls_.Unit->addItem(QStringLiteral("Quarter"), static_cast<int>(TBeatUnit::Quarter));
    controls_.Unit->addItem(QStringLiteral("Eighth"), static_cast<int>(TBeatUnit::Eighth));
    controls_.Unit->addItem(QStringLiteral("Dotted quarter"), static_cast<int>(TBeatUnit::DottedQuarter));
    controls_.Groups = new QLineEdit(this);
    controls_.Groups->setPlaceholderText(QStringLiteral("e.g. 2+2+3"));
    controls_.Groups->setToolTip(
        QStringLiteral("Groups that add up to the beats; their first beats are accented"));
    controls_.Sound = new QComboBox(this);
    FillSounds(controls_.Sound);
    controls_.Poly = new QComboBox(this);
    // The combo's rows follow DesignPolyrhythms in order, which lets the Poly handler and
    // ShowDesign map an index straight to an entry. An entry with no notes is shown as None.
    for (const TPolyrhythm& poly : DesignPolyrhythms)
        controls_.Poly->addItem(poly.Notes == 0
                                    ? QStringLiteral("None")
                                    : QStringLiteral("%1 against %2").arg(poly.Notes).arg(poly.Beats));
    controls_.PolySound = new QComboBox(this);
    FillSounds(controls_.PolySound);

    form->addWidget(Caption(QStringLiteral("Title"), this), 0, 0);
    form->addWidget(controls_.Title, 0, 1, 1, 3);
    form->addWidget(Caption(QStringLiteral("Tempo"), this), 0, 4);
    form->addWidget(controls_.Tempo, 0, 5);
    form->addWidget(Caption(QStringLiteral("Beats"), this), 1, 0);
    form->addWidget(controls_.Beats, 1, 1);
    form->addWidget(Caption(QStringLiteral("Beat"), this), 1, 2);
    form->addWidget(controls_.Unit, 1, 3);
    form->addWidget(Caption(QStringLiteral("Groups"), this), 1, 4);
    form->addWidget(controls_.Groups, 1, 5);
    form->addWidget(Caption(QStringLiteral("Sound"), this), 2, 0);
    form->addWidget(controls_.Sound, 2, 1, 1, 3);
    form->addWidget(Caption(QStringLiteral("Second voice"), this), 3, 0);
    form->addWidget(controls_.Poly, 3, 1);
    form->addWidget(Caption(QStringLiteral("Its sound"), this), 3, 2);
    form->addWidget(controls_.PolySound, 3, 3);
    column->addLayout(form);

    auto* beats = new QGridLayout;
    beats->setHorizontalSpacing(6);
    BuildBeatRow(beats);
    column->addLayout(beats);

    auto* buttons = new QHBoxLayout;
    controls_.Play = new QPushButton(QStringLiteral("&Play"), this);
    controls_.Play->setObjectName(QStringLiteral("play"));
    controls_.Play->setCheckable(true);
    controls_.SaveButton = new QPushButton(QStringLiteral("&Save"), this);
    controls_.SaveButton->setToolTip(
        QStringLiteral("Saves a new click into the first free place of your clicks"));
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    // Play keeps its own object name for the checked look, while Save and Close share the action
    // look.
    for (QPushButton* b : {controls_.Play, controls_.SaveButton, close}) {
        if (b != controls_.Play)
            b->setObjectName(QStringLiteral("action"));
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    controls_.Status = new QLabel(this);
    controls_.Status->setWordWrap(true);
    column->addWidget(controls_.Status);

    // Every handler returns while showing_ is set, so values written by ShowDesign are not taken
    // back as user edits.
    connect(controls_.Title, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (showing_)
            return;
        design_.Title = text.toStdString();
        Edited();
    });
    connect(controls_.Tempo, &QSpinBox::valueChanged, this, [this](int value) {
        if (showing_)
            return;
        design_.Tempo = value;
        Edited();
    });
    connect(controls_.Beats, &QSpinBox::valueChanged, this, [this](int value) {
        if (showing_)
            return;
        design_.Beats = value;
        Edited();
    });
    connect(controls_.Unit, &QComboBox::currentIndexChanged, this, [this] {
        if (showing_)
            return;
        design_.Unit = static_cast<TBeatUnit>(controls_.Unit->currentData().toInt());
        Edited();
    });
    connect(controls_.Groups, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (showing_)
            return;
        const std::optional<std::vector<int32_t>> groups = ParseGroups(text.toStdString());
        // Groups count only when there are at least two and they add up to the beats. With 7
        // beats, 2+2+3 applies, while a lone 7 or 2+2+2 clears the grouping, and ShowDesign then
        // marks the field bad.
        const bool fits = groups && groups->size() > 1 &&
                          std::accumulate(groups->begin(), groups->end(), 0) == design_.Beats;
        // Sizes that do not add up to the beats group nothing (the field shows it).
        if (fits)
            ApplyGroups(design_, *groups);
        else
            design_.Groups.clear();
        Edited();
    });
    connect(controls_.Sound, &QComboBox::currentIndexChanged, this, [this] {
        if (showing_)
            return;
        design_.Sound = static_cast<TClickSound>(controls_.Sound->currentData().toInt());
        Edited();
    });
    connect(controls_.Poly, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (showing_)
            return;
        design_.Poly = DesignPolyrhythms[static_cast<std::size_t>(index)];
        Edited();
    });
    connect(controls_.PolySound, &QComboBox::currentIndexChanged, this, [this] {
        if (showing_)
            return;
        design_.PolySound = static_cast<TClickSound>(controls_.PolySound->currentData().toInt());
        Edited();
    });
    // Only the user's clicks get past showing_ here: a checked button starts the preview with the
    // current design, and an unchecked one stops it.
    connect(controls_.Play, &QPushButton::toggled, this, [this](bool on) {
        if (showing_)
            return;
        previewing_ = on;
        controls_.Play->setText(on ? QStringLiteral("Sto&p") : QStringLiteral("&Play"));
        if (on && Preview)
            Preview(design_);
        if (!on && StopPreview)
            StopPreview();
    });
    connect(controls_.SaveButton, &QPushButton::clicked, this, [this] {
        // Save is handed a sanitized copy of design_.
        if (Save)
            Save(design_.Sanitized());
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Starting from a default design fills every control and sets the heading.
    SetDesign(TClickDesign(), QStringLiteral("NEW CLICK"));
}

void TClickDesignerWindow::BuildBeatRow(QGridLayout* grid)
{
    grid->addWidget(Caption(QStringLiteral("Accents"), this), 0, 0);
    grid->addWidget(Caption(QStringLiteral("Split"), this), 1, 0);
    // Buttons for all MaxDesignBeats beats are made once, and ShowDesign hides those beyond the
    // design's beats. Column 0 holds the captions, so beat b sits in column b + 1, and the stretch
    // column after the last beat takes up any spare width.
    for (std::size_t b = 0; b < MaxDesignBeats; ++b) {
        auto* level = new QPushButton(QString::number(b + 1), this);
        level->setObjectName(QStringLiteral("level"));
        // With no focus, clicking a lamp leaves the keyboard focus in the form.
        level->setFocusPolicy(Qt::NoFocus);
        auto* split = new QPushButton(this);
        split->setFocusPolicy(Qt::NoFocus);
        split->setToolTip(QStringLiteral("Clicks within beat %1 (none, 2 ... 6)").arg(b + 1));
        connect(level, &QPushButton::clicked, this, [this, b] {
            design_.Levels[b] = NextLevel(design_.Levels[b]);
            Edited();
        });
        connect(split, &QPushButton::clicked, this, [this, b] {
            // Cycles 1, 2, ... up to MaxSubdivision and then back to 1; a stored 0 also becomes 1.
            design_.Subdivisions[b] = design_.Subdivisions[b] % MaxSubdivision + 1;
            Edited();
        });
        const int column = static_cast<int>(b) + 1;
        grid->addWidget(level, 0, column);
        grid->addWidget(split, 1, column);
        controls_.Levels[b] = level;
        controls_.Subdivisions[b] = split;
    }
    grid->setColumnStretch(MaxDesignBeats + 1, 1);
}

void TClickDesignerWindow::SetDesign(const TClickDesign& design, const QString& heading)
{
    design_ = design.Sanitized();
    heading_->setText(heading);
    // The groups field is written here as well as in ShowDesign, which writes it only when groups
    // remain. A design without groups must still clear the previous design's text, or ShowDesign
    // would mark that leftover text as bad.
    controls_.Groups->setText(QString::fromStdString(GroupsText(design_.Groups)));
    ShowStatus(QString(), false);
    ShowDesign();
    // A running preview switches to the new design at once.
    if (previewing_ && Preview)
        Preview(design_);
}

void TClickDesignerWindow::ShowDesign()
{
    showing_ = true;
    // The title is rewritten only when neither the typed text nor DesignTitle's form of it matches
    // design_.Title. Text the sanitizer accepts therefore stays as typed while the user is editing
    // it.
    if (controls_.Title->text().toStdString() != design_.Title &&
        DesignTitle(controls_.Title->text().toStdString()) != design_.Title)
        controls_.Title->setText(QString::fromStdString(design_.Title));
    controls_.Tempo->setValue(design_.Tempo);
    controls_.Beats->setValue(design_.Beats);
    controls_.Unit->setCurrentIndex(controls_.Unit->findData(static_cast<int>(design_.Unit)));
    controls_.Sound->setCurrentIndex(controls_.Sound->findData(static_cast<int>(design_.Sound)));
    // If no entry equals the design's polyrhythm, the selection is left as it was.
    for (std::size_t i = 0; i < std::size(DesignPolyrhythms); ++i)
        if (DesignPolyrhythms[i] == design_.Poly)
            controls_.Poly->setCurrentIndex(static_cast<int>(i));
    controls_.PolySound->setCurrentIndex(controls_.PolySound->findData(static_cast<int>(design_.PolySound)));
    // The second voice's sound only applies when a polyrhythm is chosen.
    controls_.PolySound->setEnabled(design_.Poly.Notes > 0);
    // Groups that no longer add up were dropped: the field says so.
    if (!design_.Groups.empty())
        controls_.Groups->setText(QString::fromStdString(GroupsText(design_.Groups)));
    // Non-blank text with no groups left means the text was rejected, or the groups were dropped,
    // for example after the beats changed. In either case the field gets the bad look.
    const bool dropped = design_.Groups.empty() && !controls_.Groups->text().trimmed().isEmpty();
    SetLook(controls_.Groups, dropped ? QStringLiteral("bad") : QString());
    for (std::size_t b = 0; b < MaxDesignBeats; ++b) {
        const bool used = static_cast<int32_t>(b) < design_.Beats;
        const TLevelLook& look = LookOf(design_.Levels[b]);
        QPushButton* level = controls_.Levels[b];
        level->setVisible(used);
        level->setToolTip(QStringLiteral("Beat %1: %2 (click to change)").arg(b + 1).arg(look.Name));
        // Each level button is coloured like its lamp; silent beats get grey text instead of white
        // on the dark lamp colour.
        level->setStyleSheet(QStringLiteral("background: %1; color: %2;")
                                 .arg(look.Color.name(), design_.Levels[b] == TBeatLevel::Silent
                                                             ? QStringLiteral("#8a8a8a")
                                                             : QStringLiteral("#f4f4f4")));
        controls_.Subdivisions[b]->setVisible(used);
        controls_.Subdivisions[b]->setText(SubdivisionText(design_.Subdivisions[b]));
    }
    showing_ = false;
}

void TClickDesignerWindow::Edited()
{
    if (showing_)
        return;
    // Sanitizing may change more than the edited field, such as dropping groups after the beats
    // change, so every control is shown again. A status left from an earlier save is cleared.
    design_ = design_.Sanitized();
    ShowDesign();
    ShowStatus(QString(), false);
    if (previewing_ && Preview)
        Preview(design_);
}

void TClickDesignerWindow::SetPreviewing(bool previewing)
{
    previewing_ = previewing;
    // With showing_ set, the toggled handler returns early, so the button follows the main
    // window's state without calling Preview or StopPreview back.
    showing_ = true;
    controls_.Play->setChecked(previewing);
    controls_.Play->setText(previewing ? QStringLiteral("Sto&p") : QStringLiteral("&Play"));
    showing_ = false;
}

void TClickDesignerWindow::ShowStatus(const QString& text, bool failure)
{
    SetLook(controls_.Status, failure ? QStringLiteral("failure") : QString());
    controls_.Status->setText(text);
}

void TClickDesignerWindow::paintEvent(QPaintEvent*) { PaintPracticePanel(this); }

void TClickDesignerWindow::hideEvent(QHideEvent* event)
{
    // Hiding or closing the window ends a running preview: the button is reset, and the main
    // window is told through StopPreview.
    if (previewing_) {
        SetPreviewing(false);
        if (StopPreview)
            StopPreview();
    }
    QWidget::hideEvent(event);
}
