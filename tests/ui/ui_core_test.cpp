// The example library and the interface texts, without a display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/practice_text.h"
#include "tests/support/temp_folder.h"
#include "ui/core/dropped_import.h"
#include "ui/core/example_library.h"
#include "ui/core/interface_texts.h"
#include "ui/core/tap_tempo.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder that the test fills with example files.
class TExampleFolder : public TTempFolder {
public:
    TExampleFolder() : TTempFolder("ui") {}
    using TTempFolder::Path;
    // The using declaration above keeps the base class's Path(name) callable; without it this
    // no-argument overload would hide it, and Write below could not call Path(name).
    const std::string& Path() const { return Folder(); }
    void Write(const std::string& name, const std::string& content = "x") const
    {
        // Parent folders are made first so that names such as Clicks/C01_A.MDI land in their
        // subfolder.
        fs::create_directories(fs::path(Path(name)).parent_path());
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before the test reads the folder.
        std::ofstream(Path(name), std::ios::binary) << content;
    }
};

// Files the names in the given order, so a later name can take over a slot an earlier one filled,
// as C05_B.MDI does in the next test.
TExampleLibrary Classified(const std::vector<std::string>& names)
{
    TExampleLibrary library;
    for (const std::string& name : names)
        library.ClassifyExample(name);
    return library;
}

} // namespace

// The cases that give 0, such as Click.MDI or C.5_A.MDI, show that characters two to four which
// form no whole number yield 0 rather than an error; D-5_A.MDI shows that a leading minus is kept,
// giving -5.
TEST(ExampleNumber, TakesTheSlotFromCharactersTwoToFour)
{
    const struct {
        const char* Name;
        int32_t Number;
    } cases[] = {
        {"C01_Straight.MDI", 1}, {"S12Ballad.MDI", 12}, {"Click.MDI", 0},
        {"C123.MDI", 123},       {"C1.M", 0},           {"c07_x.mdi", 7},
        {"D-5_A.MDI", -5},       {"C12.MDI", 12},       {"C.MDI", 0},
        {"C1,5_A.MDI", 1},       {"C-_A.MDI", 0},       {"C.5_A.MDI", 0},
        {"C-.5A.MDI", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExampleNumber(c.Name), c.Number) << c.Name;
}

// Once the extension goes, a stem longer than four characters loses its first four and only its
// first underscore becomes a slash: s07_My_Song gives My/Song and Abcde gives e, while a stem of
// four or fewer, such as Abc or C01_, stays whole.
TEST(ExampleCaption, CutsKindSlotAndExtension)
{
    const struct {
        const char* Name;
        const char* Caption;
    } cases[] = {
        {"C01_Straight.MDI", "Straight"},
        {"s07_My_Song.MDI", "My/Song"},
        {"D05_Funk_Shuffle_2.MDI", "Funk/Shuffle_2"},
        {"Abc.MDI", "Abc"},
        {"Abcde.MDI", "e"},
        {"", ""},
        {"C01_.MDI", "C01/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExampleCaption(c.Name), c.Caption) << c.Name;
}

TEST(ClassifyExample, FilesClicksAndDrumsByTheirNumber)
{
    const TExampleLibrary library =
        Classified({"C01_A.MDI", "C03_B.MDI", "C05_A.MDI", "C05_B.MDI", "c02_x.mdi", "C41_Far.MDI",
                    "C00_Zero.MDI", "C01_A.TXT", "D02_Beat.MDI"});
    // The count is the highest filled slot, not the number of files: slot 4 stays empty, yet the
    // count is 5. C41_Far, C00_Zero and the .TXT name are not filed, since ClickFiles[1] keeps
    // C01_A.MDI although the .TXT name came later.
    EXPECT_EQ(library.ClickCount, 5);
    EXPECT_EQ(library.ClickFiles[1], "C01_A.MDI");
    EXPECT_EQ(library.ClickFiles[2], "c02_x.mdi");
    EXPECT_EQ(library.ClickFiles[3], "C03_B.MDI");
    EXPECT_EQ(library.ClickFiles[4], "");
    EXPECT_EQ(library.ClickFiles[5], "C05_B.MDI"); // the later one wins
    EXPECT_EQ(library.DrumCount, 2);
    EXPECT_EQ(library.DrumFiles[2], "D02_Beat.MDI");
    EXPECT_EQ(library.SongCount, 0);
}

TEST(ClassifyExample, SongsTakeTheirSlotOrTheNextFreeOne)
{
    const TExampleLibrary library = Classified({"S02_A.MDI", "S02_B.MDI", "X.MDI", "Song.MDI", "S50_A.MDI"});
    // S02_B.MDI finds slot 2 taken and goes to 3; X.MDI and Song.MDI have no number and S50_A.MDI
    // lies beyond the list, so each goes after the current last song, not into the free slot 1.
    EXPECT_EQ(library.SongFiles[2], "S02_A.MDI");
    EXPECT_EQ(library.SongFiles[3], "S02_B.MDI");
    EXPECT_EQ(library.SongFiles[4], "X.MDI");
    EXPECT_EQ(library.SongFiles[5], "Song.MDI");
    EXPECT_EQ(library.SongFiles[6], "S50_A.MDI");
    EXPECT_EQ(library.SongCount, 6);
}

TEST(ClassifyExample, AFullSongListKeepsReplacingSlotForty)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 45; ++i)
        names.push_back("Song" + std::to_string(i) + ".MDI");
    // Slots 1 to 40 fill with Song1 to Song40; each of Song41 to Song45 then lands on slot 40, so
    // slot 40 ends with the last name and the count stays at 40.
    const TExampleLibrary library = Classified(names);
    EXPECT_EQ(library.SongCount, 40);
    EXPECT_EQ(library.SongFiles[39], "Song39.MDI");
    EXPECT_EQ(library.SongFiles[40], "Song45.MDI");
}

TEST(ScanExamples, ReadsTheThreeFoldersAndStartsFresh)
{
    TExampleFolder folder;
    folder.Write("Clicks/C01_A.MDI");
    folder.Write("Clicks/D02_Beat.MDI"); // filed by its letter, not its folder
    folder.Write("Clicks/readme.txt");
    fs::create_directories(folder.Path() + "/Clicks/C03_Folder.MDI"); // listed like a file
    folder.Write("Drums/D01_Rock.MDI");
    folder.Write("Songs/S01_Blues.MDI");
    folder.Write("Songs/Intro.MDI");

    // The stale entry checks that ScanExamples clears the library before it fills it.
    TExampleLibrary library;
    library.SongFiles[7] = "stale";
    library.ScanExamples(folder.Path());
    EXPECT_EQ(library.ClickFiles[1], "C01_A.MDI");
    EXPECT_EQ(library.ClickFiles[3], "C03_Folder.MDI");
    // readme.txt is skipped; the count of 3 comes from the folder that is named like a click.
    EXPECT_EQ(library.ClickCount, 3);
    EXPECT_EQ(library.DrumFiles[1], "D01_Rock.MDI");
    EXPECT_EQ(library.DrumFiles[2], "D02_Beat.MDI");
    EXPECT_EQ(library.SongFiles[1], "S01_Blues.MDI");
    EXPECT_EQ(library.SongFiles[2], "Intro.MDI");
    EXPECT_EQ(library.SongFiles[7], "");
    // ExamplePath builds the path from the kind's own folder, so the drum that was found in Clicks
    // is looked for under Drums.
    EXPECT_EQ(ExamplePath(folder.Path(), TWorkKind::Drum, library.DrumFiles[2]),
              folder.Path() + "/Drums/D02_Beat.MDI");
}

TEST(ScanExamples, NoFoldersGiveEmptyLists)
{
    TExampleLibrary library;
    library.ScanExamples("/nonexistent/tikarem");
    EXPECT_EQ(library.ClickCount + library.DrumCount + library.SongCount, 0);
    // A missing base folder gives empty lists, not an exception, and FileAt answers an empty slot,
    // slot 41 beyond the song list and the kind None alike with an empty name.
    EXPECT_EQ(library.FileAt(TWorkKind::Click, 1), "");
    EXPECT_EQ(library.FileAt(TWorkKind::Song, 41), "");
    EXPECT_EQ(library.FileAt(TWorkKind::None, 1), "");
}

TEST(ScanExamples, NamesThatCleanToNoWholeNumberNeverStopTheScan)
{
    TExampleFolder folder;
    for (const char* name : {"C.MDI", "C12.MDI", "C1,5_A.MDI", "C-_A.MDI", "S.MDI", "D-.MDI"})
        folder.Write(std::string("Clicks/") + name);
    TExampleLibrary library;
    // C.MDI and C-_A.MDI give 0 and are not filed as clicks, and C1,5_A.MDI takes slot 1, the
    // number ExampleNumber gives it; the scan still finishes.
    library.ScanExamples(folder.Path());
    EXPECT_EQ(library.ClickFiles[12], "C12.MDI");
    EXPECT_EQ(library.ClickFiles[1], "C1,5_A.MDI");
    EXPECT_EQ(library.ClickCount, 12);
    EXPECT_EQ(library.SongFiles[1], "S.MDI"); // number 0: appended
}

// ---------------------------------------------------------------------------
// Interface texts

namespace {

// Each call writes the content into a fresh folder of its own, so no case sees the ini file of
// another.
TInterfaceTexts TextsFrom(const std::string& content)
{
    TExampleFolder folder;
    folder.Write("Tikarem.ini", content);
    TInterfaceTexts texts;
    LoadInterfaceTexts(folder.Path(), texts);
    return texts;
}

} // namespace

TEST(InterfaceTexts, DefaultsWithoutAFile)
{
    TExampleFolder folder;
    TInterfaceTexts texts;
    // The changed value checks that loading puts the texts back to their defaults, even when there
    // is no file to read.
    texts.KeyText = "changed";
    LoadInterfaceTexts(folder.Path(), texts);
    EXPECT_EQ(texts.KeyText, "Key");
    EXPECT_EQ(texts.PageText, "Page");
    EXPECT_EQ(texts.ManualText, "Open manual as PDF-file");
    EXPECT_EQ(texts.NoLoopText, "No Loop Set");
    EXPECT_EQ(texts.EverLoopText, "ever");
    EXPECT_EQ(texts.ErrorText, "Error");
    EXPECT_EQ(texts.FileExistsText, "File aleady exits.");
    EXPECT_EQ(texts.WrongFileText, "Unknown file format for Tikarem.");
}

TEST(InterfaceTexts, EntriesAndTheirRules)
{
    const struct {
        const char* Content;
        std::string TInterfaceTexts::*Text;
        const char* Expected;
    } cases[] = {
        {"tonart=\"Tonart\"\r\n", &TInterfaceTexts::KeyText, "Tonart"},
        {"TONART =\"Tonart\"\n", &TInterfaceTexts::KeyText, "Key"},
        {"TONART= \"Tonart\"\n", &TInterfaceTexts::KeyText, "Key"},
        {"TONART=\"\"\n", &TInterfaceTexts::KeyText, ""},
        {"SEITE=\"Seite\"\nSEITE=\"no closing quote\n", &TInterfaceTexts::PageText, "Page"},
        {"; a comment before SEITE=\" Blatt \" and after\n", &TInterfaceTexts::PageText, " Blatt "},
        {"NOLOOP=\"Keine Schleife\" ERRORMSG=\"Fehler\"\n", &TInterfaceTexts::NoLoopText, "Keine Schleife"},
        {"NOLOOP=\"Keine Schleife\" ERRORMSG=\"Fehler\"\n", &TInterfaceTexts::ErrorText, "Fehler"},
        {"HILFE=\"first\" HILFE=\"second\"\n", &TInterfaceTexts::ManualText, "first"},
        {"HILFE=\"first\"\nHILFE=\"last\"", &TInterfaceTexts::ManualText, "last"},
        {"WRONGFILE=\"Falsches Format\"\n", &TInterfaceTexts::WrongFileText, "Falsches Format"},
        {"WRONGFILE=\"Falsches Format\"\n", &TInterfaceTexts::FileExistsText, "File aleady exits."},
        {"[Texte]\n\n   \nEVERLOOP=\"immer\"\n", &TInterfaceTexts::EverLoopText, "immer"},
        {"FILEERROR=\"Datei gibt es schon.\"", &TInterfaceTexts::FileExistsText, "Datei gibt es schon."},
        {"", &TInterfaceTexts::KeyText, "Key"},
        {"\n\n\n", &TInterfaceTexts::PageText, "Page"},
        // Bytes stay as written: Windows-1252 and UTF-8 alike.
        {"TONART=\"Tonh\xf6he\"\n", &TInterfaceTexts::KeyText, "Tonh\xf6he"},
        {"TONART=\"Tonh\xc3\xb6he\"\n", &TInterfaceTexts::KeyText, "Tonh\xc3\xb6he"},
    };
    // As the cases show, the key matches in any case but allows no blank around its equals sign,
    // and an empty value is kept. A later line whose value lacks its closing quote puts the
    // default back. Within a line the first entry wins, but a later line overrides. The key is
    // found anywhere in a line, even after a semicolon.
    for (const auto& c : cases)
        EXPECT_EQ(TextsFrom(c.Content).*c.Text, c.Expected) << c.Content;
}

TEST(InterfaceTexts, AFileOrLineBeyondTheBoundIsSaidAndTheRestRead)
{
    const std::string longLine(MaxInterfaceTextsLineBytes + 1, 'x');
    // fullLine is exactly the bound: 8 bytes of key and opening quote, MaxInterfaceTextsLineBytes
    // - 9 letters, and the closing quote. The \r after it is not counted, so the line is read
    // without an error.
    const std::string fullLine = "TONART=\"" + std::string(MaxInterfaceTextsLineBytes - 9, 't') + "\"";
    const struct {
        std::string Content;
        const char* Error; // part of the message; empty for none
        std::string KeyText;
        const char* PageText;
    } cases[] = {
        {std::string(MaxInterfaceTextsBytes + 1, '\n') + "TONART=\"Tonart\"\n", "larger than 1024 KB", "Key",
         "Page"},
        {"TONART=\"Tonart\"\n" + longLine + "\r\nSEITE=\"Seite\"\n", "1 line is longer than 4096 bytes",
         "Tonart", "Seite"},
        {"SEITE=\"" + longLine + "\"\n" + longLine, "2 lines are longer", "Key", "Page"},
        {fullLine + "\r\n", "", fullLine.substr(8, fullLine.size() - 9), "Page"},
    };
    // A file that is too large is not read at all, so TONART stays Key. A line that is too long is
    // skipped, but the other lines are still read and the error comes after them, as Tonart and
    // Seite show. Several long lines are counted in one message.
    for (const auto& c : cases) {
        TExampleFolder folder;
        folder.Write("Tikarem.ini", c.Content);
        TInterfaceTexts texts;
        std::string error;
        try {
            LoadInterfaceTexts(folder.Path(), texts);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        // An empty expected error means the load must not throw at all.
        if (*c.Error == '\0')
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        EXPECT_EQ(texts.KeyText, c.KeyText) << c.Error;
        EXPECT_EQ(texts.PageText, c.PageText) << c.Error;
    }
}

TEST(InterfaceTexts, AFileThatCannotBeReadIsAnError)
{
    TExampleFolder folder;
    // A folder in place of the file makes reading fail; the message names the file, and the texts
    // already hold their defaults.
    fs::create_directories(folder.Path() + "/Tikarem.ini");
    TInterfaceTexts texts;
    texts.KeyText = "changed";
    try {
        LoadInterfaceTexts(folder.Path(), texts);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Tikarem.ini"), std::string::npos) << error.what();
    }
    EXPECT_EQ(texts.KeyText, "Key"); // what was read so far: the defaults

    TExampleFolder pipeFolder;
    // A named pipe with no writer: opening it for reading normally waits for a writer, so a load
    // that blocked would hang the test.
    ASSERT_EQ(mkfifo((pipeFolder.Path() + "/Tikarem.ini").c_str(), 0600), 0);
    EXPECT_THROW(LoadInterfaceTexts(pipeFolder.Path(), texts), std::runtime_error); // never blocks
}

// ---------------------------------------------------------------------------
// Dropped files

TEST(PlanImport, TheNameDecidesFolderAndName)
{
    // Song slots 1 to 4 are taken, so the songs below that need a slot are given 5 and are named
    // s05_ followed by the dropped name.
    TExampleLibrary library;
    for (int slot = 1; slot <= 4; ++slot)
        library.SongFiles[static_cast<std::size_t>(slot)] = "S0" + std::to_string(slot) + "_Taken.MDI";
    const struct {
        const char* Name;
        TImportVerdict Verdict;
        TWorkKind Kind;
        const char* Target;
    } cases[] = {
        {"C01_Straight.MDI", TImportVerdict::Copy, TWorkKind::Click, "C01_Straight.MDI"},
        {"d12_Funk.mdi", TImportVerdict::Copy, TWorkKind::Drum, "d12_Funk.mdi"},
        {"S03_Ballad.MDI", TImportVerdict::Copy, TWorkKind::Song, "S03_Ballad.MDI"},
        {"Ballad.MDI", TImportVerdict::Copy, TWorkKind::Song, "s05_Ballad.MDI"},
        {"X01_Intro.MDI", TImportVerdict::Copy, TWorkKind::Song, "s05_X01_Intro.MDI"},
        {"abc_.MDI", TImportVerdict::Copy, TWorkKind::Song, "s05_abc_.MDI"},
        {"C_01.MDI", TImportVerdict::Copy, TWorkKind::Song, "s05_C_01.MDI"},
        {"Beat.MID", TImportVerdict::Refused, TWorkKind::None, ""},
        {"MDI", TImportVerdict::Refused, TWorkKind::None, ""},
        {"Line\nbreak.MDI", TImportVerdict::Refused, TWorkKind::None, ""},
        {"..", TImportVerdict::Refused, TWorkKind::None, ""},
    };
    // S03_Ballad.MDI keeps its own name although slot 3 is taken. A name with an unknown first
    // letter or no readable number becomes a song. A wrong extension, no extension, a line break
    // or .. is refused with kind None.
    for (const auto& c : cases) {
        const TImportPlan plan = PlanImport(c.Name, library);
        EXPECT_EQ(plan.Verdict, c.Verdict) << c.Name;
        EXPECT_EQ(plan.Kind, c.Kind) << c.Name;
        EXPECT_EQ(plan.TargetName, c.Target) << c.Name;
    }
}

TEST(PlanImport, SlotFortyIsNeverGiven)
{
    TExampleLibrary library;
    for (int slot = 1; slot <= 39; ++slot)
        library.SongFiles[static_cast<std::size_t>(slot)] = "taken.MDI";
    // With slots 1 to 39 taken, the import is refused even though slot 40 is empty; once 39 is
    // freed, 39 is the slot given.
    EXPECT_EQ(PlanImport("Ballad.MDI", library).Verdict, TImportVerdict::NoSongSlot);
    library.SongFiles[39].clear();
    EXPECT_EQ(PlanImport("Ballad.MDI", library).TargetName, "s39_Ballad.MDI");
}

TEST(PlanImport, NamesStayWithinTheLimitAndReadBack)
{
    TExampleLibrary library;
    const std::string longest = std::string(251, 'a') + ".MDI"; // 255 bytes
    // Two-byte characters across the place where a too long name is cut.
    const std::string accented = std::string(245, 'b') + "x\xC3\xA9\xC3\xA9.MDI"; // 254 bytes
    // 251 a plus .MDI is 255 bytes; with s01_ in front, the stem is cut to 247 a so the name stays
    // at 255, while a 251-byte name fits exactly. The accented name would need 258 bytes, and
    // cutting three would split a two-byte character, so both are dropped, leaving 254. A click
    // keeps its own name, so a 259-byte click name is refused rather than cut. Bytes that are not
    // valid UTF-8 are refused.
    const struct {
        std::string Name;
        TImportVerdict Verdict;
        std::string Target; // empty: refused
        bool Reason;        // a refusal says why
    } cases[] = {
        {longest, TImportVerdict::Copy, "s01_" + std::string(247, 'a') + ".MDI", false},
        {std::string(247, 'c') + ".MDI", TImportVerdict::Copy, "s01_" + std::string(247, 'c') + ".MDI",
         false},
        {accented, TImportVerdict::Copy, "s01_" + std::string(245, 'b') + "x.MDI", false},
        {"C01_" + std::string(251, 'd') + ".MDI", TImportVerdict::Refused, "", true},
        {"Bad\xFFName.MDI", TImportVerdict::Refused, "", true},
        {"C01_Caf\xE9.MDI", TImportVerdict::Refused, "", true},
        {"S01_Caf\xC3\xA9.MDI", TImportVerdict::Copy, "S01_Caf\xC3\xA9.MDI", false},
    };
    for (const auto& c : cases) {
        const TImportPlan plan = PlanImport(c.Name, library);
        EXPECT_EQ(plan.Verdict, c.Verdict) << c.Name;
        EXPECT_EQ(plan.TargetName, c.Target) << c.Name;
        EXPECT_LE(plan.TargetName.size(), MaxImportNameBytes) << c.Name;
        EXPECT_EQ(!plan.Reason.empty(), c.Reason) << c.Name;
    }
}

TEST(ImportDroppedFile, RefusesWhatNoExampleCanBeAndCopiesNoMoreThanItSaw)
{
    TExampleFolder folder;
    fs::create_directories(folder.Path() + "/Songs");
    const std::string songs = folder.Path() + "/Songs";
    // A vast sparse file: refused before a byte is written.
    const std::string sparse = folder.Path() + "/source/Sparse.MDI";
    folder.Write("source/Sparse.MDI", "");
    // resize_file gives the file one byte more than MaxImportBytes without the test writing that
    // data; the empty Songs folder shows that nothing was copied.
    fs::resize_file(sparse, MaxImportBytes + 1);
    std::string reason;
    EXPECT_FALSE(ImportDroppedFile(sparse, songs, "s01_Sparse.MDI", reason));
    EXPECT_NE(reason.find("larger"), std::string::npos) << reason;
    EXPECT_TRUE(fs::is_empty(songs));

    // A file that another process keeps appending to: the copy ends, at the
    // size the file had when it was opened.
    const std::string growing = folder.Path() + "/source/Growing.MDI";
    folder.Write("source/Growing.MDI", std::string(1 << 20, 'g'));
    std::atomic<bool> done{false};
    // The writer appends 64 KiB chunks until the copy is over; the second bound of twice
    // MaxImportBytes keeps it from writing without end.
    std::thread writer([&] {
        std::ofstream out(growing, std::ios::binary | std::ios::app);
        const std::string chunk(1 << 16, 'g');
        for (uint64_t written = 0; !done && written < 2 * MaxImportBytes; written += chunk.size())
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size())).flush();
    });
    const bool copied = ImportDroppedFile(growing, songs, "s02_Growing.MDI", reason);
    // done is set before join so that the writer leaves its loop; the size checks run only after
    // the file has stopped growing.
    done = true;
    writer.join();
    ASSERT_TRUE(copied) << reason;
    const auto size = fs::file_size(songs + "/s02_Growing.MDI");
    // At least the 1 MiB written before the call and at most MaxImportBytes: the copy neither
    // stops early nor follows the appends past the bound.
    EXPECT_GE(size, 1u << 20);
    EXPECT_LE(size, MaxImportBytes);
}

TEST(ImportDroppedFile, CopiesWholeAndNeverReplaces)
{
    TExampleFolder folder;
    folder.Write("source/C01_New.MDI", "new content");
    folder.Write("Clicks/C01_Old.MDI", "old content");
    const std::string source = folder.Path() + "/source/C01_New.MDI";
    const std::string clicks = folder.Path() + "/Clicks";
    std::string reason;
    ASSERT_TRUE(ImportDroppedFile(source, clicks, "C01_New.MDI", reason)) << reason;
    std::ifstream copied(clicks + "/C01_New.MDI");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "new content");

    folder.Write("source/C01_Old.MDI", "dropped");
    // A target that already exists is refused, and its content is left as it was.
    EXPECT_FALSE(ImportDroppedFile(folder.Path() + "/source/C01_Old.MDI", clicks, "C01_Old.MDI", reason));
    std::ifstream kept(clicks + "/C01_Old.MDI");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old content");

    // A missing target folder and a name that climbs out with .. are both refused, and nothing
    // appears above Clicks.
    EXPECT_FALSE(ImportDroppedFile(source, folder.Path() + "/Missing", "C01_New.MDI", reason));
    EXPECT_FALSE(ImportDroppedFile(source, clicks, "../C01_Out.MDI", reason));
    EXPECT_FALSE(fs::exists(folder.Path() + "/C01_Out.MDI"));
    // Only the two examples are in the folder: no temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(clicks), fs::directory_iterator()), 2);
}

TEST(ImportDroppedFile, ACopyFailingPartWayLeavesNothing)
{
    TExampleFolder folder;
    folder.Write("source/D01_Big.MDI", std::string(200000, 'x'));
    fs::create_directories(folder.Path() + "/Drums");
    // A full disk, played by a file-size limit in a child process.
    const pid_t child = fork();
    if (child == 0) {
        // SIGXFSZ is ignored so that going over the limit makes the write fail instead of ending
        // the child; the 50000-byte limit is a quarter of the 200000-byte source.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{50000, 50000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string reason;
        const bool copied = ImportDroppedFile(folder.Path() + "/source/D01_Big.MDI", folder.Path() + "/Drums",
                                              "D01_Big.MDI", reason);
        // _exit leaves the child without running the test framework's exit handling; code 0 means
        // the copy reported its failure.
        _exit(copied ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The empty Drums folder shows that the partly written copy was removed.
    EXPECT_TRUE(fs::is_empty(folder.Path() + "/Drums"));
}

// ---------------------------------------------------------------------------
// Tap tempo

TEST(TapTempo, AveragesTheLastGapsAndStartsAfreshAfterAPause)
{
    const struct {
        std::vector<int64_t> Taps;
        int32_t Tempo;
    } cases[] = {
        {{1000}, 0},
        {{0, 500}, 120},
        {{0, 500, 1000, 1500}, 120},
        {{0, 480, 1000, 1500}, 120},  // 1500 ms over three gaps
        {{0, 600, 1000}, 120},        // the average, not the last gap
        {{0, 1000, 3500, 4000}, 120}, // 2.5 s pause: a new run from 3500
        {{0, 100}, 240},              // clamped
        {{0, 1900, 3800}, 32},
        {{0, 250, 500, 750, 1000, 1600}, 178}, // only the last four gaps count
    };
    // The cases fit 60000 divided by the mean gap in ms, rounded and clamped at 240. A 500 ms gap
    // gives 120, and 1900 ms gives 31.6, which rounds to 32. The last case averages 250, 250, 250
    // and 600 to 337.5 ms, giving 177.8 and so 178. A single tap gives 0, and a 2.5 s gap starts a
    // new run while a 1.9 s gap does not.
    for (const auto& c : cases) {
        // A new tapper for each case, so one run never carries into the next.
        TTapTempo tap;
        int32_t tempo = 0;
        for (int64_t ms : c.Taps)
            tempo = tap.Tap(ms);
        EXPECT_EQ(tempo, c.Tempo) << c.Taps.size() << " taps ending at " << c.Taps.back();
    }
}

// ---------------------------------------------------------------------------
// Practice settings

TEST(PracticeSettings, TextsReadBackAndBadOnesSwitchOff)
{
    const TSpeedTrainer trainer{true, 80, -5, 3, 60};
    EXPECT_EQ(TrainerText(trainer), "on:80:-5:3:60");
    const TSpeedTrainer back = TrainerFromText(TrainerText(trainer));
    EXPECT_TRUE(back.On);
    EXPECT_EQ(back.StartTempo, 80);
    EXPECT_EQ(back.Step, -5);
    EXPECT_EQ(back.Every, 3);
    EXPECT_EQ(back.TargetTempo, 60);
    // A first word other than on, a missing or extra field, or a field that is no number each give
    // a trainer that is off.
    for (const char* bad : {"", "on", "yes:80:5:2:100", "on:80:5:2", "on:80:x:2:100", "on:80:5:2:100:7"})
        EXPECT_FALSE(TrainerFromText(bad).On) << bad;
    // Out-of-range fields are clamped: start 5 becomes 20, step 0 and every 0 become 1, and target
    // 999 becomes 240, while a negative step such as -5 above is kept.
    const TSpeedTrainer clamped = TrainerFromText("on:5:0:0:999");
    EXPECT_EQ(clamped.StartTempo, 20);
    EXPECT_EQ(clamped.Step, 1);
    EXPECT_EQ(clamped.Every, 1);
    EXPECT_EQ(clamped.TargetTempo, 240);

    // Seven bars come back as 2 and an unreadable count as 0; only the :click suffix turns on the
    // metronome click.
    EXPECT_EQ(CountInFromText(CountInText({2, true})).Bars, 2);
    EXPECT_TRUE(CountInFromText("1:click").MetronomeClick);
    EXPECT_FALSE(CountInFromText("1").MetronomeClick);
    EXPECT_EQ(CountInFromText("7").Bars, 2);
    EXPECT_EQ(CountInFromText("one").Bars, 0);

    const TMutedBars mute = MutedBarsFromText(MutedBarsText({3, 1}));
    EXPECT_EQ(mute.Play, 3);
    EXPECT_EQ(mute.Silent, 1);
    // A single field or a negative play count leaves the muting off.
    EXPECT_FALSE(MutedBarsFromText("3").On());
    EXPECT_FALSE(MutedBarsFromText("-1:2").On());
}
