// FluidSynth is loaded when the synthesizer is first needed, not with the
// program: it brings some forty libraries of its own (SDL, codecs, readline,
// sound servers), and loading them at the start came before the window's
// first frame and made it show a third later. The window loads it on the
// SoundFont's warm-up thread once it is on screen.
//
// The FluidSynth functions this program calls are defined in
// fluid_library.cpp under FluidSynth's own declarations (a signature that
// differs does not compile). The first call of any of them loads the library
// and looks all of them up at once; every call after that is one atomic load
// and an indirect call, with no lock, so the audio callback calls them as it
// would call the library itself. Without the library each of them fails as
// FluidSynth does when it cannot create something (a null pointer or
// FLUID_FAILED), and FluidSynthLoadError() says why.
#pragma once

#include <string>

// Loads FluidSynth unless it is loaded already; false when it cannot be.
bool LoadFluidSynth();
// Why FluidSynth could not be loaded, in a sentence ("" when it was); tries
// to load it first if nothing has.
std::string FluidSynthLoadError();
