// The main window, TPlayStation: the one place where the musician works.
//
// It shows the examples of one kind ten to a page, chooses one with a load
// button, plays it with Start (or the space bar) through the player it owns,
// and shows the tempo, the loop progress, the transposition and sixteen beat
// lamps while it plays. The components and their places come from the
// window's layout table; the handlers are named after component and event.
//
// Everything here runs on the window thread. The player's notifications
// arrive as posted events, in order (TQtPlayerNotify).
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "big_beat_window.h"
#include "click_designer_window.h"
#include "controls/vop_scl.h"
#include "engine/footswitch.h"
#include "engine/vop_player.h"
#include "lamp.h"
#include "mixer_window.h"
#include "render/offline_render.h"
#include "ui/core/example_library.h"
#include "ui/core/interface_texts.h"
#include "ui/core/midi_import.h"
#include "ui/core/tap_tempo.h"

class QMenu;
class QMessageBox;
class QProgressDialog;
class TMidiInput;
class THelpDlg;
class TMixerWindow;
class TQtPlayerNotify;

// What the window needs from the program around it: where the program's
// folder is, the timer service and outputs for its player, and the settings
// the context menu keeps.
struct TPlayStationSetup {
    std::string ExeDir;
    TTimerService* Timers = nullptr; // must outlive the window
    TOutputFactory Outputs;
    // The output of the MIDI clock on its own port (SystemClockOutputFactory);
    // unset: none, and the menu's entry for it does nothing at Start.
    TClockOutputFactory ClockOutputs;
    // Where the manual and the home page lie; empty for ExeDir.
    std::string DocDir;
    // The names of the MIDI output ports, index = device number.
    std::function<std::vector<std::string>()> PortNames;
};

class TPlayStation : public QWidget {
    Q_OBJECT
public:
    // Every public member is for the window thread only (main() and the
    // tests call them there). No other thread reads them: the timing thread
    // and the audio callback meet the window only through the player's
    // atomics and rings and its posted notifications, the window's worker
    // threads get copies, and the JACK library's thread only calls
    // TellJackServerGone below.
    explicit TPlayStation(TPlayStationSetup setup, QWidget* parent = nullptr);
    // FormDestroy: stops the player, then saves the settings file.
    ~TPlayStation() override;

    // --- Components, named as the window's layout names them (window thread only).
    QLabel* Image1 = nullptr;
    TBitMapBtn* CloseBttn = nullptr;
    TBitMapBtn* InfoBttn = nullptr;
    TBitMapBtn* ClickBttn = nullptr;
    TBitMapBtn* DrumBttn = nullptr;
    TBitMapBtn* SongBttn = nullptr;
    std::array<TBitMapBtn*, SlotsPerPage> LoadBttn{}; // LoadBttn1 ... LoadBttn10
    std::array<QLabel*, SlotsPerPage> T{};            // T1 ... T10
    TBitMapBtn* LastBttn = nullptr;
    TBitMapBtn* NextBttn = nullptr;
    QLabel* LabelPage = nullptr;
    QLabel* WorkType = nullptr;
    QLabel* LoadedFile = nullptr;
    QLabel* MarkerBlau = nullptr;
    QLabel* MarkerRot = nullptr;
    QLabel* Tempo = nullptr;
    QLabel* Loop = nullptr;
    QLabel* LabelTonartDisplay = nullptr;
    QLabel* TransposeValueLabel = nullptr;
    // On the display glass: the practice tools that are on ("Count-in 1",
    // "Trainer", "Muted 2:1"), empty when none is.
    QLabel* PracticeDisplay = nullptr;
    TBitMapBtn* StartBtn = nullptr;
    TBitMapBtn* StopBtn = nullptr;
    TScrollComponent* TempoScroller = nullptr;
    TScrollComponent* LoopScroller = nullptr;
    TBitMapBtn* TransposeMinusBttn = nullptr;
    TBitMapBtn* TransposePlusBttn = nullptr;
    QLabel* LabelTonart = nullptr;
    std::array<TLamp*, 16> Shape{}; // Shape1 ... Shape16
    // Whether a lamp is lit and waits to be switched off.
    bool TimerEnabled() const { return Timer.isActive(); }

    // --- Window state (window thread only).
    std::string ExeDir;
    TExampleLibrary Library;
    TWorkKind WorkKind = TWorkKind::None;
    int32_t SelectedNo = 0;
    int32_t PageNo = 1;
    bool Playing = false;
    int32_t LampNo = 0;
    std::unique_ptr<TVop_Player> Player;
    TInterfaceTexts Texts;
    // The help window, owned by the program. While it is not made yet (it
    // is made once this window is on screen, so that start-up need not wait
    // for it), MakeHelpDlg makes it when the help is asked for sooner.
    THelpDlg* HelpDlg = nullptr;
    std::function<THelpDlg*()> MakeHelpDlg;

    // --- Handlers (window thread only).
    void DrumBttnClick();
    void SongBttnClick();
    // n = 1 ... 10.
    void LoadBttnClick(int n);
    void NextBttnClick();
    void StartBtnClick();
    void StopBtnClick();
    void TempoScrollerMouseMove();
    void TempoScrollerMouseUp();
    void LoopScrollerMouseMove();
    void LoopScrollerMouseUp();
    void TransposeMinusBttnClick();
    void TransposePlusBttnClick();
    void TimerTimer();
    void PMPlayer(int32_t code, int32_t value);

    // --- Operations (window thread only).
    // Sets the tempo as a turn of the tempo knob would: knob, label, player.
    void SetKnobTempo(int32_t tempo);
    // The clock of the taps; tests may move it on.
    std::function<int64_t()> NowMs;

    // Files dropped on the window, full paths in the order of the drop.
    void WMDropFiles(const std::vector<std::string>& paths);

    // The output that the next Start opens: "" for the built-in synthesizer,
    // else the name of a MIDI port. Kept in the settings file.
    std::string OutputPortName() const;
    void SetOutputPortName(const std::string& name);
    // The own JACK MIDI ports' connections that the settings file keeps:
    // Tikarem:out's, and Tikarem:clock's.
    std::vector<std::string> RememberedJackConnections() const;
    std::vector<std::string> RememberedClockPortConnections() const;
    // The MIDI clock on its own JACK port, Tikarem:clock: the port is
    // registered at once (while a JACK server answers), the clock goes there
    // from the next Start. Kept in the settings file.
    bool ClockPortOn() const;
    void SetClockPortOn(bool on);
    // The SoundFont that the built-in synthesizer loads at the next Start:
    // "" for the machine's General MIDI SoundFont. Kept in the settings file.
    std::string SoundFontFile() const;
    void SetSoundFontFile(const std::string& path);
    // A changed setting waits for its saving (SettingsSaveDelayMs).
    bool SettingsSavePending() const { return settingsSave_.isActive(); }
    // Saves now; a failure is shown once until a save succeeds again.
    void SaveSettingsNow();

    // --- Practice tools (window thread only).
    // The practice tools, kept in the settings file; they apply from the
    // next Start. The count-in sounds only when a play starts afresh, muted
    // bars only for clicks and grooves.
    TPracticeOptions PracticeOptions() const;
    void SetCountIn(const TCountIn& countIn);
    void SetTrainer(const TSpeedTrainer& trainer);
    void SetMutedBars(const TMutedBars& mute);
    // The button that the light plate under `point` (window coordinates)
    // belongs to ("Infos" to InfoBttn, "Play" to StartBtn, ...), or nullptr.
    // A click on the plate acts as a click on the button.
    TBitMapBtn* ButtonOfPlateAt(const QPoint& point) const;
    // The practice mixer (M): the levels of the shown kind (the master one
    // for all kinds), kept in the settings file and in effect at once.
    TMixerLevels MixerLevels() const { return MixerLevels(WorkKind); }
    TMixerLevels MixerLevels(TWorkKind kind) const;
    void SetMixerLevels(const TMixerLevels& levels);
    TMixerWindow* MixerWindow() const { return mixerWindow_; }
    // The click laid over grooves and songs (K), kept in the settings file;
    // on and off act at once, the sound from the next Start.
    TClickOver ClickOver() const;
    void SetClickOver(const TClickOver& click);
    // The big beat view (B, F11), fed by the lamps' notifications.
    TBigBeatWindow* BigBeatWindow() const { return bigBeat_; }
    // The click designer ("New click...", "Edit click..."): a new design, or
    // the chosen click's (a bundled one is saved as a copy like any other);
    // previewed through the player as Start plays a click, saved into the
    // lowest free click slot, which is then chosen.
    void ShowClickDesigner(bool editChosen);
    TClickDesignerWindow* ClickDesigner() const { return clickDesigner_; }

    // Dialogs for the trainer and the muted bars (tests replace them).
    std::function<bool(TSpeedTrainer&)> AskTrainer;
    std::function<bool(TMutedBars&)> AskMutedBars;

    // --- MIDI files and bouncing (window thread only).
    // An import or export started and not yet ended.
    bool MidiFileBusy() const { return midiActive_ || midiThread_.joinable(); }
    // The questions of MIDI import and export (tests replace them): the kind
    // (nullopt: not imported), the files to import, the file to write, and
    // for a click or groove exported as practised its length in seconds (0
    // cancels).
    std::function<std::optional<TImportKind>(const QString& caption, TImportKind suggested)> AskImportKind;
    std::function<QStringList()> AskMidiFilesToImport;
    std::function<QString()> AskMidiExportFile;
    std::function<int32_t()> AskMidiExportSeconds;

    // Renders the chosen example, as the window would play it now, into a
    // WAV file the user names: clicks and grooves for a length the user
    // gives, songs once through. A cancelled or failed bounce leaves no file.
    // Asks its questions, then returns: the render runs on a thread of its
    // own while the window goes on, a progress dialog (not modal) shows how
    // far it is and cancels it, and a failure is shown when it ends. One
    // bounce at a time; closing the window cancels it.
    void BounceToWav();
    // A render started and not yet ended.
    bool Bouncing() const { return bounceThread_.joinable(); }
    TRenderRequest BounceRequest(int32_t seconds) const;
    // The questions and the progress of a bounce (tests replace them):
    // the length in seconds (0 cancels), the file (empty cancels), and the
    // progress from 0 to 1 (false cancels). The progress is called on the
    // render's thread.
    std::function<int32_t()> AskBounceSeconds;
    std::function<QString()> AskBounceFile;
    std::function<bool(double)> BounceProgress;

    // --- Footswitch and JACK transport (window thread only).
    // The footswitch: a note or controller on the MIDI input "Tikarem:in"
    // (ALSA and JACK) that starts and stops the play, and one that taps the
    // tempo, as Space and T do, also while the window is in the background.
    // Learned from the next press after a "Learn footswitch..." (a message
    // box that Escape cancels, keeping the one from before); kept in the
    // settings file.
    void LearnFootswitch(TFootswitch::TRole role);
    std::optional<TMidiTrigger> FootswitchTrigger(TFootswitch::TRole role) const;
    bool LearningFootswitch() const { return footswitch_.Learning().has_value(); }
    // The menu's line on the input ports that are open.
    QString MidiInputState() const;

    // The JACK transport: Lead (the program's client the timebase master,
    // rolling from frame 0 at Start, stopped at Stop, bars and beats at the
    // knob's tempo and the example's bar), Follow (another master's Start,
    // Stop and tempo act as the buttons and the knob do; a Start here rolls
    // the transport too), or Off. Kept in the settings file.
    enum class TTransportRole { Off, Lead, Follow };
    TTransportRole TransportRole() const;
    void SetTransportRole(TTransportRole role);

    // --- Menu, messages and start-up (window thread only).
    // The background's context menu, built afresh for each showing.
    QMenu* BuildContextMenu();

    // Shows an error to the user (a message box; tests replace it).
    std::function<void(const QString& caption, const QString& text)> ShowMessage;
    // Asks for a SoundFont file (a file dialog; tests replace it). Empty
    // when the user cancels.
    std::function<QString()> AskSoundFontFile;

    // An error to show once the window is on screen (a settings file that
    // could not be read, found before the window existed).
    void ReportOnceShown(const QString& text) { startupErrors_ << text; }

    // Text as it is shown: UTF-8 when it is valid UTF-8, else Windows-1252.
    static QString DisplayText(const std::string& bytes);

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The members below are used by the window's own code only.
    // --- Components, named as the window's layout names them.
    QLabel* ImagePage = nullptr;
    QLabel* LabelClick = nullptr;
    QLabel* LabelDrum = nullptr;
    QLabel* LabelSongs = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label23 = nullptr;
    QLabel* Label24 = nullptr;
    QLabel* ImageLoopScroller = nullptr;
    QLabel* LabelLoop = nullptr;
    QLabel* ImageTonart = nullptr;
    static constexpr int TimerInterval = 500;
    // Switches the lit lamp off; a window timer, disabled at start.
    QBasicTimer Timer;

    // --- Window state.
    int32_t PageOffset = 0;
    bool SongHasLoop = false;

    // --- Handlers.
    void Image1MouseDown(Qt::MouseButton button);
    void CloseBttnClick();
    void ClickBttnClick();
    void LastBttnClick();
    void InfoBttnClick();
    void FormKeyUp(int key);

    // --- Operations.
    void ShowKind(TWorkKind kind);
    // ShowKind without choosing the page's first example.
    void ShowKindPage(TWorkKind kind);
    void ShowPageControls(int32_t count);
    void ShowTranspose(bool visible);
    bool LoadExample(int32_t slotNo);
    void AfterLoad();
    void SetTempoDisplay(int32_t tempo);
    void ShowLoopControls(bool hasLoop);
    void LampOn(int32_t lampNo, bool accented);
    void LampOff();
    // Rescans the example folders and shows the Click kind on page 1.
    void Rescan();
    // The practice keys, on key press (repeating while held): Up and Down
    // change the tempo by one, Page Up and Page Down by five, T taps the
    // tempo, Left and Right choose the previous or next example. They act
    // as the tempo knob and the load buttons do.
    void FormKeyDown(int key);
    // Shows a tempo that the player set itself (the speed trainer) on the
    // knob and its label, within the knob's range, without handing it back.
    void ShowPlayerTempo(int32_t tempo);
    // Chooses the next (+1) or previous (-1) example of the shown kind,
    // turning the page where it lies on another.
    void StepExample(int direction);
    TTapTempo TapTempo;

    // The own JACK MIDI port ("Tikarem:out") stays registered while the
    // window lives, wherever a JACK server answers: registered again when the
    // server comes back, its remembered connections (the settings file) made
    // again, and the patch as it changes remembered.
    void KeepJackPort();
    void RememberJackConnections();
    // Every change of a setting is saved to the settings file this long
    // after the last one (as a whole or not at all), so that a crash, a kill
    // or a power cut loses at most that much. Closing the window saves too.
    static constexpr int SettingsSaveDelayMs = 1000;

    // C: the count-in on (with the bars chosen last, one at first) or off.
    void ToggleCountIn();
    // Writes the practice tools that are on onto the display glass.
    void ShowPracticeSigns();
    // The keys that close the window (Escape, Ctrl+Q) and open the help (F1).
    // True when `key` with `modifiers` was one of them.
    bool WindowKey(int key, Qt::KeyboardModifiers modifiers);
    void ShowMixer();
    // The strips of the example chosen: one per channel it plays on.
    std::vector<TMixerStrip> MixerStripsShown() const;
    // Hands the levels to the player and the synthesizer, and shows them
    // (with the chosen example's strips) in the mixer's window when it is open.
    void RefreshMixer();
    void ToggleClickOver();
    // The big beat view (B, F11), fed by the lamps' notifications.
    void ShowBigBeat();
    // The mixer's and the big beat's windows follow the example chosen.
    void RefreshPracticeWindows();
    void PreviewClickDesign(const TClickDesign& design);
    void SaveClickDesign(const TClickDesign& design);

    // Standard MIDI Files taken in as examples (dropped, named on the command
    // line, or chosen with "Import MIDI file..."): read and converted on a
    // thread of their own, the kind of each asked (AskImportKind, the
    // suggested kind first), then placed like dropped example files and the
    // last one chosen in the window. What a file held that an example cannot
    // is said in one message. Files named while an import runs follow it.
    void ImportMidiFiles(const std::vector<std::string>& paths);
    // Writes the chosen example as a Standard MIDI File the user names, its
    // loop played out as often as the loop knob says; on a thread of its own.
    // As practised: what Start would play now, as Bounce to WAV renders it
    // (tempo, transposition, count-in, click-over, mixer, mutes, trainer),
    // clicks and grooves for a length the user gives.
    void ExportMidiFile(bool asPractised = false);

    // The play that the knobs and the transposition ask for now, the one
    // value that Start and Bounce both hand to StartPlay. `exampleTempo` is
    // the example's own tempo; `restart` says that a click or groove is
    // switched while one plays, and so goes on at the example's own tempo.
    // A song follows its own tempo changes when the knob shows its tempo,
    // and plays at the knob's tempo otherwise.
    TPlaySetup PlaySetup(int32_t exampleTempo, bool restart) const;

    // "Forget footswitches": both pedals unlearned.
    void ForgetFootswitches();
    // One note or controller from the input, on the window's thread.
    void FootswitchMessage(uint32_t message);

    // Runs a handler and shows what it raises, so that no error unwinds
    // through Qt's own frames (which would leak what they hold) and the
    // program goes on. The application object catches anything else.
    template <class THandler>
    void Guarded(THandler&& handler)
    {
        try {
            handler();
        } catch (const std::exception& error) {
            ShowMessage(QStringLiteral("Tikarem"), QString::fromUtf8(error.what()));
        }
    }

    // --- Window internals.
    void FormCreate();
    void FormDestroy();
    void BuildComponents();
    void BindHandlers();
    void ChooseDevice();
    void SetLabel(QLabel* label, const QString& text);
    void SetLabel(QLabel* label, const std::string& bytes) { SetLabel(label, DisplayText(bytes)); }
    void SetPageLabel();
    void AddPracticeMenu(QMenu* menu);
    void AddFootswitchMenu(QMenu* menu);
    void AddTransportMenu(QMenu* menu);
    // Once a second: says sound lost and back while the built-in
    // synthesizer plays, keeps the own JACK port registered and its patch
    // remembered, and says a JACK server that went away.
    void WatchSound();
    // Stops a play to a port of the JACK server that went away (told by
    // TellJackServerGone) and says why, once.
    void SayWhenJackServerGone();
    // Takes the role from the settings: leads, or watches the transport.
    void WatchTransport();
    void TransportWatchTick();
    void TransportStarted();
    void TransportStopped();
    bool transportWasRolling_ = false;
    // Opens the input and takes the learned pedals from the settings; the
    // input is stopped before the window goes.
    void ListenToFootswitch();
    void StopFootswitch();
    void SetUpBounceDialogs();
    // The questions a written track asks (Bounce to WAV, the MIDI export as
    // practised): its length in seconds (0 when cancelled), and the file,
    // named after the chosen example.
    int32_t AskTrackSeconds(const QString& title);
    QString AskTrackFile(const QString& title, const QString& extension, const QString& filter);
    // Changes a string entry of the settings file and plans its saving.
    void SetSetting(int32_t id, const std::string& value);
    void BounceFinished(const QString& error);
    void CancelBounce();
    void SetUpMidiDialogs();
    void AddMidiFileMenu(QMenu* menu);
    void StartMidiImports();
    void MidiPrepared(std::vector<TMidiImport> imports);
    void MidiPlaced(const std::vector<TMidiPlacement>& placements, const QStringList& messages);
    void MidiExported(const QString& error);
    void JoinMidiThread();
    const TSlotList& WorkFiles() const { return Library.Files(WorkKind); }

    TPlayStationSetup setup_;
    std::unique_ptr<TQtPlayerNotify> notify_;
    int32_t lastCountInBars_ = 1;
    // The button whose plate the left button went down on.
    QPointer<TBitMapBtn> pressedPlate_;
    // Errors met while the window was built, shown once it is on screen.
    QStringList startupErrors_;
    QBasicTimer settingsSave_;
    bool settingsSaveFailed_ = false;
    // The context menu last shown; replaced at the next showing, never
    // deleted while one of its actions runs.
    QPointer<QMenu> contextMenu_;
    QPointer<TMixerWindow> mixerWindow_;
    QPointer<TBigBeatWindow> bigBeat_;
    QPointer<TClickDesignerWindow> clickDesigner_;
    // A play started elsewhere ends the designer's preview; the window names
    // the chosen example again.
    void ClickPreviewEnded();
    bool previewingDesign_ = false;
    void RefreshBigBeat();
    void BigBeatBlink(int32_t lampNo, bool accented, bool muted);
    TMixerLevels mixerFallback_; // without a settings file
    TClickOver clickOverFallback_;
    void AddClickOverMenu(QMenu* menu);
    void ApplyMixer();
    // The bounce that runs, its progress dialog and its cancel flag (set on
    // the window thread, read on the render's thread).
    std::thread bounceThread_;
    QPointer<QProgressDialog> bounceDialog_;
    std::atomic<bool> bounceCancelled_{false};
    std::atomic<int> bounceShown_{-1};
    // The MIDI file import or export that runs, and the files waiting.
    // Active from the start of a batch to its end, also while the kind is
    // asked between the thread's two runs.
    std::thread midiThread_;
    bool midiActive_ = false;
    std::vector<std::string> midiWaiting_;
    TFootswitch footswitch_;
    // The JACK port's first opening, after the first frame (KeepJackPort).
    std::unique_ptr<QObject> jackPortOpener_;
    std::jthread jackPortOpening_;
    std::unique_ptr<TMidiInput> midiInput_;
    QPointer<QMessageBox> learnBox_;
};

// Tells the window that the JACK server went away, with its reason: the
// play to its port stops and the window says so once. Called on a thread of
// the JACK library's (the output's shutdown hook); copies and flags only.
void TellJackServerGone(const char* reason);
