// Small dialogs for the practice tools that take more than one number: the
// speed trainer and the muted bars. Each returns false when cancelled and
// leaves the values as they were then.
#pragma once

#include <QWidget>

#include "engine/practice.h"

bool EditSpeedTrainer(QWidget* parent, TSpeedTrainer& trainer);
bool EditMutedBars(QWidget* parent, TMutedBars& mute);
