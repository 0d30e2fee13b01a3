// Every bundled example exported to a Standard MIDI File and imported again
// plays the same events on virtual time, up to its end mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/example_file.h"
#include "midifile/smf_conversion.h"
#include "midifile/smf_file.h"
#include "render/offline_render.h"

namespace {

// The play's lines, each time's lines sorted: the format keeps no order
// among the events of one tick across tracks.
std::vector<std::string> PlayLines(const std::string& file)
{
    // Plays the file on virtual time and collects each event's formatted line under its time, the
    // text before the first space.
    TRenderRequest request;
    request.File = file;
    std::map<std::string, std::vector<std::string>> byTime;
    std::vector<std::string> times;
    PlayOnVirtualTime(request, [&](const TPlayEvent& event) {
        const std::string line = FormatPlayEvent(event);
        const std::string time = line.substr(0, line.find(' '));
        // Times keep the order they first appear in, and only lines within one time are sorted;
        // sorting the times as text could differ from play order.
        if (byTime.find(time) == byTime.end())
            times.push_back(time);
        byTime[time].push_back(line);
    });
    std::vector<std::string> lines;
    for (const std::string& time : times) {
        std::vector<std::string>& at = byTime[time];
        std::sort(at.begin(), at.end());
        lines.insert(lines.end(), at.begin(), at.end());
    }
    return lines;
}

TEST(SmfRoundTrip, EveryBundledExamplePlaysTheSameEvents)
{
    const std::string folder = testing::TempDir() + "smf_round_trip_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    int examples = 0;
    // The examples folder comes from the TIKAREM_EXAMPLES macro; each file in its three subfolders
    // is checked.
    for (const char* kind : {"Clicks", "Drums", "Songs"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(TIKAREM_EXAMPLES) + "/" + kind)) {
            const std::string source = entry.path().string();
            SCOPED_TRACE(source);
            TExampleSet set;
            ReadExampleFile(source, set);
            ASSERT_GE(set.Count(), 1);
            std::vector<TMIDIObject> events;
            // Only the set's first example is exported; its events are copied out of the set.
            for (const auto& e : *set[0])
                events.push_back(*e);
            const std::string mid = folder + "/example.mid";
            // The imported example is written back as example-file text and played the same way as
            // the source, so both sides are compared as plays, not as bytes.
            const std::string back = folder + "/back.mdi";
            std::string reason;
            ASSERT_TRUE(WriteSmfFile(mid, ExportSong(events, {entry.path().stem().string(), 0}), reason))
                << reason;
            TSmfSong song;
            ASSERT_TRUE(ReadSmfFile(mid, song, reason)) << reason;
            TImportedExample imported;
            ASSERT_TRUE(ImportSong(song, imported, reason)) << reason;
            EXPECT_EQ(LossReport(imported.Losses), "");
            {
                std::ofstream(back, std::ios::binary) << ExampleFileText(imported);
            }
            const std::vector<std::string> got = PlayLines(back), expected = PlayLines(source);
            EXPECT_EQ(got.size(), expected.size());
            // Only the first differing line is reported, to keep a failure's output short; a size
            // difference is already reported by the check above.
            for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
                if (got[i] != expected[i]) {
                    ADD_FAILURE() << "line " << i << ": " << got[i] << " instead of " << expected[i];
                    break;
                }
            ++examples;
        }
    // Requiring at least 100 examples stops an empty or wrong folder from passing with nothing
    // checked.
    EXPECT_GE(examples, 100);
    std::filesystem::remove_all(folder);
}

} // namespace
