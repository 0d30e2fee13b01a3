// The practice mixer of the main window: its levels per kind in the settings
// file, handed at once to the player (parts, and the master on a MIDI port)
// and the built-in synthesizer (master), and its window (key M).
#include <QActionGroup>
#include <QMenu>
#include <QPointer>

#include "MainForm.h"
#include "engine/example_file.h"
#include "mixer_window.h"
#include "settings/Vop_Config.h"
#include "synth/synth_master_gain.h"

namespace {

// String entries of the settings file: the parts' levels of each kind, and
// the master volume (one for all kinds).
constexpr int32_t ClickMixerSetting = 15;
constexpr int32_t DrumMixerSetting = 16;
constexpr int32_t SongMixerSetting = 17;
constexpr int32_t MasterVolumeSetting = 18;
constexpr int32_t ClickOverSetting = 19;

// Drum and Song each have their own entry; every other kind, Click and None among them, shares the
// click entry.
int32_t MixerSettingOf(TWorkKind kind)
{
    switch (kind) {
    case TWorkKind::Drum:
        return DrumMixerSetting;
    case TWorkKind::Song:
        return SongMixerSetting;
    default:
        return ClickMixerSetting;
    }
}

} // namespace

TMixerLevels TPlayStation::MixerLevels(TWorkKind kind) const
{
    // With no settings file, the levels set last are kept in memory for every kind, so the kind
    // does not matter here.
    if (!ConfigFile)
        return mixerFallback_;
    // An unreadable or missing entry gives whatever MixerLevelsFromText returns for that text.
    TMixerLevels levels = MixerLevelsFromText(ConfigFile->GetString(MixerSettingOf(kind), ""));
    // Only Master is taken from the shared master entry, so one master volume holds whichever kind
    // is chosen; a Master stored in a part entry is always replaced here.
    levels.Master = MixerLevelsFromText(ConfigFile->GetString(MasterVolumeSetting, "")).Master;
    return levels;
}

void TPlayStation::SetMixerLevels(const TMixerLevels& levels)
{
    // The levels are split in two: the parts go under the current kind's entry and the master goes
    // into the shared entry.
    const TMixerLevels clean = levels.Sanitized();
    if (ConfigFile) {
        TMixerLevels parts = clean;
        // Master is stored at full in the part entry because MixerLevels overwrites it on reading
        // anyway.
        parts.Master = MixerFullVolume;
        TMixerLevels master;
        master.Master = clean.Master;
        // Each entry is written only when its stored text would change, so a fader that moves the
        // master alone leaves the part entry as it is.
        if (ConfigFile->GetString(MixerSettingOf(WorkKind), "") != MixerLevelsText(parts))
            SetSetting(MixerSettingOf(WorkKind), MixerLevelsText(parts));
        if (ConfigFile->GetString(MasterVolumeSetting, "") != MixerLevelsText(master))
            SetSetting(MasterVolumeSetting, MixerLevelsText(master));
    } else {
        mixerFallback_ = clean;
    }
    // Whichever store was used, the new levels reach the player and the synthesizer at once.
    ApplyMixer();
}

TClickOver TPlayStation::ClickOver() const
{
    // The click-over setting follows the same rule as the levels: the settings file when there is
    // one, otherwise the value kept in memory.
    return ConfigFile ? ClickOverFromText(ConfigFile->GetString(ClickOverSetting, "")) : clickOverFallback_;
}

void TPlayStation::SetClickOver(const TClickOver& click)
{
    if (ConfigFile)
        SetSetting(ClickOverSetting, ClickOverText(click));
    else
        clickOverFallback_ = click;
    // On and off at once; a new sound from the next Start.
    Player->Mixer().SetClickOn(click.On);
    // RefreshMixer also adds or drops the click strip in an open mixer window, because
    // MixerStripsShown lists that strip only while the click is on.
    RefreshMixer();
}

void TPlayStation::ToggleClickOver()
{
    TClickOver click = ClickOver();
    click.On = !click.On;
    SetClickOver(click);
}

void TPlayStation::AddClickOverMenu(QMenu* menu)
{
    const TClickOver current = ClickOver();
    QMenu* sub = menu->addMenu(QStringLiteral("Click over grooves and songs (K)"));
    QAction* on = sub->addAction(QStringLiteral("On"));
    on->setCheckable(true);
    on->setChecked(current.On);
    connect(on, &QAction::toggled, this, [this](bool value) {
        // The setting is read again here, not taken from the value captured when the menu was
        // built, so a sound chosen since then is kept.
        TClickOver click = ClickOver();
        click.On = value;
        SetClickOver(click);
    });
    sub->addSeparator();
    // A QActionGroup is exclusive by default, so checking one sound unchecks the one before.
    auto* sounds = new QActionGroup(sub);
    const std::pair<TClickSound, const char*> names[] = {{TClickSound::Metronome, "Metronome click and bell"},
                                                         {TClickSound::SideStick, "Side stick"},
                                                         {TClickSound::Woodblock, "Woodblock"},
                                                         {TClickSound::Claves, "Claves"},
                                                         {TClickSound::Cowbell, "Cowbell"}};
    for (const auto& [sound, name] : names) {
        QAction* action = sub->addAction(QString::fromLatin1(name));
        action->setCheckable(true);
        action->setChecked(current.Sound == sound);
        sounds->addAction(action);
        // Each action captures its own sound by value; the stored switch is read again, so
        // choosing a sound leaves On as it was.
        connect(action, &QAction::triggered, this, [this, sound = sound] {
            TClickOver click = ClickOver();
            click.Sound = sound;
            SetClickOver(click);
        });
    }
}

void TPlayStation::ApplyMixer()
{
    const TMixerLevels levels = MixerLevels();
    // The click switch is set after the levels, from the stored click-over setting.
    Player->SetMixer(levels);
    Player->Mixer().SetClickOn(ClickOver().On);
    // The master level also goes to the built-in synthesizer, so it applies whether the sound goes
    // out through a MIDI port or through the synthesizer.
    SetBuiltInSynthMasterVolume(levels.Master);
}

std::vector<TMixerStrip> TPlayStation::MixerStripsShown() const
{
    // An empty name means no example is selected; the mixer then shows only the master strip.
    const std::string name = Library.FileAt(WorkKind, SelectedNo);
    if (name.empty())
        return {};
    TExampleSet examples;
    try {
        // A file that fails part way still yields the examples read before the error; those are
        // used.
        ReadExampleFile(ExamplePath(ExeDir, WorkKind, name), examples);
    } catch (const std::exception&) {
        // The strips of what did read; the load itself says what is wrong.
    }
    if (examples.Count() == 0 || examples[0] == nullptr)
        return {};
    // Only the first example of the file decides the strips; the flag tells MixerStrips that the
    // example is a plain click.
    std::vector<TMixerStrip> strips = MixerStrips(*examples[0], WorkKind == TWorkKind::Click);
    // A plain click never gets a second click strip; grooves and songs get one only while the
    // click over them is on.
    if (WorkKind != TWorkKind::Click && ClickOver().On)
        strips.push_back({ClickStrip, PartName(ClickStrip, false)});
    return strips;
}

void TPlayStation::ShowMixer()
{
    // The window is created once, with this form as parent, and reused on each key M.
    if (!mixerWindow_) {
        mixerWindow_ = new TMixerWindow(this);
        mixerWindow_->Changed = [this](const TMixerLevels& levels) { SetMixerLevels(levels); };
    }
    // The window is shown before RefreshMixer runs, because RefreshMixer fills only a visible
    // window.
    mixerWindow_->show();
    RefreshMixer();
    mixerWindow_->raise();
    mixerWindow_->activateWindow();
}

void TPlayStation::RefreshMixer()
{
    // The levels are applied even when the window is hidden, so callers such as SetClickOver can
    // rely on this call alone.
    ApplyMixer();
    if (!mixerWindow_ || !mixerWindow_->isVisible())
        return;
    // The title reads, for example, "DRUMS  ·  " followed by the shown caption of the selected
    // example.
    const QString kind = WorkKind == TWorkKind::Song   ? QStringLiteral("SONG")
                         : WorkKind == TWorkKind::Drum ? QStringLiteral("DRUMS")
                                                       : QStringLiteral("CLICK");
    const QString caption = DisplayText(ExampleCaption(Library.FileAt(WorkKind, SelectedNo)));
    mixerWindow_->ShowLevels(kind + QStringLiteral("  ·  ") + caption, MixerStripsShown(), MixerLevels());
}
