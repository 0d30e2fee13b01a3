// The practice mixer: its strips, its settings text, and what the player
// sends through it on virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/example_file.h"
#include "engine/practice_mixer.h"
#include "tests/player/player_harness.h"

namespace {

// Two bars of a band: chords on channel 1, bass on 2, drums on 10, each with
// its own volume at tick 0.
std::vector<TMIDIObject> Band()
{
    // Controller 7 (channel volume) is set on each channel at tick 0, at 90, 110 and 127, and the
    // mixer cases check these values after scaling.
    std::vector<TMIDIObject> events = {Ev(0, 0xB0, 7, 90), Ev(0, 0xB1, 7, 110), Ev(0, 0xB9, 7, 127)};
    // Eight 96-tick beats, each part playing on the beat and ending 48 ticks later: 8 note-ons and
    // 8 note-offs per channel, 24 of each in all.
    for (int beat = 0; beat < 8; ++beat) {
        const int t = beat * 96;
        events.push_back(Ev(t, 0x90, 60, 80));
        events.push_back(Ev(t, 0x91, 36, 100));
        events.push_back(Ev(t, 0x99, 42, 70));
        events.push_back(Ev(t + 48, 0x80, 60, 0));
        events.push_back(Ev(t + 48, 0x81, 36, 0));
        events.push_back(Ev(t + 48, 0x89, 42, 0));
    }
    return events;
}

// The MIDI lines of a play, "<status> <key> <value>" without times.
std::vector<std::string> Played(const TMixerLevels& levels, int32_t device = BuiltInSynthDevice)
{
    // A fresh harness per call, with the mixer set before start, so each play starts from the same
    // state.
    TPlayerHarness h;
    h.Player.DeviceID = device;
    h.LoadEvents(Band());
    h.Player.SetMixer(levels);
    h.StartAll();
    h.Timers.RunAll();
    std::vector<std::string> lines;
    for (const std::string& line : h.Log.Lines())
        if (const auto at = line.find(" MIDI "); at != std::string::npos)
            lines.push_back(line.substr(at + 6));
    return lines;
}

std::vector<std::string> OnChannel(const std::vector<std::string>& lines, int channel)
{
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        // std::stoi reads only the leading status; statuses from 128 up are channel messages whose
        // low nibble is the zero-based channel.
        const int status = std::stoi(line);
        if (status >= 128 && (status & 0x0F) == channel)
            out.push_back(line);
    }
    return out;
}

int NoteOns(const std::vector<std::string>& lines)
{
    int count = 0;
    for (const std::string& line : lines)
        if ((std::stoi(line) & 0xF0) == 0x90 && line.substr(line.rfind(' ') + 1) != "0")
            ++count;
    return count;
}

// channel is zero-based, so 1 is the bass on MIDI channel 2; every other channel keeps its default
// mix.
TMixerLevels With(int channel, TChannelMix mix, int master = 100)
{
    TMixerLevels levels;
    levels.Master = master;
    levels.Channels[static_cast<std::size_t>(channel)] = mix;
    return levels;
}

} // namespace

TEST(MixerPlay, MutesSolosAndVolumesScaleTheExampleNeverReplaceIt)
{
    // The unmixed play is the reference for the note lines of every part that stays heard.
    const std::vector<std::string> plain = Played({});
    ASSERT_EQ(NoteOns(OnChannel(plain, 1)), 8);
    // On the built-in synthesizer the master leaves every channel volume as it is; mutes and solos
    // drop note-ons but still send the volume line, and a level of 0 scales volume without
    // removing notes.
    const struct {
        const char* What;
        TMixerLevels Levels;
        std::array<int, 3> NoteOns;         // chords, bass, drums
        std::array<const char*, 3> Volumes; // the channel volume each sends
        int32_t Device = BuiltInSynthDevice;
    } cases[] = {
        {"nothing changed", {}, {8, 8, 8}, {"176 7 90", "177 7 110", "185 7 127"}},
        {"master only", With(0, {}, 40), {8, 8, 8}, {"176 7 90", "177 7 110", "185 7 127"}},
        {"bass muted (minus one)",
         With(1, {100, true, false}),
         {8, 0, 8},
         {"176 7 90", "177 7 110", "185 7 127"}},
        {"drums soloed", With(9, {100, false, true}), {0, 0, 8}, {"176 7 90", "177 7 110", "185 7 127"}},
        {"bass at half", With(1, {50, false, false}), {8, 8, 8}, {"176 7 90", "177 7 55", "185 7 127"}},
        {"chords silent", With(0, {0, false, false}), {8, 8, 8}, {"176 7 0", "177 7 110", "185 7 127"}},
        // A MIDI port has no gain of ours: the master is in the channel
        // volumes, with the parts', rounded once (127 / 2 = 63.5; 110 / 4 = 27.5).
        {"master at half on a port", With(0, {}, 50), {8, 8, 8}, {"176 7 45", "177 7 55", "185 7 64"}, 0},
        {"master and bass at half on a port",
         With(1, {50, false, false}, 50),
         {8, 8, 8},
         {"176 7 45", "177 7 28", "185 7 64"},
         0},
        {"master full on a port", {}, {8, 8, 8}, {"176 7 90", "177 7 110", "185 7 127"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<std::string> lines = Played(c.Levels, c.Device);
        // Zero-based channels 0, 1 and 9 are the chords, bass and drums of Band.
        const int channels[] = {0, 1, 9};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::vector<std::string> mine = OnChannel(lines, channels[i]);
            EXPECT_EQ(NoteOns(mine), c.NoteOns[i]) << "channel " << channels[i] + 1;
            // The expected volume line only has to appear somewhere on the channel.
            EXPECT_NE(std::find(mine.begin(), mine.end(), c.Volumes[i]), mine.end())
                << "channel " << channels[i] + 1;
            // A part that is heard plays exactly as it would without the mixer.
            if (c.NoteOns[i] == 8) {
                auto notes = [](std::vector<std::string> v) {
                    // Controller lines (status 0xB0 to 0xBF) are removed, so only note lines are
                    // compared with the unmixed play.
                    std::erase_if(v, [](const std::string& l) { return (std::stoi(l) & 0xF0) == 0xB0; });
                    return v;
                };
                EXPECT_EQ(notes(mine), notes(OnChannel(plain, channels[i])));
            }
        }
        // Note-offs always go out, so no note hangs.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return (std::stoi(l) & 0xF0) == 0x80; }),
                  24);
    }
}

TEST(MixerPlay, ChangesWhilePlayingActAtOnce)
{
    TPlayerHarness h;
    h.LoadEvents(Band());
    h.StartAll();
    h.Timers.RunUntil(h.Timers.NowNs() + 1'100'000'000); // into the third beat
    // The log is cleared so that only what SetMixer sends is checked.
    h.Log.Clear();

    // Muting and halving together: the scaled volume still goes out, then controller 123 (all
    // notes off) stops the bass note sounding in that beat.
    h.Player.SetMixer(With(1, {50, true, false}));
    // At once: the bass's own volume (110) scaled, and its sounding note ended.
    EXPECT_EQ(h.PlayedLines(),
              (std::vector<std::string>{"1100.000 MIDI 177 7 55", "1100.000 MIDI 177 123 0"}));
    h.Timers.RunAll();
    const std::vector<std::string> rest = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : h.Log.Lines())
            if (const auto at = line.find(" MIDI "); at != std::string::npos)
                lines.push_back(line.substr(at + 6));
        return lines;
    }();
    // From the change on, the bass starts nothing, while the chords play the five beats still to
    // come, beats 4 to 8.
    EXPECT_EQ(NoteOns(OnChannel(rest, 1)), 0);
    EXPECT_EQ(NoteOns(OnChannel(rest, 0)), 5);

    // Unmuting at full volume brings the example's own level back.
    h.Log.Clear();
    h.Player.SetMixer({});
    // Only the bass changed back, so exactly one line is sent and the other channels send nothing.
    ASSERT_EQ(h.PlayedLines().size(), 1u);
    EXPECT_NE(h.PlayedLines()[0].find(" MIDI 177 7 110"), std::string::npos);
}

TEST(MixerPlay, AMasterMovedWhilePlayingIsSentAgainOnAPortOnly)
{
    const struct {
        const char* What;
        int32_t Device;
        std::vector<std::string> Sent; // on channels 1, 2 and 10 when the master goes to 50
        std::size_t AllSent;
    } cases[] = {
        {"the built-in synthesizer (its gain)", BuiltInSynthDevice, {}, 0},
        {"a MIDI port", 0, {"176 7 45", "177 7 55", "185 7 64"}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TPlayerHarness h;
        h.Player.DeviceID = c.Device;
        h.LoadEvents(Band());
        h.StartAll();
        h.Timers.RunUntil(h.Timers.NowNs() + 1'100'000'000);
        h.Log.Clear();

        // On a port, moving the master sends channel volume on all 16 channels; the built-in
        // synthesizer sends no MIDI for it.
        h.Player.SetMixer(With(0, {}, 50));
        std::vector<std::string> sent;
        for (const std::string& line : h.PlayedLines())
            sent.push_back(line.substr(line.find(" MIDI ") + 6));
        // Every channel: a channel the example has not set yet keeps the
        // master for when it starts.
        EXPECT_EQ(sent.size(), c.AllSent);
        // The thirteen channels outside Band are dropped, so only the three with example volumes
        // are compared against their scaled values.
        std::erase_if(sent, [](const std::string& l) {
            const int channel = std::stoi(l) & 0x0F;
            return channel != 0 && channel != 1 && channel != 9;
        });
        EXPECT_EQ(sent, c.Sent);
        // The same master is not sent twice.
        h.Log.Clear();
        h.Player.SetMixer(With(0, {}, 50));
        EXPECT_TRUE(h.PlayedLines().empty());
    }
}

TEST(MixerPlay, AVolumeSetBeforeAnExampleSendsItsOwnScalesTheDefault)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 0x91, 36, 100), Ev(48, 0x81, 36, 0)});
    // The mixer is set before start and the log cleared, so the first line at start is the scaled
    // default volume.
    h.Player.SetMixer(With(1, {30, false, false}));
    h.Log.Clear();
    h.StartAll();
    h.Timers.RunAll();
    const std::vector<std::string> lines = h.PlayedLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0.000 MIDI 177 7 30"); // the General MIDI 100, at 30 %
}

TEST(MixerStrips, OnePerChannelNamedByThePartsOfTheLibrary)
{
    TExampleSet song;
    // The song's first example gives one strip per channel it uses, in channel order, named by its
    // parts.
    ReadExampleFile(std::string(TIKAREM_SOURCE_DIR) + "/data/Songs/S01_Blues_F.MDI", song);
    ASSERT_GT(song.Count(), 0);
    auto names = [](const std::vector<TMixerStrip>& strips) {
        std::vector<std::string> out;
        for (const TMixerStrip& s : strips)
            out.push_back(s.Name);
        return out;
    };
    EXPECT_EQ(names(MixerStrips(*song[0], false)), (std::vector<std::string>{"Chords", "Bass", "Drums"}));

    TExample handWritten;
    for (const TMIDIObject& e :
         {Ev(0, 0x94, 60, 90), Ev(0, 0x99, 33, 90), Ev(0, StatusBlink, 1, 1), Ev(1, 0x92, 1, 1)})
        handWritten.Add(std::make_unique<TMIDIObject>(e));
    // Channel 3 takes the second chords name, channel 5 has no part name and is named by its
    // number, and channel 10 with a lamp is named Click when the flag is true.
    EXPECT_EQ(names(MixerStrips(handWritten, true)),
              (std::vector<std::string>{"Chords 2", "Channel 5", "Click"}));
}

TEST(MixerText, KeepsWhatDiffersAndReadsForgivingly)
{
    TMixerLevels levels = With(1, {40, true, false}, 70);
    levels.Channels[9] = {100, false, true};
    levels.Click = {30, true, false};
    // Only values that differ from the defaults are written: master, then channels numbered from
    // one, then click, each level followed by m for mute and s for solo.
    EXPECT_EQ(MixerLevelsText(levels), "master=70 ch2=40m ch10=100s click=30m");
    EXPECT_EQ(MixerLevelsFromText(MixerLevelsText(levels)), levels);
    EXPECT_EQ(MixerLevelsText({}), "");

    // Each bad entry is skipped on its own, so good entries beside it still apply; channels run
    // ch1 to ch16 and levels must be readable non-negative numbers.
    const struct {
        const char* Text;
        TMixerLevels Levels;
    } cases[] = {
        {"", {}},
        {"master=150 ch2=50", With(1, {50, false, false})},          // master out of range: left alone
        {"ch17=50 ch0=20 chx=1 ch3=abc bass=4", {}},                 // no such channel, no number
        {"ch1=10sm garbage master=5", With(0, {10, true, true}, 5)}, // either order of the flags
        {"ch16=-1", {}},
        {"click=20s",
         [] {
             TMixerLevels l;
             l.Click = {20, false, true};
             return l;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MixerLevelsFromText(c.Text), c.Levels) << c.Text;
}

TEST(MixerParts, NamedOnTheCommandLine)
{
    const struct {
        const char* Part;
        std::optional<int32_t> Channel;
    } cases[] = {{"bass", 1},
                 {"chords", 0},
                 {"second-chords", 2},
                 {"drums", 9},
                 {"click", ClickStrip},
                 {"5", 4},
                 {"16", 15},
                 {"0", std::nullopt},
                 {"17", std::nullopt},
                 {"Bass", std::nullopt},
                 {"", std::nullopt},
                 {"5x", std::nullopt}};
    // Part names are lower case; numbers 1 to 16 are channels counted from one and map to
    // zero-based indices, and click maps to ClickStrip.
    for (const auto& c : cases)
        EXPECT_EQ(ParsePartChannel(c.Part), c.Channel) << c.Part;
    // "click" is the laid click when there is one, else the click example's own.
    TMixerLevels levels;
    // The click mute is stored once and placed by ResolvedClickPart: on the Click strip when true
    // is passed, on channel 10 (index 9) when false.
    ASSERT_EQ(ApplyMixerOption("--mute-part", "click", levels), "");
    EXPECT_TRUE(ResolvedClickPart(levels, true).Click.Mute);
    EXPECT_FALSE(ResolvedClickPart(levels, true).Channels[9].Mute);
    EXPECT_TRUE(ResolvedClickPart(levels, false).Channels[9].Mute);
    EXPECT_FALSE(ResolvedClickPart(levels, false).Click.Mute);
}

namespace {

// Each event is copied into its own heap object that the example owns.
TExample ExampleOf(const std::vector<TMIDIObject>& events)
{
    TExample example;
    for (const TMIDIObject& e : events)
        example.Add(std::make_unique<TMIDIObject>(e));
    return example;
}

// "tick:key:velocity" of each click note-on.
std::vector<std::string> ClickOns(const std::vector<TMIDIObject>& events)
{
    std::vector<std::string> out;
    for (const TMIDIObject& e : events) {
        // Every generated event, not only the note-ons, must be on LayerClickOver.
        EXPECT_EQ(e.Layer, LayerClickOver);
        if (e.Status == 0x99)
            out.push_back(std::to_string(e.Ticker) + ":" + std::to_string(e.Key) + ":" +
                          std::to_string(e.Value));
    }
    return out;
}

} // namespace

TEST(ClickOver, FollowsTheLampsOrQuarterNotesAccentingTheOne)
{
    // A 7/8 bar with a lamp on each 48-tick eighth; the click follows the lamps, with 120 on lamp
    // 1 and 85 on the rest.
    const TExample sevenEight =
        ExampleOf({Ev(0, StatusBlink, 1, 1), Ev(0, 0x99, 36, 90), Ev(48, StatusBlink, 2, 0),
                   Ev(96, StatusBlink, 3, 0), Ev(144, StatusBlink, 4, 0), Ev(192, StatusBlink, 5, 0),
                   Ev(240, StatusBlink, 6, 0), Ev(288, StatusBlink, 7, 0), Ev(336, 0x89, 36, 0)});
    // With no lamps, 480 ticks of one note give quarter-note clicks every 96 ticks, accented at
    // the start of each four-beat bar, at 0 and 384.
    const TExample noLamps = ExampleOf({Ev(0, 0x90, 60, 90), Ev(480, 0x80, 60, 0)});
    // Lamps only at the bar starts 0 and 384; quarter notes fill between them, up to 672, before
    // the last tick 767.
    const TExample barLamps =
        ExampleOf({Ev(0, StatusBlink, 1, 1), Ev(384, StatusBlink, 1, 1), Ev(767, 0x80, 60, 0)});
    const struct {
        const char* What;
        const TExample& Example;
        TClickOver Click;
        std::vector<std::string> Ons;
    } cases[] = {
        {"7/8 on its lamps, woodblock",
         sevenEight,
         {true, TClickSound::Woodblock},
         {"0:76:120", "48:77:85", "96:77:85", "144:77:85", "192:77:85", "240:77:85", "288:77:85"}},
        {"metronome: bell on the one",
         sevenEight,
         {true, TClickSound::Metronome},
         {"0:34:120", "48:33:85", "96:33:85", "144:33:85", "192:33:85", "240:33:85", "288:33:85"}},
        {"no lamps: quarter notes, four to a bar",
         noLamps,
         {true, TClickSound::Cowbell},
         {"0:56:120", "96:56:85", "192:56:85", "288:56:85", "384:56:120"}},
        {"lamps on the bars only: quarter notes between",
         barLamps,
         {true, TClickSound::SideStick},
         {"0:37:120", "96:37:85", "192:37:85", "288:37:85", "384:37:120", "480:37:85", "576:37:85",
          "672:37:85"}},
        {"off", sevenEight, {false, TClickSound::Claves}, {}},
    };
    for (const auto& c : cases) {
        // The range 0 to Count() - 1 covers the whole example.
        const std::vector<TMIDIObject> events = ClickOverEvents(c.Example, 0, c.Example.Count() - 1, c.Click);
        EXPECT_EQ(ClickOns(events), c.Ons) << c.What;
        for (const TMIDIObject& e : events)
            EXPECT_LE(e.Ticker, c.Example[c.Example.Count() - 1]->Ticker) << c.What; // no pass grows longer
    }
    // Text round-trips, while an unknown sound or an unknown on word gives a default TClickOver.
    EXPECT_EQ(ClickOverFromText(ClickOverText({true, TClickSound::Claves})),
              (TClickOver{true, TClickSound::Claves}));
    EXPECT_EQ(ClickOverFromText("on:tuba"), TClickOver{});
    EXPECT_EQ(ClickOverFromText("maybe:claves"), TClickOver{});
}

TEST(ClickOver, PlaysOverASongsLoopWithItsOwnStripAndSwitchesAtOnce)
{
    // Two bars, the second looped once more; lamps on every beat.
    std::vector<TMIDIObject> song;
    // The loop starts at tick 384 and ends at 767, so with SetLoopCount(1) the second bar plays
    // twice: 12 beats, 12 clicks.
    for (int beat = 0; beat < 8; ++beat) {
        if (beat == 4)
            song.push_back(Ev(384, StatusLoopStart));
        song.push_back(Ev(beat * 96, StatusBlink, beat % 4 + 1, beat % 4 == 0 ? 1 : 0));
        song.push_back(Ev(beat * 96, 0x91, 36, 100));
        song.push_back(Ev(beat * 96 + 48, 0x81, 36, 0));
    }
    song.push_back(Ev(767, StatusLoopEnd));
    auto clickVelocities = [](const std::vector<std::string>& lines) {
        std::vector<int> out;
        for (const std::string& line : lines)
            if (line.find(" MIDI 153 ") != std::string::npos)
                out.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
        return out;
    };
    const struct {
        const char* What;
        TChannelMix Click;
        bool BassSolo;
        std::vector<int> Velocities;
    } cases[] = {
        {"full", {}, false, {120, 85, 85, 85, 120, 85, 85, 85, 120, 85, 85, 85}},
        {"half", {50, false, false}, false, {60, 43, 43, 43, 60, 43, 43, 43, 60, 43, 43, 43}},
        {"muted", {100, true, false}, false, {}},
        {"left out by a solo", {}, true, {}},
    };
    for (const auto& c : cases) {
        TPlayerHarness h;
        h.LoadEvents(song);
        h.Player.SetLoopCount(1);
        h.Player.Practice.Click = {true, TClickSound::Claves};
        TMixerLevels levels;
        levels.Click = c.Click;
        // A bass solo leaves out the click too, even though only channel 2 is soloed.
        levels.Channels[1].Solo = c.BassSolo;
        h.Player.SetMixer(levels);
        h.StartAll();
        h.Timers.RunAll();
        EXPECT_EQ(clickVelocities(h.Log.Lines()), c.Velocities) << c.What;
    }

    // K while playing: the click stops at once and comes back at once.
    TPlayerHarness h;
    h.LoadEvents(song);
    h.Player.Practice.Click = {true, TClickSound::Claves};
    h.StartAll();
    h.Timers.RunUntilMs(600); // two beats
    // SetClickOn acts on the mixer held by the running player, so no new SetMixer call is needed
    // for the change.
    h.Player.Mixer().SetClickOn(false);
    h.Timers.RunUntilMs(1600); // two more
    h.Player.Mixer().SetClickOn(true);
    h.Timers.RunAll();
    EXPECT_EQ(clickVelocities(h.Log.Lines()), (std::vector<int>{120, 85, 120, 85, 85, 85}));
}
