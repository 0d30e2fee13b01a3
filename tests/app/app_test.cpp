// Where the program keeps its things, decided for temporary folder layouts:
// a build tree, an installed prefix, a lone program; seeding the user's
// folder from the bundled examples; --help and --version.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program_folders.h"

namespace fs = std::filesystem;

namespace {

// Makes a unique folder under /tmp with mkdtemp, which fills in the six X's in place, and deletes
// it with everything in it on destruction. Each layout case builds its own, so nothing made for
// one case is seen by the next.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/tikarem-folders-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const std::string& Path() const { return path_; }
    // Plain text joining with no normalising, so root / "a/b" is the same string that the
    // expectations build with Expand.
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Makes the parent folders first, so a test can write a deep path in one call; the temporary
// stream is closed at the end of the statement, before the content is read back.
void Write(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The whole file as bytes; a file that cannot be opened reads as an empty string.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under `folder`, by its path relative to it, with its content.
std::map<std::string, std::string> Tree(const std::string& folder)
{
    std::map<std::string, std::string> files;
    // Checked first because a user folder that was never made must compare as an empty tree, not
    // throw from the directory iterator.
    if (!fs::exists(folder))
        return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : "")] =
            entry.is_regular_file() ? Read(entry.path().string()) : "";
    return files;
}

// The map is copied into the lambda, so the lookup outlives the caller's map. A missing name gives
// nullopt, which differs from a name present with an empty value, as the empty XDG_DATA_HOME case
// needs.
TEnvLookup Env(std::map<std::string, std::string> values)
{
    return [values](const std::string& name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

// --- Deciding the folders ------------------------------------------------

struct TLayoutCase {
    const char* What;
    std::vector<const char*> Folders;       // made under the temporary root
    std::vector<const char*> Files;         // made there as plain files
    const char* Program;                    // the program file, relative
    std::map<std::string, std::string> Env; // "@" stands for the root
    const char* ExeDir;                     // expected, relative; "/..." absolute
    const char* DocDir;
    const char* BundledDir; // "" when not installed
    // Whether a problem text is expected; only the case with neither HOME nor XDG_DATA_HOME sets
    // it.
    bool Problem;
};

// Turns an expected path into one under this case's root: empty stays empty (a BundledDir when not
// installed), and a leading slash keeps it absolute; e.g. "copy" with root
// /tmp/tikarem-folders-ab12Cd gives /tmp/tikarem-folders-ab12Cd/copy.
std::string Expand(const std::string& text, const std::string& root)
{
    if (text.empty())
        return text;
    if (text[0] == '/')
        return text;
    return root + "/" + text;
}

TEST(ProgramFolders, DecidedByWhatLiesBesideTheProgram)
{
    const std::vector<TLayoutCase> cases = {
        {"build tree: examples beside the program",
         {"build/bin/Clicks", "build/bin/Drums", "build/bin/Songs"},
         {},
         "build/bin/tikarem",
         {{"HOME", "/home/player"}},
         "build/bin",
         "build/bin",
         "",
         false},
        {"portable copy with only a Songs folder",
         {"copy/Songs"},
         {},
         "copy/tikarem",
         {{"HOME", "/home/player"}},
         "copy",
         "copy",
         "",
         false},
        {"beside wins over an installed layout",
         {"usr/bin/Clicks", "usr/share/tikarem/Clicks"},
         {},
         "usr/bin/tikarem",
         {{"HOME", "/home/player"}},
         "usr/bin",
         "usr/bin",
         "",
         false},
        {"installed, default user's folder under HOME",
         {"prefix/bin", "prefix/share/tikarem/Clicks"},
         {},
         "prefix/bin/tikarem",
         {{"HOME", "/home/player"}},
         "/home/player/.local/share/tikarem",
         "prefix/share/tikarem",
         "prefix/share/tikarem/examples",
         false},
        {"installed, XDG_DATA_HOME wins over HOME",
         {"prefix/bin", "prefix/share/tikarem"},
         {},
         "prefix/bin/tikarem",
         {{"HOME", "/home/player"}, {"XDG_DATA_HOME", "/data/player/"}},
         "/data/player/tikarem",
         "prefix/share/tikarem",
         "prefix/share/tikarem/examples",
         false},
        {"installed, empty XDG_DATA_HOME counts as unset",
         {"prefix/bin", "prefix/share/tikarem"},
         {},
         "prefix/bin/tikarem",
         {{"HOME", "/home/player"}, {"XDG_DATA_HOME", ""}},
         "/home/player/.local/share/tikarem",
         "prefix/share/tikarem",
         "prefix/share/tikarem/examples",
         false},
        {"installed, a relative XDG_DATA_HOME is ignored",
         {"prefix/bin", "prefix/share/tikarem"},
         {},
         "prefix/bin/tikarem",
         {{"HOME", "/home/player"}, {"XDG_DATA_HOME", "data"}},
         "/home/player/.local/share/tikarem",
         "prefix/share/tikarem",
         "prefix/share/tikarem/examples",
         false},
        {"installed without any home: the bundled examples, read only",
         {"prefix/bin", "prefix/share/tikarem/Songs"},
         {},
         "prefix/bin/tikarem",
         {},
         "prefix/share/tikarem/examples",
         "prefix/share/tikarem",
         "prefix/share/tikarem/examples",
         true},
        {"installed into the parent of the user's data folder: the examples apart from the user's",
         {"users/pat/.local/bin", "users/pat/.local/share/tikarem/examples/Clicks"},
         {},
         "users/pat/.local/bin/tikarem",
         {{"HOME", "@/users/pat"}},
         "users/pat/.local/share/tikarem",
         "users/pat/.local/share/tikarem",
         "users/pat/.local/share/tikarem/examples",
         false},
        {"a lone program file: its own folder",
         {"opt/tools"},
         {},
         "opt/tools/tikarem",
         {{"HOME", "/home/player"}},
         "opt/tools",
         "opt/tools",
         "",
         false},
        {"a file named like an example folder is no folder",
         {"lone"},
         {"lone/Clicks"},
         "lone/tikarem",
         {{"HOME", "/home/player"}},
         "lone",
         "lone",
         "",
         false},
    };
    for (const TLayoutCase& c : cases) {
        SCOPED_TRACE(c.What);
        TempFolder root;
        for (const char* folder : c.Folders)
            fs::create_directories(root / folder);
        Write(root / c.Program, "program");
        // Made after the folders, so a name such as lone/Clicks exists as a plain file and must
        // not count as an example folder.
        for (const char* file : c.Files)
            Write(root / file, "not a folder");

        std::map<std::string, std::string> env = c.Env;
        // A value starting with "@" is moved into this case's root; e.g. "@/users/pat" becomes
        // root + "/users/pat", so HOME can point into the same tree as the program.
        for (auto& [name, value] : env)
            if (value.rfind('@', 0) == 0)
                value = root.Path() + value.substr(1);
        const TProgramFolders folders = ResolveProgramFolders(root / c.Program, Env(env));
        EXPECT_EQ(folders.ExeDir, Expand(c.ExeDir, root.Path()));
        EXPECT_EQ(folders.DocDir, Expand(c.DocDir, root.Path()));
        EXPECT_EQ(folders.BundledDir, Expand(c.BundledDir, root.Path()));
        // A BundledDir is expected exactly when the layout counts as installed.
        EXPECT_EQ(folders.Installed(), std::string(c.BundledDir) != "");
        EXPECT_EQ(!folders.Problem.empty(), c.Problem) << folders.Problem;
        // Deciding creates nothing.
        EXPECT_FALSE(fs::exists(root / "home"));
    }
}

// XDG_DATA_HOME points into the root and no HOME is given, so the user's folder, if it were
// created, would appear in the tree snapshot taken before and after.
TEST(ProgramFolders, DecidingWritesNothing)
{
    TempFolder root;
    fs::create_directories(root / "prefix/bin");
    fs::create_directories(root / "prefix/share/tikarem/Clicks");
    Write(root / "prefix/bin/tikarem", "program");
    const auto before = Tree(root.Path());
    const TProgramFolders folders =
        ResolveProgramFolders(root / "prefix/bin/tikarem", Env({{"XDG_DATA_HOME", root / "data"}}));
    EXPECT_EQ(folders.ExeDir, root / "data/tikarem");
    EXPECT_EQ(Tree(root.Path()), before);
}

// --- Seeding the user's folder ---------------------------------------------

class SeedTest : public testing::Test {
protected:
    SeedTest()
    {
        Write(root / "share/Clicks/C01_Four_Four.MDI", "click one");
        Write(root / "share/Clicks/C02_Three_Four.MDI", "click two");
        Write(root / "share/Drums/D01_Rock.MDI", "rock");
        Write(root / "share/Songs/S01_Blues.MDI", "blues");
        // A folder inside Songs and the loose Manual.pdf beside the example folders; the
        // first-start test expects neither to be copied.
        fs::create_directories(root / "share/Songs/not_an_example_folder");
        Write(root / "share/Manual.pdf", "manual");
    }
    std::string Bundled() const { return root / "share"; }
    // Nothing exists under home yet, so seeding must create the whole chain of folders.
    std::string User() const { return root / "home/.local/share/tikarem"; }

    TempFolder root;
};

TEST_F(SeedTest, FirstStartCopiesTheExampleFoldersAndNothingElse)
{
    // An empty string means seeding succeeded.
    EXPECT_EQ(SeedUserFolder(Bundled(), User()), "");
    const std::map<std::string, std::string> expected = {
        {"Clicks/", ""},
        {"Clicks/C01_Four_Four.MDI", "click one"},
        {"Clicks/C02_Three_Four.MDI", "click two"},
        {"Drums/", ""},
        {"Drums/D01_Rock.MDI", "rock"},
        {"Songs/", ""},
        {"Songs/S01_Blues.MDI", "blues"},
    };
    EXPECT_EQ(Tree(User()), expected);
}

TEST_F(SeedTest, TheUsersFilesAreNeverReplacedAndDeletionsStay)
{
    // The user has a Clicks folder with an own C01 of the bundled name, and
    // deleted the bundled song after an earlier start.
    Write(User() + "/Clicks/C01_Four_Four.MDI", "my own click");
    // An example folder that already exists is left as it is: Clicks gets no C02 and the empty
    // Songs no S01, while the missing Drums is copied whole.
    fs::create_directories(User() + "/Songs");
    EXPECT_EQ(SeedUserFolder(Bundled(), User()), "");
    const std::map<std::string, std::string> expected = {
        {"Clicks/", ""}, {"Clicks/C01_Four_Four.MDI", "my own click"},
        {"Drums/", ""},  {"Drums/D01_Rock.MDI", "rock"},
        {"Songs/", ""},
    };
    EXPECT_EQ(Tree(User()), expected);
    // A later start changes nothing.
    Write(User() + "/Drums/D02_Mine.MDI", "mine");
    fs::remove(User() + "/Drums/D01_Rock.MDI");
    const auto before = Tree(User());
    EXPECT_EQ(SeedUserFolder(Bundled(), User()), "");
    EXPECT_EQ(Tree(User()), before);
}

TEST_F(SeedTest, AFolderThatCannotBeMadeIsReportedNotThrown)
{
    // A plain file at home/.local blocks every folder below it; the problem text must name the
    // user's folder.
    Write(root / "home/.local", "a file where a folder should be");
    const std::string problem = SeedUserFolder(Bundled(), User());
    EXPECT_NE(problem.find(User()), std::string::npos) << problem;
}

TEST_F(SeedTest, ACopyFailingPartWayLeavesNoHalfFolder)
{
    // The second click file is larger than the process may write: the copy
    // of the Clicks folder fails after its first file.
    Write(root / "share/Clicks/C02_Three_Four.MDI", std::string(256 * 1024, 'x'));
    // With SIGXFSZ ignored, writing past the size limit fails with an error instead of ending the
    // test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // The 64 KiB limit is below the 256 KiB file and above the small files, so the copy fails
    // after its first file.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string problem = SeedUserFolder(Bundled(), User());
    // The old limit and handler are restored before any expectation is checked, so the retry below
    // and later tests can write freely.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(problem.empty());
    // No Clicks folder, whole or half, and no temporary folder left behind.
    for (const auto& [path, content] : Tree(User()))
        EXPECT_EQ(path.rfind("Clicks", 0), std::string::npos) << path;
    // Each top-level entry is checked for a leading dot, the form in which this check looks for a
    // leftover temporary folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(User()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    // The next start, with room to write, seeds it whole.
    EXPECT_EQ(SeedUserFolder(Bundled(), User()), "");
    // The full size shows that the retry copied the large file whole.
    EXPECT_EQ(Read(User() + "/Clicks/C02_Three_Four.MDI").size(), 256u * 1024u);
    EXPECT_EQ(Read(User() + "/Clicks/C01_Four_Four.MDI"), "click one");
}

// --- The terminal --------------------------------------------------------

TEST(CommandLine, HelpAndVersionAnswerOthersStartTheWindow)
{
    // The folders of an installed program; the help text is expected to name the user's folder,
    // the bundled examples and the manual under DocDir.
    TProgramFolders installed;
    installed.ExeDir = "/home/player/.local/share/tikarem";
    installed.DocDir = "/usr/local/share/tikarem";
    installed.BundledDir = installed.DocDir + "/examples";

    // Status is nullopt when the program is to go on and open its window; then nothing may be
    // printed.
    struct TCase {
        std::vector<std::string> Args;
        std::optional<int> Status;
        std::vector<std::string> Says; // parts of the output
    };
    // "-platform offscreen" before --version is skipped and the question still answered; after
    // "--", "--help" is no option, and "--helpme" is not taken for --help.
    const std::vector<TCase> cases = {
        {{"--version"}, 0, {std::string("tikarem ") + TIKAREM_VERSION + "\n"}},
        {{"--help"},
         0,
         {"Usage: tikarem", "--version", "/home/player/.local/share/tikarem\n",
          "copied from /usr/local/share/tikarem/examples", "/usr/local/share/tikarem/Manual.pdf"}},
        {{"-h"}, 0, {"Usage: tikarem"}},
        {{"-platform", "offscreen", "--version"}, 0, {"tikarem "}},
        {{}, std::nullopt, {}},
        {{"-platform", "offscreen"}, std::nullopt, {}},
        {{"--", "--help"}, std::nullopt, {}},
        {{"--helpme"}, std::nullopt, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        std::ostringstream out;
        EXPECT_EQ(AnswerCommandLine(c.Args, installed, out), c.Status);
        // Only arguments that are not answered must leave the output untouched.
        if (!c.Status) {
            EXPECT_EQ(out.str(), "");
        }
        for (const std::string& part : c.Says)
            EXPECT_NE(out.str().find(part), std::string::npos) << out.str();
    }
    // Compares the whole output, so --version may print nothing besides its one line.
    std::ostringstream version;
    AnswerCommandLine({"--version"}, installed, version);
    EXPECT_EQ(version.str(), std::string("tikarem ") + TIKAREM_VERSION + "\n");
}

TEST(CommandLine, FilesAreTheArgumentsThatAreNoOptions)
{
    // Unknown options are dropped and empty arguments ignored; after the first "--" every argument
    // is a file, a later "--" included.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases{
        {{}, {}},
        {{"a.mid", "Songs/b.MDI"}, {"a.mid", "Songs/b.MDI"}},
        {{"--unknown", "a.mid", "-x"}, {"a.mid"}},
        {{"a.mid", "--", "-dash.mid", "--"}, {"a.mid", "-dash.mid", "--"}},
        {{""}, {}},
    };
    for (const auto& [args, files] : cases)
        EXPECT_EQ(FileArguments(args), files);
}

} // namespace
