// A fresh folder for a test, and a fixture that gives each test one.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// A new, empty folder under the system's temporary folder, named
// tikarem-<what>-XXXXXX. It is removed with everything in it when the object
// goes, also where a test took away the write permission of a folder in it.
class TTempFolder {
public:
    explicit TTempFolder(const std::string& what = "test");
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder itself, and a name in it.
    const std::string& Folder() const { return folder_; }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::filesystem::path Root() const { return folder_; }

private:
    std::string folder_;
};

// Each test gets its own folder, removed after the test.
class TempFolderTest : public ::testing::Test {
protected:
    const std::string& Folder() const { return temp_.Folder(); }
    std::string Path(const std::string& name) const { return temp_.Path(name); }
    std::filesystem::path Root() const { return temp_.Root(); }

private:
    TTempFolder temp_;
};
