// Counting the program's warning beeps in a test.
#pragma once

// Counts the ErrorBeep calls made while it lives, on any thread. It installs
// its own beep hook and puts back the one from before when it goes, also when
// a test fails early. One counter at a time.
class TBeepCounter {
public:
    TBeepCounter();
    ~TBeepCounter();
    TBeepCounter(const TBeepCounter&) = delete;
    TBeepCounter& operator=(const TBeepCounter&) = delete;

    int Count() const;
    void Reset();
};
