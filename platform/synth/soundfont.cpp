/*
 * Picks a SoundFont path in three tiers: the preferred path, then each fixed candidate in order,
 * then a scan of each folder in turn, where the first readable .sf2 or .sf3 by sorted name wins. A
 * path counts only if it is a regular file, reached through any symbolic links, that opens for
 * reading. FindGeneralMidiSoundFont takes FluidSynth's default-soundfont setting as the preferred
 * path.
 */
#include "soundfont.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fluidsynth.h>

namespace fs = std::filesystem;

namespace {

bool IsReadableFile(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) // follows symbolic links
        return false;
    std::ifstream probe(path, std::ios::binary);
    return probe.good();
}

bool HasSoundFontExtension(const fs::path& path)
{
    std::string ext = path.extension().string();
    // Lowercases ASCII letters only, so ".SF2" matches too; the lambda takes unsigned char so
    // bytes above 127 pass through unchanged.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return ext == ".sf2" || ext == ".sf3";
}

} // namespace

std::string FindSoundFont(const std::string& preferred, const std::vector<std::string>& candidates,
                          const std::vector<std::string>& folders)
{
    if (IsReadableFile(preferred))
        return preferred;
    for (const std::string& candidate : candidates)
        if (IsReadableFile(candidate))
            return candidate;
    for (const std::string& folder : folders) {
        std::error_code ec;
        std::vector<std::string> found;
        // A missing or unreadable folder sets ec at once and yields nothing; an error partway
        // through ends that folder's listing and keeps what was found so far.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            if (HasSoundFontExtension(path) && IsReadableFile(path.string()))
                found.push_back(path.string());
        }
        if (!found.empty()) {
            // Sorting makes the pick independent of directory order: of "b.sf2" and "a.sf3",
            // "a.sf3" is returned.
            std::sort(found.begin(), found.end());
            return found.front();
        }
    }
    return {};
}

std::string FindGeneralMidiSoundFont()
{
    std::string preferred;
    if (fluid_settings_t* settings = new_fluid_settings()) {
        char* value = nullptr;
        if (fluid_settings_dupstr(settings, "synth.default-soundfont", &value) == FLUID_OK && value)
            preferred = value;
        fluid_free(value);
        delete_fluid_settings(settings);
    }
    return FindSoundFont(preferred, {"/usr/share/sounds/sf2/default-GM.sf2"},
                         {"/usr/share/sounds/sf3", "/usr/share/sounds/sf2"});
}
