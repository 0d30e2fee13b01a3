// The click designer's model: the events a design plays, its text in the
// file's header, and designs rebuilt from clicks written without one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/click_design.h"
#include "engine/example_file.h"

namespace {

// "tick:key:velocity" of each note on, and "tick L lamp accent" of each lamp,
// in play order; the end mark as "tick END".
std::vector<std::string> Heard(const TClickDesign& design)
{
    // Only note-ons with a positive velocity are kept, so a 0x99 with velocity 0 and any 0x89
    // note-off drop out, as does every status other than the three matched here.
    std::vector<std::string> out;
    for (const TMIDIObject& e : ClickDesignEvents(design)) {
        if (e.Status == 0x99 && e.Value > 0)
            out.push_back(std::to_string(e.Ticker) + ":" + std::to_string(e.Key) + ":" +
                          std::to_string(e.Value));
        else if (e.Status == StatusBlink)
            out.push_back(std::to_string(e.Ticker) + " L" + std::to_string(e.Key) + " " +
                          std::to_string(e.Value));
        else if (e.Status == 20)
            out.push_back(std::to_string(e.Ticker) + " END");
    }
    return out;
}

// Starts from a default TClickDesign, so every field other than Beats and Unit keeps its default
// and each case changes only what it tests.
TClickDesign Design(int32_t beats, TBeatUnit unit)
{
    TClickDesign d;
    d.Beats = beats;
    d.Unit = unit;
    return d;
}

// Name is streamed with each failure so a mismatch says which case broke; Expected is compared
// whole, so both order and count matter.
struct TDesignCase {
    const char* Name;
    TClickDesign Design;
    std::vector<std::string> Expected;
};

// These designs are used by the play test and by the text round trip, so each one must also come
// back unchanged through ClickDesignText and ClickDesignFromText.
std::vector<TDesignCase> DesignCases()
{
    // Metronome: bell 34 on accents, click 33 otherwise; accent 124, normal
    // 100, soft 70, subdivisions 56.
    TClickDesign eighths = Design(4, TBeatUnit::Quarter);
    // fill sets every slot of the array, not only the four beats used; each 96-tick quarter then
    // gets a click at its half, 48 ticks in, at velocity 56.
    eighths.Subdivisions.fill(2);

    TClickDesign sevenEight = Design(7, TBeatUnit::Eighth);
    // Each group's first beat becomes an accent: with eighths of 48 ticks, beats 1, 3 and 5 fall
    // at ticks 0, 96 and 192, where the expectation has the high block at 124.
    ApplyGroups(sevenEight, {2, 2, 3});
    sevenEight.Sound = TClickSound::Woodblock; // high block 76 accents, low block 77

    TClickDesign threeTwo = Design(2, TBeatUnit::Quarter);
    // Three notes against two quarter beats: the first voice keeps 0 and 96, while the second
    // voice's three notes sit 192 / 3 = 64 ticks apart, at 0, 64 and 128.
    threeTwo.Poly = {3, 2};
    threeTwo.Sound = TClickSound::Claves; // 75; the second voice's cowbell is 56

    TClickDesign fiveFour = Design(5, TBeatUnit::Quarter);
    // Levels is indexed from zero, so indices 1 and 3 are beats two and four, heard at velocity 70
    // at ticks 96 and 288.
    fiveFour.Levels[1] = fiveFour.Levels[3] = TBeatLevel::Soft;

    // A dotted-quarter beat is 144 ticks, so two beats end at 288; the first beat split in 3
    // clicks at 0, 48 and 96, and the silent second beat keeps its lamp at 144 but plays no note.
    TClickDesign sixEight = Design(2, TBeatUnit::DottedQuarter);
    sixEight.Subdivisions[0] = 3;
    sixEight.Levels[1] = TBeatLevel::Silent;

    // The lamp's last field is 1 only for lamp 1, even on beats that the groups accent, as the 7/8
    // case shows.
    return {
        {"4/4 with eighths",
         eighths,
         {"0:34:124", "0 L1 1", "48:33:56", "96:33:100", "96 L2 0", "144:33:56", "192:33:100", "192 L3 0",
          "240:33:56", "288:33:100", "288 L4 0", "336:33:56", "384 END"}},
        {"7/8 as 2+2+3",
         sevenEight,
         {"0:76:124", "0 L1 1", "48:77:100", "48 L2 0", "96:76:124", "96 L3 0", "144:77:100", "144 L4 0",
          "192:76:124", "192 L5 0", "240:77:100", "240 L6 0", "288:77:100", "288 L7 0", "336 END"}},
        {"3 against 2",
         threeTwo,
         {"0:75:124", "0:56:112", "0 L1 1", "64:56:92", "96:75:100", "96 L2 0", "128:56:92", "192 END"}},
        {"5/4 with soft beats 2 and 4",
         fiveFour,
         {"0:34:124", "0 L1 1", "96:33:70", "96 L2 0", "192:33:100", "192 L3 0", "288:33:70", "288 L4 0",
          "384:33:100", "384 L5 0", "480 END"}},
        {"6/8 in two, triplet on one, two silent",
         sixEight,
         {"0:34:124", "0 L1 1", "48:33:56", "96:33:56", "144 L2 0", "288 END"}},
    };
}

TEST(ClickDesign, PlaysTheBarItDescribes)
{
    // Each case is checked on its own and labelled with its name, so one wrong design does not
    // hide the others.
    for (const TDesignCase& c : DesignCases())
        EXPECT_EQ(Heard(c.Design), c.Expected) << c.Name;
}

TEST(ClickDesign, OpensWithTempoAndDrumSetupAndEndsEveryNote)
{
    TClickDesign d = Design(3, TBeatUnit::Quarter);
    d.Tempo = 132;
    // Six subdivisions per beat and a 4:3 second voice put many notes close together, which tests
    // that every note still ends before the bar does.
    d.Subdivisions.fill(6);
    d.Poly = {4, 3};
    const std::vector<TMIDIObject> events = ClickDesignEvents(d);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].Status, StatusTempo);
    EXPECT_EQ(events[0].Key, 132);
    // sounding is note-ons minus note-offs; it must never go below zero and must end at zero, so
    // every 0x99 is paired with a 0x89.
    int32_t sounding = 0;
    int32_t last = 0;
    for (const TMIDIObject& e : events) {
        EXPECT_GE(e.Ticker, last) << "events in play order";
        last = e.Ticker;
        if (e.Status == 0x99)
            ++sounding;
        if (e.Status == 0x89) {
            --sounding;
            // 3 * 96 = 288 is the bar length of three 96-tick beats; note-offs must fall strictly
            // before it, and the final event sits exactly on it.
            EXPECT_LT(e.Ticker, 3 * 96) << "every note ends inside the bar";
        }
        EXPECT_GE(sounding, 0);
    }
    EXPECT_EQ(sounding, 0);
    EXPECT_EQ(events.back().Ticker, 3 * 96);
}

TEST(ClickDesign, SecondVoiceComesRoundOverAsManyBarsAsItNeeds)
{
    // Bars is how many bars it takes the second voice to line up with the bar again: 5 beats at
    // 3:2 needs 2 (10 beats), 4 beats at 4:3 needs 3 (12 beats), and 7 beats at 5:4 needs 4 (28
    // beats).
    struct {
        int32_t Beats;
        TPolyrhythm Poly;
        int32_t Bars;
    } cases[] = {{2, {3, 2}, 1}, {4, {3, 2}, 1}, {5, {3, 2}, 2},
                 {4, {4, 3}, 3}, {6, {4, 3}, 1}, {7, {5, 4}, 4}};
    for (const auto& c : cases) {
        TClickDesign d = Design(c.Beats, TBeatUnit::Quarter);
        d.Poly = c.Poly;
        EXPECT_EQ(DesignBars(d), c.Bars) << c.Beats << " beats, " << c.Poly.Notes << ":" << c.Poly.Beats;
        int32_t second = 0;
        for (const TMIDIObject& e : ClickDesignEvents(d))
            second += e.Status == 0x99 && e.Key == 56 ? 1 : 0;
        // Total beats split into cycles of Poly.Beats, with Poly.Notes notes in each: for 7 beats
        // at 5:4 that is 4 * 7 / 4 * 5 = 35.
        EXPECT_EQ(second, c.Bars * c.Beats / c.Poly.Beats * c.Poly.Notes) << c.Beats << " beats";
    }
}

TEST(ClickDesign, SanitizedBringsEverythingIntoRange)
{
    TClickDesign d;
    d.Beats = 40;
    d.Subdivisions[0] = 9;
    d.Subdivisions[1] = -2;
    d.Groups = {2, 2};
    // 7:3 is reset to the default polyrhythm, and the 2+2 groups are dropped because they do not
    // add up to the clamped beat count.
    d.Poly = {7, 3};
    d.Tempo = 900;
    // The expected "Odd meter" shows trimming and the removal of quotes, angle brackets and
    // control bytes.
    d.Title = "  Odd \"<meter>\"\x01  ";
    const TClickDesign clean = d.Sanitized();
    EXPECT_EQ(clean.Beats, MaxDesignBeats);
    EXPECT_EQ(clean.Subdivisions[0], MaxSubdivision);
    // A negative subdivision is raised to 1, not to the maximum.
    EXPECT_EQ(clean.Subdivisions[1], 1);
    EXPECT_TRUE(clean.Groups.empty()) << "2+2 is not 16 beats";
    EXPECT_EQ(clean.Poly, TPolyrhythm{});
    EXPECT_EQ(clean.Tempo, HighestDesignTempo);
    EXPECT_EQ(clean.Title, "Odd meter");
    EXPECT_EQ(DesignTitle(""), "Click");
    EXPECT_EQ(DesignTitle(std::string(70, 'x')).size(), MaxDesignTitleBytes);
    // 59 bytes plus the two-byte character would pass the cap, so the whole character is dropped
    // rather than split.
    EXPECT_EQ(DesignTitle(std::string(59, 'x') + "\xC3\xA9"), std::string(59, 'x'))
        << "never cut inside a character";
}

TEST(ClickDesign, GroupsTextAndLevels)
{
    // Spaces around numbers and plus signs are allowed; empty parts, non-digits, a zero group and
    // 17 all give no value.
    EXPECT_EQ(ParseGroups("2+2+3"), (std::vector<int32_t>{2, 2, 3}));
    EXPECT_EQ(ParseGroups(" 3 + 3 + 2 "), (std::vector<int32_t>{3, 3, 2}));
    for (const char* bad : {"", "2+", "+2", "2++3", "2+x", "0+4", "17"})
        EXPECT_FALSE(ParseGroups(bad)) << bad;
    EXPECT_EQ(GroupsText({3, 2, 2}), "3+2+2");

    TClickDesign d = Design(7, TBeatUnit::Eighth);
    // Accents land on each group's first beat, indices 0 and 3 for 3+4, and the other beats are
    // Normal.
    ApplyGroups(d, {3, 4});
    EXPECT_EQ(d.Groups, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(d.Levels[0], TBeatLevel::Accent);
    EXPECT_EQ(d.Levels[3], TBeatLevel::Accent);
    EXPECT_EQ(d.Levels[1], TBeatLevel::Normal);
    // Groups that do not add up to Beats clear Groups and undo the accents they had set.
    ApplyGroups(d, {3, 3});
    EXPECT_TRUE(d.Groups.empty()) << "3+3 is not 7";
    EXPECT_EQ(d.Levels[3], TBeatLevel::Normal);

    // NextLevel steps one level down and wraps from Silent back to Accent.
    EXPECT_EQ(NextLevel(TBeatLevel::Accent), TBeatLevel::Normal);
    EXPECT_EQ(NextLevel(TBeatLevel::Soft), TBeatLevel::Silent);
    EXPECT_EQ(NextLevel(TBeatLevel::Silent), TBeatLevel::Accent);
}

TEST(ClickDesign, TextRoundTripAndForgivingReader)
{
    for (const TDesignCase& c : DesignCases()) {
        TClickDesign d = c.Design;
        // A non-default PolySound is set so that the round trip covers that field too.
        d.PolySound = TClickSound::SideStick;
        TClickDesign back = ClickDesignFromText(ClickDesignText(d));
        // Title and Tempo are copied over, which leaves them out of the comparison; every other
        // field must equal the sanitized original.
        back.Title = d.Title;
        back.Tempo = d.Tempo;
        EXPECT_EQ(back, d.Sanitized()) << c.Name << ": " << ClickDesignText(d);
    }
    // The reader skips unknown words and bad values: beats=x keeps 4, unit=half keeps Quarter,
    // sub=9 clamps to 6, and beats=99 clamps to MaxDesignBeats.
    const struct {
        const char* Text;
        int32_t Beats;
        TBeatUnit Unit;
        int32_t FirstSub;
    } forgiving[] = {
        {"", 4, TBeatUnit::Quarter, 1},
        {"beats=x unit=half sub=9", 4, TBeatUnit::Quarter, 6},
        {"junk beats=3 unit=eighth other=1 sub=4", 3, TBeatUnit::Eighth, 4},
        {"beats=99 unit=dotted-quarter", MaxDesignBeats, TBeatUnit::DottedQuarter, 1},
    };
    for (const auto& f : forgiving) {
        const TClickDesign d = ClickDesignFromText(f.Text);
        EXPECT_EQ(d.Beats, f.Beats) << f.Text;
        EXPECT_EQ(d.Unit, f.Unit) << f.Text;
        EXPECT_EQ(d.Subdivisions[0], f.FirstSub) << f.Text;
    }
    // Groups that do not add up to the beats are dropped on reading as well.
    EXPECT_TRUE(ClickDesignFromText("beats=5 groups=2+2").Groups.empty());
    EXPECT_EQ(ClickDesignFromText("beats=5 poly=5:4 poly-sound=claves").PolySound, TClickSound::Claves);
}

TEST(ClickDesign, BundledClicksOpenAsDesigns)
{
    const std::string clicks = std::string(TIKAREM_SOURCE_DIR) + "/data/Clicks/";
    const struct {
        const char* File;
        int32_t Beats;
        TBeatUnit Unit;
        int32_t Subdivision;
        int32_t Tempo;
    } cases[] = {
        {"C01_4_4.MDI", 4, TBeatUnit::Quarter, 1, 100},
        {"C06_7_8.MDI", 7, TBeatUnit::Eighth, 1, 100},
        {"C09_4_4-Eighths.MDI", 4, TBeatUnit::Quarter, 2, 0},
        {"C05_6_8.MDI", 6, TBeatUnit::Eighth, 1, 90},
    };
    for (const auto& c : cases) {
        // The second argument becomes the design's title, whatever the file holds.
        const std::optional<TClickDesign> d = ReadClickDesign(clicks + c.File, "Copy");
        ASSERT_TRUE(d) << c.File;
        EXPECT_EQ(d->Title, "Copy");
        EXPECT_EQ(d->Beats, c.Beats) << c.File;
        EXPECT_EQ(d->Unit, c.Unit) << c.File;
        EXPECT_EQ(d->Subdivisions[0], c.Subdivision) << c.File;
        EXPECT_EQ(d->Levels[0], TBeatLevel::Accent) << c.File;
        // A Tempo of 0 in a case means that file's tempo is not checked.
        if (c.Tempo > 0) {
            EXPECT_EQ(d->Tempo, c.Tempo) << c.File;
        }
    }
    // A file that cannot be opened gives no design.
    EXPECT_FALSE(ReadClickDesign(clicks + "no such file.MDI", "x"));
}

} // namespace
