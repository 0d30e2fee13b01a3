// How the practice tools' choices are kept in the settings file: each as
// one text, so that a file written by another version still reads.
//
//   count-in:   "BARS" or "BARS:click"          (click: the metronome click)
//   trainer:    "on|off:START:STEP:EVERY:TARGET"
//   muted bars: "PLAY:SILENT"                   (0:0 is off)
//
// A text that does not read gives the tool switched off. Plain C++.
#pragma once

#include <string>

#include "practice.h"

std::string CountInText(const TCountIn& countIn);
TCountIn CountInFromText(const std::string& text);
std::string TrainerText(const TSpeedTrainer& trainer);
TSpeedTrainer TrainerFromText(const std::string& text);
std::string MutedBarsText(const TMutedBars& mute);
TMutedBars MutedBarsFromText(const std::string& text);

// The values a trainer may take: tempos 20 ... 240, steps -20 ... +20 but
// not 0, every 1 ... 99 passes. Out-of-range values are brought into range.
TSpeedTrainer Sanitized(TSpeedTrainer trainer);
// Bars 0 ... 99 each.
TMutedBars Sanitized(TMutedBars mute);
