/*
 * Checks the order in which FindSoundFont picks a file, using stub files made in a temporary
 * folder: the preferred path first, then the candidates, then the folders scanned by name. It also
 * checks that the SoundFont this machine finds is a regular file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "synth/soundfont.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Each test starts with empty folders a and b under its temporary root.
class SoundFontSearch : public TempFolderTest {
protected:
    void SetUp() override
    {
        fs::create_directories(Root() / "a");
        fs::create_directories(Root() / "b");
    }

    // Writes a four-byte stub file and returns its full path; the search is expected to accept it
    // by its name, not by a whole SoundFont inside it.
    std::string Touch(const fs::path& relative)
    {
        std::ofstream(Root() / relative) << "RIFF";
        return (Root() / relative).string();
    }
    std::string P(const char* relative) const { return (Root() / relative).string(); }
};

TEST_F(SoundFontSearch, PreferredFileComesFirst)
{
    const std::string preferred = Touch("b/preferred.sf3");
    const std::string candidate = Touch("a/default-GM.sf2");
    EXPECT_EQ(FindSoundFont(preferred, {candidate}, {P("a")}), preferred);
}

TEST_F(SoundFontSearch, MissingPreferredFallsBackToCandidatesThenFolders)
{
    const std::string candidate = Touch("a/default-GM.sf2");
    EXPECT_EQ(FindSoundFont(P("nothing.sf3"), {P("missing.sf2"), candidate}, {}), candidate);
    // A dangling link does not count.
    fs::create_symlink(Root() / "gone.sf2", Root() / "link.sf2");
    EXPECT_EQ(FindSoundFont(P("link.sf2"), {}, {P("a")}), candidate);
}

// A missing folder is passed over, and only files named .sf2 or .sf3, in either case, are taken.
// Alpha.SF3 is taken before zeta.sf2, and the folder listed first wins even when the other folder
// holds a name that sorts earlier.
TEST_F(SoundFontSearch, FolderScanTakesSoundFontsOnlyByName)
{
    Touch("a/readme.txt");
    Touch("a/notes.sf2.bak");
    fs::create_directories(Root() / "a" / "dir.sf2"); // a folder is no SoundFont
    EXPECT_EQ(FindSoundFont("", {}, {P("missing"), P("a")}), "");

    Touch("a/zeta.sf2");
    const std::string upper = Touch("a/Alpha.SF3");
    const std::string other = Touch("b/first.sf2");
    EXPECT_EQ(FindSoundFont("", {}, {P("a"), P("b")}), upper);
    EXPECT_EQ(FindSoundFont("", {}, {P("b"), P("a")}), other);
}

TEST(SoundFontOfThisMachine, IsALoadableFile)
{
    const std::string path = FindGeneralMidiSoundFont();
    // Skips rather than fails where no SoundFont is installed.
    if (path.empty())
        GTEST_SKIP() << "no SoundFont installed";
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
}

} // namespace
