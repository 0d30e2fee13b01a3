// The example library: what the main window knows of the example files on
// disk. Three lists of 40 numbered slots of file names, one per kind, filled
// by scanning the example folders beside the program, and the rules that
// turn a file name into a slot number and into the caption shown for it.
//
// A file's first letter gives its kind (C, D or S in either case; any other
// letter makes it a song without a slot of its own), characters 2 to 4 its
// slot. The library works on names only; it never opens an example file.
//
// Plain C++: no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <string>

enum class TWorkKind { None, Click, Drum, Song };

inline constexpr int ExampleSlots = 40;
inline constexpr int SlotsPerPage = 10;

// Slot n (1 ... 40) of a kind is Files[n]; Files[0] is never used. An empty
// string is a free slot.
using TSlotList = std::array<std::string, ExampleSlots + 1>;

class TExampleLibrary {
public:
    TSlotList ClickFiles;
    TSlotList DrumFiles;
    TSlotList SongFiles;
    // Highest slot in use for clicks and drums; the fill mark of the songs.
    int32_t ClickCount = 0;
    int32_t DrumCount = 0;
    int32_t SongCount = 0;

    // Rebuilds the three lists from the folders Clicks, Drums and Songs in
    // `exeDir`, filing every entry (folders too) in the order the file
    // system lists them. A missing or unreadable folder gives no entries.
    void ScanExamples(const std::string& exeDir);
    // Files one directory entry; names without the extension .MDI (any case)
    // are ignored, as are clicks and drums whose slot lies outside 1 ... 40.
    void ClassifyExample(const std::string& name);
    void Clear();

    // The list and count of a kind; empty for TWorkKind::None.
    const TSlotList& Files(TWorkKind kind) const;
    int32_t Count(TWorkKind kind) const;
    // The file name in a slot of a kind; empty for a free slot or a slot
    // number outside 1 ... 40.
    std::string FileAt(TWorkKind kind, int32_t slotNo) const;

private:
    // The list and count of a kind, as members; none for TWorkKind::None.
    struct TKindLists {
        TSlotList TExampleLibrary::*Files = nullptr;
        int32_t TExampleLibrary::*Count = nullptr;
    };
    static TKindLists ListsOf(TWorkKind kind);
};

// The slot number written in characters 2 to 4 of a file name, cleaned of
// everything but digits, points and a leading minus. 0 for names of fewer
// than 5 characters. A cleaned text that is no whole number ("12." of
// C12.MDI, "1.5" of C1,5_A.MDI, a lone "." or "-") counts by the digits
// before its point: 12, 1, 0 and 0.
int32_t ExampleNumber(const std::string& name);

// The text shown for a file name: without its extension, without the first
// four characters when more than four remain, and with its first underscore
// turned into "/". Empty for an empty name.
std::string ExampleCaption(const std::string& name);

// The kind a file name files under: its first letter alone decides.
TWorkKind KindOfName(const std::string& name);

// The folder of a kind beside the program ("Clicks", "Drums", "Songs"); empty
// for TWorkKind::None.
const char* KindFolder(TWorkKind kind);

// exeDir + "/" + the kind's folder + "/" + name.
std::string ExamplePath(const std::string& exeDir, TWorkKind kind, const std::string& name);
