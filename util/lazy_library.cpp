#include "lazy_library.h"

#include <dlfcn.h>

bool TLazyLibrary::Load()
{
    std::call_once(once_, [this] { Open(); });
    return loaded_.load(std::memory_order_acquire);
}

std::string TLazyLibrary::Error()
{
    // Read only once the opening was tried: error_ is written inside it.
    return Load() ? std::string() : error_;
}

void TLazyLibrary::Open()
{
    // Kept open for the life of the program: objects made by the library,
    // and functions it calls back, live in it.
    void* library = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        error_ = why ? why : std::string(soname_) + " did not open";
        return;
    }
    for (std::size_t i = 0; i < names_.size(); ++i) {
        addresses_[i] = dlsym(library, names_[i]);
        if (!addresses_[i]) {
            error_ = std::string(soname_) + " has no function " + names_[i];
            return;
        }
    }
    loaded_.store(true, std::memory_order_release);
}
