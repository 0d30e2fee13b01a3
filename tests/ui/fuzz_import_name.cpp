// Any dropped file name, with song slots free or taken: the plan is one name
// that stays a single safe file name of at most 255 bytes, valid UTF-8, in
// the folder of its kind, or a refusal.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/core/dropped_import.h"
#include "util/Vop_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says which song slots are taken (0 to 39 of them).
    TExampleLibrary library;
    const int taken = data[0] % 41;
    for (int slot = 1; slot <= taken && slot < ExampleSlots; ++slot)
        library.SongFiles[static_cast<std::size_t>(slot)] = "taken.MDI";
    const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);

    const TImportPlan plan = PlanImport(name, library);
    if (plan.Verdict != TImportVerdict::Copy) {
        if (!plan.TargetName.empty())
            std::abort();
        return 0;
    }
    const std::string& target = plan.TargetName;
    if (target.empty() || target.size() > MaxImportNameBytes || target == "." || target == ".." ||
        target.find('/') != std::string::npos || !IsValidUtf8(target))
        std::abort();
    for (const unsigned char c : target)
        if (c < 0x20 || c == 0x7F)
            std::abort();
    if (plan.Kind == TWorkKind::None || UpperCase(target.substr(target.size() - 4)) != ".MDI")
        std::abort();
    // A name kept as it is, or the song number before it.
    if (target != name && (plan.Kind != TWorkKind::Song || target.rfind("s", 0) != 0))
        std::abort();
    return 0;
}
