// The bundled examples of data/Clicks, data/Drums and data/Songs: every file
// read with the reader and checked for what a practice player must be able
// to rely on, then played by the player on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/example_file.h"
#include "engine/midi_output.h"
#include "engine/player_notify.h"
#include "engine/virtual_timer_service.h"
#include "engine/vop_player.h"

namespace fs = std::filesystem;

namespace {

const fs::path DataDir = TIKAREM_LIBRARY_DATA;

// The status that ends one pass of a repeating example: the player passes
// it over, so it only times the wrap to the next pass.
constexpr int StatusEndMark = 20;
constexpr int DrumChannel = 9;

enum class TKind { Click, Drum, Song };

struct TBundled {
    TKind Kind;
    std::string Folder;
    std::string Name;
    fs::path Path;
};

std::vector<TBundled> ListBundled()
{
    std::vector<TBundled> files;
    const std::pair<const char*, TKind> folders[] = {
        {"Clicks", TKind::Click}, {"Drums", TKind::Drum}, {"Songs", TKind::Song}};
    for (const auto& [folder, kind] : folders) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(DataDir / folder, error))
            if (entry.path().extension() == ".MDI")
                files.push_back({kind, folder, entry.path().filename().string(), entry.path()});
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
    return files;
}

// --- The caption beside a load button -----------------------------------

// Advance widths of Liberation Sans Bold, the window's caption font, in
// units of 1/2048 em, for the characters ' ' to '~'.
constexpr int GlyphWidths[95] = {
    569,  682,  971,  1139, 1139, 1821, 1479, 487,  682,  682,  797,  1196, 569,  682,  569,  569,
    1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 682,  682,  1196, 1196, 1196, 1251,
    1997, 1479, 1479, 1479, 1479, 1366, 1251, 1593, 1479, 569,  1139, 1479, 1251, 1706, 1479, 1593,
    1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366, 1366, 1251, 682,  569,  682,  1196, 1139,
    682,  1139, 1251, 1139, 1251, 1139, 682,  1251, 1251, 569,  569,  1139, 569,  1821, 1251, 1251,
    1251, 1251, 797,  1139, 682,  1251, 1139, 1593, 1139, 1139, 1024, 797,  573,  797,  1196};
constexpr double CaptionPx = 19; // the caption font's size
constexpr double RoomPx = 150;   // room beside a load button

double CaptionWidth(const std::string& caption)
{
    double units = 0;
    for (char c : caption)
        units += (c >= ' ' && c <= '~') ? GlyphWidths[c - ' '] : 2048;
    return units * CaptionPx / 2048;
}

// What the window shows for a file name: the name without its extension,
// without the kind letter, slot number and underscore, the next underscore
// shown as "/".
std::string WindowCaption(const std::string& name)
{
    std::string stem = name.substr(0, name.rfind('.'));
    if (stem.size() > 4)
        stem = stem.substr(4);
    if (auto at = stem.find('_'); at != std::string::npos)
        stem[at] = '/';
    return stem;
}

// --- What a file says of itself -----------------------------------------

// The header names the meter and the natural tempo the example was written
// for; the reader passes over the rest of a header line.
struct THeader {
    int Tempo = 0;
    int BarTicks = 0;
};

int HeaderNumber(const std::string& line, const std::string& key, size_t& end)
{
    const size_t at = line.find(key + "=\"");
    if (at == std::string::npos)
        return -1;
    size_t pos = at + key.size() + 2;
    int value = 0;
    while (pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos])))
        value = value * 10 + (line[pos++] - '0');
    end = pos;
    return value;
}

THeader ReadHeader(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line) && line.find("<EXAMPLE") == std::string::npos) {
    }
    THeader header;
    size_t end = 0;
    header.Tempo = HeaderNumber(line, "TEMPO", end);
    const int numerator = HeaderNumber(line, "METER", end);
    if (numerator > 0 && end < line.size() && line[end] == '/') {
        int denominator = 0;
        for (size_t pos = end + 1; pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos]));)
            denominator = denominator * 10 + (line[pos++] - '0');
        if (denominator > 0)
            header.BarTicks = numerator * 4 * TicksPerQuarter / denominator;
    }
    return header;
}

std::vector<TMIDIObject> ReadEvents(const fs::path& path, int& exampleCount)
{
    TExampleSet set;
    ReadExampleFile(path.string(), set);
    exampleCount = set.Count();
    std::vector<TMIDIObject> events;
    if (set.Count() > 0)
        for (int i = 0; i < set[0]->Count(); ++i)
            events.push_back(*(*set[0])[i]);
    return events;
}

bool IsNoteOn(const TMIDIObject& e) { return (e.Status & 0xF0) == 0x90; }
bool IsNoteOff(const TMIDIObject& e) { return (e.Status & 0xF0) == 0x80; }
int Channel(const TMIDIObject& e) { return e.Status & 0x0F; }

// The beat lamps of an example: the ticks of its blinks and their spacing.
struct TLamps {
    std::vector<int32_t> Ticks;
    int32_t Spacing = 0;
};

TLamps Lamps(const std::vector<TMIDIObject>& events)
{
    TLamps lamps;
    for (const auto& e : events)
        if (e.Status == StatusBlink)
            lamps.Ticks.push_back(e.Ticker);
    if (lamps.Ticks.size() > 1)
        lamps.Spacing = lamps.Ticks[1] - lamps.Ticks[0];
    return lamps;
}

// --- Playing it -----------------------------------------------------------

struct TPlayed {
    struct TSent {
        int64_t Ms;
        uint32_t Message;
    };
    struct TPosted {
        int64_t Ms;
        int32_t Code;
        int32_t Value;
    };
    std::vector<TSent> Sent;
    std::vector<TPosted> Posted;
    bool Ended = false;

    std::vector<TPosted> Blinks() const
    {
        std::vector<TPosted> blinks;
        for (const auto& p : Posted)
            if (p.Code == PN_BLINK)
                blinks.push_back(p);
        return blinks;
    }
};

class TCaptureOutput final : public TMidiOutput {
public:
    TCaptureOutput(const TVirtualTimerService& clock, TPlayed& played) : clock_(clock), played_(played) {}
    bool Open() override { return open_ = true; }
    void SendShort(uint32_t message) override
    {
        if (open_)
            played_.Sent.push_back({clock_.NowMs(), message});
    }
    bool Reset() override { return open_; }
    bool Close() override
    {
        open_ = false;
        return true;
    }
    bool IsOpen() const override { return open_; }

private:
    const TVirtualTimerService& clock_;
    TPlayed& played_;
    bool open_ = false;
};

class TCaptureNotify final : public TPlayerNotify {
public:
    TCaptureNotify(const TVirtualTimerService& clock, TPlayed& played) : clock_(clock), played_(played) {}
    void PostMessage(uint32_t message, int32_t code, int32_t value) override
    {
        if (message != PM_PLAYER)
            return;
        played_.Posted.push_back({clock_.NowMs(), code, value});
        if (code == PN_END)
            played_.Ended = true;
    }

private:
    const TVirtualTimerService& clock_;
    TPlayed& played_;
};

struct TSetup {
    int Tempo = 120;
    bool FollowTempo = false;
    bool Endless = false;
    int Loops = 0;
    int64_t UntilMs = 0;
    int Transpose = 0;
};

// Plays the file's first example from its start, as the main window does,
// until it ends or the virtual clock passes `UntilMs`.
TPlayed Play(const fs::path& file, const TSetup& setup)
{
    TVirtualTimerService timers;
    TPlayed played;
    TCaptureNotify notify(timers, played);
    TVop_Player player(timers, [&](int32_t) { return std::make_unique<TCaptureOutput>(timers, played); });
    player.SetNotifyWindow(&notify);
    player.LoadExampleFile(file.string());
    player.SetFollowTempo(setup.FollowTempo);
    player.SetTempo(setup.Tempo);
    player.SetLoopCount(setup.Loops);
    player.SetEndless(setup.Endless);
    if (setup.Transpose != 0)
        player.SetTranspose(setup.Transpose);
    player.Start(0, 0, player.EventCount(0) - 1, 60);
    while (!played.Ended) {
        const int64_t due = timers.NextDueNs();
        if (due < 0 || due > setup.UntilMs * 1'000'000)
            break;
        timers.RunNext();
    }
    player.Stop();
    return played;
}

// Notes sounding on the output, by channel and key; what went wrong on the
// way (a note struck again while it sounds, a note off for a silent note).
struct TNoteState {
    std::set<int> Sounding;
    std::vector<std::string> Faults;

    void Take(uint32_t message, int64_t ms)
    {
        const int status = message & 0xF0;
        const int key = (message & 0x0F) * 128 + (message >> 8 & 0x7F);
        const int velocity = message >> 16 & 0x7F;
        if (status == 0x90 && velocity > 0) {
            if (!Sounding.insert(key).second)
                Faults.push_back("note " + std::to_string(key) + " struck again while sounding at " +
                                 std::to_string(ms) + " ms");
        } else if (status == 0x80 || status == 0x90) {
            if (Sounding.erase(key) == 0)
                Faults.push_back("note off for silent note " + std::to_string(key) + " at " +
                                 std::to_string(ms) + " ms");
        }
    }
};

// Names the file when a test of it fails.
void PrintTo(const TBundled& file, std::ostream* out) { *out << file.Folder << "/" << file.Name; }

} // namespace

// --- The library as a whole -----------------------------------------------

TEST(Library, FillsItsSlotsWithNamesWhoseCaptionsFitBesideTheLoadButtons)
{
    std::map<TKind, int> counts;
    std::map<char, std::set<int>> slots;
    for (const auto& file : ListBundled()) {
        SCOPED_TRACE(file.Folder + "/" + file.Name);
        ++counts[file.Kind];
        const std::string& name = file.Name;
        ASSERT_GE(name.size(), 9u);
        const char kind = file.Kind == TKind::Click ? 'C' : file.Kind == TKind::Drum ? 'D' : 'S';
        EXPECT_EQ(name[0], kind) << "the kind letter matches the folder";
        ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(name[1])) &&
                    std::isdigit(static_cast<unsigned char>(name[2])));
        EXPECT_EQ(name[3], '_');
        const int slot = (name[1] - '0') * 10 + (name[2] - '0');
        EXPECT_TRUE(slot >= 1 && slot <= 40) << slot;
        EXPECT_TRUE(slots[kind].insert(slot).second) << "slot " << slot << " is taken twice";

        const std::string caption = WindowCaption(name);
        EXPECT_FALSE(caption.empty());
        EXPECT_EQ(caption.find('_'), std::string::npos) << caption;
        for (char c : caption)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '/')
                << "'" << c << "' in " << caption;
        EXPECT_LE(CaptionWidth(caption), RoomPx) << caption;
    }
    EXPECT_GE(counts[TKind::Click], 36);
    EXPECT_GE(counts[TKind::Drum], 40);
    EXPECT_GE(counts[TKind::Song], 20);
}

TEST(Library, CaptionRuleAndWidthsAgreeWithTheWindow)
{
    // The window's own examples of its caption rule.
    EXPECT_EQ(WindowCaption("C01_Straight.MDI"), "Straight");
    EXPECT_EQ(WindowCaption("s07_My_Song.MDI"), "My/Song");
    EXPECT_EQ(WindowCaption("D05_Funk_Shuffle_2.MDI"), "Funk/Shuffle_2");
    // 19 px Liberation Sans Bold: "W" is 17.9 px, "i" 5.3 px wide.
    EXPECT_NEAR(CaptionWidth("W"), 17.93, 0.01);
    EXPECT_NEAR(CaptionWidth("i"), 5.28, 0.01);
    EXPECT_GT(CaptionWidth("Twelve_Bar_Blues_in_C"), RoomPx);
}

// --- Every file on its own --------------------------------------------------

class BundledExample : public testing::TestWithParam<TBundled> {
protected:
    void SetUp() override
    {
        header_ = ReadHeader(GetParam().Path);
        int count = 0;
        events_ = ReadEvents(GetParam().Path, count);
        ASSERT_EQ(count, 1) << "one example to a file";
        ASSERT_FALSE(events_.empty());
        ASSERT_GT(header_.BarTicks, 0) << "the header names the meter";
    }
    bool Repeats() const { return GetParam().Kind != TKind::Song; }

    THeader header_;
    std::vector<TMIDIObject> events_;
};

TEST_P(BundledExample, StartsAtItsNaturalTempo)
{
    const auto& file = GetParam();
    EXPECT_TRUE(header_.Tempo >= 20 && header_.Tempo <= 240) << "within the tempo knob's range";
    EXPECT_EQ(FileTempo(file.Path.string()), header_.Tempo);
    TExampleSet set;
    ReadExampleFile(file.Path.string(), set);
    EXPECT_EQ(ExampleTempo(set, 0), header_.Tempo);
    EXPECT_EQ(events_.front().Ticker, 0);
    EXPECT_EQ(events_.front().Status, StatusTempo) << "the tempo comes first";
}

TEST_P(BundledExample, HoldsOnlyValidEventsInTimeOrder)
{
    for (size_t i = 0; i < events_.size(); ++i) {
        const TMIDIObject& e = events_[i];
        SCOPED_TRACE("event " + std::to_string(i) + " at tick " + std::to_string(e.Ticker));
        if (i > 0) {
            EXPECT_GE(e.Ticker, events_[i - 1].Ticker) << "ticks never decrease";
        }
        if (e.Status >= 128) {
            EXPECT_LT(e.Status, 0xF0) << "channel messages only";
            EXPECT_LE(e.Key, 127);
            EXPECT_LE(e.Value, 127);
            const int kind = e.Status & 0xF0;
            if (kind == 0xC0 || kind == 0xD0) {
                EXPECT_EQ(e.Value, 0) << "a program change has one data byte";
            }
            if (IsNoteOn(e)) {
                EXPECT_GT(e.Value, 0) << "a note on has a velocity";
            }
            continue;
        }
        switch (e.Status) {
        case StatusTempo:
            EXPECT_TRUE(e.Key >= 20 && e.Key <= 240) << "tempo " << int{e.Key};
            break;
        case StatusBlink:
            EXPECT_TRUE(e.Key >= 1 && e.Key <= 16) << "lamp " << int{e.Key};
            EXPECT_LE(e.Value, 1);
            break;
        case StatusLoopStart:
        case StatusLoopEnd:
            break;
        case StatusEndMark:
            EXPECT_EQ(i + 1, events_.size()) << "the end mark is the last event";
            break;
        default:
            ADD_FAILURE() << "status " << int{e.Status};
        }
    }
}

TEST_P(BundledExample, LoopsRightForItsKind)
{
    const auto& file = GetParam();
    std::vector<int32_t> starts;
    std::vector<int32_t> ends;
    for (const auto& e : events_) {
        if (e.Status == StatusLoopStart)
            starts.push_back(e.Ticker);
        if (e.Status == StatusLoopEnd)
            ends.push_back(e.Ticker);
    }
    if (Repeats()) {
        // A click or groove repeats as a whole, up to its end mark on a bar line.
        EXPECT_TRUE(starts.empty() && ends.empty());
        EXPECT_FALSE(FileHasLoop(file.Path.string()));
        ASSERT_EQ(events_.back().Status, StatusEndMark);
        const int32_t pass = events_.back().Ticker;
        EXPECT_GT(pass, 0);
        EXPECT_EQ(pass % header_.BarTicks, 0) << "a pass of " << pass << " ticks is no whole number of bars";
        if (file.Kind == TKind::Drum) {
            EXPECT_GE(pass / header_.BarTicks, 1);
            EXPECT_LE(pass / header_.BarTicks, 4);
        }
    } else {
        // A song repeats the bars between its loop start and loop end.
        ASSERT_EQ(starts.size(), 1u);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_TRUE(FileHasLoop(file.Path.string()));
        EXPECT_LT(starts[0], ends[0]);
        EXPECT_EQ(starts[0] % header_.BarTicks, 0) << "the loop starts on a bar line";
        EXPECT_EQ(ends[0] % header_.BarTicks, 0) << "the loop ends on a bar line";
        EXPECT_GT(starts[0], 0) << "a count-in comes first";
    }
}

TEST_P(BundledExample, EveryNoteEndsWithinItsPass)
{
    // Nothing may sound across a loop start, a loop end or the end of a pass:
    // a jump back would strike it again or leave it hanging.
    std::set<int> sounding;
    auto boundary = [&](const char* where, int32_t tick) {
        EXPECT_TRUE(sounding.empty())
            << sounding.size() << " notes sound at the " << where << " at tick " << tick;
        sounding.clear();
    };
    for (const auto& e : events_) {
        const int key = Channel(e) * 128 + e.Key;
        if (IsNoteOn(e)) {
            EXPECT_TRUE(sounding.insert(key).second)
                << "note " << key << " struck again at tick " << e.Ticker;
        } else if (IsNoteOff(e)) {
            EXPECT_EQ(sounding.erase(key), 1u) << "note off without a note at tick " << e.Ticker;
        } else if (e.Status == StatusLoopStart) {
            boundary("loop start", e.Ticker);
        } else if (e.Status == StatusLoopEnd) {
            boundary("loop end", e.Ticker);
        } else if (e.Status == StatusEndMark) {
            boundary("end mark", e.Ticker);
        }
    }
    boundary("end", events_.back().Ticker);
}

TEST_P(BundledExample, DrumsPlayOnChannelTenOnly)
{
    std::map<int, int> program; // channel -> program, as set before its notes
    bool drums = false;
    for (const auto& e : events_) {
        if (e.Status < 128)
            continue;
        const int channel = Channel(e);
        if (Repeats()) {
            EXPECT_EQ(channel, DrumChannel) << "a click or groove is all drums";
        }
        if ((e.Status & 0xF0) == 0xC0)
            program[channel] = e.Key;
        if (!IsNoteOn(e))
            continue;
        if (channel == DrumChannel) {
            drums = true;
            // General MIDI percussion, with level 2's metronome sounds.
            EXPECT_TRUE(e.Key >= 27 && e.Key <= 87) << "drum key " << int{e.Key};
        } else {
            ASSERT_TRUE(program.count(channel)) << "channel " << channel + 1 << " plays before its program";
            EXPECT_LT(program[channel], 112) << "no percussion program outside channel 10";
        }
    }
    EXPECT_TRUE(drums);
}

TEST_P(BundledExample, LampsLightEveryBeatAndTheOneOfEachBar)
{
    const TLamps lamps = Lamps(events_);
    ASSERT_GE(lamps.Ticks.size(), 2u);
    ASSERT_GT(lamps.Spacing, 0);
    EXPECT_EQ(header_.BarTicks % lamps.Spacing, 0) << "lamps divide the bar";
    EXPECT_EQ(lamps.Ticks.front(), 0);
    for (size_t i = 1; i < lamps.Ticks.size(); ++i)
        EXPECT_EQ(lamps.Ticks[i] - lamps.Ticks[i - 1], lamps.Spacing) << "lamp " << i;
    for (const auto& e : events_) {
        if (e.Status == StatusBlink) {
            EXPECT_EQ(e.Value != 0, e.Ticker % header_.BarTicks == 0)
                << "accent at tick " << e.Ticker << ": the downbeats and only they";
        }
    }
    if (Repeats()) {
        const int32_t pass = events_.back().Ticker;
        EXPECT_EQ(static_cast<int32_t>(lamps.Ticks.size()) * lamps.Spacing, pass)
            << "lamps all through the pass";
    }
}

// The written range of each General MIDI instrument the library uses, as
// MIDI keys: a part outside it is a part no player could play.
struct TRange {
    int FirstProgram, LastProgram;
    int Low, High;
    const char* Instrument;
};
constexpr TRange WrittenRanges[] = {
    {0, 7, 21, 108, "piano, electric piano or clavinet"},
    {16, 23, 24, 96, "organ"},
    {24, 31, 40, 88, "guitar"},
    {32, 39, 28, 67, "bass"},
    {48, 55, 36, 96, "strings"},
    {88, 95, 36, 96, "pad"},
};

TEST_P(BundledExample, MelodicPartsStayWithinTheirInstrumentsRanges)
{
    std::map<int, int> program;
    for (const auto& e : events_) {
        if (e.Status < 128)
            continue;
        if ((e.Status & 0xF0) == 0xC0)
            program[Channel(e)] = e.Key;
        if (!IsNoteOn(e) || Channel(e) == DrumChannel)
            continue;
        const int p = program[Channel(e)];
        const TRange* range = nullptr;
        for (const auto& r : WrittenRanges)
            if (p >= r.FirstProgram && p <= r.LastProgram)
                range = &r;
        ASSERT_NE(range, nullptr) << "program " << p << " has no range here: add it";
        EXPECT_TRUE(e.Key >= range->Low && e.Key <= range->High)
            << "key " << int{e.Key} << " on channel " << Channel(e) + 1 << " is outside the "
            << range->Instrument << "'s " << range->Low << " to " << range->High << " at tick " << e.Ticker;
    }
}

// Transposing moves every melodic note by the interval and leaves the drums
// exactly as they were.
TEST_P(BundledExample, TranspositionMovesTheBandAndLeavesTheDrums)
{
    const auto& file = GetParam();
    const int64_t until = Repeats() ? 20'000 : 3'600'000;
    const TPlayed plain = Play(file.Path, {header_.Tempo, true, Repeats(), 0, until, 0});
    for (const int semitones : {5, -7}) {
        SCOPED_TRACE("transposed by " + std::to_string(semitones));
        const TPlayed moved = Play(file.Path, {header_.Tempo, true, Repeats(), 0, until, semitones});
        ASSERT_EQ(moved.Sent.size(), plain.Sent.size());
        for (size_t i = 0; i < plain.Sent.size(); ++i) {
            const uint32_t a = plain.Sent[i].Message;
            const uint32_t b = moved.Sent[i].Message;
            const bool note = (a & 0xE0) == 0x80; // note on or off
            if (!note || (a & 0x0F) == DrumChannel) {
                EXPECT_EQ(b, a) << "message " << i;
                continue;
            }
            EXPECT_EQ(static_cast<int>(b >> 8 & 0x7F) - static_cast<int>(a >> 8 & 0x7F), semitones)
                << "message " << i;
            EXPECT_EQ(b & 0xFF00FF, a & 0xFF00FF) << "message " << i;
        }
    }
}

// Clicks and grooves repeat until stopped; songs play once through.
class RepeatingExample : public BundledExample {};
class SongExample : public BundledExample {};

// Played endless, a click or groove keeps time across the wrap: the gaps
// between its beat lamps are equal, and one pass is its whole number of bars.
TEST_P(RepeatingExample, KeepsTimeWhenRepeating)
{
    const int32_t pass = events_.back().Ticker;
    const TLamps lamps = Lamps(events_);
    const int lampsPerPass = static_cast<int>(lamps.Ticks.size());
    constexpr int Passes = 3;

    // At 125 quarters a minute a tick lasts exactly 5 ms: nothing to round.
    {
        const int64_t passMs = pass * 5;
        const TPlayed played = Play(GetParam().Path, {125, false, true, 0, Passes * passMs + 1});
        const auto blinks = played.Blinks();
        ASSERT_GE(static_cast<int>(blinks.size()), Passes * lampsPerPass);
        for (size_t i = 1; i < blinks.size(); ++i)
            EXPECT_EQ(blinks[i].Ms - blinks[i - 1].Ms, lamps.Spacing * 5)
                << "between lamps " << i - 1 << " and " << i;
        for (size_t i = lampsPerPass; i < blinks.size(); ++i)
            EXPECT_EQ(blinks[i].Value, blinks[i - lampsPerPass].Value) << "the lamps repeat pass after pass";
        // What a pass sends is what the first pass sent, one pass length later.
        std::vector<std::vector<std::pair<int64_t, uint32_t>>> passes(Passes);
        TNoteState notes;
        for (const auto& s : played.Sent) {
            notes.Take(s.Message, s.Ms);
            const int64_t at = s.Ms - 1; // the first timer fires 1 ms after Start
            // Notes that end with a pass end in the step that starts the next.
            const bool ending = (s.Message & 0xF0) == 0x80 && at > 0 && at % passMs == 0;
            const int64_t k = at / passMs - (ending ? 1 : 0);
            if (at >= 0 && k < Passes)
                passes[k].push_back({at - k * passMs, s.Message});
        }
        for (int k = 1; k < Passes; ++k)
            EXPECT_EQ(passes[k], passes[0]) << "pass " << k + 1;
        EXPECT_TRUE(notes.Faults.empty()) << notes.Faults.front();
    }

    // At the natural tempo each tick is due at its exact time, whatever the
    // steps between two lamps: a lamp gap read on the whole-millisecond
    // clock is off by less than one millisecond, never more.
    {
        const double msPerTick = 625.0 / header_.Tempo;
        const double passMs = pass * msPerTick;
        std::set<int32_t> ticks;
        for (const auto& e : events_)
            ticks.insert(e.Ticker % pass);
        const TPlayed played =
            Play(GetParam().Path, {header_.Tempo, false, true, 0, static_cast<int64_t>(Passes * passMs)});
        const auto blinks = played.Blinks();
        ASSERT_GE(static_cast<int>(blinks.size()), Passes * lampsPerPass - 1);
        for (size_t i = 1; i < blinks.size(); ++i) {
            const int32_t from = lamps.Ticks[(i - 1) % lampsPerPass];
            const auto steps =
                std::distance(ticks.lower_bound(from), ticks.lower_bound(from + lamps.Spacing));
            const double gap = static_cast<double>(blinks[i].Ms - blinks[i - 1].Ms);
            EXPECT_LT(std::abs(gap - lamps.Spacing * msPerTick), 1.0)
                << "between lamps " << i - 1 << " and " << i << " (" << steps << " steps)";
        }
    }
}

// A song plays its count-in, its loop as often as asked, its ending, and
// stops with every note ended.
TEST_P(SongExample, PlaysThroughItsLoopsAndEndsCleanly)
{
    // The window's Start for a song at its own tempo, with two loop passes.
    const TPlayed played = Play(GetParam().Path, {header_.Tempo, true, true, 2, 3'600'000});
    ASSERT_TRUE(played.Ended) << "the song ends by itself";
    std::vector<int32_t> loops;
    for (const auto& p : played.Posted)
        if (p.Code == PN_LOOP)
            loops.push_back(p.Value);
    EXPECT_EQ(loops, (std::vector<int32_t>{2, 1}));
    TNoteState notes;
    for (const auto& s : played.Sent)
        notes.Take(s.Message, s.Ms);
    EXPECT_TRUE(notes.Faults.empty()) << notes.Faults.front();
    EXPECT_TRUE(notes.Sounding.empty()) << notes.Sounding.size() << " notes still sound at the end";
}

namespace {

std::vector<TBundled> Bundled(bool songs)
{
    std::vector<TBundled> files;
    for (auto& file : ListBundled())
        if ((file.Kind == TKind::Song) == songs)
            files.push_back(file);
    return files;
}

std::string TestName(const testing::TestParamInfo<TBundled>& param)
{
    std::string name;
    for (char c : param.param.Name.substr(0, param.param.Name.rfind('.')))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Data, BundledExample, testing::ValuesIn(ListBundled()), TestName);
INSTANTIATE_TEST_SUITE_P(Data, RepeatingExample, testing::ValuesIn(Bundled(false)), TestName);
INSTANTIATE_TEST_SUITE_P(Data, SongExample, testing::ValuesIn(Bundled(true)), TestName);
