// Running part of a test in a child process, for what might block, run away
// or fill the disk if the code under test went wrong.
#pragma once

#include <functional>

// Limits of the child: seconds before SIGALRM ends it, and, where not 0, the
// largest file it may write (a longer write fails with EFBIG instead of
// ending it) and its address space in bytes (not under a sanitizer, which
// reserves a vast address space of its own).
struct TChildLimits {
    unsigned Seconds = 10;
    unsigned long long FileBytes = 0;
    unsigned long long MemoryBytes = 0;
};

// Runs `body` in a forked child with the limits and returns its exit code,
// or minus the signal that ended it (-14 when time ran out).
int ExitCodeInChild(const TChildLimits& limits, const std::function<int()>& body);
