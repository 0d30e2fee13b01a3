// The main window offscreen: the player runs on virtual time into a
// recording output handed to the window, the notifications come through the
// event loop as in the program.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "engine/recording_output.h"
#include "engine/virtual_timer_service.h"
#include "midifile/smf_file.h"
#include "qt/player_events.h"
#include "resources/main_window_layout.h"
#include "settings/Vop_Config.h"
#include "synth/synth_master_gain.h"
#include "tests/midifile/smf_bytes.h"
#include "tests/support/temp_folder.h"
#include "ui/MainForm.h"
#include "ui/core/dropped_import.h"
#include "ui/d_Help.h"
#include "ui/tikarem_application.h"

namespace fs = std::filesystem;

namespace {

// Filled by the ShowError hook that main installs on the application. Each fixture clears it, so a
// test can check that an error never reached the application-level handler.
QStringList caughtErrors; // what the application object caught

// Forwards to the one recording output the test reads.
class TForwardingOutput final : public TMidiOutput {
public:
    // Holds references only: the recording output and the fixture's outputFails flag must outlive
    // it. Setting the flag later makes the next SendShort throw.
    TForwardingOutput(TRecordingOutput& target, const bool& fail) : target_(target), fail_(fail) {}
    bool Open() override { return target_.Open(); }
    void SendShort(uint32_t message) override
    {
        // The exception reaches the player's sending path;
        // AnErrorWhilePlayingIsReportedAndThePlayEnds expects it shown as one message and the play
        // ended.
        if (fail_)
            throw std::runtime_error("the sound device went away");
        target_.SendShort(message);
    }
    bool Reset() override { return target_.Reset(); }
    bool Close() override { return target_.Close(); }
    bool IsOpen() const override { return target_.IsOpen(); }

private:
    TRecordingOutput& target_;
    const bool& fail_;
};

// A click of `beats` quarter notes at `tempo`, lamp n on beat n, the one accented.
std::string ClickText(int tempo, int beats = 4)
{
    // Tick 0 holds the tempo line. Each beat at beat*96 gets a note-on 153 (0x99, channel 10) of
    // key 76 at velocity 100, a beat line lighting lamp beat+1 with its accent flag set only on
    // beat 0, and a note-off 137 (0x89) 48 ticks later. Four beats at 100 BPM then play in 2400
    // ms.
    std::string text = "<EXAMPLES NAME=\"click\">\n<T=\"0,16," + std::to_string(tempo) + "\">\n";
    for (int beat = 0; beat < beats; ++beat) {
        const std::string tick = std::to_string(beat * 96);
        text += "<N=\"" + tick + ",153,76,100\">\n<B=\"" + tick + ",19," + std::to_string(beat + 1) + "," +
                (beat == 0 ? "1" : "0") + "\">\n";
        text += "<N=\"" + std::to_string(beat * 96 + 48) + ",137,76,0\">\n";
    }
    // The closing note-off at beats*96 stretches the example to whole beats, 384 ticks for four.
    return text + "<N=\"" + std::to_string(beats * 96) + ",137,76,0\">\n";
}

// A song at `tempo`: a bar before the loop, a one-bar loop, a bar after;
// with `tempoChange`, the tempo changes to it on the second beat.
std::string Song(int tempo, bool loop, int tempoChange = 0)
{
    // Three bars of 384 ticks each. Every bar has a note-on 144 (0x90, channel 1) of key 60 with a
    // beat line for lamp 1, and its note-off 128 (0x80) at +192. With a loop, the markers 17 at
    // tick 384 and 18 at tick 767 frame bar two; with tempoChange, a second tempo line goes at
    // tick 96.
    std::string text = "<EXAMPLES NAME=\"song\">\n<T=\"0,16," + std::to_string(tempo) + "\">\n";
    for (int bar = 0; bar < 3; ++bar) {
        const int start = bar * 384;
        if (loop && bar == 1)
            text += "<L=\"" + std::to_string(start) + ",17\">\n";
        text +=
            "<N=\"" + std::to_string(start) + ",144,60,90\">\n<B=\"" + std::to_string(start) + ",19,1,1\">\n";
        if (tempoChange && bar == 0)
            text += "<T=\"96,16," + std::to_string(tempoChange) + "\">\n";
        text += "<N=\"" + std::to_string(start + 192) + ",128,60,0\">\n";
        if (loop && bar == 1)
            text += "<L=\"" + std::to_string(start + 383) + ",18\">\n";
    }
    return text;
}

class MainFormTest : public testing::Test {
protected:
    // caughtErrors is global, so errors from an earlier test are cleared here.
    MainFormTest() { caughtErrors.clear(); }
    ~MainFormTest() override
    {
        // The window goes before the global ConfigFile, because closing the window saves settings
        // into it; TheContextMenuChoosesTheOutputAndTheSoundFont rereads them after
        // window.reset().
        window.reset();
        ConfigFile.reset();
    }

    void Write(const std::string& name, const std::string& content)
    {
        // Paths are relative to the temporary folder, and missing parent folders are made first.
        fs::create_directories(fs::path(folder_ + "/" + name).parent_path());
        std::ofstream(folder_ + "/" + name, std::ios::binary) << content;
    }

    // The library most tests use: clicks in slots 1 and 3, eleven grooves,
    // three songs.
    void WriteLibrary()
    {
        // Click slot 2 stays empty on purpose, for the tests of empty slots. Grooves 1 to 11 get
        // tempos 111 to 121. The songs are S01 (96 BPM, looped, changing to 110), S02 (120, no
        // loop) and a lower-case s07 (80, looped), which the tests expect to count as slot 7.
        Write("Clicks/C01_Straight.MDI", ClickText(100));
        Write("Clicks/C03_Waltz.MDI", ClickText(90, 3));
        for (int n = 1; n <= 11; ++n)
            Write("Drums/D" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "_Groove_" +
                      std::to_string(n) + ".MDI",
                  ClickText(110 + n));
        Write("Songs/S01_Loop_Song.MDI", Song(96, true, 110));
        Write("Songs/S02_Plain.MDI", Song(120, false));
        Write("Songs/s07_My_Song.MDI", Song(80, true));
    }

    void Open()
    {
        TPlayStationSetup setup;
        // The window finds its library, its texts file and its manual under ExeDir, here the
        // temporary folder.
        setup.ExeDir = folder_;
        // With the virtual timer service, time passes only when Play() runs it.
        setup.Timers = &timers;
        // Whatever device index the window asks for, it gets a fresh output that forwards to the
        // one recording output.
        setup.Outputs = [this](int32_t) { return std::make_unique<TForwardingOutput>(output, outputFails); };
        // The index into this list is the player's DeviceID: 0 for Synth Port and 1 for Other
        // Port, as the JACK and context-menu tests expect.
        setup.PortNames = [] { return std::vector<std::string>{"Synth Port", "Other Port"}; };
        window = std::make_unique<TPlayStation>(std::move(setup));
        // Messages go to a list instead of a dialog, so the tests can count and read them.
        window->ShowMessage = [this](const QString&, const QString& text) { messages << text; };
        window->AskSoundFontFile = [] { return QStringLiteral("/tmp/my.sf2"); };
    }

    // Chooses a MIDI file entry of the context menu and waits until its
    // worker thread is done.
    void RunMidiFileEntry(const QString& entry)
    {
        std::unique_ptr<QMenu> menu(window->BuildContextMenu());
        QAction* found = nullptr;
        // The last action with the text wins if several match.
        for (QAction* action : menu->actions())
            if (action->text() == entry)
                found = action;
        ASSERT_NE(found, nullptr) << entry.toStdString();
        ASSERT_TRUE(found->isEnabled());
        found->trigger();
        QCoreApplication::processEvents(); // the menu's queued action
        // The entry's work runs on a worker thread; this polls the event loop for up to 20 s until
        // it is done.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->MidiFileBusy(); }, 20000));
    }

    // Lets virtual time pass and hands the window what the player posted.
    void Play(int64_t ms)
    {
        // Runs the virtual timers to now + ms, so the player sends and posts everything due in
        // that span.
        timers.RunUntilMs(timers.NowMs() + ms);
        // Delivers only the player's posted events to the window, so the lamps, tempo and end are
        // handled before the next assertion.
        QCoreApplication::sendPostedEvents(window.get(), TPlayerEvent::EventType());
    }

    std::vector<int> NoteOnKeys() const
    {
        // Note-ons on any channel; velocity 0 is skipped because MIDI treats it as a note-off.
        std::vector<int> keys;
        for (const auto& m : output.Messages())
            if ((m.Status() & 0xF0) == 0x90 && m.Data2() > 0)
                keys.push_back(m.Data1());
        return keys;
    }

    // Runs the window's events until the bounce has ended and been reported.
    void WaitForBounce()
    {
        QCoreApplication::processEvents(); // the menu's queued action
        // Waits up to 60 s of real time for the render thread.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->Bouncing(); }, 60000));
        QCoreApplication::processEvents(); // the end, posted by the render
    }

    // The "Bounce to WAV..." entry of a context menu.
    static QAction* BounceAction(QMenu& menu)
    {
        for (QAction* action : menu.actions())
            if (action->text() == "Bounce to WAV...")
                return action;
        return nullptr;
    }

    static QString Text(QLabel* label) { return label->text(); }
    // The click goes at (5, 5), inside even the smallest button.
    void Click(TBitMapBtn* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5)); }

    // The order of the members matters: temp_ comes before folder_, which copies its path, and
    // timers comes before output, whose clock reads timers. Members are destroyed in reverse, so
    // the folder is removed last.
    TTempFolder temp_{"window"};
    const std::string folder_ = temp_.Folder();
    TVirtualTimerService timers;
    // Stamps each message with the virtual time at which it was sent.
    TRecordingOutput output{[this] { return timers.NowMs(); }};
    // Read through a reference by every TForwardingOutput the window makes.
    bool outputFails = false;
    std::unique_ptr<TPlayStation> window;
    QStringList messages;
};

// A band song at 120: chords on channel 1, bass on 2, drums on 10 and a horn
// of a hand-written file on 5, each beat of four bars, with their volumes.
std::string BandSong()
{
    // Controller 7 (volume) is set to 100 on channel 1 (176 = 0xB0) and to 80 on channel 2 (177).
    // Then each of 16 beats gets note-ons at velocity 90 on channels 1, 2, 10 and 5 (144, 145,
    // 153, 148) with keys 60, 36, 42 and 72, their note-offs at +48, and a beat line for lamp 1 on
    // every fourth beat.
    std::string text =
        "<EXAMPLES NAME=\"band\">\n<T=\"0,16,120\">\n<N=\"0,176,7,100\">\n<N=\"0,177,7,80\">\n";
    for (int beat = 0; beat < 16; ++beat) {
        const std::string on = std::to_string(beat * 96), off = std::to_string(beat * 96 + 48);
        for (const char* part : {"144,60", "145,36", "153,42", "148,72"})
            text += "<N=\"" + on + "," + part + ",90\">\n";
        for (const char* part : {"128,60", "129,36", "137,42", "132,72"})
            text += "<N=\"" + off + "," + part + ",0\">\n";
        if (beat % 4 == 0)
            text += "<B=\"" + on + ",19,1,1\">\n";
    }
    return text;
}

} // namespace

TEST_F(MainFormTest, OpensWithItsLayoutAndTheFirstClick)
{
    WriteLibrary();
    Open();
    TPlayStation& w = *window;
    EXPECT_EQ(w.windowTitle(), "Tikarem");
    EXPECT_EQ(w.size(), QSize(610, 544));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    // Each widget of the layout table must exist under its name at its place; labels are checked
    // by font only, since their size follows their text.
    for (const auto& row : MainWindowLayout::Components) {
        if (std::string_view(row.Id) == "MarkerRot")
            continue; // moved to the chosen example's button below
        if (std::string_view(row.Id) == "PracticeDisplay")
            continue; // small print kept to the right of its room, checked with the practice tools
        auto* widget = w.findChild<QWidget*>(QString::fromLatin1(row.Id));
        ASSERT_NE(widget, nullptr) << row.Id;
        EXPECT_EQ(widget->pos(), QPoint(row.Left, row.Top)) << row.Id;
        if (row.Kind == MainWindowLayout::TKind::Label) {
            EXPECT_EQ(widget->font().pixelSize(), 19) << row.Id;
            EXPECT_TRUE(widget->font().bold()) << row.Id;
        } else {
            EXPECT_EQ(widget->size(), QSize(row.Width, row.Height)) << row.Id;
        }
    }
    EXPECT_EQ(w.WorkKind, TWorkKind::Click);
    EXPECT_EQ(w.SelectedNo, 1);
    EXPECT_EQ(Text(w.WorkType), "Click:");
    EXPECT_EQ(Text(w.LoadedFile), "Straight");
    EXPECT_EQ(Text(w.Tempo), "100");
    EXPECT_EQ(w.TempoScroller->GetValue(), 100);
    EXPECT_EQ(Text(w.Loop), "ever");
    EXPECT_EQ(Text(w.TransposeValueLabel), "0");
    EXPECT_EQ(Text(w.LabelTonart), "Key");
    EXPECT_EQ(Text(w.LabelTonartDisplay), "Key +/- :");
    EXPECT_EQ(Text(w.T[0]), "Straight");
    EXPECT_EQ(Text(w.T[1]), "");
    EXPECT_EQ(Text(w.T[2]), "Waltz");
    EXPECT_FALSE(w.Playing);
    EXPECT_FALSE(w.TimerEnabled());
    // Opening shows the first click but opens no output until Start.
    EXPECT_EQ(output.OpenCount(), 0u); // nothing is loaded or played at start
    for (TLamp* lamp : w.Shape)
        EXPECT_EQ(lamp->Color(), TLamp::Dark);
    // The marker sits at the place of slot 1, where the layout table's own entry for it is skipped
    // above.
    EXPECT_EQ(w.MarkerRot->pos(), QPoint(167, 316));
}

TEST_F(MainFormTest, EmptyFoldersLeaveEverythingEmpty)
{
    Open();
    EXPECT_EQ(Text(window->LoadedFile), "noFile");
    EXPECT_EQ(window->SelectedNo, 0);
    // With no library, Start finds nothing to play: no message is sent, yet the lamp timer is
    // switched on.
    window->StartBtnClick();
    Play(1000);
    EXPECT_FALSE(window->Playing);
    EXPECT_TRUE(output.Messages().empty());
    EXPECT_TRUE(window->TimerEnabled()); // every Start enables the lamp timer
}

TEST_F(MainFormTest, PagesFollowTheHighestSlot)
{
    // Ten examples fit on a page: 10 slots fill one page, 11 need two, and 40 need four.
    const struct {
        int Slots;
        int Pages;
    } cases[] = {{10, 1}, {11, 2}, {40, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Slots);
        // Songs from the previous case are removed, and Open replaces the window, so each case
        // sees only its own songs.
        fs::remove_all(folder_ + "/Songs");
        for (int n = 1; n <= c.Slots; ++n)
            Write("Songs/S" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "_Song" +
                      std::to_string(n) + ".MDI",
                  Song(100, false));
        Open();
        Click(window->SongBttn);
        EXPECT_EQ(window->LabelPage->isVisibleTo(window.get()), c.Pages > 1);
        EXPECT_EQ(window->NextBttn->isVisibleTo(window.get()), c.Pages > 1);
        // The page back button is hidden on page 1.
        EXPECT_FALSE(window->LastBttn->isVisibleTo(window.get()));
        for (int page = 2; page <= c.Pages; ++page) {
            Click(window->NextBttn);
            EXPECT_EQ(window->PageNo, page);
            EXPECT_EQ(Text(window->LabelPage), QString("Page %1").arg(page));
            // Turning to page p shows song (p-1)*10+1 first and chooses it.
            EXPECT_EQ(Text(window->T[0]), QString("Song%1").arg((page - 1) * 10 + 1));
            EXPECT_EQ(window->SelectedNo, (page - 1) * 10 + 1);
            EXPECT_TRUE(window->LastBttn->isVisibleTo(window.get()));
        }
        EXPECT_FALSE(window->NextBttn->isVisibleTo(window.get()));
        if (c.Pages > 1) {
            Click(window->LastBttn);
            EXPECT_EQ(window->PageNo, c.Pages - 1);
            // From the last page, Last goes back one; its button stays visible only while that
            // page is not page 1, that is, with more than two pages.
            EXPECT_EQ(window->LastBttn->isVisibleTo(window.get()), c.Pages > 2);
        }
        // Another kind starts on page 1.
        Click(window->ClickBttn);
        EXPECT_EQ(window->PageNo, 1);
        EXPECT_FALSE(window->LabelPage->isVisibleTo(window.get()));
    }
}

TEST_F(MainFormTest, KindsShowTheirRowAndControls)
{
    WriteLibrary();
    Open();
    // For each kind: the blue marker's height, the caption, and the first example's name. Captions
    // drop the slot prefix and turn the remaining underscores into '/', so D01_Groove_1 shows as
    // Groove/1. Only songs show the transpose controls.
    const struct {
        TBitMapBtn* TPlayStation::*Button;
        TWorkKind Kind;
        int MarkerTop;
        const char* WorkType;
        const char* First;
        bool Transpose;
    } cases[] = {
        {&TPlayStation::DrumBttn, TWorkKind::Drum, 362, "Drum:", "Groove/1", false},
        {&TPlayStation::SongBttn, TWorkKind::Song, 408, "Song:", "Loop/Song", true},
        {&TPlayStation::ClickBttn, TWorkKind::Click, 316, "Click:", "Straight", false},
    };
    for (const auto& c : cases) {
        Click(window.get()->*c.Button);
        EXPECT_EQ(window->WorkKind, c.Kind);
        EXPECT_EQ(window->MarkerBlau->y(), c.MarkerTop);
        EXPECT_EQ(Text(window->WorkType), c.WorkType);
        EXPECT_EQ(Text(window->LoadedFile), c.First);
        EXPECT_EQ(window->TransposePlusBttn->isVisibleTo(window.get()), c.Transpose);
        EXPECT_EQ(window->LabelTonart->isVisibleTo(window.get()), c.Transpose);
    }
}

TEST_F(MainFormTest, LoadButtonsChooseAndEmptySlotsChangeNothing)
{
    WriteLibrary();
    Open();
    // Slot 1's marker sits at y 316 and slot 3's at y 408, so rows are 46 px apart.
    Click(window->LoadBttn[2]); // slot 3
    EXPECT_EQ(window->SelectedNo, 3);
    EXPECT_EQ(Text(window->LoadedFile), "Waltz");
    EXPECT_EQ(Text(window->Tempo), "90");
    EXPECT_EQ(window->MarkerRot->pos(), QPoint(167, 408));
    Click(window->LoadBttn[1]); // slot 2 is empty
    EXPECT_EQ(window->SelectedNo, 3);
    EXPECT_EQ(Text(window->LoadedFile), "Waltz");
    EXPECT_EQ(window->MarkerRot->pos(), QPoint(167, 408));
    Click(window->SongBttn);
    // Slot 7 shows in the right column (x 387) on the second row (y 362), so that column starts
    // with slot 6.
    Click(window->LoadBttn[6]); // song slot 7: the right column
    EXPECT_EQ(Text(window->LoadedFile), "My/Song");
    EXPECT_EQ(window->MarkerRot->pos(), QPoint(387, 362));
}

TEST_F(MainFormTest, StartStopAndTheSpaceBar)
{
    WriteLibrary();
    Open();
    window->show();
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_TRUE(window->Playing);
    // At 100 BPM a beat lasts 600 ms, so note-ons fall at 0, 600, 1200, 1800 and 2400 ms: five
    // within 2405 ms.
    Play(2405); // a pass of four beats at 100 BPM, and the one again
    EXPECT_EQ(NoteOnKeys().size(), 5u);
    EXPECT_EQ(window->LampNo, 1);
    // Beat one's accent flag lights lamp 1 red.
    EXPECT_EQ(window->Shape[0]->Color(), TLamp::Red);

    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_FALSE(window->Playing);
    EXPECT_EQ(window->LampNo, 0);
    EXPECT_FALSE(window->TimerEnabled());
    // Stopping closes the output and ends every sounding note.
    EXPECT_FALSE(output.IsOpen());
    EXPECT_TRUE(output.SoundingNotes().empty());
    const auto sent = output.Messages().size();
    // Once stopped, passing time sends nothing more.
    Play(2000);
    EXPECT_EQ(output.Messages().size(), sent);

    Click(window->StartBtn);
    EXPECT_TRUE(window->Playing);
    Click(window->StopBtn);
    EXPECT_FALSE(window->Playing);
    QTest::keyClick(window.get(), Qt::Key_A); // other keys do nothing
    EXPECT_FALSE(window->Playing);
}

TEST_F(MainFormTest, TheTempoKnobRulesAFreshStartOfAClick)
{
    WriteLibrary();
    Open();
    window->TempoScroller->SetValue(150);
    // The release commits the knob's value to the tempo display.
    window->TempoScrollerMouseUp();
    EXPECT_EQ(Text(window->Tempo), "150");
    window->StartBtnClick();
    EXPECT_EQ(window->Player->Tempo, 150);
    // Start during the play reloads at the example's own tempo.
    window->StartBtnClick();
    EXPECT_EQ(window->Player->Tempo, 100);
    EXPECT_EQ(window->TempoScroller->GetValue(), 100);
    EXPECT_EQ(Text(window->Tempo), "100");
}

TEST_F(MainFormTest, AnotherClickWhilePlayingSwitchesAtOnce)
{
    WriteLibrary();
    Open();
    window->StartBtnClick();
    Play(700);
    Click(window->LoadBttn[2]);
    EXPECT_TRUE(window->Playing);
    EXPECT_EQ(window->Player->Tempo, 90); // the new example's own tempo
    // Waltz has 11 events: the tempo line, three per beat (note-on, beat line and note-off) for
    // three beats, and the closing note-off.
    EXPECT_EQ(window->Player->EventCount(0), 11);
    EXPECT_EQ(Text(window->Tempo), "90");
    const auto before = NoteOnKeys().size();
    Play(2001); // the first beat 1 ms after the click, three more at 90 BPM in exactly 2000 ms
    EXPECT_EQ(NoteOnKeys().size(), before + 4);
}

TEST_F(MainFormTest, AJackServerGoingAwayStopsThePlayToItsPortAndIsSaidOnce)
{
    WriteLibrary();
    // The settings file is given, as in the program, before the window opens.
    ConfigFile = std::make_unique<TConfigFile>(folder_ + "/Tikarem.cfd", ConfigStoreId);
    Open();
    window->SetOutputPortName("Synth Port");
    window->StartBtnClick();
    Play(500);
    // DeviceID 0 is Synth Port, the first name in the fixture's port list.
    ASSERT_EQ(window->Player->DeviceID, 0);
    TellJackServerGone("killed by a test");
    // The notice arrives through the event loop, so this waits in real time.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !messages.isEmpty(); }, 3000));
    EXPECT_EQ(messages,
              QStringList{"The JACK server shut down (killed by a test); the music to its port stopped."});
    EXPECT_FALSE(window->Playing);
    // Waits 1.5 s more, so a second notice would have had time to arrive.
    QTest::qWait(1500);
    EXPECT_EQ(messages.size(), 1) << "said once";
}

TEST_F(MainFormTest, TurningThePageWhilePlayingRestartsWithItsFirstExample)
{
    WriteLibrary();
    Open();
    // The grooves fill 11 slots, so page 2 holds only groove 11.
    Click(window->DrumBttn);
    window->StartBtnClick();
    Click(window->NextBttn);
    EXPECT_TRUE(window->Playing);
    EXPECT_EQ(Text(window->LoadedFile), "Groove/11");
    // Groove 11 was written at 110 + 11 = 121 BPM and starts at once at its own tempo.
    EXPECT_EQ(window->Player->Tempo, 121);
}

TEST_F(MainFormTest, ChoosingASongStopsPlayback)
{
    WriteLibrary();
    Open();
    Click(window->SongBttn);
    window->StartBtnClick();
    EXPECT_TRUE(window->Playing);
    // Unlike a click, choosing another song stops the play; S02 has no loop markers.
    Click(window->LoadBttn[1]);
    EXPECT_FALSE(window->Playing);
    EXPECT_FALSE(output.IsOpen());
    EXPECT_EQ(Text(window->Loop), "No Loop Set");
    EXPECT_FALSE(window->LoopScroller->isVisibleTo(window.get()));
}

TEST_F(MainFormTest, ASongFollowsItsTempoUntilTheKnobIsTurned)
{
    WriteLibrary();
    Open();
    Click(window->SongBttn);
    EXPECT_EQ(Text(window->Tempo), "96");
    window->StartBtnClick();
    EXPECT_TRUE(window->Player->FollowTempo);
    Play(1000);
    // At 96 BPM a beat takes 625 ms, so the tempo line at tick 96 has played by 1000 ms. The
    // display follows it, while the knob stays at the song's starting tempo.
    EXPECT_EQ(Text(window->Tempo), "110"); // the tempo event on beat 2
    EXPECT_EQ(window->TempoScroller->GetValue(), 96);

    window->StopBtnClick();
    window->TempoScroller->SetValue(140);
    // Moving the knob while stopped ends the following of the song's tempo for the next Start.
    window->TempoScrollerMouseMove();
    window->StartBtnClick();
    EXPECT_FALSE(window->Player->FollowTempo);
    EXPECT_EQ(window->Player->Tempo, 140);
    Play(1000);
    EXPECT_EQ(Text(window->Tempo), "140");
}

TEST_F(MainFormTest, TheLoopDisplayCountsThePasses)
{
    WriteLibrary();
    Open();
    Click(window->SongBttn);
    EXPECT_TRUE(window->LoopScroller->isVisibleTo(window.get()));
    EXPECT_EQ(Text(window->Loop), "0");
    window->LoopScroller->SetValue(3);
    window->LoopScrollerMouseMove();
    EXPECT_EQ(Text(window->Loop), "3");
    // The release hands the count to the player; a song with a loop count still plays as Endless.
    window->LoopScrollerMouseUp();
    EXPECT_EQ(window->Player->LoopCount, 3);
    EXPECT_TRUE(window->Player->Endless);

    window->StartBtnClick();
    QStringList shown;
    // Up to 100 steps of 250 ms (25 s of virtual time) collect each new text of the loop display
    // until the song ends.
    for (int step = 0; step < 100 && window->Playing; ++step) {
        Play(250);
        if (shown.isEmpty() || shown.back() != Text(window->Loop))
            shown << Text(window->Loop);
    }
    EXPECT_EQ(shown, (QStringList{"3", "3 / 1", "3 / 2", "3 / 3"}));
    EXPECT_FALSE(window->Playing); // PN_END
    // The lamp timer keeps running after the end.
    EXPECT_TRUE(window->TimerEnabled());
}

TEST_F(MainFormTest, TranspositionStaysWithinItsLimits)
{
    WriteLibrary();
    Open();
    Click(window->SongBttn);
    for (int i = 0; i < 13; ++i)
        Click(window->TransposePlusBttn);
    EXPECT_EQ(Text(window->TransposeValueLabel), "12");
    for (int i = 0; i < 24; ++i)
        Click(window->TransposeMinusBttn);
    // Twenty-four presses down from +12 stop at -11, so the range is -11 to +12.
    EXPECT_EQ(Text(window->TransposeValueLabel), "-11");
    EXPECT_EQ(window->Player->Transpose, -11);
    window->StartBtnClick();
    Play(10);
    ASSERT_FALSE(NoteOnKeys().empty());
    EXPECT_EQ(NoteOnKeys().front(), 49); // 60 - 11
}

TEST_F(MainFormTest, LampsAndTheirTimer)
{
    Open();
    // The lamp number sits in bits 16 and up; bit 0 is the accent. Without the accent, lamp 3
    // lights blue.
    window->PMPlayer(PN_BLINK, 3 << 16);
    EXPECT_EQ(window->LampNo, 3);
    EXPECT_EQ(window->Shape[2]->Color(), TLamp::Blue);
    EXPECT_TRUE(window->TimerEnabled());
    window->PMPlayer(PN_BLINK, (5 << 16) | 1);
    // A new blink darkens the previous lamp, and its accent bit makes lamp 5 red.
    EXPECT_EQ(window->Shape[2]->Color(), TLamp::Dark);
    EXPECT_EQ(window->Shape[4]->Color(), TLamp::Red);
    // There are 16 lamps, so lamp 17 lights none and LampNo falls to 0.
    window->PMPlayer(PN_BLINK, 17 << 16); // no such lamp: all dark
    EXPECT_EQ(window->LampNo, 0);
    window->PMPlayer(PN_BLINK, 16 << 16);
    EXPECT_EQ(window->Shape[15]->Color(), TLamp::Blue);
    // The window timer darkens it after 500 ms, and keeps running.
    QTest::qWait(450);
    EXPECT_EQ(window->LampNo, 16);
    QTest::qWait(200);
    EXPECT_EQ(window->LampNo, 0);
    EXPECT_TRUE(window->TimerEnabled());
    window->PMPlayer(PN_BLINK + 0x10000, 2 << 16); // codes compare on their low 16 bits
    EXPECT_EQ(window->LampNo, 2);
    window->PMPlayer(999, 0); // other codes are ignored
    EXPECT_EQ(window->LampNo, 2);
}

TEST_F(MainFormTest, TheTextsFileRenamesTheLabels)
{
    WriteLibrary();
    // Keys in upper and lower case, line ends of both kinds, and a value with one byte outside
    // ASCII.
    Write("Tikarem.ini", "[Deutsch]\nTONART=\"Tonart\"\nseite=\"Seite\"\nEVERLOOP=\"immer\"\r\n"
                         "NOLOOP=\"Keine Schleife\"\nHILFE=\"Handbuch \xf6"
                         "ffnen\"\n");
    Open();
    EXPECT_EQ(Text(window->LabelTonart), "Tonart");
    EXPECT_EQ(Text(window->LabelTonartDisplay), "Tonart +/- :");
    EXPECT_EQ(Text(window->Loop), "immer");
    // Texts keeps the bytes as read; DisplayText gives the QString that the screen shows for them.
    EXPECT_EQ(window->Texts.ManualText, "Handbuch \xf6"
                                        "ffnen");
    EXPECT_EQ(TPlayStation::DisplayText(window->Texts.ManualText), QString::fromUtf8("Handbuch öffnen"));
    Click(window->SongBttn);
    Click(window->LoadBttn[1]);
    // S02 has no loop, so the loop display shows the file's NOLOOP text.
    EXPECT_EQ(Text(window->Loop), "Keine Schleife");
}

TEST_F(MainFormTest, AnUnreadableTextsFileIsReportedAndTheWindowGoesOn)
{
    WriteLibrary();
    // A folder in place of Tikarem.ini makes the texts file unreadable.
    fs::create_directories(folder_ + "/Tikarem.ini");
    Open();
    EXPECT_EQ(Text(window->LabelTonart), "Tonart"); // the initial caption stays
    window->show();
    // The message is shown only once the shown window's event loop has run.
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Tikarem.ini")) << messages[0].toStdString();
    // The library loads anyway, with the first click chosen.
    EXPECT_EQ(Text(window->LoadedFile), "Straight");
}

TEST_F(MainFormTest, AnErrorWhilePlayingIsReportedAndThePlayEnds)
{
    WriteLibrary();
    Open();
    window->StartBtnClick();
    // The shared flag makes the next message sent throw.
    outputFails = true;
    Play(1000);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("the sound device went away")) << messages[0].toStdString();
    EXPECT_FALSE(window->Playing);
}

TEST_F(MainFormTest, ADamagedFirstExampleIsReportedAndTheWindowOpens)
{
    // A tempo field that is not an integer fails while the first click loads.
    Write("Clicks/C01_Broken.MDI", "<EXAMPLES NAME=\"x\">\n<T=\"0,16,1.2.3\">\n");
    Write("Clicks/C02_Fine.MDI", ClickText(90));
    Open();
    window->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1);
    // The parser's text is checked by one of its words.
    EXPECT_TRUE(messages[0].contains("Integerwert")) << messages[0].toStdString();
    EXPECT_EQ(window->WorkKind, TWorkKind::Click);
    // Slot 2 loads although slot 1 did not.
    Click(window->LoadBttn[1]);
    EXPECT_EQ(Text(window->LoadedFile), "Fine");
}

TEST_F(MainFormTest, AnErrorInAHandlerIsShownAndTheProgramGoesOn)
{
    // The second note's status field cannot be parsed; the error comes up when Start loads the
    // example.
    Write("Clicks/C01_Broken.MDI", "<EXAMPLES NAME=\"x\">\n<N=\"0,144,60,100\">\n<N=\"96,1.2.3,60,100\">\n");
    Open();
    window->show();
    Click(window->StartBtn);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Integerwert")) << messages[0].toStdString();
    EXPECT_TRUE(caughtErrors.isEmpty()); // caught before it reached Qt's own frames
    EXPECT_FALSE(window->Playing);
}

TEST_F(MainFormTest, TheContextMenuChoosesTheOutputAndTheSoundFont)
{
    WriteLibrary();
    ConfigFile = std::make_unique<TConfigFile>(folder_ + "/Tikarem.cfd", ConfigStoreId);
    Open();
    std::unique_ptr<QMenu> menu(window->BuildContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_TRUE(texts.contains("Built-in synthesizer"));
    // Besides the built-in synthesizer, the menu lists the port names of the fixture's list.
    EXPECT_TRUE(texts.contains("Other Port"));
    for (QAction* action : menu->actions()) {
        if (action->text() == "Built-in synthesizer") {
            EXPECT_TRUE(action->isChecked());
        }
    }
    for (QAction* action : menu->actions()) {
        if (action->text() == "Other Port")
            action->trigger();
        if (action->text().startsWith("Choose SoundFont"))
            action->trigger();
    }
    EXPECT_EQ(window->OutputPortName(), "Other Port");
    EXPECT_EQ(window->SoundFontFile(), "/tmp/my.sf2");
    window->StartBtnClick();
    // 1 is the index of Other Port in the fixture's port list.
    EXPECT_EQ(window->Player->DeviceID, 1);

    // Both choices are kept in the settings file when the window closes.
    menu.reset();
    window.reset();
    TConfigFile reread(folder_ + "/Tikarem.cfd", ConfigStoreId);
    reread.Load();
    // Entry 10 holds the output port and entry 11 the SoundFont.
    EXPECT_EQ(reread.GetString(10, ""), "Other Port");
    EXPECT_EQ(reread.GetString(11, ""), "/tmp/my.sf2");
}

// ---------------------------------------------------------------------------
// Dropped files

namespace {

// Drops the files on the window as the file manager does: a drop event
// carrying their local file URLs, in order.
void DropFiles(QWidget* window, const std::vector<std::string>& paths)
{
    // All the URLs travel in one QMimeData, as a file manager sends several files.
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(path));
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    // The window must accept the drag-enter, or a drop would not reach it.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}

} // namespace

TEST_F(MainFormTest, DroppedFilesLandInTheFolderOfTheirKind)
{
    WriteLibrary();
    const std::string dropped = folder_ + "/dropped/";
    // Besides these files, the drop holds a folder named Folder.MDI, the missing Gone.MDI, and an
    // empty path.
    for (const char* name : {"C05_New.MDI", "d12_Funk.mdi", "S03_Ballad.MDI", "Ballad.MDI", "X01_Intro.MDI",
                             "abc_.MDI", "C_01.MDI", "Beat.WAV"})
        Write(std::string("dropped/") + name, ClickText(100));
    fs::create_directories(dropped + "Folder.MDI");
    Open();
    Click(window->SongBttn);
    std::vector<std::string> paths;
    for (const char* name : {"C05_New.MDI", "d12_Funk.mdi", "S03_Ballad.MDI", "Folder.MDI", "Ballad.MDI",
                             "X01_Intro.MDI", "Gone.MDI", "abc_.MDI", "C_01.MDI", "Beat.WAV"})
        paths.push_back(dropped + name);
    paths.push_back("");
    DropFiles(window.get(), paths);

    // Names with a kind prefix keep their name and go to their kind's folder, whatever the case of
    // the prefix. The others become songs at the lowest free song slot: with 1, 2 and 7 taken and
    // S03 taking 3, they get s04, s05, s06 and then s08.
    for (const char* target :
         {"Clicks/C05_New.MDI", "Drums/d12_Funk.mdi", "Songs/S03_Ballad.MDI", "Songs/s04_Ballad.MDI",
          "Songs/s05_X01_Intro.MDI", "Songs/s06_abc_.MDI", "Songs/s08_C_01.MDI"})
        EXPECT_TRUE(fs::is_regular_file(folder_ + "/" + target)) << target;
    EXPECT_FALSE(fs::exists(folder_ + "/Songs/Folder.MDI"));
    EXPECT_EQ(window->Library.SongFiles[5], "s05_X01_Intro.MDI");
    EXPECT_EQ(ExampleCaption(window->Library.SongFiles[5]), "X01/Intro");
    // Only the refused file was reported; the Click kind is shown again.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Unknown file format for Tikarem.");
    // After the drop the window shows the Click kind on page 1, not the Songs it showed before.
    EXPECT_EQ(window->WorkKind, TWorkKind::Click);
    EXPECT_EQ(window->PageNo, 1);
}

TEST_F(MainFormTest, DroppedMidiFilesBecomeExamplesOfTheKindChosenAndPlay)
{
    WriteLibrary(); // grooves 1 to 11; songs 1, 2 and 7
    Write("dropped/Beat.mid", smf_bytes::Text(smf_bytes::DrumBar()));
    Write("dropped/x.MID", smf_bytes::Text(smf_bytes::Tune("Night Train")));
    Write("dropped/Broken.mid", "MThd and then nothing of use");
    Open();
    std::vector<std::pair<QString, TImportKind>> asked;
    // Records each question and accepts the kind suggested.
    window->AskImportKind = [&asked](const QString& caption, TImportKind suggested) {
        asked.emplace_back(caption, suggested);
        return std::optional<TImportKind>(suggested);
    };
    DropFiles(window.get(),
              {folder_ + "/dropped/Beat.mid", folder_ + "/dropped/x.MID", folder_ + "/dropped/Broken.mid"});
    // Converted on a thread of its own: the window is free meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->MidiFileBusy(); }, 20000));

    // The kind is suggested from the content; the caption is the song's title, not the file name
    // x.MID.
    EXPECT_EQ(asked, (std::vector<std::pair<QString, TImportKind>>{{"Beat", TImportKind::Groove},
                                                                   {"Night Train", TImportKind::Song}}));
    // The groove takes slot 12, after the eleven written; the song takes slot 3, the lowest free
    // song slot.
    EXPECT_TRUE(fs::is_regular_file(folder_ + "/Drums/D12_Beat.MDI"));
    EXPECT_TRUE(fs::is_regular_file(folder_ + "/Songs/s03_Night Train.MDI"));
    // One message: the broken file, and what the tune held that an example cannot.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Broken.mid cannot be imported: it is damaged"))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("x.MID was imported as s03_Night Train.MDI. Left out: 1 pitch bend."))
        << messages[0].toStdString();
    // The last one is chosen, with its tempo, and plays.
    EXPECT_EQ(window->WorkKind, TWorkKind::Song);
    // Of the imports, the last one made is chosen.
    EXPECT_EQ(window->SelectedNo, 3);
    EXPECT_EQ(window->TempoScroller->GetValue(), 100);
    Click(window->StartBtn);
    Play(2000);
    EXPECT_EQ(NoteOnKeys(), (std::vector<int>{60, 64}));
}

TEST_F(MainFormTest, MidiImportAndExportFromTheMenu)
{
    WriteLibrary();
    Write("dropped/Beat.mid", smf_bytes::Text(smf_bytes::DrumBar()));
    Open();
    window->AskMidiFilesToImport = [this] {
        return QStringList{QString::fromStdString(folder_ + "/dropped/Beat.mid")};
    };
    // The user takes the groove file as a song; then cancels the next question.
    std::vector<std::optional<TImportKind>> answers{TImportKind::Song, std::nullopt};
    window->AskImportKind = [&answers](const QString&, TImportKind) {
        const std::optional<TImportKind> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    auto run = [this](const QString& entry) { RunMidiFileEntry(entry); };
    run("Import MIDI file...");
    EXPECT_TRUE(fs::is_regular_file(folder_ + "/Songs/s03_Beat.MDI"));
    EXPECT_EQ(window->WorkKind, TWorkKind::Song);
    run("Import MIDI file...");
    // The cancelled import writes nothing and says nothing.
    EXPECT_FALSE(fs::exists(folder_ + "/Songs/s04_Beat.MDI"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();

    // Export of the chosen song, then of a folder that cannot be written.
    const std::string out = folder_ + "/out.mid";
    QString target = QString::fromStdString(out);
    window->AskMidiExportFile = [&target] { return target; };
    run("Export MIDI file...");
    std::ifstream in(out, std::ios::binary);
    // A standard MIDI file starts with the four bytes MThd.
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "MThd");
    // A missing folder makes the export fail with one message.
    target = QString::fromStdString(folder_ + "/missing/out.mid");
    run("Export MIDI file...");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The MIDI file was not written")) << messages[0].toStdString();
}

// The ticks of a MIDI file's note starts on `channel`.
std::vector<int64_t> NoteStartTicks(const std::string& path, int channel)
{
    // Collects three-byte note-ons with a velocity above 0 on the 0-based channel from every
    // track, so channel 9 is MIDI channel 10.
    TSmfSong song;
    std::string reason;
    EXPECT_TRUE(ReadSmfFile(path, song, reason)) << path << ": " << reason;
    std::vector<int64_t> ticks;
    for (const TSmfTrack& track : song.Tracks)
        for (const TSmfEvent& event : track.Events)
            if (event.Bytes.size() == 3 && event.Bytes[0] == 0x90 + channel && event.Bytes[2] > 0)
                ticks.push_back(event.Tick);
    return ticks;
}

// "Export MIDI file as practised..." writes what Start would play now: the
// count-in before a song, a groove for the length the user gives (none when
// the question is cancelled); the plain export stays as written.
TEST_F(MainFormTest, MidiExportAsPractised)
{
    WriteLibrary();
    ConfigFile = std::make_unique<TConfigFile>(folder_ + "/Tikarem.cfd", ConfigStoreId); // the practice tools
    Open();
    auto run = [this](const QString& entry) { RunMidiFileEntry(entry); };
    QString target;
    window->AskMidiExportFile = [&target] { return target; };
    int32_t seconds = 0;
    window->AskMidiExportSeconds = [&seconds] { return seconds; };

    Click(window->SongBttn);
    // One bar of count-in, and no repeats.
    window->SetCountIn({1, false});
    const std::string plain = folder_ + "/plain.mid";
    const std::string practised = folder_ + "/practised.mid";
    target = QString::fromStdString(plain);
    run("Export MIDI file...");
    target = QString::fromStdString(practised);
    run("Export MIDI file as practised...");
    ASSERT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    // The song's notes on channel 1 from tick 0; as practised, a bar of
    // count-in on the drum channel first (a click on the bar's one lamp),
    // and the song a bar later.
    const std::vector<int64_t> written = NoteStartTicks(plain, 0);
    const std::vector<int64_t> played = NoteStartTicks(practised, 0);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front(), 0);
    EXPECT_TRUE(NoteStartTicks(plain, 9).empty());
    EXPECT_EQ(NoteStartTicks(practised, 9), (std::vector<int64_t>{0}));
    ASSERT_EQ(played.size(), written.size())
        << ::testing::PrintToString(played) << " against " << ::testing::PrintToString(written);
    for (std::size_t i = 0; i < played.size(); ++i)
        EXPECT_NEAR(static_cast<double>(played[i]), static_cast<double>(written[i] + 384), 1.0) << i;

    // A groove goes on until the length asked for: five seconds at 111
    // beats a minute hold ten beats; without a length nothing is written.
    Click(window->DrumBttn);
    // Count-in off, and seconds still 0, so the first practised export of the groove is cancelled.
    window->SetCountIn({0, false});
    const std::string groove = folder_ + "/groove.mid";
    target = QString::fromStdString(groove);
    run("Export MIDI file as practised...");
    EXPECT_FALSE(fs::exists(groove));
    seconds = 5;
    run("Export MIDI file as practised...");
    ASSERT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    // Groove 1 plays at 111 BPM, a beat every 60000 / 111 ≈ 540.5 ms. Beats 0 to 9 start before
    // 5000 ms (the tenth at 4865 ms), and the next would come at 5405 ms.
    EXPECT_EQ(NoteStartTicks(groove, 9).size(), 10u);
    EXPECT_EQ(window->TempoScroller->GetValue(), 111);
}

TEST_F(MainFormTest, AFileThatIsThereAlreadyStaysAsItWas)
{
    WriteLibrary();
    Write("dropped/C01_Straight.MDI", "something else");
    // Both keys stand on one line of the texts file.
    Write("Tikarem.ini", "FILEERROR=\"Gibt es schon.\" ERRORMSG=\"Fehler\"\n");
    Open();
    // The caption is joined to the text, so the check sees both.
    window->ShowMessage = [this](const QString& caption, const QString& text) {
        messages << caption + ": " + text;
    };
    DropFiles(window.get(), {folder_ + "/dropped/C01_Straight.MDI"});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Fehler: Gibt es schon.");
    std::ifstream kept(folder_ + "/Clicks/C01_Straight.MDI");
    // The click already in slot 1 keeps its content.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), ClickText(100));
}

TEST_F(MainFormTest, AFailedImportSaysWhy)
{
    WriteLibrary();
    // Without a Drums folder, copying D02_Lost fails with the system's text, and the folder is not
    // made.
    fs::remove_all(folder_ + "/Drums");
    Write("dropped/Big.MDI", "");
    // A sparse file one byte over the import limit.
    fs::resize_file(folder_ + "/dropped/Big.MDI", MaxImportBytes + 1);
    Write("dropped/D02_Lost.MDI", ClickText(100));
    Write("dropped/Odd\xFFName.MDI", ClickText(100));
    // 251 n plus ".MDI" is 255 bytes, the longest name a file can have.
    Write("dropped/" + std::string(251, 'n') + ".MDI", ClickText(100)); // as long as a name can be
    Open();
    const struct {
        std::string Name;
        const char* Says; // a part of the one message
    } cases[] = {
        {"Big.MDI", "larger than an example file can be (64 MB)"},
        {"D02_Lost.MDI", "No such file or directory"},
        {"Odd\xFFName.MDI", "not valid UTF-8"},
    };
    for (const auto& c : cases) {
        messages.clear();
        DropFiles(window.get(), {folder_ + "/dropped/" + c.Name});
        ASSERT_EQ(messages.size(), 1) << c.Name;
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.Says))) << messages[0].toStdString();
    }
    EXPECT_FALSE(fs::exists(folder_ + "/Songs/s03_Big.MDI"));
    EXPECT_FALSE(fs::exists(folder_ + "/Drums"));
    // The longest name fits once its song number is put before it.
    messages.clear();
    DropFiles(window.get(), {folder_ + "/dropped/" + std::string(251, 'n') + ".MDI"});
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    // As a song it needs the prefix "s03_"; 4 + 247 + 4 = 255, so four n are cut from the name.
    EXPECT_TRUE(fs::is_regular_file(folder_ + "/Songs/s03_" + std::string(247, 'n') + ".MDI"));
}

TEST_F(MainFormTest, NoSongNumberBelowFortyMeansNoCopyAndNoMessage)
{
    // Slots 1 to 39 are taken; slot 40 is not given to an unnumbered drop.
    for (int n = 1; n <= 39; ++n)
        Write("Songs/S" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "_Song.MDI", Song(100, false));
    Write("dropped/Extra.MDI", Song(100, false));
    Open();
    DropFiles(window.get(), {folder_ + "/dropped/Extra.MDI"});
    EXPECT_TRUE(messages.isEmpty());
    // Nothing was added and nothing is said.
    EXPECT_EQ(window->Library.SongCount, 39);
    EXPECT_FALSE(fs::exists(folder_ + "/Songs/s40_Extra.MDI"));
}

TEST_F(MainFormTest, ADropWhileASongPlaysSwitchesToTheFirstClick)
{
    WriteLibrary();
    Write("dropped/D05_Beat.MDI", ClickText(130));
    Open();
    Click(window->SongBttn);
    window->StartBtnClick();
    // A groove dropped during a song's play switches to the first click, which plays on as
    // Endless.
    DropFiles(window.get(), {folder_ + "/dropped/D05_Beat.MDI"});
    EXPECT_TRUE(window->Playing);
    EXPECT_EQ(window->WorkKind, TWorkKind::Click);
    EXPECT_EQ(Text(window->LoadedFile), "Straight");
    EXPECT_TRUE(window->Player->Endless);
}

// ---------------------------------------------------------------------------
// The help window

TEST_F(MainFormTest, TheHelpWindowShowsModallyAndKeepsItsPlace)
{
    WriteLibrary();
    Open();
    THelpDlg help(window.get());
    // The window uses this dialog instead of making its own.
    window->HelpDlg = &help;
    std::vector<std::string> opened;
    // Records the paths instead of opening them; an empty string means success.
    help.OpenDocument = [&](const std::string& path) {
        opened.push_back(path);
        return std::string();
    };
    window->show();

    QList<QPoint> places;
    QStringList captions;
    bool blocked = true;
    bool pictured = true;
    for (int showing = 0; showing < 2; ++showing) {
        // Queued before the info button is clicked. The button shows the help window modally, so
        // this runs inside that modal loop while the dialog is visible, and closes it at the end.
        QTimer::singleShot(0, [&] {
            captions << help.HelpButton->text();
            places << help.pos();
            pictured = pictured && !help.Image1->pixmap().isNull();
            // The main window takes no input while the help window is shown.
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(549, 222));
            blocked = blocked && !window->Playing;
            help.HelpButton->click();
            help.HomepageButton->click();
            // Only the first showing moves the dialog, so the second must open at the moved place.
            if (showing == 0)
                help.move(help.pos() + QPoint(40, 30));
            QTest::mouseClick(help.CloseBttn, Qt::LeftButton, {}, QPoint(5, 5));
        });
        Click(window->InfoBttn);
        EXPECT_FALSE(help.isVisible());
    }
    EXPECT_EQ(captions, (QStringList{"Open manual as PDF-file", "Open manual as PDF-file"}));
    ASSERT_EQ(places.size(), 2);
    EXPECT_EQ(places[1], places[0] + QPoint(40, 30));
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(pictured);
    // Manual and home page, once in each of the two showings.
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], folder_ + "/Manual.pdf");
    EXPECT_EQ(opened[1], folder_ + "/about.html");
}

// ---------------------------------------------------------------------------
// Practice keys

TEST_F(MainFormTest, AManualThatCannotBeOpenedIsSaidWithItsPath)
{
    THelpDlg help;
    // The folder has no Manual.pdf, so the real opener fails.
    help.ExeDir = folder_;
    QStringList said;
    help.ShowMessage = [&said](const QString& text) { said << text; };
    // The real opener, with no manual there; then a desktop without a
    // program for it.
    help.HelpButton->click();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith("The manual cannot be opened: the file is not there."))
        << said[0].toStdString();
    EXPECT_TRUE(said[0].contains(QString::fromStdString(folder_ + "/Manual.pdf"))) << said[0].toStdString();
    // A non-empty result is the reason the document did not open.
    help.OpenDocument = [](const std::string&) { return std::string("no program to show it was found"); };
    help.HomepageButton->click();
    ASSERT_EQ(said.size(), 2);
    EXPECT_TRUE(said[1].startsWith("The home page cannot be opened: no program to show it was found."));
    EXPECT_TRUE(said[1].contains(QString::fromStdString(folder_ + "/about.html"))) << said[1].toStdString();
}

TEST_F(MainFormTest, TempoKeysActAsTheKnob)
{
    WriteLibrary();
    Open();
    window->show();
    window->StartBtnClick();
    // Up and Down step by 1, PageUp and PageDown by 5, clamped to 20 to 240: 100 becomes 103, 102,
    // 112 and 107; forty PageUps stop at 240 and sixty PageDowns at 20. While playing, each step
    // also reaches the player.
    const struct {
        Qt::Key Key;
        int Presses;
        int32_t Tempo;
    } cases[] = {
        {Qt::Key_Up, 3, 103},       {Qt::Key_Down, 1, 102},    {Qt::Key_PageUp, 2, 112},
        {Qt::Key_PageDown, 1, 107}, {Qt::Key_PageUp, 40, 240}, {Qt::Key_PageDown, 60, 20},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < c.Presses; ++i)
            QTest::keyPress(window.get(), c.Key);
        EXPECT_EQ(window->TempoScroller->GetValue(), c.Tempo);
        EXPECT_EQ(Text(window->Tempo), QString::number(c.Tempo));
        EXPECT_EQ(window->Player->Tempo, c.Tempo);
    }
    EXPECT_TRUE(window->Playing);
}

TEST_F(MainFormTest, TappingTheTempo)
{
    WriteLibrary();
    Open();
    int64_t now = 10000;
    // The test's clock replaces the window's, so the taps come exactly 500 ms apart.
    window->NowMs = [&now] { return now; };
    for (int tap = 0; tap < 4; ++tap, now += 500)
        QTest::keyPress(window.get(), Qt::Key_T);
    // Taps 500 ms apart give 60000 / 500 = 120 BPM.
    EXPECT_EQ(window->TempoScroller->GetValue(), 120);
    EXPECT_EQ(Text(window->Tempo), "120");
    // After the pause, one tap starts a new run and changes nothing.
    now += 3000; // a pause: the next run starts afresh
    QTest::keyPress(window.get(), Qt::Key_T);
    EXPECT_EQ(window->TempoScroller->GetValue(), 120);
    now += 750;
    QTest::keyPress(window.get(), Qt::Key_T);
    // The next tap, 750 ms later, gives 60000 / 750 = 80 BPM.
    EXPECT_EQ(window->TempoScroller->GetValue(), 80);
}

TEST_F(MainFormTest, ArrowKeysStepThroughTheExamples)
{
    WriteLibrary();
    Open();
    Click(window->DrumBttn);
    QTest::keyPress(window.get(), Qt::Key_Left); // from slot 1 around to the last
    // Left wraps from groove 1 to groove 11 on page 2.
    EXPECT_EQ(window->SelectedNo, 11);
    EXPECT_EQ(window->PageNo, 2);
    EXPECT_EQ(Text(window->LoadedFile), "Groove/11");
    // Right wraps from the last groove back to groove 1 on page 1.
    QTest::keyPress(window.get(), Qt::Key_Right);
    EXPECT_EQ(window->SelectedNo, 1);
    EXPECT_EQ(window->PageNo, 1);
    EXPECT_EQ(Text(window->T[0]), "Groove/1");
    Click(window->ClickBttn);
    // Right skips the empty slot 2 and lands on slot 3.
    QTest::keyPress(window.get(), Qt::Key_Right); // slot 2 is empty
    EXPECT_EQ(window->SelectedNo, 3);
    EXPECT_EQ(window->MarkerRot->pos(), QPoint(167, 408));
}

TEST_F(MainFormTest, PracticeToolsFromTheMenuAndTheKeys)
{
    WriteLibrary();
    ConfigFile = std::make_unique<TConfigFile>(folder_ + "/Tikarem.cfd", ConfigStoreId);
    Open();
    EXPECT_EQ(window->PracticeOptions().CountIn.Bars, 0); // all off at first
    EXPECT_FALSE(window->PracticeOptions().Trainer.On);
    EXPECT_FALSE(window->PracticeOptions().Mute.On());

    // C switches the count-in between off and a bar count, 1 at first.
    QTest::keyPress(window.get(), Qt::Key_C);
    EXPECT_EQ(window->PracticeOptions().CountIn.Bars, 1);
    QTest::keyPress(window.get(), Qt::Key_C);
    EXPECT_EQ(window->PracticeOptions().CountIn.Bars, 0);

    window->AskTrainer = [](TSpeedTrainer& trainer) {
        // The fields are on, start tempo, step, passes per step and top tempo, as the menu text
        // below reads them: 80 to 100 BPM, +5 every 2 passes.
        trainer = {true, 80, 5, 2, 100};
        return true;
    };
    window->AskMutedBars = [](TMutedBars& mute) {
        // Play 2 bars, then 1 silent.
        mute = {2, 1};
        return true;
    };
    std::unique_ptr<QMenu> menu(window->BuildContextMenu());
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith("Speed trainer") || action->text().startsWith("Muted bars"))
            action->trigger();
        if (action->menu() && action->text().startsWith("Count-in"))
            for (QAction* bars : action->menu()->actions())
                if (bars->text() == "2 bars")
                    bars->trigger();
    }
    const TPracticeOptions options = window->PracticeOptions();
    EXPECT_EQ(options.CountIn.Bars, 2);
    EXPECT_TRUE(options.Trainer.On);
    EXPECT_EQ(options.Mute.Play, 2);
    menu.reset(window->BuildContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_TRUE(texts.contains("Speed trainer: 80 to 100 BPM, +5 every 2 passes..."))
        << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("Muted bars: play 2, silent 1..."));
    QTest::keyPress(window.get(), Qt::Key_C); // off, and on again with the two bars chosen last
    // C remembers the last bar count chosen: off, then 2 again.
    QTest::keyPress(window.get(), Qt::Key_C);
    EXPECT_EQ(window->PracticeOptions().CountIn.Bars, 2);

    // At Start the trainer sets the knob, and the tools reach the player.
    window->StartBtnClick();
    EXPECT_EQ(window->Player->Practice.CountIn.Bars, 2);
    Play(100);
    // At Start the trainer sets the knob to its start tempo of 80.
    EXPECT_EQ(window->TempoScroller->GetValue(), 80);
    EXPECT_EQ(Text(window->Tempo), "80");
    // The tools are kept in the settings file.
    menu.reset();
    window.reset();
    TConfigFile reread(folder_ + "/Tikarem.cfd", ConfigStoreId);
    reread.Load();
    // Entry 13 holds the trainer as on:start:step:passes:top, 14 the muted bars as play:silent,
    // and 12 the count-in bars.
    EXPECT_EQ(reread.GetString(13, ""), "on:80:5:2:100");
    EXPECT_EQ(reread.GetString(14, ""), "2:1");
    EXPECT_EQ(reread.GetString(12, ""), "2");
}

TEST_F(MainFormTest, TheMixerMutesTheBassOfASongAtOnceAndKeepsItsLevelsPerKind)
{
    WriteLibrary();
    Write("Songs/S05_Band.MDI", BandSong());
    ConfigFile = std::make_unique<TConfigFile>(folder_ + "/Tikarem.cfd", ConfigStoreId);
    Open();
    Click(window->SongBttn);
    // Load button 4 is slot 5, the band song.
    Click(window->LoadBttn[4]); // slot 5
    QTest::keyPress(window.get(), Qt::Key_M);
    TMixerWindow* mixer = window->MixerWindow();
    ASSERT_NE(mixer, nullptr);
    EXPECT_TRUE(mixer->isVisible());
    QStringList names;
    for (const auto& strip : mixer->Strips())
        names << strip.Name->text();
    // One strip for the master and one for each channel the song uses; channel 5 has no name of
    // its own and is called by its number.
    EXPECT_EQ(names, (QStringList{"Master", "Chords", "Bass", "Channel 5", "Drums"}));

    window->StartBtnClick();
    auto noteOns = [this](int channel) {
        int count = 0;
        for (const auto& m : output.Messages())
            if (m.Status() == 0x90 + channel && m.Data2() > 0)
                ++count;
        return count;
    };
    // noteOns(1) counts channel 2 (0x91), the bass. Polling stops at its second note, on beat 2.
    for (int ms = 0; ms < 3000 && noteOns(1) < 2; ms += 10)
        Play(10); // into the second beat: the bass's note of it sounds
    ASSERT_EQ(noteOns(1), 2);
    EXPECT_TRUE(output.IsSounding(1, 36));
    // Strip indices count channel strips from 0, with -1 for the master, so Strip(1) is the bass.
    QTest::mouseClick(mixer->Strip(1)->Mute, Qt::LeftButton);
    EXPECT_FALSE(output.IsSounding(1, 36)); // ended at once, not at the next note
    EXPECT_TRUE(output.IsSounding(0, 60));  // the others sound on
    mixer->Strip(0)->Volume->setValue(50);  // the chords at half their own level
    ASSERT_FALSE(output.Messages().empty());
    // Packed with the first byte lowest: 0xB0 (controller change, channel 1), controller 7, and
    // 0x32 = 50.
    EXPECT_EQ(output.Messages().back().Message, 0x3207B0u); // controller 7 of channel 1: 100 x 50 %
    mixer->Strip(-1)->Volume->setValue(64);
    // The master strip sets the built-in synthesizer's gain, a global that outlives the window;
    // the test sets it back to 100 itself.
    EXPECT_EQ(BuiltInSynthMasterVolume(), 64); // the master is the synthesizer's gain
    output.Clear();
    Play(8000);
    EXPECT_EQ(noteOns(1), 0);  // minus one: no bass
    // 16 beats in all, two of them played before Clear, leave 14 per channel; the muted bass gives
    // none.
    EXPECT_EQ(noteOns(0), 14); // the rest of the song as it was
    EXPECT_EQ(noteOns(4), 14);
    EXPECT_EQ(noteOns(9), 14);

    // Levels are kept per kind: the clicks have their own, the master is shared.
    Click(window->ClickBttn);
    // Clicks keep their own channel levels, so the bass mute of the songs is not there.
    EXPECT_FALSE(window->MixerLevels().Channels[1].Mute);
    EXPECT_EQ(window->MixerLevels().Master, 64);
    EXPECT_EQ(mixer->Strips().back().Name->text(), "Click");
    window->SaveSettingsNow();
    window.reset();
    SetBuiltInSynthMasterVolume(100);
    TConfigFile reread(folder_ + "/Tikarem.cfd", ConfigStoreId);
    reread.Load();
    // Song levels use 1-based channels, with m for a muted channel; the master has an entry of its
    // own, and the untouched entry 15 stays empty.
    EXPECT_EQ(reread.GetString(17, ""), "ch1=50 ch2=100m");
    EXPECT_EQ(reread.GetString(18, ""), "master=64");
    EXPECT_EQ(reread.GetString(15, ""), "");

    // A new session starts with them.
    Open();
    Click(window->SongBttn);
    // The new window starts with the saved levels.
    EXPECT_TRUE(window->MixerLevels().Channels[1].Mute);
    window->StartBtnClick();
    EXPECT_EQ(BuiltInSynthMasterVolume(), 64);
    EXPECT_TRUE(window->Player->Mixer().Levels().Channels[1].Mute);
    SetBuiltInSynthMasterVolume(100);
}

TEST_F(MainFormTest, KLaysAClickOverASongAtOnceWithItsOwnStrip)
{
    WriteLibrary();
    Write("Songs/S05_Band.MDI", BandSong());
    Open();
    Click(window->SongBttn);
    Click(window->LoadBttn[4]);
    auto count = [this](std::initializer_list<int> keys) {
        int n = 0;
        for (const auto& m : output.Messages())
            if (m.Status() == 0x99 && std::find(keys.begin(), keys.end(), m.Data1()) != keys.end() &&
                m.Data2() > 0)
                ++n;
        return n;
    };
    // The keys of the click laid over the song.
    auto clicks = [&] { return count({33, 34}); };
    auto beats = [&] { return count({42}); }; // the song's hi-hat, on every beat
    window->StartBtnClick();
    Play(1000);
    EXPECT_EQ(clicks(), 0); // off at first
    QTest::keyPress(window.get(), Qt::Key_K);
    EXPECT_TRUE(window->ClickOver().On);
    const int beatsBefore = beats();
    Play(2000);
    // At 120 BPM a beat lasts 500 ms, so 2000 ms hold at least three hi-hat beats.
    EXPECT_GE(beats() - beatsBefore, 3);
    // One click for each song beat since K, with none missing.
    EXPECT_EQ(clicks(), beats() - beatsBefore); // the metronome on each beat, at once
    const int clicked = clicks();
    QTest::keyPress(window.get(), Qt::Key_M);
    ASSERT_NE(window->MixerWindow()->Strip(ClickStrip), nullptr);
    EXPECT_EQ(window->MixerWindow()->Strip(ClickStrip)->Name->text(), "Click");
    // Muting the click strip silences the click at once.
    QTest::mouseClick(window->MixerWindow()->Strip(ClickStrip)->Mute, Qt::LeftButton);
    Play(1000);
    EXPECT_EQ(clicks(), clicked);
    QTest::mouseClick(window->MixerWindow()->Strip(ClickStrip)->Mute, Qt::LeftButton);
    QTest::keyPress(window.get(), Qt::Key_K);
    Play(1000);
    EXPECT_EQ(clicks(), clicked); // K: off again
    // With the click off, its strip is gone from the mixer.
    EXPECT_EQ(window->MixerWindow()->Strip(ClickStrip), nullptr);
    // Clicks have no click laid over them.
    QTest::keyPress(window.get(), Qt::Key_K);
    Click(window->ClickBttn);
    window->StartBtnClick();
    EXPECT_FALSE(window->Player->Practice.Click.On);
}

TEST_F(MainFormTest, TheBigBeatFollowsTheBlinks)
{
    WriteLibrary();
    Write("Clicks/C05_Seven.MDI", ClickText(100, 7));
    Open();
    // Load button 4 is slot 5, the seven-beat click.
    Click(window->LoadBttn[4]); // the 7/4 click in slot 5
    QTest::keyPress(window.get(), Qt::Key_B);
    TBigBeatWindow* big = window->BigBeatWindow();
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(big->isVisible());
    EXPECT_EQ(big->BeatsPerBar(), 7);
    EXPECT_EQ(big->BeatShown(), 0);

    // Lamps count on through bars, so lamp 9 in a 7-beat bar shows beat (9 - 1) % 7 + 1 = 2. The
    // muted flag gives amber, the accent gives red.
    const struct {
        int32_t Value; // a PN_BLINK value: lamp number, accent and muted flags
        int32_t Beat;
        QColor Color;
    } blinks[] = {
        {1 << 16 | 1, 1, TLamp::Red},
        {2 << 16, 2, TLamp::Blue},
        {3 << 16 | BlinkMutedFlag, 3, TLamp::Amber},
        {9 << 16, 2, TLamp::Blue}, // lamps counting on through the bars
    };
    for (const auto& b : blinks) {
        window->PMPlayer(PN_BLINK, b.Value);
        EXPECT_EQ(big->BeatShown(), b.Beat);
        EXPECT_EQ(big->LitLamp(), b.Beat - 1);
        EXPECT_EQ(big->LitColor(), b.Color);
        // The main window's lamp shows the same colour.
        EXPECT_EQ(window->Shape[static_cast<std::size_t>((b.Value >> 16) - 1)]->Color(), b.Color);
    }
    // The timer darkens the lit lamp, but the big window keeps showing the last beat.
    window->TimerTimer(); // the lamp goes dark in both
    EXPECT_EQ(big->LitLamp(), -1);
    EXPECT_EQ(big->BeatShown(), 2);

    // Played for real: the beats come round, one to seven.
    window->StartBtnClick();
    std::vector<int32_t> shown;
    // At most 90 steps of 50 ms, 4.5 s. At 100 BPM the eighth beat comes at 4200 ms, so beats 1 to
    // 7 and the next 1 are seen.
    for (int step = 0; step < 90 && shown.size() < 8; ++step) {
        Play(50);
        if (big->LitLamp() >= 0 && (shown.empty() || shown.back() != big->BeatShown()))
            shown.push_back(big->BeatShown());
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 1}));
    // Grabbing renders the window offscreen to check that it paints.
    const QImage picture = big->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    QTest::keyPress(big, Qt::Key_F11);
    EXPECT_TRUE(big->FullScreenShown());
    QTest::keyPress(big, Qt::Key_Escape);
    EXPECT_FALSE(big->FullScreenShown());
    EXPECT_TRUE(big->isVisible());
}

// The action of a context menu with this text.
QAction* MenuAction(QMenu& menu, const QString& text)
{
    // Returns the first action with the text, or nullptr.
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

TEST_F(MainFormTest, TheClickDesignerPreviewsSavesIntoTheFirstFreeSlotAndTheClickPlays)
{
    WriteLibrary(); // clicks in slots 1 and 3
    const std::string straight = ClickText(100);
    Open();
    std::unique_ptr<QMenu> menu(window->BuildContextMenu());
    ASSERT_NE(MenuAction(*menu, "New click..."), nullptr);
    MenuAction(*menu, "New click...")->trigger();
    TClickDesignerWindow* designer = window->ClickDesigner();
    ASSERT_NE(designer, nullptr);
    EXPECT_TRUE(designer->isVisible());
    const auto& c = designer->Controls();

    // 7/8 as 2+2+3 on woodblocks, the last beat silent.
    c.Title->selectAll();
    QTest::keyClicks(c.Title, "Seven");
    c.Beats->setValue(7);
    c.Unit->setCurrentIndex(1); // eighth
    QTest::keyClicks(c.Groups, "2+2+3");
    c.Sound->setCurrentIndex(2); // woodblock
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(c.Levels[6], Qt::LeftButton); // normal, soft, silent
    c.Tempo->setValue(150);
    TClickDesign expected;
    expected.Title = "Seven";
    expected.Beats = 7;
    expected.Unit = TBeatUnit::Eighth;
    ApplyGroups(expected, {2, 2, 3});
    expected.Levels[6] = TBeatLevel::Silent;
    expected.Sound = TClickSound::Woodblock;
    expected.Tempo = 150;
    EXPECT_EQ(designer->Design(), expected);
    // With seven beats, the eighth level button is hidden.
    EXPECT_FALSE(c.Levels[7]->isVisible());

    // The preview plays the design through the player, at its tempo.
    QTest::mouseClick(c.Play, Qt::LeftButton);
    EXPECT_TRUE(designer->Previewing());
    EXPECT_TRUE(window->Playing);
    Play(2000);
    std::vector<int> keys = NoteOnKeys();
    ASSERT_GE(keys.size(), 7u);
    // The 2+2+3 accents on beats 1, 3 and 5 make the six sounding beats alternate between two
    // keys.
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.begin() + 6), (std::vector<int>{76, 77, 76, 77, 76, 77}));
    EXPECT_EQ(Text(window->Tempo), "150");
    EXPECT_EQ(Text(window->LoadedFile), "Seven") << "the window names what plays";
    // A change is heard at once: the preview starts again with it.
    output.Clear();
    // Changing the sound restarts the preview, and every note then has the claves key 75.
    c.Sound->setCurrentIndex(3); // claves
    Play(1000);
    keys = NoteOnKeys();
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 75), static_cast<long>(keys.size()));
    // The saved design must be the one with claves.
    expected.Sound = TClickSound::Claves;

    // Saved into slot 2, the first free one, and chosen; it plays on.
    QTest::mouseClick(c.SaveButton, Qt::LeftButton);
    // Slots 1 and 3 are taken, so slot 2 is the first free one.
    EXPECT_TRUE(fs::exists(folder_ + "/Clicks/C02_Seven.MDI")) << c.Status->text().toStdString();
    EXPECT_TRUE(c.Status->text().startsWith("Saved as click 2")) << c.Status->text().toStdString();
    EXPECT_EQ(window->WorkKind, TWorkKind::Click);
    EXPECT_EQ(window->SelectedNo, 2);
    EXPECT_EQ(Text(window->LoadedFile), "Seven");
    EXPECT_TRUE(window->Playing);
    // Saving ends the preview, but the saved click chosen in its slot plays on.
    EXPECT_FALSE(designer->Previewing());

    // From its slot it plays like every other click: Start plays the file.
    window->StopBtnClick();
    output.Clear();
    window->StartBtnClick();
    Play(2000);
    keys = NoteOnKeys();
    ASSERT_GE(keys.size(), 6u);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 75), static_cast<long>(keys.size()));
    window->StopBtnClick();

    // Edit click... opens the saved design as it was made.
    menu.reset(window->BuildContextMenu());
    ASSERT_TRUE(MenuAction(*menu, "Edit click...")->isEnabled());
    MenuAction(*menu, "Edit click...")->trigger();
    EXPECT_EQ(designer->Design(), expected);

    // A click of the library opens too, and is saved as a new click beside it.
    Click(window->LoadBttn[0]);
    menu.reset(window->BuildContextMenu());
    MenuAction(*menu, "Edit click...")->trigger();
    EXPECT_EQ(designer->Design().Beats, 4);
    EXPECT_EQ(designer->Design().Title, "Straight (edited)");
    QTest::mouseClick(c.SaveButton, Qt::LeftButton);
    // Slots 1, 2 and 3 are taken, so the copy goes to slot 4 and the original stays as it was.
    EXPECT_TRUE(fs::exists(folder_ + "/Clicks/C04_Straight (edited).MDI")) << c.Status->text().toStdString();
    std::ifstream original(folder_ + "/Clicks/C01_Straight.MDI", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(original), {}), straight);

    // A Stop in the main window ends the preview, and the window names the
    // chosen click again; closing the designer ends the preview too.
    c.Title->selectAll();
    QTest::keyClicks(c.Title, "Other");
    QTest::mouseClick(c.Play, Qt::LeftButton);
    EXPECT_TRUE(window->Playing);
    EXPECT_EQ(Text(window->LoadedFile), "Other");
    // A Space release alone stops the play and the preview, and the window names the chosen click
    // again.
    QTest::keyRelease(window.get(), Qt::Key_Space);
    EXPECT_FALSE(designer->Previewing());
    EXPECT_FALSE(window->Playing);
    EXPECT_EQ(Text(window->LoadedFile), "Straight (edited)");
    QTest::mouseClick(c.Play, Qt::LeftButton);
    designer->close();
    EXPECT_FALSE(window->Playing);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST_F(MainFormTest, TheClickDesignerSaysWhyNothingWasSaved)
{
    // A click in each of the 40 slots.
    for (int slot = 1; slot <= ExampleSlots; ++slot)
        Write("Clicks/C" + std::string(slot < 10 ? "0" : "") + std::to_string(slot) + "_Click.MDI",
              ClickText(100));
    Open();
    // false opens the designer on a new design.
    window->ShowClickDesigner(false);
    TClickDesignerWindow* designer = window->ClickDesigner();
    QTest::mouseClick(designer->Controls().SaveButton, Qt::LeftButton);
    EXPECT_EQ(designer->Controls().Status->text(), "Not saved: all 40 click places are taken.");
    // The object name marks the status as a failure.
    EXPECT_EQ(designer->Controls().Status->objectName(), "failure");
    // Nothing chosen to edit: the designer starts a new click.
    Click(window->SongBttn);
    std::unique_ptr<QMenu> menu(window->BuildContextMenu());
    // With the Song kind shown, no click is chosen to edit.
    EXPECT_FALSE(MenuAction(*menu, "Edit click...")->isEnabled());
}

TEST_F(MainFormTest, EveryChangedSettingIsSavedShortlyWithoutClosing)
{
    WriteLibrary();
    const std::string file = folder_ + "/Tikarem.cfd";
    ConfigFile = std::make_unique<TConfigFile>(file, ConfigStoreId);
    Open();
    // The string entries and what changes each of them, as the window's
    // keys and menus do.
    const std::vector<std::pair<int32_t, std::function<void()>>> changes = {
        {12, [&] { QTest::keyPress(window.get(), Qt::Key_C); }},
        {10, [&] { window->SetOutputPortName("Synth Port"); }},
        {11, [&] { window->SetSoundFontFile("/tmp/my.sf2"); }},
        {13,
         [&] {
             window->SetTrainer({true, 80, 5, 2, 100});
         }},
        {14,
         [&] {
             window->SetMutedBars({2, 1});
         }},
    };
    // For each entry, the change marks a save as pending. The value the window holds in memory
    // must then reach the file through the window's timer; a reread that throws counts as not yet
    // saved.
    for (const auto& [id, change] : changes) {
        change();
        EXPECT_TRUE(window->SettingsSavePending()) << id;
        const std::string expected = ConfigFile->GetString(id, "");
        // Saved by the window's timer, the window still open.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                TConfigFile reread(file, ConfigStoreId);
                try {
                    reread.Load();
                } catch (const std::exception&) {
                    return false;
                }
                return reread.Find(id, ctString) != nullptr && reread.GetString(id, "") == expected;
            },
            10000))
            << id;
        EXPECT_FALSE(window->SettingsSavePending()) << id;
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

TEST_F(MainFormTest, ASettingsFileThatCannotBeSavedIsSaidOnce)
{
    WriteLibrary();
    // The folder does not exist, so each save fails.
    ConfigFile = std::make_unique<TConfigFile>(folder_ + "/no such folder/Tikarem.cfd", ConfigStoreId);
    Open();
    for (int press = 0; press < 3; ++press) {
        QTest::keyPress(window.get(), Qt::Key_C);
        // Three changes, each saved and failed in turn.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->SettingsSavePending(); }, 10000));
    }
    // The failure is said once, not three times.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains("Tikarem.cfd")) << messages.front().toStdString();
    // Once the folder is there, the next change is saved and a later
    // failure is said again.
    fs::create_directories(folder_ + "/no such folder");
    QTest::keyPress(window.get(), Qt::Key_C);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->SettingsSavePending(); }, 10000));
    EXPECT_TRUE(fs::is_regular_file(folder_ + "/no such folder/Tikarem.cfd"));
    // The save succeeds, with nothing said.
    EXPECT_EQ(messages.size(), 1);
    fs::remove_all(folder_ + "/no such folder");
    QTest::keyPress(window.get(), Qt::Key_C);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->SettingsSavePending(); }, 10000));
    // After a success, a new failure is said again.
    EXPECT_EQ(messages.size(), 2);
    fs::create_directories(folder_ + "/no such folder"); // for the save at the end
}

TEST_F(MainFormTest, BounceToWavWritesTheTrackOrNothing)
{
    WriteLibrary();
    Open();
    const std::string wav = folder_ + "/bounce.wav";
    window->AskBounceSeconds = [] { return 3; };
    window->AskBounceFile = [&wav] { return QString::fromStdString(wav); };
    std::vector<double> progress;
    window->BounceProgress = [&progress](double done) {
        progress.push_back(done);
        return true;
    };
    window->TempoScroller->SetValue(150);
    window->TempoScrollerMouseUp();
    // A click bounces as Endless at the knob's tempo, 3 s giving 3000 ms.
    const TRenderRequest request = window->BounceRequest(3);
    EXPECT_EQ(request.Play.Tempo, 150);
    EXPECT_TRUE(request.Play.Endless);
    EXPECT_EQ(request.DurationMs, 3000);

    std::unique_ptr<QMenu> menu(window->BuildContextMenu());
    for (QAction* action : menu->actions())
        if (action->text() == "Bounce to WAV...")
            action->trigger();
    WaitForBounce();
    ASSERT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    ASSERT_TRUE(fs::is_regular_file(wav));
    // Three seconds and the two-second tail, 16-bit stereo at 44.1 kHz.
    EXPECT_EQ(fs::file_size(wav), 44u + 5 * 44100 * 4);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);

    // Cancelled half way: no file, and an earlier one stays as it was.
    fs::remove(wav);
    // Cancels once the progress reaches one half.
    window->BounceProgress = [](double done) { return done < 0.5; };
    window->BounceToWav();
    WaitForBounce();
    EXPECT_FALSE(fs::exists(wav));
    // No file with bounce in its name is left, not even a partly written one.
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_EQ(entry.path().string().find("bounce"), std::string::npos) << entry.path();

    // A song plays once through with the loop count of the knob.
    Click(window->SongBttn);
    window->LoopScroller->SetValue(2);
    window->LoopScrollerMouseUp();
    // A song plays through once, so the request has no duration; its own tempo and the knob's loop
    // count go with it.
    const TRenderRequest song = window->BounceRequest(0);
    EXPECT_TRUE(song.Play.FollowTempo);
    EXPECT_EQ(song.Play.LoopCount, 2);
    EXPECT_FALSE(song.DurationMs.has_value());
}

TEST_F(MainFormTest, StartAndBounceHandThePlayerTheSamePlay)
{
    WriteLibrary();
    Open();
    struct TCase {
        const char* What;
        TBitMapBtn* TPlayStation::*Kind;
        int Slot;        // the load button, from 0
        // For each case the play for a bounce is asked first and then compared, field by field,
        // with what Start hands the player; a bounce without a tempo compares as -1.
        int Knob;        // 0: leave the knob where loading put it
        int Loops;       // -1: leave the loop knob alone
        int TransposeUp; // presses of +
    };
    const TCase cases[] = {
        {"click at the knob's tempo", &TPlayStation::ClickBttn, 0, 150, -1, 0},
        {"groove at its own tempo", &TPlayStation::DrumBttn, 0, 0, -1, 0},
        {"song following its tempo, two loops, transposed", &TPlayStation::SongBttn, 0, 0, 2, 2},
        {"song at the knob's tempo, no loops", &TPlayStation::SongBttn, 0, 140, 0, 0},
        {"song without a loop", &TPlayStation::SongBttn, 1, 0, -1, 0},
    };
    for (const TCase& c : cases) {
        Click((*window).*c.Kind);
        Click(window->LoadBttn[static_cast<std::size_t>(c.Slot)]);
        // 0 leaves the tempo the load set.
        if (c.Knob) {
            window->TempoScroller->SetValue(c.Knob);
            window->TempoScrollerMouseUp();
        }
        if (c.Loops >= 0) {
            window->LoopScroller->SetValue(c.Loops);
            window->LoopScrollerMouseUp();
        }
        for (int press = 0; press < c.TransposeUp; ++press)
            window->TransposePlusBttnClick();
        const TPlaySetup bounced = window->BounceRequest(5).Play;
        window->StartBtnClick();
        ASSERT_TRUE(window->Playing) << c.What;
        const TVop_Player& player = *window->Player;
        EXPECT_EQ(player.Tempo, bounced.Tempo.value_or(-1)) << c.What;
        EXPECT_EQ(player.FollowTempo, bounced.FollowTempo) << c.What;
        EXPECT_EQ(player.Endless, bounced.Endless) << c.What;
        EXPECT_EQ(player.LoopCount, bounced.LoopCount) << c.What;
        EXPECT_EQ(player.Transpose, bounced.Transpose) << c.What;
        window->StopBtnClick();
        // The transposition is undone for the next case.
        while (window->Player->Transpose > 0)
            window->TransposeMinusBttnClick();
    }
}

TEST_F(MainFormTest, ALateTrainerNotificationLeavesThePlayersTempoAlone)
{
    WriteLibrary();
    Open();
    // From 80, +5 after every pass, up to 100.
    window->SetTrainer({true, 80, 5, 1, 100});
    window->StartBtnClick();
    // At 80 BPM a pass of four beats takes 3000 ms, so 7000 ms hold at least two passes.
    Play(7000); // two passes at least: the trainer has stepped past 80
    ASSERT_GT(window->TempoScroller->GetValue(), 80);
    const double stepped = window->Player->MsPerTick();
    const int32_t tempo = window->Player->Tempo;
    // The notification of the first step, handled after the later ones.
    window->PMPlayer(PN_TRAINER, 80);
    EXPECT_EQ(window->Player->MsPerTick(), stepped);
    EXPECT_EQ(window->Player->Tempo, tempo);
    // The window shows what it was told, within the knob's range.
    EXPECT_EQ(window->TempoScroller->GetValue(), 80);
    // 900 is past the knob's range and is shown as its maximum.
    window->PMPlayer(PN_TRAINER, 900);
    EXPECT_EQ(window->TempoScroller->GetValue(), window->TempoScroller->MaxValue());
    EXPECT_EQ(Text(window->Tempo), QString::number(window->TempoScroller->MaxValue()));
    EXPECT_EQ(window->Player->MsPerTick(), stepped);
}

TEST_F(MainFormTest, TheBounceStartsAfterTheMenuAndTheWindowPlaysOn)
{
    WriteLibrary();
    Open();
    const std::string wav = folder_ + "/held.wav";
    // The menu as the right button shows it.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 20), QPoint(20, 20));
    // The right-button event makes the menu as a direct child of the window.
    QCoreApplication::sendEvent(window.get(), &rightClick);
    const QList<QMenu*> menus = window->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(menus.size(), 1);
    QPointer<QMenu> shown = menus.front();
    // The menu is not deleted when it closes, so it can still be alive while the question is
    // asked.
    EXPECT_FALSE(shown->testAttribute(Qt::WA_DeleteOnClose));

    bool inMenuHandler = false;
    bool askedInMenuHandler = true;
    bool menuAliveWhenAsked = false;
    // Records whether the question is asked inside the menu's trigger handler, and whether the
    // menu survives the closing and deferred deletes that a dialog would run.
    window->AskBounceSeconds = [&] {
        askedInMenuHandler = inMenuHandler;
        shown->hide();                     // as a menu closes when its entry is chosen
        QCoreApplication::processEvents(); // as the question's dialog would
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        menuAliveWhenAsked = !shown.isNull();
        return 2;
    };
    window->AskBounceFile = [&wav] { return QString::fromStdString(wav); };
    // The render waits half way until the test has played.
    std::atomic<bool> release{false};
    std::atomic<bool> halfWay{false};
    // Called from the render's thread; it holds the render at half way until release, while the
    // window's event loop stays free.
    window->BounceProgress = [&](double done) {
        if (done >= 0.5) {
            halfWay = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    QAction* bounce = BounceAction(*shown);
    ASSERT_NE(bounce, nullptr);
    inMenuHandler = true;
    bounce->trigger();
    inMenuHandler = false;
    QCoreApplication::processEvents();
    // The question was asked after the trigger handler had returned.
    EXPECT_FALSE(askedInMenuHandler);
    EXPECT_TRUE(menuAliveWhenAsked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return halfWay.load(); }, 60000));

    // While the render is held, the window plays and a second bounce is not
    // offered.
    EXPECT_TRUE(window->Bouncing());
    Click(window->StartBtn);
    Play(1000);
    EXPECT_TRUE(window->Playing);
    EXPECT_FALSE(NoteOnKeys().empty());
    std::unique_ptr<QMenu> again(window->BuildContextMenu());
    // No second bounce is offered while one runs.
    EXPECT_FALSE(BounceAction(*again)->isEnabled());
    Click(window->StopBtn);

    release = true;
    WaitForBounce();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    ASSERT_TRUE(fs::is_regular_file(wav));
    // 2 s plus the 2 s tail: 44 + 4 × 44100 × 4 bytes.
    EXPECT_EQ(fs::file_size(wav), 44u + 4 * 44100 * 4);
    again.reset(window->BuildContextMenu());
    EXPECT_TRUE(BounceAction(*again)->isEnabled());
}

TEST_F(MainFormTest, ClosingTheWindowCancelsABounce)
{
    WriteLibrary();
    Open();
    const std::string wav = folder_ + "/long.wav";
    // An hour, so the render is still running when the window goes.
    window->AskBounceSeconds = [] { return 3600; };
    window->AskBounceFile = [&wav] { return QString::fromStdString(wav); };
    std::atomic<bool> started{false};
    window->BounceProgress = [&started](double) {
        started = true;
        return true;
    };
    window->BounceToWav();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 60000));
    // Destroying the window cancels the render and waits for it; neither the file nor a partial
    // one named long is left.
    window.reset(); // cancels and waits for the render
    EXPECT_FALSE(fs::exists(wav));
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_EQ(entry.path().string().find("long"), std::string::npos) << entry.path();
}

TEST_F(MainFormTest, AFailedBounceIsShownWhenItEnds)
{
    WriteLibrary();
    Open();
    window->AskBounceSeconds = [] { return 1; };
    // The missing folder makes the WAV write fail; the message comes when the bounce ends.
    window->AskBounceFile = [this] { return QString::fromStdString(folder_ + "/no such folder/out.wav"); };
    window->BounceToWav();
    WaitForBounce();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().startsWith("The WAV file was not written: "))
        << messages.front().toStdString();
}

TEST_F(MainFormTest, BeatsOfMutedBarsLightInAmber)
{
    Open();
    // The muted flag lights lamp 3 amber, even with the accent bit set.
    window->PMPlayer(PN_BLINK, (3 << 16) | BlinkMutedFlag | 1);
    EXPECT_EQ(window->LampNo, 3);
    EXPECT_EQ(window->Shape[2]->Color(), TLamp::Amber);
    window->PMPlayer(PN_BLINK, 4 << 16);
    EXPECT_EQ(window->Shape[2]->Color(), TLamp::Dark);
    EXPECT_EQ(window->Shape[3]->Color(), TLamp::Blue);

    // A muted beat on no lamp (a beat line without a lamp number) or on one
    // past the last lights nothing and reads no lamp that is not there.
    for (const int32_t lamp : {0, 17, 0xFFFF}) {
        window->PMPlayer(PN_BLINK, (lamp << 16) | BlinkMutedFlag | 1);
        EXPECT_EQ(window->LampNo, 0) << lamp;
        for (TLamp* shape : window->Shape)
            EXPECT_EQ(shape->Color(), TLamp::Dark) << lamp;
    }
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The platform must be chosen before the application object exists.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // also when the tests are only listed
    // One application serves all the tests.
    TTikaremApplication app(argc, argv);
    // Errors the application catches go to caughtErrors for the tests to check.
    app.ShowError = [](const QString& text) { caughtErrors << text; };
    return RUN_ALL_TESTS();
}

// ---------------------------------------------------------------------------
// The plates, the window's keys and the practice signs

// A click on the light plate beside a key acts as the key: the plate takes
// the press and the release, and the window does not drag itself.
TEST_F(MainFormTest, ThePlatesBesideTheKeysActAsTheKeys)
{
    WriteLibrary();
    Open();
    window->show();
    THelpDlg help(window.get());
    window->HelpDlg = &help;
    int helpShown = 0;
    struct Case {
        const char* plate;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"LabelDrum", [&] { return window->WorkKind == TWorkKind::Drum; }},
        {"LabelSongs", [&] { return window->WorkKind == TWorkKind::Song; }},
        {"LabelClick", [&] { return window->WorkKind == TWorkKind::Click; }},
        {"Label13", [&] { return window->Playing; }},
        {"Label8", [&] { return !window->Playing; }},
        {"Label5", [&] { return helpShown == 1; }},
    };
    for (const auto& c : cases) {
        // The plate's rectangle in window coordinates.
        const MainWindowLayout::TPlate& plate = MainWindowLayout::PlateUnder(c.plate);
        if (std::string_view(c.plate) == "Label5")
            QTimer::singleShot(0, [&] {
                helpShown += help.isVisible() ? 1 : 0;
                help.close();
            });
        // Near the plate's right end, away from the label's text.
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          QPoint(plate.Left + plate.Width - 6, plate.Top + plate.Height / 2));
        EXPECT_TRUE(c.done()) << c.plate;
    }
    // A press on a plate and a release away from it does nothing, as on a key.
    const MainWindowLayout::TPlate& play = MainWindowLayout::PlateUnder("Label13");
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(play.Left + 4, play.Top + 4));
    // Pressed on the plate, released 30 px to its left.
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(play.Left - 30, play.Top + 4));
    EXPECT_FALSE(window->Playing);
    // The plate of the tempo knob has no key of its own.
    const MainWindowLayout::TPlate& beside = MainWindowLayout::Plates[0];
    EXPECT_EQ(window->ButtonOfPlateAt(QPoint(beside.Left + 2, beside.Top + 2)), window->InfoBttn);
    // A point on no plate gives no button.
    EXPECT_EQ(window->ButtonOfPlateAt(QPoint(200, 220)), nullptr);
}

// The practice tools that are on are written on the display glass, from the
// settings file at the start and at every change from the keys or the menu.
TEST_F(MainFormTest, ThePracticeToolsThatAreOnShowOnTheGlass)
{
    WriteLibrary();
    {
        TConfigFile stored(folder_ + "/Tikarem.cfd", ConfigStoreId);
        // The muted bars are stored before the window opens.
        stored.SetString(14, "3:1");
        stored.Save();
    }
    ConfigFile = std::make_unique<TConfigFile>(folder_ + "/Tikarem.cfd", ConfigStoreId);
    ConfigFile->Load();
    Open();
    EXPECT_EQ(Text(window->PracticeDisplay), "Muted 3:1");
    struct Step {
        std::function<void()> change;
        const char* shown;
    };
    const Step steps[] = {
        {[&] { QTest::keyPress(window.get(), Qt::Key_C); }, "Count-in 1  Muted 3:1"},
        {[&] {
             window->SetTrainer({true, 80, 5, 2, 100});
         },
         "Count-in 1  Trainer  Muted 3:1"},
        {[&] {
             window->SetMutedBars({0, 0});
         },
         "Count-in 1  Trainer"},
        {[&] {
             window->SetCountIn({2, false});
         },
         "Count-in 2  Trainer"},
        {[&] { QTest::keyPress(window.get(), Qt::Key_C); }, "Trainer"},
        {[&] {
             window->SetTrainer({false, 80, 5, 2, 100});
         },
         ""},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(Text(window->PracticeDisplay), step.shown);
    }
    // It sits on the glass, clear of the loop display's text.
    const QRect glass(MainWindowLayout::DisplayLeft, MainWindowLayout::DisplayTop,
                      MainWindowLayout::DisplayWidth, MainWindowLayout::DisplayHeight);
    window->SetTrainer({true, 80, 5, 2, 100});
    window->SetCountIn({2, false});
    // The longest values check that the display still fits on the glass.
    window->SetMutedBars({99, 99});
    EXPECT_TRUE(glass.contains(window->PracticeDisplay->geometry()))
        << window->PracticeDisplay->geometry().left() << " to "
        << window->PracticeDisplay->geometry().right();
    // The display starts to the right of the loop display's text.
    EXPECT_LT(window->Loop->geometry().right(), window->PracticeDisplay->geometry().left());
}

// Escape and Ctrl+Q close the window as the close button does, the settings
// saved; F1 opens the help window, after the key's own handling.
TEST_F(MainFormTest, EscapeAndCtrlQCloseAndF1OpensTheHelp)
{
    WriteLibrary();
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers{}},
                                         std::pair{Qt::Key_Q, Qt::KeyboardModifiers{Qt::ControlModifier}}}) {
        // The settings file is removed in each round, so the reread shows that this close saved
        // it.
        fs::remove(folder_ + "/Tikarem.cfd");
        ConfigFile = std::make_unique<TConfigFile>(folder_ + "/Tikarem.cfd", ConfigStoreId);
        Open();
        window->show();
        window->SetOutputPortName("Synth Port");  // a change not yet saved
        // Q without Ctrl leaves the window open.
        QTest::keyPress(window.get(), Qt::Key_Q); // Q alone is no key of the window's
        EXPECT_TRUE(window->isVisible());
        QTest::keyPress(window.get(), key, modifiers);
        EXPECT_FALSE(window->isVisible()) << key;
        window.reset();
        TConfigFile reread(folder_ + "/Tikarem.cfd", ConfigStoreId);
        reread.Load();
        EXPECT_EQ(reread.GetString(10, ""), "Synth Port") << key;
    }

    Open();
    window->show();
    THelpDlg help(window.get());
    window->HelpDlg = &help;
    bool shown = false;
    QTest::keyPress(window.get(), Qt::Key_F1);
    EXPECT_FALSE(help.isVisible()); // not inside the key's handling
    // Queued after the window's deferred showing of the help, so it runs with the dialog visible
    // and closes it.
    QTimer::singleShot(0, [&] {
        shown = help.isVisible();
        help.close();
    });
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown);
}

// The menu's section titles are shown whole, and the SoundFont is named by the
// file that a link leads to.
TEST_F(MainFormTest, TheMenuShowsWholeTitlesAndTheSoundFontALinkLeadsTo)
{
    WriteLibrary();
    ConfigFile = std::make_unique<TConfigFile>(folder_ + "/Tikarem.cfd", ConfigStoreId);
    Open();
    Write("fonts/FluidLike_GM.sf2", "not really a SoundFont");
    // The SoundFont is chosen through a link to another file.
    fs::create_symlink(folder_ + "/fonts/FluidLike_GM.sf2", folder_ + "/default-GM.sf2");
    window->SetSoundFontFile(folder_ + "/default-GM.sf2");
    std::unique_ptr<QMenu> menu(window->BuildContextMenu());
    QStringList texts;
    int widestTitle = 0;
    for (QAction* action : menu->actions()) {
        texts << action->text();
        if (action->isSeparator() && !action->text().isEmpty())
            widestTitle = std::max(widestTitle, menu->fontMetrics().horizontalAdvance(action->text()));
    }
    EXPECT_TRUE(texts.contains("SoundFont: FluidLike_GM.sf2")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("SoundFont of the built-in synthesizer"));
    // The menu is more than 20 px wider than its widest section title, so no title is cut.
    EXPECT_GT(menu->sizeHint().width(), widestTitle + 20);
    // A SoundFont that is gone is named as it was chosen.
    fs::remove(folder_ + "/fonts/FluidLike_GM.sf2");
    // With the link's target gone, the menu names the link as it was chosen.
    menu.reset(window->BuildContextMenu());
    texts.clear();
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_TRUE(texts.contains("SoundFont: default-GM.sf2")) << texts.join("|").toStdString();
}

// The program makes the help window once the main window is on screen; help
// asked for before that makes it then, once, and shows it.
TEST_F(MainFormTest, HelpAskedForBeforeTheHelpWindowIsMadeMakesItOnce)
{
    Open();
    window->show();
    std::unique_ptr<THelpDlg> help;
    int made = 0;
    // Counts how often the window asks for a help window, and keeps the one made.
    window->MakeHelpDlg = [&] {
        ++made;
        help = std::make_unique<THelpDlg>(window.get());
        return help.get();
    };
    // Before any help is asked for, the window has no help window.
    ASSERT_EQ(window->HelpDlg, nullptr);
    for (int ask = 1; ask <= 2; ++ask) {
        bool shown = false;
        QTest::keyPress(window.get(), Qt::Key_F1);
        QTimer::singleShot(0, [&] {
            shown = help && help->isVisible();
            if (help)
                help->close();
        });
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown) << "ask " << ask;
    }
    // Asking twice makes the help window only once, and the window keeps it.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(window->HelpDlg, help.get());
}
