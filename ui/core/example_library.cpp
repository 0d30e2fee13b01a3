/*
 * Builds the three slot lists from file names alone. ScanExamples clears the lists, walks the
 * Clicks, Drums and Songs folders and passes each entry's name to ClassifyExample, which takes the
 * kind from the first letter and the slot from ExampleNumber. Clicks and drums go straight into
 * their numbered slot, so a later duplicate replaces an earlier one. Songs starting with S take
 * their own slot when it is free and otherwise the slot after the fill mark; all other songs are
 * appended. Files, Count and FileAt all go through ListsOf, which maps a kind to member pointers.
 */
#include "example_library.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/Vop_tool.h"

namespace {

bool HasExampleExtension(const std::string& name)
{
    const std::size_t point = name.rfind('.');
    return point != std::string::npos && UpperCase(std::string_view(name).substr(point)) == ".MDI";
}

// Files `name` into slot n of `files`, raising `count` to n.
void Place(TSlotList& files, int32_t& count, int32_t n, const std::string& name)
{
    // count is only ever raised, so it tracks the highest slot placed rather than how many slots
    // are filled; placing slot 7 into an empty list makes it 7.
    files[static_cast<std::size_t>(n)] = name;
    if (n > count)
        count = n;
}

// Songs without a slot of their own go after the last one; a full list keeps
// replacing slot 40.
void AppendSong(TExampleLibrary& library, const std::string& name)
{
    if (library.SongCount < ExampleSlots)
        ++library.SongCount;
    library.SongFiles[static_cast<std::size_t>(library.SongCount)] = name;
}

bool IsSlot(int32_t n) { return n >= 1 && n <= ExampleSlots; }

} // namespace

TExampleLibrary::TKindLists TExampleLibrary::ListsOf(TWorkKind kind)
{
    switch (kind) {
    case TWorkKind::Click:
        return {&TExampleLibrary::ClickFiles, &TExampleLibrary::ClickCount};
    case TWorkKind::Drum:
        return {&TExampleLibrary::DrumFiles, &TExampleLibrary::DrumCount};
    case TWorkKind::Song:
        return {&TExampleLibrary::SongFiles, &TExampleLibrary::SongCount};
    case TWorkKind::None:
        break;
    }
    // An empty TKindLists holds null member pointers, which Files and Count test before
    // dereferencing them.
    return {};
}

void TExampleLibrary::Clear()
{
    for (TSlotList* list : {&ClickFiles, &DrumFiles, &SongFiles})
        list->fill(std::string());
    ClickCount = DrumCount = SongCount = 0;
}

void TExampleLibrary::ScanExamples(const std::string& exeDir)
{
    Clear();
    for (TWorkKind kind : {TWorkKind::Click, TWorkKind::Drum, TWorkKind::Song}) {
        std::error_code error;
        // With the error_code constructor, a missing or unreadable folder sets error instead of
        // throwing, and the loop's !error test then skips it.
        std::filesystem::directory_iterator entries(exeDir + PathSeparator + KindFolder(kind), error);
        // increment(error) ends the walk on a read error without throwing; the entries already
        // filed stay in the lists.
        for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
            ClassifyExample(entries->path().filename().string());
    }
}

void TExampleLibrary::ClassifyExample(const std::string& name)
{
    if (!HasExampleExtension(name))
        return;
    const int32_t n = ExampleNumber(name);
    const TWorkKind kind = KindOfName(name);
    switch (kind) {
    case TWorkKind::Click:
    case TWorkKind::Drum:
        if (IsSlot(n))
            Place(this->*ListsOf(kind).Files, this->*ListsOf(kind).Count, n, name);
        break;
    case TWorkKind::Song: {
        const char first = name[0];
        // Only names starting with S use their number. A song reached through any other first
        // letter is appended, so X05_A.MDI does not get slot 5.
        if ((first == 'S' || first == 's') && IsSlot(n)) {
            int32_t slot = n;
            // A duplicate number goes after the fill mark. With S05_A and then s05_B and SongCount
            // 5, the second lands in slot 6; once the mark is 40 it lands in slot 40 and replaces
            // whatever is there.
            if (!SongFiles[static_cast<std::size_t>(slot)].empty())
                slot = std::min(SongCount + 1, ExampleSlots);
            Place(SongFiles, SongCount, slot, name);
        } else {
            AppendSong(*this, name);
        }
        break;
    }
    case TWorkKind::None:
        break;
    }
}

const TSlotList& TExampleLibrary::Files(TWorkKind kind) const
{
    // For TWorkKind::None this shared empty list is returned, which still has 41 entries, so
    // callers can index it like any other.
    static const TSlotList none;
    const TKindLists lists = ListsOf(kind);
    return lists.Files ? this->*lists.Files : none;
}

int32_t TExampleLibrary::Count(TWorkKind kind) const
{
    const TKindLists lists = ListsOf(kind);
    return lists.Count ? this->*lists.Count : 0;
}

std::string TExampleLibrary::FileAt(TWorkKind kind, int32_t slotNo) const
{
    // The range check comes before indexing the 41-entry list; slot 0 and 41 both give an empty
    // string.
    return IsSlot(slotNo) ? Files(kind)[static_cast<std::size_t>(slotNo)] : std::string();
}

int32_t ExampleNumber(const std::string& name)
{
    if (name.size() < 5)
        return 0;
    std::string cleaned = CleanNumber(std::string_view(name).substr(1, 3));
    // A point can survive the cleaning; the digits before it are the slot.
    cleaned = cleaned.substr(0, cleaned.find('.'));
    // A cleaned text with no digits before its point gives 0, which IsSlot rejects. Such clicks
    // and drums are skipped, and such S songs are appended.
    if (cleaned.empty() || cleaned == "-")
        return 0;
    return StrToInt(cleaned);
}

std::string ExampleCaption(const std::string& name)
{
    std::string caption = StripExtension(name);
    // Once the extension is gone, C07_Soft_Tick becomes Soft_Tick and then Soft/Tick; a name of
    // four characters or fewer, such as C1, is kept whole.
    if (caption.size() > 4)
        caption.erase(0, 4);
    const std::size_t underscore = caption.find('_');
    if (underscore != std::string::npos)
        caption[underscore] = '/';
    return caption;
}

TWorkKind KindOfName(const std::string& name)
{
    // An empty name maps to '\0' and so to Song.
    switch (name.empty() ? '\0' : name[0]) {
    case 'C':
    case 'c':
        return TWorkKind::Click;
    case 'D':
    case 'd':
        return TWorkKind::Drum;
    default:
        return TWorkKind::Song;
    }
}

const char* KindFolder(TWorkKind kind)
{
    switch (kind) {
    case TWorkKind::Click:
        return "Clicks";
    case TWorkKind::Drum:
        return "Drums";
    case TWorkKind::Song:
        return "Songs";
    case TWorkKind::None:
        break;
    }
    return "";
}

std::string ExamplePath(const std::string& exeDir, TWorkKind kind, const std::string& name)
{
    return exeDir + PathSeparator + KindFolder(kind) + PathSeparator + name;
}
