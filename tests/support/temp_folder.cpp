/*
 * Makes a unique folder with mkdtemp, which fills in the XXXXXX in place. The destructor gives the
 * owner full rights on the folder and on every real subfolder before removing the tree. It ignores
 * all errors, so destruction does not throw.
 */
#include "temp_folder.h"

#include <stdexcept>
#include <system_error>

#include <stdlib.h>

namespace fs = std::filesystem;

TTempFolder::TTempFolder(const std::string& what)
{
    std::string pattern = (fs::temp_directory_path() / ("tikarem-" + what + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    folder_ = pattern;
}

TTempFolder::~TTempFolder()
{
    // Give the owner back every folder's permissions first, so that nothing
    // a test protected stays behind.
    std::error_code ignored;
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // Symlinked folders are skipped, so nothing outside the tree gets new permissions; the walk
    // stops at its first error.
    for (fs::recursive_directory_iterator it(folder_, ignored), end; !ignored && it != end;
         it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(folder_, ignored);
}
