/*
 * Counts error beeps through a hook: the constructor zeroes the shared atomic count and installs
 * CountBeep, keeping the previous hook for the destructor to restore.
 */
#include "beep_counter.h"

#include <atomic>

#include "util/Vop_tool.h"

namespace {

std::atomic<int> beeps{0};
ErrorBeepHook previous = nullptr;

void CountBeep() { beeps.fetch_add(1); }

} // namespace

TBeepCounter::TBeepCounter()
{
    beeps.store(0);
    previous = SetErrorBeepHook(&CountBeep);
}

TBeepCounter::~TBeepCounter() { SetErrorBeepHook(previous); }

int TBeepCounter::Count() const { return beeps.load(); }

void TBeepCounter::Reset() { beeps.store(0); }
