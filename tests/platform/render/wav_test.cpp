/*
 * Tests WriteWav, which writes interleaved 16-bit stereo samples as a PCM WAV file. Each test
 * writes into the folder that TempFolderTest's Root() gives. It then reads the file back byte for
 * byte, or counts what that folder holds. The checks cover the 44-byte header, little-endian
 * samples, replacing an existing file, and refusals that leave neither the file nor a temporary
 * file behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "render/offline_synth.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class WavFile : public TempFolderTest {
protected:
    static std::vector<unsigned char> Bytes(const fs::path& path)
    {
        // Binary mode keeps the bytes exactly as written; a file that cannot be opened gives an
        // empty vector.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::size_t FilesInRoot() const
    {
        // Counts only entries directly in Root(), folders included, so after a write the target
        // file or a leftover temporary file shows up here.
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(Root()), fs::directory_iterator()));
    }
};

TEST_F(WavFile, HeaderAndSamplesByteForByte)
{
    const fs::path path = Root() / "take.wav";
    std::string error;
    ASSERT_TRUE(WriteWav(path.string(), {1, -2, 32767, -32768, 0, 256}, 44100, error)) << error;
    // Six samples make three frames of 4 bytes, so data is 12 bytes and the RIFF size is 48.
    // Samples are little-endian: -2 gives FE FF, 32767 gives FF 7F, and 256 gives 00 01.
    const std::vector<unsigned char> expected = {
        'R',  'I',  'F',  'F',  48,   0,    0,    0,    'W',  'A',  'V',  'E', // RIFF size 36 + 12
        'f',  'm',  't',  ' ',  16,   0,    0,    0,                           // format chunk of 16 bytes
        1,    0,    2,    0,                                                   // PCM, stereo
        0x44, 0xAC, 0,    0,                                                   // 44100 Hz
        0x10, 0xB1, 0x02, 0,                                                   // 176400 bytes per second
        4,    0,    16,   0,                                                   // 4 bytes per frame, 16 bits
        'd',  'a',  't',  'a',  12,   0,    0,    0,    0x01, 0x00, 0xFE, 0xFF,
        0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00, 0x00, 0x01,
    };
    EXPECT_EQ(Bytes(path), expected);
    EXPECT_EQ(FilesInRoot(), 1u) << "a temporary file was left behind";
}

TEST_F(WavFile, EmptySoundAndOtherRate)
{
    const fs::path path = Root() / "empty.wav";
    std::string error;
    ASSERT_TRUE(WriteWav(path.string(), {}, 22050, error)) << error;
    const auto bytes = Bytes(path);
    // With no samples the file is the bare 44-byte header: byte 4 holds 36 and byte 40 the data
    // size, 0.
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes[4], 36);
    EXPECT_EQ(bytes[24], 0x22); // 22050 = 0x5622
    EXPECT_EQ(bytes[25], 0x56);
    EXPECT_EQ(bytes[40], 0);
}

TEST_F(WavFile, ReplacesAnEarlierFileWhole)
{
    const fs::path path = Root() / "take.wav";
    std::ofstream(path) << std::string(1000, 'x');
    std::string error;
    ASSERT_TRUE(WriteWav(path.string(), {5, 6}, 44100, error)) << error;
    // The old file held 1000 bytes, so 48 shows it was replaced whole, not overwritten in place.
    EXPECT_EQ(Bytes(path).size(), 48u);
}

TEST_F(WavFile, FailuresAreReportedAndLeaveNothingBehind)
{
    std::string error;
    const fs::path missingFolder = Root() / "no" / "such" / "take.wav";
    EXPECT_FALSE(WriteWav(missingFolder.string(), {1, 2}, 44100, error));
    EXPECT_NE(error.find(missingFolder.parent_path().string()), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(missingFolder));

    // The name is taken by a folder: the rename fails, the folder stays.
    const fs::path folder = Root() / "taken.wav";
    fs::create_directories(folder / "inside");
    error.clear();
    EXPECT_FALSE(WriteWav(folder.string(), {1, 2}, 44100, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    // The one entry left is the folder, so no temporary file stayed after the failed rename.
    EXPECT_EQ(FilesInRoot(), 1u) << "a temporary file was left behind";
}

TEST_F(WavFile, RefusesSamplesThatAreNoStereoFrames)
{
    const fs::path path = Root() / "odd.wav";
    std::string error;
    EXPECT_FALSE(WriteWav(path.string(), {1, 2, 3}, 44100, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    // A rate of 0 is refused too, even with a whole stereo frame.
    EXPECT_FALSE(WriteWav(path.string(), {1, 2}, 0, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
