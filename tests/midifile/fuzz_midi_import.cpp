// Feeds arbitrary bytes to the MIDI file import: parsing, conversion, the
// example text and the loss report. Nothing may crash, hang or leak.
#include <cstdint>
#include <string>

#include "midifile/smf_conversion.h"
#include "midifile/smf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TSmfSong song;
    std::string reason;
    if (!ParseSmf(data, size, song, reason))
        return 0;
    TImportedExample example;
    if (!ImportSong(song, example, reason))
        return 0;
    (void)ExampleFileText(example);
    (void)LossReport(example.Losses);
    (void)CaptionForName(example.Caption, "fuzz");
    (void)ExportSong(example.Events, {example.Caption, 1});
    return 0;
}
