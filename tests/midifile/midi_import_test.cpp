// MIDI files taken into the example folders: names, kinds, places, and the
// copy rules of dropped files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engine/example_file.h"
#include "smf_bytes.h"
#include "ui/core/midi_import.h"

namespace fs = std::filesystem;

namespace {

class MidiImportTest : public testing::Test {
protected:
    // The constructor makes the folder and the destructor removes it with all the test wrote, so
    // every test starts with no Drums or Songs folder. The name carries the process id, so two
    // runs of the binary at once do not share files.
    MidiImportTest() { fs::create_directories(folder_); }
    ~MidiImportTest() override { fs::remove_all(folder_); }

    // Sources go into an "in" subfolder, apart from the Drums and Songs folders that placement
    // fills. The returned full path is what PrepareMidiImport is given.
    std::string WriteFile(const std::string& name, const std::string& content)
    {
        const std::string path = folder_ + "/in/" + name;
        fs::create_directories(folder_ + "/in");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Reads the whole file in binary, so it can be compared byte for byte with what was written.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    const std::string folder_ = testing::TempDir() + "midi_import_" + std::to_string(::getpid());
    TExampleLibrary library_;
};

// The library already holds D01, D03 and S01. A groove therefore takes D02, the first gap, then
// D04, the slot after D03. Songs take 02, then 03. The file name loses its extension and its
// underscore becomes a space, and a track name ("Night Train") wins over the file name "x".
TEST_F(MidiImportTest, GroovesAndSongsTakeTheNextFreePlaceOfTheirKind)
{
    library_.ClassifyExample("D01_Rock.MDI");
    library_.ClassifyExample("D03_Pop.MDI");
    library_.ClassifyExample("S01_Blues.MDI");
    // `suggested` is the kind PrepareMidiImport reads from the file, `chosen` is what the user
    // picks, and `kind` and `target` are what placement must yield.
    struct TCase {
        const char* file;
        std::string bytes;
        TImportKind suggested;
        TImportKind chosen;
        TWorkKind kind;
        const char* target;
    };
    const std::vector<TCase> cases{
        {"beat.mid", smf_bytes::Text(smf_bytes::DrumBar()), TImportKind::Groove, TImportKind::Groove,
         TWorkKind::Drum, "D02_beat.MDI"},
        {"second_beat.MID", smf_bytes::Text(smf_bytes::DrumBar()), TImportKind::Groove, TImportKind::Groove,
         TWorkKind::Drum, "D04_second beat.MDI"},
        {"x.midi", smf_bytes::Text(smf_bytes::Tune("Night Train")), TImportKind::Song, TImportKind::Song,
         TWorkKind::Song, "s02_Night Train.MDI"},
        // The user's word goes: a groove file taken as a song.
        {"y.smf", smf_bytes::Text(smf_bytes::DrumBar()), TImportKind::Groove, TImportKind::Song,
         TWorkKind::Song, "s03_y.MDI"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        const TMidiImport import = PrepareMidiImport(WriteFile(c.file, c.bytes));
        ASSERT_TRUE(import.Ok) << import.Reason;
        EXPECT_EQ(import.Example.Kind, c.suggested);
        const TMidiPlacement placement = PlaceMidiImport(import, c.chosen, library_, folder_);
        ASSERT_TRUE(placement.Ok) << placement.Reason;
        EXPECT_EQ(placement.Kind, c.kind);
        EXPECT_EQ(placement.TargetName, c.target);
        // The placed name is registered so the next case sees its slot as used; the expected
        // targets of later cases depend on it.
        library_.ClassifyExample(placement.TargetName);
        // The file reads back as the example converted.
        TExampleSet examples;
        // The written file is read back from ExamplePath and compared, event by event in order,
        // with the imported events by their short messages.
        ReadExampleFile(ExamplePath(folder_, c.kind, c.target), examples);
        ASSERT_EQ(examples.Count(), 1);
        ASSERT_EQ(examples[0]->Count(), static_cast<int32_t>(import.Example.Events.size()));
        for (int32_t i = 0; i < examples[0]->Count(); ++i)
            EXPECT_EQ((*examples[0])[i]->ShortMessage(),
                      import.Example.Events[static_cast<std::size_t>(i)].ShortMessage());
    }
}

// A file on disk that the library has not classified still blocks its name. Placement refuses with
// ImportTargetExists instead of overwriting it, and leaves the file as it was.
TEST_F(MidiImportTest, AFileThatIsThereStaysAndFullPlacesAreSaid)
{
    const TMidiImport import =
        PrepareMidiImport(WriteFile("beat.mid", smf_bytes::Text(smf_bytes::DrumBar())));
    ASSERT_TRUE(import.Ok);
    fs::create_directories(folder_ + "/Drums");
    // A file the library does not know of yet holds the name.
    std::ofstream(folder_ + "/Drums/D01_beat.MDI") << "mine";
    const TMidiPlacement placement = PlaceMidiImport(import, TImportKind::Groove, library_, folder_);
    EXPECT_FALSE(placement.Ok);
    EXPECT_EQ(placement.Reason, ImportTargetExists);
    EXPECT_EQ(ReadFile(folder_ + "/Drums/D01_beat.MDI"), "mine");
    // Exactly one entry in Drums: placement left no copy or other file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ + "/Drums"), fs::directory_iterator()), 1);

    // Every slot of both kinds is filled with names numbered in two digits, zero-padded below 10
    // (slot 7 gives "D07_x.MDI"), so neither kind has a free place.
    for (int slot = 1; slot <= ExampleSlots; ++slot) {
        library_.ClassifyExample("D" + std::string(slot < 10 ? "0" : "") + std::to_string(slot) + "_x.MDI");
        library_.ClassifyExample("S" + std::string(slot < 10 ? "0" : "") + std::to_string(slot) + "_x.MDI");
    }
    for (TImportKind kind : {TImportKind::Groove, TImportKind::Song}) {
        const TMidiPlacement full = PlaceMidiImport(import, kind, library_, folder_);
        EXPECT_FALSE(full.Ok);
        EXPECT_NE(full.Reason.find("taken"), std::string::npos) << full.Reason;
    }
}

// Plain text, an empty file and a cut file are refused, each with a reason. DrumBar is 42 bytes (a
// 14-byte header, an 8-byte track header and a 20-byte body), so the first 30 bytes keep only 8
// bytes of a body whose header says 20.
TEST_F(MidiImportTest, WhatIsNoMidiFileIsRefusedWithItsReason)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"text.mid", "<EXAMPLES >\n"},
        {"empty.mid", ""},
        {"cut.mid", smf_bytes::Text(smf_bytes::DrumBar()).substr(0, 30)},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        const TMidiImport import = PrepareMidiImport(WriteFile(name, content));
        EXPECT_FALSE(import.Ok);
        EXPECT_FALSE(import.Reason.empty());
        // Placing a refused import must fail too, and must not even create the Songs folder.
        const TMidiPlacement placement = PlaceMidiImport(import, TImportKind::Song, library_, folder_);
        EXPECT_FALSE(placement.Ok);
        EXPECT_FALSE(fs::exists(folder_ + "/Songs"));
    }
    // A path that does not exist is refused with a reason containing "cannot be opened".
    const TMidiImport missing = PrepareMidiImport(folder_ + "/none.mid");
    EXPECT_FALSE(missing.Ok);
    EXPECT_NE(missing.Reason.find("cannot be opened"), std::string::npos) << missing.Reason;
}

} // namespace
