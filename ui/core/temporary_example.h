// An example file's text written to a temporary file, for the copy that
// places it in a folder of the library (which never replaces a file and
// leaves no half file behind). The file goes when the object goes.
//
// Plain C++: no Qt.
#pragma once

#include <string>

class TTemporaryExample {
public:
    TTemporaryExample() = default;
    TTemporaryExample(const TTemporaryExample&) = delete;
    TTemporaryExample& operator=(const TTemporaryExample&) = delete;
    ~TTemporaryExample();

    // False, with the reason, when the file cannot be written; nothing is
    // left behind then.
    bool Write(const std::string& text, std::string& reason);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
