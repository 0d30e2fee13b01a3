// The click designer's files: what the program reads back from a saved
// design, and where a design is saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/example_file.h"
#include "tests/support/temp_folder.h"
#include "ui/core/click_designer_file.h"
#include "ui/core/dropped_import.h"

namespace fs = std::filesystem;

namespace {

// Reads the file in binary mode so that the bytes compare exactly with what was written.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& path, const std::string& text)
{
    // Makes the parent folders first, so that a path such as Clicks/C01_4_4.MDI works in a fresh
    // temporary folder.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Four designs: the default one; 7/8 grouped 2+2+3 with its seventh beat silent and its third beat
// split in three; a 5-against-4 polyrhythm with soft beats 2 and 4; and sixteen dotted quarters,
// each split in six.
std::vector<TClickDesign> Designs()
{
    TClickDesign sevenEight;
    sevenEight.Title = "Odd seven (2+2+3) \xC3\xA9t\xC3\xA9";
    sevenEight.Beats = 7;
    sevenEight.Unit = TBeatUnit::Eighth;
    ApplyGroups(sevenEight, {2, 2, 3});
    sevenEight.Levels[6] = TBeatLevel::Silent;
    sevenEight.Subdivisions[2] = 3;
    sevenEight.Sound = TClickSound::Woodblock;
    sevenEight.Tempo = 184;

    TClickDesign poly;
    poly.Title = "5 over 4";
    poly.Beats = 4;
    poly.Poly = {5, 4};
    poly.PolySound = TClickSound::Claves;
    poly.Levels[1] = poly.Levels[3] = TBeatLevel::Soft;
    poly.Tempo = 60;

    TClickDesign sixteen;
    sixteen.Beats = 16;
    sixteen.Unit = TBeatUnit::DottedQuarter;
    sixteen.Subdivisions.fill(6);
    return {TClickDesign(), sevenEight, poly, sixteen};
}

TEST(ClickDesignFile, ReadsBackAsTheDesignAndAsItsEvents)
{
    TTempFolder folder("design");
    for (const TClickDesign& design : Designs()) {
        // Each design is written to the same name, replacing the previous pass's file.
        const std::string path = folder.Path("C01_x.MDI");
        Write(path, ClickDesignFileText(design));
        const std::optional<TClickDesign> back = ReadClickDesign(path, "ignored");
        ASSERT_TRUE(back) << design.Title;
        // What is read back is the sanitized form of the design, so that form is the expected
        // value, not the design as it was set.
        EXPECT_EQ(*back, design.Sanitized()) << design.Title;

        // The program's reader sees an ordinary example with the design's events.
        TExampleSet examples;
        ReadExampleFile(path, examples);
        ASSERT_EQ(examples.Count(), 1);
        const std::vector<TMIDIObject> expected = ClickDesignEvents(design);
        // The reader must see exactly as many events as ClickDesignEvents makes, and then the same
        // tick, status, key and value for each one.
        ASSERT_EQ(examples[0]->Count(), static_cast<int32_t>(expected.size())) << design.Title;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const TMIDIObject& e = *(*examples[0])[static_cast<int32_t>(i)];
            EXPECT_EQ(std::tie(e.Ticker, e.Status, e.Key, e.Value),
                      std::tie(expected[i].Ticker, expected[i].Status, expected[i].Key, expected[i].Value))
                << design.Title << " event " << i;
        }
        EXPECT_EQ(FileTempo(path), design.Tempo);
        EXPECT_FALSE(FileHasLoop(path)) << "a click repeats as a whole";
    }
    // The header of the 7/8 design. rfind(..., 0) == 0 is a starts-with test. Groups 2+2+3 accent
    // beats 1, 3 and 5, giving levels ANANANX with the silent seventh as X. The third beat's split
    // gives sub=1131111. The unset poly sound is written as cowbell.
    const std::string header = ClickDesignFileText(Designs()[1]).substr(0, 200);
    EXPECT_EQ(
        header.rfind("<EXAMPLE NAME=\"Odd seven (2+2+3) \xC3\xA9t\xC3\xA9\" METER=\"7/8\" TEMPO=\"184\" "
                     "DESIGN=\"beats=7 unit=eighth groups=2+2+3 sub=1131111 levels=ANANANX sound=woodblock "
                     "poly-sound=cowbell\">",
                     0),
        0u)
        << header;
}

TEST(ClickDesignFile, SavesIntoTheLowestFreeClickSlotAndNeverReplaces)
{
    TTempFolder folder("design");
    const std::string bundled = "<EXAMPLES NAME=\"a\">\n<N=\"0,153,76,100\">\n";
    // Bundled clicks in slots 1 and 3 leave slot 2 as the lowest free one.
    Write(folder.Path("Clicks/C01_4_4.MDI"), bundled);
    Write(folder.Path("Clicks/C03_Waltz.MDI"), bundled);
    TExampleLibrary library;
    library.ScanExamples(folder.Folder());

    TClickDesign design;
    design.Title = "My/odd_click";
    TClickPlacement placed = PlaceClickDesign(design, library, folder.Folder());
    ASSERT_TRUE(placed.Ok) << placed.Reason;
    EXPECT_EQ(placed.Slot, 2);
    // The '/' in the title becomes '-' and the '_' becomes a space, so the title can neither open
    // a folder nor be read as a slot separator.
    EXPECT_EQ(placed.TargetName, "C02_My-odd click.MDI") << "a separator and an underscore made harmless";
    EXPECT_EQ(Read(folder.Path("Clicks/C02_My-odd click.MDI")), ClickDesignFileText(design));
    EXPECT_EQ(Read(folder.Path("Clicks/C01_4_4.MDI")), bundled);

    // A library that missed a file made meanwhile: the file is kept, nothing is written.
    Write(folder.Path("Clicks/C02_My-odd click.MDI"), "someone else's");
    placed = PlaceClickDesign(design, library, folder.Folder());
    EXPECT_FALSE(placed.Ok);
    EXPECT_EQ(placed.Reason, ImportTargetExists);
    EXPECT_EQ(Read(folder.Path("Clicks/C02_My-odd click.MDI")), "someone else's");

    // A user folder without a Clicks folder gets one.
    TTempFolder fresh("design");
    TExampleLibrary empty;
    placed = PlaceClickDesign(design, empty, fresh.Folder());
    ASSERT_TRUE(placed.Ok) << placed.Reason;
    EXPECT_TRUE(fs::exists(fresh.Path("Clicks/C01_My-odd click.MDI")));

    // ClickFiles is indexed by slot number from 1, so this fills all ExampleSlots places.
    for (int slot = 1; slot <= ExampleSlots; ++slot)
        library.ClickFiles[static_cast<std::size_t>(slot)] = "taken";
    placed = PlaceClickDesign(design, library, folder.Folder());
    EXPECT_FALSE(placed.Ok);
    EXPECT_EQ(placed.Reason, "all 40 click places are taken");
}

} // namespace
