// Any content of the texts file: no crash, no hang; every text is its
// default or comes out of one line within the line limit, and a line is
// skipped only when it passes that limit.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "ui/core/interface_texts.h"

namespace {

const std::string_view TextsOf[] = {"KeyText",      "PageText",  "ManualText",     "NoLoopText",
                                    "EverLoopText", "ErrorText", "FileExistsText", "WrongFileText"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    TInterfaceTexts texts;
    const std::size_t skipped = TakeInterfaceTexts(content, texts);
    if (skipped > 0 && size <= MaxInterfaceTextsLineBytes)
        std::abort(); // no line of a content this short can be too long
    const TInterfaceTexts defaults;
    const std::string TInterfaceTexts::*members[] = {
        &TInterfaceTexts::KeyText,        &TInterfaceTexts::PageText,     &TInterfaceTexts::ManualText,
        &TInterfaceTexts::NoLoopText,     &TInterfaceTexts::EverLoopText, &TInterfaceTexts::ErrorText,
        &TInterfaceTexts::FileExistsText, &TInterfaceTexts::WrongFileText};
    static_assert(std::size(members) == std::size(TextsOf));
    for (const auto member : members) {
        const std::string& text = texts.*member;
        // A text comes out of one line that was not too long: never a line
        // break, never longer than such a line.
        if (text != defaults.*member &&
            (text.size() > MaxInterfaceTextsLineBytes || text.find('\n') != std::string::npos))
            std::abort();
    }
    return 0;
}
