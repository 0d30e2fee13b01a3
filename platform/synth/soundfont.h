// Finding the General MIDI SoundFont for the built-in synthesizer.
#pragma once

#include <string>
#include <vector>

// The SoundFont to load: `preferred` (FluidSynth's own default-soundfont
// setting) when it is a readable file, else the first readable file of
// `candidates`, else the first readable .sf2 or .sf3 file, by name, in each
// folder of `folders` in turn. Empty when there is none.
std::string FindSoundFont(const std::string& preferred, const std::vector<std::string>& candidates,
                          const std::vector<std::string>& folders);

// The SoundFont of this machine: FluidSynth's default-soundfont setting, then
// /usr/share/sounds/sf2/default-GM.sf2, then any SoundFont in
// /usr/share/sounds/sf3 and /usr/share/sounds/sf2. Empty when there is none.
std::string FindGeneralMidiSoundFont();
