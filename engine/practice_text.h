// The practice tools' choices as texts: how the settings file keeps them
// and how the renderer's options give them.
//
//   count-in:   "BARS" or "BARS:click"          (click: the metronome click)
//   trainer:    "on|off:START:STEP:EVERY:TARGET"
//   muted bars: "PLAY:SILENT"                   (0:0 is off)
//
// The ...FromText readers are forgiving: a text that does not read gives the
// tool switched off. The Parse... readers are strict: nothing for a text
// that is not exactly of the form, or values out of range. Plain C++.
#pragma once

#include <optional>
#include <string>

#include "practice.h"

std::string CountInText(const TCountIn& countIn);
TCountIn CountInFromText(const std::string& text);
std::string TrainerText(const TSpeedTrainer& trainer);
TSpeedTrainer TrainerFromText(const std::string& text);
std::string MutedBarsText(const TMutedBars& mute);
TMutedBars MutedBarsFromText(const std::string& text);

// "START:STEP:EVERY:TARGET", tempos 20 ... 240, a step of -20 ... +20 but
// not 0, every 1 ... 99 passes: a trainer switched on.
std::optional<TSpeedTrainer> ParseTrainer(const std::string& text);
// "PLAY:SILENT", each 1 ... 99.
std::optional<TMutedBars> ParseMutedBars(const std::string& text);

// The values a trainer may take: tempos 20 ... 240, steps -20 ... +20 but
// not 0, every 1 ... 99 passes. Out-of-range values are brought into range.
TSpeedTrainer Sanitized(TSpeedTrainer trainer);
// Bars 0 ... 99 each.
TMutedBars Sanitized(TMutedBars mute);
