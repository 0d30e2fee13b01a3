// A shared library opened when it is first needed instead of with the
// program, for libraries that bring many others with them (FluidSynth,
// PulseAudio) and are not needed before the window is on screen.
//
// The functions the program calls in it are defined under the library's own
// declarations by the macros below, from one list per library; the first
// call of any of them opens the library and looks all of them up at once.
// Every call after that costs one atomic load and an indirect call, with no
// lock, so an audio callback calls them as it would call the library itself.
// Without the library each function returns what the library returns when
// it cannot do a thing (a null pointer, an error code), and Error() says why.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <span>
#include <string>

class TLazyLibrary {
public:
    // `soname`: the library's versioned file name; `names`: the functions,
    // each with its slot in `addresses`.
    constexpr TLazyLibrary(const char* soname, std::span<const char* const> names, std::span<void*> addresses)
        : soname_(soname), names_(names), addresses_(addresses)
    {
    }
    TLazyLibrary(const TLazyLibrary&) = delete;
    TLazyLibrary& operator=(const TLazyLibrary&) = delete;

    // Opens the library unless that was tried; false when it cannot be opened
    // or lacks one of the functions.
    bool Load();
    bool Ready() { return loaded_.load(std::memory_order_acquire) || Load(); }
    // Why the library could not be used, as the system says it ("" when it
    // can).
    std::string Error();

    // The function in slot `index`, as the type it is declared with.
    template <typename TFunction>
    TFunction Function(std::size_t index) const
    {
        TFunction function;
        static_assert(sizeof function == sizeof(void*));
        std::memcpy(&function, &addresses_[index], sizeof function);
        return function;
    }

private:
    void Open();

    const char* soname_;
    std::span<const char* const> names_;
    std::span<void*> addresses_; // written once, before loaded_ is set
    std::atomic<bool> loaded_{false};
    std::once_flag once_;
    std::string error_; // written inside once_, read after it
};

// For a library's list of functions, LIST(X, V): X(return type, name,
// (parameters), (arguments), result without the library) for each function
// that returns something, V(name, (parameters), (arguments)) for the others.
// TIKAREM_LAZY_FUNCTIONS(LIST, library, soname) defines the TLazyLibrary
// `library` and, under the library's own declarations, every function in
// LIST, each calling the one in `library`.
#define TIKAREM_LAZY_FUNCTIONS(LIST, library, soname)                                                        \
    namespace {                                                                                              \
    enum : std::size_t { LIST(TIKAREM_LAZY_SLOT, TIKAREM_LAZY_VOID_SLOT) library##FunctionCount };           \
    constexpr const char* library##Names[] = {LIST(TIKAREM_LAZY_NAME, TIKAREM_LAZY_VOID_NAME)};              \
    void* library##Addresses[library##FunctionCount];                                                        \
    TLazyLibrary library(soname, library##Names, library##Addresses);                                        \
    }                                                                                                        \
    extern "C" {                                                                                             \
    LIST(TIKAREM_LAZY_DEFINE, TIKAREM_LAZY_VOID_DEFINE)                                                      \
    }
#define TIKAREM_LAZY_SLOT(type, name, params, args, failed) Slot_##name,
#define TIKAREM_LAZY_VOID_SLOT(name, params, args) Slot_##name,
#define TIKAREM_LAZY_NAME(type, name, params, args, failed) #name,
#define TIKAREM_LAZY_VOID_NAME(name, params, args) #name,
// Inside `extern "C"`, a parameter list that differs from the library's
// declaration does not compile.
#define TIKAREM_LAZY_DEFINE(type, name, params, args, failed)                                                \
    type name params                                                                                         \
    {                                                                                                        \
        return TIKAREM_LAZY_LIBRARY.Ready()                                                                  \
                   ? TIKAREM_LAZY_LIBRARY.Function<decltype(&::name)>(Slot_##name) args                      \
                   : failed;                                                                                 \
    }
#define TIKAREM_LAZY_VOID_DEFINE(name, params, args)                                                         \
    void name params                                                                                         \
    {                                                                                                        \
        if (TIKAREM_LAZY_LIBRARY.Ready())                                                                    \
            TIKAREM_LAZY_LIBRARY.Function<decltype(&::name)>(Slot_##name) args;                              \
    }
