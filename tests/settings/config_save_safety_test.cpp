// Saving replaces the settings file as a whole or not at all: also when the
// program is killed in the middle of a save or the disk refuses more bytes.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "config_test_util.h"
#include "settings/Vop_Config.h"
#include "tests/support/child_process.h"

namespace {

// A store with many large entries, so that a save takes many writes.
std::unique_ptr<TConfigFile> BigStore(const std::string& path, int entries, std::size_t size, char fill)
{
    // Load is called on a path that need not exist yet; the tests here go on without an error in
    // that case. The strings get the keys 0 to entries-1.
    auto store = std::make_unique<TConfigFile>(path, 1000);
    store->Load();
    for (int i = 0; i < entries; ++i)
        store->AddString(i, std::string(size, fill));
    return store;
}

// The bytes that Save is expected to put in the file, used to recognise which version is on disk.
std::string BytesOf(TConfigFile& store)
{
    std::string bytes;
    TConfigWriter writer(bytes);
    store.SaveTo(writer);
    return bytes;
}

// Sorted, so that the result can be compared with an expected list whatever order the folder lists
// its entries in.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `body` in a child process without the superuser's rights (as nobody,
// owning the folder and what is in it, when the tests run as root) and
// returns its exit code; 90 when the rights could not be dropped.
int ExitCodeUnprivileged(const std::string& folder, const std::function<int()>& body)
{
    // Dropping rights happens only in the child, so the test process keeps its own rights.
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::geteuid() == 0) {
            const uid_t nobody = 65534;
            bool ok = ::chown(folder.c_str(), nobody, nobody) == 0;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                ok = ok && ::lchown(entry.path().c_str(), nobody, nobody) == 0;
            // Supplementary groups and the group must go before setuid, because afterwards the
            // process could no longer change them.
            ok = ok && ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
            if (!ok)
                ::_exit(90);
        }
        ::_exit(body());
    }
    int status = 0;
    // -1 when waiting fails or the child ended by a signal rather than by exiting.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class ConfigSaveSafety : public SettingsFolderTest {};

} // namespace

TEST_F(ConfigSaveSafety, AKilledSaveLeavesTheOldFileOrTheNewOne)
{
    // Two versions of different sizes; the child saves them in turn until it
    // is killed, so a kill lands before, during and after the replacement.
    auto versionA = BigStore(SettingsPath(), 250, 3000, 'a');
    auto versionB = BigStore(SettingsPath(), 180, 2500, 'b');
    const std::string bytesA = BytesOf(*versionA);
    const std::string bytesB = BytesOf(*versionB);
    ASSERT_NE(bytesA.size(), bytesB.size());
    // Version A is on disk before the first round, so a kill that lands before any save finishes
    // still finds a valid file.
    versionA->Save();

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayUs(0, 60000);
    int sawA = 0, sawB = 0, interrupted = 0, rounds = 0;
    const auto start = std::chrono::steady_clock::now();
    // At most 60 rounds, and none started after twelve seconds.
    while (rounds < 60 && std::chrono::steady_clock::now() - start < std::chrono::seconds(12)) {
        ++rounds;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                // Saving B then A in a loop keeps replacing the file with alternating contents.
                // Any exception exits with code 3, so WIFSIGNALED below reports it.
                for (;;) {
                    versionB->Save();
                    versionA->Save();
                }
            } catch (...) {
                ::_exit(3);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself: " << status;

        const std::string now = ReadFile(SettingsPath());
        if (now == bytesA)
            ++sawA;
        else if (now == bytesB)
            ++sawB;
        else
            FAIL() << "after round " << rounds << " the file has " << now.size()
                   << " bytes: neither the old file nor the new one";

        // A killed save may leave its temporary file; nothing else.
        for (const std::string& name : NamesIn(Folder())) {
            if (name == "Tikarem.cfd")
                continue;
            // Any other name must begin with the temporary prefix. It is removed so that the next
            // round sees only its own leftovers.
            ASSERT_EQ(name.rfind("Tikarem.cfd.tmp", 0), 0u) << name;
            ++interrupted;
            std::filesystem::remove(Path(name));
        }
    }
    // The store loads whichever it is.
    TConfigFile store(SettingsPath(), 1000);
    store.Load();
    // Either version must load without error. The count checked is one more than the strings
    // BigStore added for that version.
    EXPECT_TRUE(store.Entries->Count() == 251 || store.Entries->Count() == 181);
    RecordProperty("rounds", rounds);
    RecordProperty("killed_while_writing", interrupted);
    std::printf("%d rounds: %d old, %d new, %d killed while writing\n", rounds, sawA, sawB, interrupted);
}

TEST_F(ConfigSaveSafety, ASaveThatFailsPartWayKeepsTheFileFromBefore)
{
    auto old = BigStore(SettingsPath(), 3, 100, 'o');
    old->Save();
    const std::string before = ReadFile(SettingsPath());
    auto big = BigStore(SettingsPath(), 40, 1000, 'n');

    // In a child, so that the file size limit binds nobody else: writes past
    // 8000 bytes fail as on a full disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of killing the
        // child. The forty 1000-byte strings cannot fit in 8000 bytes.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{8000, 8000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(4);
        try {
            big->Save();
        } catch (const EConfigWriteError& error) {
            const std::string message = error.what();
            ::_exit(message.find("Tikarem.cfd") != std::string::npos ? 0 : 5);
        } catch (...) {
            ::_exit(6);
        }
        ::_exit(7); // the save claimed success
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "5: message without the file name, 7: no error";
    // The earlier file is unchanged, and the partly written temporary file is gone.
    EXPECT_EQ(ReadFile(SettingsPath()), before);
    EXPECT_EQ(NamesIn(Folder()), std::vector<std::string>{"Tikarem.cfd"})
        << "the unfinished file must be removed";
}

TEST_F(ConfigSaveSafety, SavingLeavesOnlyTheFileWithItsPermissions)
{
    auto store = BigStore(SettingsPath(), 2, 10, 'p');
    store->Save();
    // The mode is changed after the first save; the second save must carry it over to the file
    // that replaces it.
    ASSERT_EQ(::chmod(SettingsPath().c_str(), 0640), 0);
    store->SetString(5, "q");
    store->Save();
    struct stat st {};
    ASSERT_EQ(::stat(SettingsPath().c_str(), &st), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(NamesIn(Folder()), std::vector<std::string>{"Tikarem.cfd"});
}

TEST_F(ConfigSaveSafety, TemporaryFilesOfKilledSavesAreRemovedByTheNextSave)
{
    // A process that has ended: its pid names no process any more.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    // The parent of the test process is alive, so a temporary file named with its pid belongs to a
    // save still running.
    const std::string living = std::to_string(::getppid());
    const std::vector<std::string> stale = {"Tikarem.cfd.tmp" + dead + ".0",
                                            "Tikarem.cfd.tmp" + dead + ".17"};
    // A save running in another program, and names that are not ours.
    std::vector<std::string> others = {"Tikarem.cfd.tmp" + living + ".0", "Tikarem.cfd.tmp" + dead + ".0x",
                                       "Tikarem.cfd.tmp" + dead, "Tikarem.cfd.tmpabc.1",
                                       "Other.cfd.tmp" + dead + ".0"};
    for (const auto& name : stale)
        WriteFile(Path(name), std::string(100, 's'));
    for (const auto& name : others)
        WriteFile(Path(name), "other");

    auto store = BigStore(SettingsPath(), 2, 10, 'p');
    store->Save();
    std::vector<std::string> expected = others;
    expected.push_back("Tikarem.cfd");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(Folder()), expected);
}

TEST_F(ConfigSaveSafety, SomethingElseThanAFileInItsPlaceIsLeftAloneWithoutBlocking)
{
    struct Case {
        const char* what;
        std::function<void()> make;
        bool link;
    };
    const Case cases[] = {
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", SettingsPath()); }, true},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(SettingsPath().c_str(), 0600), 0); }, false},
        {"a link to a FIFO",
         [&] {
             ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
             std::filesystem::create_symlink(Path("pipe"), SettingsPath());
         },
         true},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty folder, so the previous case's link or pipe does not
        // remain.
        for (const auto& name : NamesIn(Folder()))
            std::filesystem::remove(Path(name));
        c.make();
        const int code = ExitCodeInChild({.Seconds = 10, .FileBytes = 16 << 20}, [this] {
            TConfigFile store(SettingsPath(), 1000);
            try {
                store.Load();
                return 1;
            } catch (const EConfigReadError&) {
            }
            store.SetString(1, "x");
            try {
                store.Save();
                return 2;
            } catch (const EConfigWriteError& error) {
                return std::string(error.what()).find("is not a file") == std::string::npos ? 3 : 0;
            }
        });
        EXPECT_EQ(code, 0) << c.what;
        // Whatever was there stays as it was: a link stays a link, a FIFO stays a FIFO, and
        // neither becomes a regular file.
        EXPECT_EQ(std::filesystem::is_symlink(SettingsPath()), c.link) << c.what;
        EXPECT_FALSE(std::filesystem::is_regular_file(SettingsPath())) << c.what;
        for (const auto& name : NamesIn(Folder()))
            EXPECT_TRUE(name == "Tikarem.cfd" || name == "pipe") << c.what << ": " << name << " was left";
    }
}

TEST_F(ConfigSaveSafety, AFullDiskWhileKeepingADamagedFileAsideIsSaidAsSuch)
{
    // The damaged file is over 4000 bytes, so with a 1000-byte file size limit its copy under
    // DamagedFileName cannot be written.
    const std::string damaged = Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x05}) + std::string(4000, 'x');
    WriteFile(SettingsPath(), damaged);
    const int code = ExitCodeInChild({.Seconds = 10, .FileBytes = 1000}, [this] {
        TConfigFile store(SettingsPath(), 1000);
        try {
            store.Load();
        } catch (const EConfigReadError&) {
        }
        if (!store.KeepsDamagedFile())
            return 1;
        store.SetString(1, "x");
        try {
            store.Save();
            return 2;
        } catch (const EConfigWriteError& error) {
            const std::string message = error.what();
            // The message must blame writing the copy: it must carry strerror(EFBIG) and the
            // copy's name.
            if (message.find("could not be read") != std::string::npos)
                return 3; // the file was read; the copy could not be written
            if (message.find(std::strerror(EFBIG)) == std::string::npos)
                return 4;
            return message.find(store.DamagedFileName()) == std::string::npos ? 5 : 0;
        }
    });
    EXPECT_EQ(code, 0);
    // The damaged file stays in place, and no partial copy or temporary file is left.
    EXPECT_EQ(ReadFile(SettingsPath()), damaged);
    EXPECT_EQ(NamesIn(Folder()), std::vector<std::string>{"Tikarem.cfd"});
}

TEST_F(ConfigSaveSafety, ASymbolicLinkToTheFileStaysALink)
{
    std::filesystem::create_directory(Path("real"));
    WriteFile(Path("real/settings.cfd"), Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x00}));
    std::filesystem::create_symlink("real/settings.cfd", SettingsPath());
    TConfigFile store(SettingsPath(), 1000);
    store.Load();
    store.SetString(5, "abc");
    store.Save();
    EXPECT_TRUE(std::filesystem::is_symlink(SettingsPath()));
    // The save went through the link into its target, and the link itself was not replaced by a
    // file.
    EXPECT_EQ(Hex(ReadFile(Path("real/settings.cfd"))), "03 03 E8 03 02 01 02 02 05 06 03 61 62 63");
}

TEST_F(ConfigSaveSafety, AFolderThatCannotBeWrittenGivesAnErrorAndNoFile)
{
    // Load on a path whose folder does not exist passes, and only Save fails, naming the path.
    TConfigFile store(Path("missing/Tikarem.cfd"), 1000);
    store.Load();
    store.SetString(1, "x");
    try {
        store.Save();
        FAIL() << "no error";
    } catch (const EConfigWriteError& error) {
        EXPECT_NE(std::string(error.what()).find("missing/Tikarem.cfd"), std::string::npos) << error.what();
    }
}

TEST_F(ConfigSaveSafety, AWriteProtectedFileIsNotReplaced)
{
    auto store = BigStore(SettingsPath(), 2, 10, 'p');
    store->Save();
    const std::string before = ReadFile(SettingsPath());
    // The save runs in a child without the superuser's rights, because root may write regardless
    // of the mode bits. The forked child gets its own copy of the store.
    ASSERT_EQ(::chmod(SettingsPath().c_str(), 0444), 0);
    store->SetString(5, "changed");
    const int code = ExitCodeUnprivileged(Folder(), [&] {
        try {
            store->Save();
        } catch (const EConfigWriteError& error) {
            return std::string(error.what()).find("Tikarem.cfd") != std::string::npos ? 0 : 5;
        } catch (...) {
            return 6;
        }
        return 7;
    });
    if (code == 90)
        GTEST_SKIP() << "could not drop the superuser's rights";
    EXPECT_EQ(code, 0) << "5: message without the file name, 6: another error, 7: no error";
    EXPECT_EQ(ReadFile(SettingsPath()), before);
    EXPECT_EQ(NamesIn(Folder()), std::vector<std::string>{"Tikarem.cfd"});
    struct stat st {};
    ASSERT_EQ(::stat(SettingsPath().c_str(), &st), 0);
    // The read-only mode is also kept.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}
