// Bad input for the settings file reader: no crash, no hang, no allocation
// beyond a small multiple of the input's size. What was read is saved, read
// again and saved again: the two saved files must be the same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sanitizer/allocator_interface.h>

#include "settings/Vop_Config.h"

namespace {

// The largest allocation allowed while one input is handled; 0 when idle.
std::size_t g_allocationLimit = 0;

void OnAllocation(const volatile void*, std::size_t size)
{
    if (g_allocationLimit != 0 && size > g_allocationLimit) {
        std::fprintf(stderr, "allocation of %zu bytes, above the limit of %zu\n", size, g_allocationLimit);
        std::abort();
    }
}

void OnFree(const volatile void*) {}

std::string SavedBytes(TConfigFile& store)
{
    std::string bytes;
    TConfigWriter writer(bytes);
    store.SaveTo(writer);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Saving may triple a text (Windows-1252 to UTF-8) and a growing buffer
    // doubles; the constant covers the reader's and writer's own needs.
    g_allocationLimit = 64 * 1024 + 16 * size;
    {
        TConfigFile store("fuzz.cfd", 1000);
        TConfigReader reader(data, size);
        try {
            store.LoadFrom(reader);
        } catch (const EConfigReadError&) {
            // The entries read so far stay and are saved like any others.
        }
        if (!store.Entries->Empty()) {
            const std::string first = SavedBytes(store);
            TConfigFile again("fuzz.cfd", 1000);
            TConfigReader reader2(first.data(), first.size());
            again.LoadFrom(reader2); // what the store wrote, it reads without error
            if (again.Entries->Count() != store.Entries->Count() || SavedBytes(again) != first) {
                std::fprintf(stderr, "saving what was read back changed the file\n");
                std::abort();
            }
        }
    }
    g_allocationLimit = 0;
    return 0;
}
