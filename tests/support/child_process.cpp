/*
 * Forks a child that applies the limits to itself and then runs body, while the parent waits and
 * turns the child's end into one int. The child ignores SIGXFSZ so a write past the file limit
 * fails with EFBIG. It caps file size and, outside sanitizers, address space, then arms
 * alarm(Seconds). Its exit code is body's result, or 99 when body throws. The parent gives -1000
 * when fork or waitpid fails.
 */
#include "child_process.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The sanitizers reserve a vast address space of their own, so a limit on it
// would stop them rather than the code under test.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool AddressSpaceIsOurs = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool AddressSpaceIsOurs = false;
#else
constexpr bool AddressSpaceIsOurs = true;
#endif
#else
constexpr bool AddressSpaceIsOurs = true;
#endif

} // namespace

int ExitCodeInChild(const TChildLimits& limits, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1000;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        if (limits.FileBytes != 0) {
            const rlimit limit{limits.FileBytes, limits.FileBytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.MemoryBytes != 0 && AddressSpaceIsOurs) {
            const rlimit limit{limits.MemoryBytes, limits.MemoryBytes};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::alarm(limits.Seconds);
        int code = 0;
        try {
            code = body();
        } catch (...) {
            code = 99;
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}
