// tikarem-render as a program: its event lines, its errors and exit codes,
// and the sound of a click file through the built-in synthesizer.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "midifile/smf_file.h"
#include "tests/support/temp_folder.h"
#include "ui/core/click_designer_file.h"

namespace {

const std::string DataDir = std::string(TIKAREM_PLAYER_DATA) + "/";

struct TRun {
    int ExitCode = -1;
    std::string Stderr;
    long MaxRssKb = 0; // the largest resident size of the processes it ran
};

class RenderTest : public TempFolderTest {
protected:
    // Runs the renderer, after `shell` (commands that set limits), for at
    // most two minutes. A child of its own runs the shell, so that the
    // resident size measured is this render's alone.
    TRun Render(const std::string& arguments, const std::string& shell = "") const
    {
        const std::string errors = logs_.Path("stderr.txt");
        const std::string result = logs_.Path("result.txt");
        const std::string command =
            shell + " timeout 120 '" + TIKAREM_RENDER + "' " + arguments + " 2>'" + errors + "'";
        const pid_t child = ::fork();
        if (child == 0) {
            const int status = std::system(command.c_str());
            rusage usage{};
            ::getrusage(RUSAGE_CHILDREN, &usage);
            std::ofstream(result) << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ' ' << usage.ru_maxrss;
            ::_exit(0);
        }
        TRun run;
        if (child < 0 || ::waitpid(child, nullptr, 0) != child)
            return run;
        std::istringstream(ReadFile(result)) >> run.ExitCode >> run.MaxRssKb;
        run.Stderr = ReadFile(errors);
        return run;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    TTempFolder logs_{"render-log"};
};

std::string Q(const std::string& path) { return "'" + path + "'"; }

// The samples of a 16-bit stereo WAV file, mixed to mono.
bool ReadWavMono(const std::string& path, std::vector<double>& mono, int& sampleRate)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    auto u32 = [&](std::size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto u16 = [&](std::size_t at) {
        uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    int channels = 0;
    int bits = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        const char* id = bytes.data() + at;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            channels = u16(at + 10);
            sampleRate = static_cast<int>(u32(at + 12));
            bits = u16(at + 22);
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (channels != 2 || bits != 16)
                return false;
            const std::size_t frames = std::min<std::size_t>(size, bytes.size() - at - 8) / 4;
            mono.resize(frames);
            for (std::size_t f = 0; f < frames; ++f) {
                int16_t l = 0;
                int16_t r = 0;
                std::memcpy(&l, bytes.data() + at + 8 + f * 4, 2);
                std::memcpy(&r, bytes.data() + at + 8 + f * 4 + 2, 2);
                mono[f] = (l + r) / 2.0;
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

} // namespace

TEST_F(RenderTest, WritesEveryMessageAndNotificationAtItsTime)
{
    const std::string events = Path("events.txt");
    const TRun run = Render(Q(DataDir + "click.MDI") + " --tempo 120 --events " + Q(events));
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    EXPECT_EQ(ReadFile(events), "0.000 MIDI 176 123 0\n"
                                "1.000 NOTIFY 1002 65537\n"
                                "1.000 MIDI 153 76 110\n"
                                "126.000 MIDI 137 76 0\n"
                                "501.000 NOTIFY 1002 131072\n"
                                "501.000 MIDI 153 77 90\n"
                                "626.000 MIDI 137 77 0\n"
                                "1001.000 NOTIFY 1002 196608\n"
                                "1001.000 MIDI 153 77 90\n"
                                "1126.000 MIDI 137 77 0\n"
                                "1501.000 NOTIFY 1002 262144\n"
                                "1501.000 MIDI 153 77 90\n"
                                "1626.000 MIDI 137 77 0\n"
                                "2001.000 MIDI 137 76 0\n"
                                "2001.000 NOTIFY 1004 0\n");
}

TEST_F(RenderTest, FollowsTempoLoopsAndTransposesAsAsked)
{
    const std::string events = Path("events.txt");
    const TRun run =
        Render(Q(DataDir + "song.MDI") + " --follow-tempo --loops 1 --transpose -3 --events " + Q(events));
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    // The file's tempo (90) by default; the all-notes-off of the transposition
    // is not sent before the first Start.
    EXPECT_EQ(Lines(ReadFile(events)),
              (std::vector<std::string>{"0.000 MIDI 176 123 0", "1.000 NOTIFY 1003 90", "1.000 MIDI 192 0 0",
                                        "1.000 MIDI 144 57 100", "667.667 MIDI 128 57 0",
                                        "667.667 NOTIFY 1005 1", "667.667 MIDI 144 57 100",
                                        "1334.333 MIDI 128 57 0", "1334.333 MIDI 144 61 100",
                                        "2001.000 MIDI 128 61 0", "2001.000 NOTIFY 1004 0"}));
}

TEST_F(RenderTest, MidiFileHoldsTheExampleWithItsLoopPlayedOut)
{
    struct TCase {
        const char* loops;
        std::size_t noteOns; // the song's loop holds one note, one follows it
    };
    for (const TCase& c : {TCase{"0", 2}, TCase{"2", 4}}) {
        SCOPED_TRACE(c.loops);
        const std::string midi = Path("song.mid");
        const TRun run = Render(Q(DataDir + "song.MDI") + " --loops " + c.loops + " --midi " + Q(midi));
        ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
        const std::string bytes = ReadFile(midi);
        // Format 1, two tracks, 96 ticks per quarter.
        ASSERT_GE(bytes.size(), 14u);
        EXPECT_EQ(bytes.substr(0, 14), std::string("MThd\0\0\0\6\0\1\0\2\0\x60", 14));
        // Note ons are key and velocity 100, with or without their status.
        std::size_t noteOns = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            if ((bytes[i] == 60 || bytes[i] == 64) && bytes[i + 1] == 100)
                ++noteOns;
        EXPECT_EQ(noteOns, c.noteOns);
    }
    // A folder as the output: said, and nothing left behind.
    const TRun refused = Render(Q(DataDir + "song.MDI") + " --midi " + Q(Folder()));
    EXPECT_NE(refused.ExitCode, 0);
    EXPECT_NE(refused.Stderr.find("tikarem-render: "), std::string::npos) << refused.Stderr;
}

// --practice: the file holds what is heard, so the count-in's clicks come
// first and a muted part is left out; without it the practice options do not
// touch the file.
TEST_F(RenderTest, MidiFileWithPracticeHoldsThePlayAsHeard)
{
    using TNotes = std::vector<std::tuple<int64_t, int, int>>; // tick, status, key of each note on
    struct TCase {
        const char* options;
        TNotes noteOns;
    };
    // The song: one 4/4 bar of two quarters on channel 1 at 90 a minute.
    const TNotes song{{0, 0x90, 60}, {96, 0x90, 64}};
    // The count-in: a bar of side-stick clicks on the drum channel.
    const TNotes countIn{{0, 0x99, 37}, {96, 0x99, 37}, {192, 0x99, 37}, {288, 0x99, 37}};
    TNotes countInThenSong = countIn;
    countInThenSong.insert(countInThenSong.end(), {{384, 0x90, 60}, {480, 0x90, 64}});
    for (const TCase& c :
         {TCase{"--count-in 1 --mute-part 1 --practice", countIn},
          TCase{"--count-in 1 --practice", countInThenSong}, TCase{"--count-in 1 --mute-part 1", song}}) {
        SCOPED_TRACE(c.options);
        const std::string midi = Path("practice.mid");
        const TRun run = Render(Q(DataDir + "song.MDI") + " " + c.options + " --midi " + Q(midi));
        ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
        TSmfSong file;
        std::string reason;
        ASSERT_TRUE(ReadSmfFile(midi, file, reason)) << reason;
        ASSERT_EQ(file.Tracks.size(), 2u);
        EXPECT_EQ(file.TicksPerQuarter, 96);
        TNotes noteOns;
        for (const TSmfEvent& e : file.Tracks[1].Events)
            if ((e.Bytes[0] & 0xF0) == 0x90 && e.Bytes[2] > 0)
                noteOns.emplace_back(e.Tick, e.Bytes[0], e.Bytes[1]);
        EXPECT_EQ(noteOns, c.noteOns);
        // 90 a minute from the start: 666667 microseconds a quarter.
        const std::vector<uint8_t> tempo90{0xFF, 0x51, 3, 0x0A, 0x2C, 0x2B};
        EXPECT_TRUE(std::any_of(file.Tracks[0].Events.begin(), file.Tracks[0].Events.end(),
                                [&](const TSmfEvent& e) { return e.Tick == 0 && e.Bytes == tempo90; }));
    }
    // The trainer's steps become tempo events where they were taken: one
    // pass of the song's bar at 100, the next at 110.
    const std::string midi = Path("trainer.mid");
    const TRun run = Render(Q(DataDir + "click.MDI") +
                            " --trainer 100:10:1:110 --endless --duration 4000 --practice --midi " + Q(midi));
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    TSmfSong file;
    std::string reason;
    ASSERT_TRUE(ReadSmfFile(midi, file, reason)) << reason;
    std::vector<std::pair<int64_t, uint32_t>> tempos;
    for (const TSmfEvent& e : file.Tracks[0].Events)
        if (e.Bytes[1] == MetaTempo)
            tempos.emplace_back(e.Tick, e.Bytes[3] << 16 | e.Bytes[4] << 8 | e.Bytes[5]);
    ASSERT_EQ(tempos.size(), 2u);
    EXPECT_EQ(tempos[0], (std::pair<int64_t, uint32_t>{0, 600000}));
    EXPECT_EQ(tempos[1].second, 545455u);
    EXPECT_GT(tempos[1].first, 0);
    EXPECT_EQ(tempos[1].first % 96, 0) << "a step falls on a beat";
    // --practice belongs to --midi.
    EXPECT_EQ(Render(Q(DataDir + "song.MDI") + " --practice").ExitCode, 2);
}

TEST_F(RenderTest, EndlessStopsAtTheDuration)
{
    const std::string events = Path("events.txt");
    const TRun run =
        Render(Q(DataDir + "click.MDI") + " --tempo 120 --endless --duration 2600 --events " + Q(events));
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    const auto lines = Lines(ReadFile(events));
    int blinks = 0;
    for (const auto& line : lines) {
        EXPECT_LE(std::stod(line), 2600) << line;
        EXPECT_EQ(line.find("NOTIFY 1004"), std::string::npos) << line;
        blinks += line.find("NOTIFY 1002") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(blinks, 6); // at 1, 501, 1001, 1501, 2001 and 2501 ms
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "2501.000 MIDI 153 77 90");
}

TEST_F(RenderTest, PracticeToolsAsOptions)
{
    const std::string events = Path("events.txt");
    const TRun run = Render(Q(DataDir + "click.MDI") +
                            " --tempo 120 --endless --duration 9000 --count-in 1 --trainer 120:20:1:240"
                            " --mute 1:1 --events " +
                            Q(events));
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    std::vector<std::string> countIn, accents, trainer;
    int mutedNotes = 0;
    for (const std::string& line : Lines(ReadFile(events))) {
        const double ms = std::stod(line);
        if (line.find("MIDI 153 37") != std::string::npos)
            countIn.push_back(line);
        if (line.find("MIDI 153 76 110") != std::string::npos)
            accents.push_back(line.substr(0, line.find(' ')));
        if (line.find("NOTIFY 1007") != std::string::npos)
            trainer.push_back(line);
        if (line.find("MIDI 153 77") != std::string::npos && ms >= 4001 && ms < 5715.286)
            ++mutedNotes; // the second bar, from 4001 ms at the trainer's second tempo
    }
    // A bar of side stick at 120, then the click; the trainer adds 20 after
    // every pass; every second bar is silent.
    EXPECT_EQ(countIn.size(), 4u);
    // A bar lasts 4 x 60 s / tempo exactly: 1714.286 ms at 140, 1500 ms at
    // 160, 1333.333 ms at 180.
    EXPECT_EQ(accents, (std::vector<std::string>{"2001.000", "5715.286", "8548.619"}));
    EXPECT_EQ(trainer, (std::vector<std::string>{"0.000 NOTIFY 1007 120", "4001.000 NOTIFY 1007 140",
                                                 "5715.286 NOTIFY 1007 160", "7215.286 NOTIFY 1007 180",
                                                 "8548.619 NOTIFY 1007 200"}));
    EXPECT_EQ(mutedNotes, 0);
    for (const char* bad :
         {"--count-in 3", "--trainer 80:5:2", "--trainer 80:0:2:100", "--mute 2", "--mute 0:1"}) {
        const TRun refused = Render(Q(DataDir + "click.MDI") + " " + bad);
        EXPECT_EQ(refused.ExitCode, 2) << bad;
    }
}

TEST_F(RenderTest, MixerOptionsMakeAMinusOneTrack)
{
    const std::string song = std::string(TIKAREM_SOURCE_DIR) + "/data/Songs/S01_Blues_F.MDI";
    // Note-ons per channel (1-based) and the channel volumes sent.
    auto play = [&](const std::string& options, std::map<int, int>& notes,
                    std::vector<std::string>& volumes) {
        const std::string events = Path("mix.txt");
        const TRun run = Render(Q(song) + " " + options + " --events " + Q(events));
        ASSERT_EQ(run.ExitCode, 0) << options << ": " << run.Stderr;
        for (const std::string& line : Lines(ReadFile(events))) {
            std::istringstream fields(line);
            double ms = 0;
            std::string kind;
            int status = 0, key = 0, value = 0;
            if (!(fields >> ms >> kind >> status >> key >> value) || kind != "MIDI")
                continue;
            if ((status & 0xF0) == 0x90 && value > 0)
                ++notes[(status & 0x0F) + 1];
            if ((status & 0xF0) == 0xB0 && key == 7)
                volumes.push_back(std::to_string((status & 0x0F) + 1) + "=" + std::to_string(value));
        }
    };
    std::map<int, int> plain, minusBass, quietDrums;
    std::vector<std::string> plainVolumes, minusBassVolumes, quietDrumsVolumes;
    play("", plain, plainVolumes);
    play("--mute-part bass", minusBass, minusBassVolumes);
    play("--part-volume drums=50 --part-volume 1=0", quietDrums, quietDrumsVolumes);
    ASSERT_GT(plain[2], 0);
    ASSERT_GT(plain[1], 0);
    ASSERT_GT(plain[10], 0);
    // No note on the bass's channel; everything else exactly as it was.
    EXPECT_EQ(minusBass.count(2), 0u);
    std::map<int, int> withoutBass = plain;
    withoutBass.erase(2);
    EXPECT_EQ(minusBass, withoutBass);
    EXPECT_EQ(minusBassVolumes, plainVolumes);
    // Volumes scale the song's own channel volumes; the notes stay.
    EXPECT_EQ(quietDrums, plain);
    // First the General MIDI volume of each changed part, scaled, until the
    // song sends its own.
    std::vector<std::string> expected = {"1=0", "10=50"};
    for (const std::string& volume : plainVolumes) {
        const int channel = std::stoi(volume);
        const int own = std::stoi(volume.substr(volume.find('=') + 1));
        const int scaled = channel == 10 ? (own * 50 + 50) / 100 : channel == 1 ? 0 : own;
        expected.push_back(std::to_string(channel) + "=" + std::to_string(scaled));
    }
    EXPECT_EQ(quietDrumsVolumes, expected);
    // A woodblock laid over the song, on its lamps' beats; muted as the click.
    std::map<int, int> clicked, clickMuted;
    std::vector<std::string> ignored;
    play("--click woodblock", clicked, ignored);
    play("--click woodblock --mute-part click", clickMuted, ignored);
    EXPECT_EQ(clickMuted, plain);
    EXPECT_GT(clicked[10], plain[10]);
    EXPECT_EQ(clicked[1], plain[1]);
    for (const char* bad : {"--click tuba", "--mute-part tuba", "--mute-part 17", "--part-volume bass",
                            "--part-volume bass=101", "--part-volume =50", "--mute-part"}) {
        const TRun refused = Render(Q(song) + " " + bad);
        EXPECT_EQ(refused.ExitCode, 2) << bad;
    }
}

TEST_F(RenderTest, ErrorsGiveOneLineAndTheirExitCode)
{
    struct Case {
        std::string arguments;
        int exitCode;
    };
    const Case cases[] = {
        {Q(DataDir + "missing.MDI"), 1},
        {Q(DataDir + "broken.MDI"), 1},
        {Q(DataDir), 1},
        {"", 2},
        {Q(DataDir + "click.MDI") + " --tempo", 2},
        {Q(DataDir + "click.MDI") + " --tempo 0", 2},
        {Q(DataDir + "click.MDI") + " --tempo fast", 2},
        {Q(DataDir + "click.MDI") + " --loops -1", 2},
        {Q(DataDir + "click.MDI") + " --endless", 2},
        {Q(DataDir + "click.MDI") + " --duration 100", 2},
        {Q(DataDir + "click.MDI") + " --bogus", 2},
        {Q(DataDir + "click.MDI") + " " + Q(DataDir + "song.MDI"), 2},
    };
    for (const auto& c : cases) {
        const TRun run = Render(c.arguments);
        EXPECT_EQ(run.ExitCode, c.exitCode) << c.arguments;
        ASSERT_FALSE(run.Stderr.empty()) << c.arguments;
        if (c.exitCode == 1) {
            EXPECT_EQ(run.Stderr.find('\n'), run.Stderr.size() - 1) << run.Stderr;
        }
    }
}

TEST_F(RenderTest, WhatIsNotAnExampleFileIsNamedAsWhatItIs)
{
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    {
        std::ofstream(Path("huge.MDI")) << "<EXAMPLE NAME=\"X\">\n";
    }
    std::filesystem::resize_file(Path("huge.MDI"), 1'000'000'000'000); // sparse: a terabyte of nothing
    struct Case {
        std::string file;
        std::string says;
    };
    const Case cases[] = {
        {Path("missing.MDI"), "no such file"},
        {Folder(), "it is a folder, not a file"},
        {Path("pipe"), "it is not a file but a device, a pipe or a socket"},
        {"/dev/zero", "it is not a file but a device, a pipe or a socket"},
        {Path("huge.MDI"), "it is larger than 64 MB, too large to be read"},
    };
    for (const auto& c : cases) {
        const TRun run = Render(Q(c.file) + " --events " + Q(Path("out.ev")));
        EXPECT_EQ(run.ExitCode, 1) << c.file;
        EXPECT_EQ(run.Stderr, "tikarem-render: " + c.file + ": " + c.says + "\n");
        EXPECT_FALSE(std::filesystem::exists(Path("out.ev"))) << c.file;
    }
}

// What --events and --wav name must be a file, nothing yet or a stream that
// takes writing: anything else is refused and left as it is; a symbolic link
// is written through.
TEST_F(RenderTest, OutputsThatAreNoFilesAreRefusedAndLinksAreFollowed)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    fs::create_symlink(Path("pipe"), Path("link-to-pipe"));
    struct Case {
        std::string name;
        fs::file_type type;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"pipe", fs::file_type::fifo, "no program reads from the named pipe"},
        {"folder", fs::file_type::directory, "it is not a file"},
        {"link-to-pipe", fs::file_type::symlink, "no program reads from the named pipe"}};
    const std::vector<std::string> before = Names();
    for (const auto& c : cases) {
        for (const std::string option : {"--events", "--wav"}) {
            const TRun run = Render(Q(DataDir + "click.MDI") + " " + option + " " + Q(Path(c.name)));
            if (run.Stderr.find("SoundFont") != std::string::npos)
                continue;
            EXPECT_EQ(run.ExitCode, 1) << option << " " << c.name;
            EXPECT_EQ(run.Stderr, "tikarem-render: cannot write " + Path(c.name) + ": " + c.says + "\n");
            EXPECT_EQ(fs::symlink_status(Path(c.name)).type(), c.type) << option << " " << c.name;
            EXPECT_EQ(Names(), before) << option << " " << c.name;
        }
    }

    fs::create_directory(Path("real"));
    for (const std::string option : {"--events", "--wav"}) {
        const std::string target = Path("real/out" + option.substr(2));
        std::ofstream(target) << "earlier";
        fs::create_symlink(target, Path("link" + option.substr(2)));
        const TRun run =
            Render(Q(DataDir + "click.MDI") + " " + option + " " + Q(Path("link" + option.substr(2))));
        if (run.Stderr.find("SoundFont") != std::string::npos)
            continue;
        ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
        EXPECT_TRUE(fs::is_symlink(Path("link" + option.substr(2)))) << option;
        EXPECT_GT(fs::file_size(target), 100u) << option;
    }
}

// A stream is written into as the render goes, never replaced: standard
// output ("-" or /dev/stdout, also when the shell appends to a file), a
// device, a named pipe that a program reads. What reaches it is what a file
// of that render would hold.
TEST_F(RenderTest, StreamsAreWrittenIntoAndNeverReplaced)
{
    namespace fs = std::filesystem;
    const bool device =
        ::geteuid() == 0 && ::mknod(Path("fakenull").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    const std::string click = Q(DataDir + "click.MDI") + " --tempo 120 --count-in 1";
    for (const std::string option : {"--events", "--wav"}) {
        const std::string reference = Path("reference." + option.substr(2));
        const TRun made = Render(click + " " + option + " " + Q(reference));
        if (made.Stderr.find("SoundFont") != std::string::npos)
            continue;
        ASSERT_EQ(made.ExitCode, 0) << made.Stderr;
        const std::string expected = ReadFile(reference);
        ASSERT_GT(expected.size(), 100u) << option;

        struct Case {
            std::string target; // what follows the option, with the shell's redirection
            std::string shell;  // run before the renderer
            std::string before; // what the output file held
        };
        const std::string out = Q(Path("out.bin"));
        const Case cases[] = {
            {" - >" + out, "", ""},
            {"=- >" + out, "", ""},
            {" /dev/stdout >" + out, "", ""},
            {" /dev/stdout >>" + out, "", "kept\n"},
            {" /dev/fd/1 >>" + out, "", "kept\n"},
            // A named pipe whose reader is there first and writes out.bin.
            {" " + Q(Path("pipe")), "(cat " + Q(Path("pipe")) + " >" + out + " &); sleep 0.3;", ""},
        };
        for (const auto& c : cases) {
            std::ofstream(Path("out.bin"), std::ios::binary | std::ios::trunc) << c.before;
            const TRun run = Render(click + " " + option + c.target, c.shell);
            ASSERT_EQ(run.ExitCode, 0) << option << c.target << ": " << run.Stderr;
            for (int i = 0; i < 50 && ReadFile(Path("out.bin")).size() < c.before.size() + expected.size();
                 ++i)
                ::usleep(100'000); // the pipe's reader finishing
            EXPECT_TRUE(ReadFile(Path("out.bin")) == c.before + expected) << option << c.target;
        }
        EXPECT_EQ(fs::symlink_status(Path("pipe")).type(), fs::file_type::fifo);
        if (device) {
            const TRun run = Render(click + " " + option + " " + Q(Path("fakenull")));
            EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
            EXPECT_EQ(fs::status(Path("fakenull")).type(), fs::file_type::character);
        }
        const TRun null = Render(click + " " + option + " /dev/null");
        EXPECT_EQ(null.ExitCode, 0) << null.Stderr;
        EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    }
    const TRun both = Render(click + " --events - --wav /dev/stdout");
    EXPECT_EQ(both.ExitCode, 2);
    const TRun empty = Render(click + " --events=");
    EXPECT_EQ(empty.ExitCode, 2);
}

// A disk that fills up: the render fails with the system's reason, and the
// file from before stays as it was, with nothing left beside it.
TEST_F(RenderTest, AFullDiskKeepsTheEarlierFileAndSaysWhy)
{
    for (const std::string option : {"--events", "--wav"}) {
        const std::string out = Path("out." + option.substr(2));
        std::ofstream(out) << "earlier";
        // Ignore the signal of a write past the limit, so that the write fails instead.
        const TRun run = Render(Q(DataDir + "click.MDI") + " --tempo 120 --endless --duration 600000 " +
                                    option + " " + Q(out),
                                "trap '' XFSZ; ulimit -f 8;");
        if (run.Stderr.find("SoundFont") != std::string::npos)
            continue;
        EXPECT_EQ(run.ExitCode, 1) << option;
        EXPECT_NE(run.Stderr.find("cannot write " + out), std::string::npos) << run.Stderr;
        EXPECT_NE(run.Stderr.find(std::strerror(EFBIG)), std::string::npos) << run.Stderr;
        EXPECT_EQ(ReadFile(out), "earlier") << option;
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"out.events", "out.wav"}));
}

// Events and sound go to their files as they are made: a render ten times as
// long needs no more memory. (A WAV file beyond its format's 4 GB is refused
// before anything is rendered.)
TEST_F(RenderTest, MemoryStaysFlatHoweverLongTheRender)
{
    // Without a sanitizer's quarantine, which keeps freed memory for a while.
    const std::string shell =
        "ASAN_OPTIONS=\"$ASAN_OPTIONS:quarantine_size_mb=0:thread_local_quarantine_size_kb=0\";";
    struct Case {
        std::string what;
        std::string arguments;
        int shortMs;
    };
    const Case cases[] = {
        {"events", "--tempo 4000 --endless --duration %d --events " + Q(Path("out.ev")), 360'000},
        {"sound", "--tempo 480 --endless --duration %d --wav " + Q(Path("out.wav")), 30'000},
    };
    for (const auto& c : cases) {
        auto arguments = [&c](int ms) {
            std::string text = c.arguments;
            text.replace(text.find("%d"), 2, std::to_string(ms));
            return Q(DataDir + "click.MDI") + " " + text;
        };
        const TRun first = Render(arguments(c.shortMs), shell);
        if (first.Stderr.find("SoundFont") != std::string::npos)
            continue;
        ASSERT_EQ(first.ExitCode, 0) << first.Stderr;
        const TRun second = Render(arguments(10 * c.shortMs), shell);
        ASSERT_EQ(second.ExitCode, 0) << second.Stderr;
        ASSERT_GT(first.MaxRssKb, 0);
        EXPECT_LT(second.MaxRssKb, first.MaxRssKb + 16 * 1024)
            << c.what << ": from " << first.MaxRssKb << " kB";
    }

    // Seven hours of sound pass the WAV format's limit: refused at once, not
    // after rendering them (which would take minutes of processor time).
    const TRun tooLong =
        Render(Q(DataDir + "click.MDI") + " --endless --duration 25200000 --wav " + Q(Path("long.wav")),
               "ulimit -t 30;");
    if (tooLong.Stderr.find("SoundFont") == std::string::npos) {
        EXPECT_EQ(tooLong.ExitCode, 1);
        EXPECT_NE(tooLong.Stderr.find("the sound is too long for a WAV file"), std::string::npos)
            << tooLong.Stderr;
    }
}

TEST_F(RenderTest, TheClicksSoundAtTheirTimesAndTheFileIsTheSameEveryTime)
{
    const std::string wav = Path("click.wav");
    const TRun run = Render(Q(DataDir + "click.MDI") + " --tempo 120 --wav " + Q(wav));
    if (run.ExitCode == 1 && run.Stderr.find("SoundFont") != std::string::npos)
        GTEST_SKIP() << run.Stderr;
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;

    std::vector<double> mono;
    int rate = 0;
    ASSERT_TRUE(ReadWavMono(wav, mono, rate));
    ASSERT_EQ(rate, 44100);
    // The play ends at 2001 ms; two seconds of tail follow.
    EXPECT_NEAR(static_cast<double>(mono.size()) / rate, 4.001, 0.01);

    double peak = 0;
    for (double s : mono)
        peak = std::max(peak, std::abs(s));
    ASSERT_GT(peak, 500.0) << "the synthesizer made no sound";

    // An onset: the first sample above a quarter of the peak, at least 300 ms
    // after the one before.
    std::vector<double> onsetsMs;
    std::size_t last = 0;
    for (std::size_t i = 0; i < mono.size(); ++i) {
        if (std::abs(mono[i]) < peak / 4)
            continue;
        if (!onsetsMs.empty() && i - last < static_cast<std::size_t>(rate * 3 / 10))
            continue;
        onsetsMs.push_back(1000.0 * static_cast<double>(i) / rate);
        last = i;
    }
    const std::vector<double> expected{1, 501, 1001, 1501};
    ASSERT_EQ(onsetsMs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(onsetsMs[i], expected[i], 6.0) << "click " << i;

    const std::string again = Path("again.wav");
    ASSERT_EQ(Render(Q(DataDir + "click.MDI") + " --tempo 120 --wav " + Q(again)).ExitCode, 0);
    EXPECT_TRUE(ReadFile(wav) == ReadFile(again));
}

// Each click starts on the sample of its exact time, whatever part of the
// synthesizer's 64-frame block that falls in: at 97 BPM the beats are
// 27,278.35 samples apart, so every click lands elsewhere in its block, yet
// each sounds the same number of samples after its time.
TEST_F(RenderTest, EachClickStartsOnTheSampleOfItsExactTime)
{
    const std::string wav = Path("click97.wav");
    const std::string events = Path("click97.events");
    const TRun run = Render(Q(DataDir + "click.MDI") + " --tempo 97 --endless --duration 9000 --events " +
                            Q(events) + " --wav " + Q(wav));
    if (run.ExitCode == 1 && run.Stderr.find("SoundFont") != std::string::npos)
        GTEST_SKIP() << run.Stderr;
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    std::vector<double> mono;
    int rate = 0;
    ASSERT_TRUE(ReadWavMono(wav, mono, rate));
    double peak = 0;
    for (double s : mono)
        peak = std::max(peak, std::abs(s));
    ASSERT_GT(peak, 500.0) << "the synthesizer made no sound";

    // For the unaccented clicks (key 77): how many samples after its exact
    // time the sound first passes a tenth of the peak.
    std::vector<long> delays;
    for (const std::string& line : Lines(ReadFile(events))) {
        if (line.find("MIDI 153 77 90") == std::string::npos)
            continue;
        const double ms = std::stod(line);
        const auto frame = static_cast<std::size_t>(std::llround(ms * rate / 1000.0));
        std::size_t i = frame;
        while (i < mono.size() && i < frame + static_cast<std::size_t>(rate / 10) &&
               std::abs(mono[i]) < peak / 10)
            ++i;
        delays.push_back(static_cast<long>(i) - static_cast<long>(frame));
    }
    ASSERT_GE(delays.size(), 8u);
    const auto [least, most] = std::minmax_element(delays.begin(), delays.end());
    EXPECT_GE(*least, 0) << "no click sounds before its time";
    // A sample played at its own rate starts on the nearest of its points, so
    // where it first passes the threshold moves by a few samples; placed on
    // FluidSynth's blocks instead, the clicks would spread over 64.
    EXPECT_LE(*most - *least, 4) << "clicks " << *least << " to " << *most << " samples after their times";
}

// A designed click of three against two, saved as the designer saves it:
// the WAV has each voice's clicks where they belong, and only there.
TEST_F(RenderTest, AThreeAgainstTwoDesignSoundsBothVoicesOnTheirTimes)
{
    TClickDesign design;
    design.Title = "Three against two";
    design.Beats = 2;
    design.Poly = {3, 2};
    design.Sound = TClickSound::Claves;      // key 75
    design.PolySound = TClickSound::Cowbell; // key 56
    design.Tempo = 60;                       // a beat a second, the bar two
    const std::string file = Path("C01_Three against two.MDI");
    std::ofstream(file, std::ios::binary) << ClickDesignFileText(design);
    const std::string wav = Path("poly.wav");
    const std::string events = Path("poly.events");
    const TRun run = Render(Q(file) + " --events " + Q(events) + " --wav " + Q(wav));
    if (run.ExitCode == 1 && run.Stderr.find("SoundFont") != std::string::npos)
        GTEST_SKIP() << run.Stderr;
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;

    // What each voice played, by its key: the beats and the thirds of the bar.
    std::map<int, std::vector<double>> played;
    for (const std::string& line : Lines(ReadFile(events))) {
        std::istringstream in(line);
        double ms = 0;
        std::string kind;
        int status = 0, key = 0, value = 0;
        if (in >> ms >> kind >> status >> key >> value && kind == "MIDI" && status == 0x99 && value > 0)
            played[key].push_back(ms);
    }
    ASSERT_EQ(played[75].size(), 2u);
    ASSERT_EQ(played[56].size(), 3u);
    const double start = played[75][0];
    const std::vector<double> beats{0, 1000}, thirds{0, 2000.0 / 3, 4000.0 / 3};
    for (std::size_t i = 0; i < beats.size(); ++i)
        EXPECT_NEAR(played[75][i] - start, beats[i], 0.01);
    for (std::size_t i = 0; i < thirds.size(); ++i)
        EXPECT_NEAR(played[56][i] - start, thirds[i], 0.01);

    std::vector<double> mono;
    int rate = 0;
    ASSERT_TRUE(ReadWavMono(wav, mono, rate));
    // How much louder the 20 ms after a time are than the 20 ms before it.
    auto level = [&](double fromMs, double toMs) {
        const auto from = static_cast<std::size_t>(std::max(0.0, fromMs) * rate / 1000);
        const auto to = std::min(mono.size(), static_cast<std::size_t>(toMs * rate / 1000));
        double sum = 0;
        for (std::size_t i = from; i < to; ++i)
            sum += mono[i] * mono[i];
        return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, to - from))) + 1.0;
    };
    auto rise = [&](double ms) { return level(ms, ms + 20) / level(ms - 25, ms - 5); };
    ASSERT_GT(level(start, start + 20), 500.0) << "the synthesizer made no sound";
    for (double t : {0.0, 2000.0 / 3, 1000.0, 4000.0 / 3})
        EXPECT_GT(rise(start + t), 3.0) << "a click at " << t << " ms";
    for (double t : {333.0, 500.0, 1666.0, 1833.0})
        EXPECT_LT(rise(start + t), 1.5) << "no click at " << t << " ms";
}
