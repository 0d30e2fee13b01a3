// Feeds arbitrary bytes to the example reader and its probes: nothing may
// crash, hang or leak; conversion errors are the expected outcome of garbage.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "engine/example_file.h"
#include "util/Vop_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/tikarem-fuzz-reader-" + std::to_string(::getpid()) + ".mdi";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    TExampleSet examples;
    try {
        ReadExampleFile(path, examples);
    } catch (const EConvertError&) {
    }
    for (int32_t i = -1; i <= examples.Count(); ++i) {
        ExampleTempo(examples, i);
        EventCount(examples, i);
    }
    try {
        FileTempo(path);
    } catch (const EConvertError&) {
    }
    try {
        FileHasLoop(path);
    } catch (const EConvertError&) {
    }
    return 0;
}
