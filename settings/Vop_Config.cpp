/*
 * Keeps the settings in memory and moves them to and from the settings file. Each entry writes its
 * tag, id and payload through TConfigWriter and reads them back through TConfigReader. TConfigFile
 * owns a list whose element 0 is the header, holding the store id and the entry count. Load checks
 * the file and calls LoadFrom, which reads the header and then dispatches each tag through a table
 * of reading constructors. A failed or partial load sets keepDamaged_, so the next Save first
 * copies the file aside and then writes it anew through SaveTo.
 */
#include "Vop_Config.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "util/file_replace.h"

std::unique_ptr<TConfigFile> ConfigFile;

// ---------------------------------------------------------------------------
// Entries

TConfigBase::TConfigBase(int32_t id, uint8_t type) : ConfigType(type), ConfigId(id) {}

// For entries whose tag byte the caller has already consumed, as LoadFrom does before it picks a
// reader by tag; only the id item is read here.
TConfigBase::TConfigBase(uint8_t type, TConfigReader& reader)
    : ConfigType(type), ConfigId(reader.ReadInteger())
{
}

// Reads the tag as one raw byte, the way WriteTo writes it; LoadFrom reads the header entry
// through this constructor.
TConfigBase::TConfigBase(TConfigReader& reader)
    : ConfigType(reader.ReadByte()), ConfigId(reader.ReadInteger())
{
}

// The id goes through WriteInteger, so it takes 2, 3 or 5 bytes with its item tag; with the raw
// tag byte, an entry has 3 to 6 bytes before its payload.
void TConfigBase::WriteTo(TConfigWriter& writer) const
{
    writer.WriteByte(ConfigType);
    writer.WriteInteger(ConfigId);
}

TConfigWindow::TConfigWindow(TConfigReader& reader) : TConfigBase(ctWindow, reader)
{
    Bounds.Left = reader.ReadInteger();
    Bounds.Top = reader.ReadInteger();
    Bounds.Right = reader.ReadInteger();
    Bounds.Bottom = reader.ReadInteger();
    Flag = reader.ReadBoolean();
}

void TConfigWindow::WriteTo(TConfigWriter& writer) const
{
    TConfigBase::WriteTo(writer);
    writer.WriteInteger(Bounds.Left);
    writer.WriteInteger(Bounds.Top);
    writer.WriteInteger(Bounds.Right);
    writer.WriteInteger(Bounds.Bottom);
    writer.WriteBoolean(Flag);
}

// ---------------------------------------------------------------------------
// The store

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Reads the rest of an entry whose tag has been read.
using TEntryReader = std::unique_ptr<TConfigBase> (*)(TConfigReader& reader);

template <class TEntry>
std::unique_ptr<TConfigBase> ReadEntry(TConfigReader& reader)
{
    return std::make_unique<TEntry>(reader);
}

// The entry kinds by tag.
constexpr TEntryReader EntryReaders[] = {
    nullptr,
    &ReadEntry<TConfigWindow>,   // ctWindow
    &ReadEntry<TConfigString>,   // ctString
    &ReadEntry<TConfigInteger>,  // ctInteger
    &ReadEntry<TConfigBoolean>,  // ctBoolean
    &ReadEntry<TConfigReal>,     // ctReal
    &ReadEntry<TConfigLastFile>, // ctLastFile
    &ReadEntry<TConfigDate>,     // ctDate
};
// Keeps each reader's index equal to its tag: slot 0 stays empty, so tag 0 is skipped as unknown,
// and a tag after ctDate needs a new row here.
static_assert(std::size(EntryReaders) == ctDate + 1);

} // namespace

TConfigFile::TConfigFile(std::string fileName, int32_t storeId)
    : Entries(std::make_unique<TEntryList>()), FileName(std::move(fileName)), StoreId(storeId)
{
}

TConfigFile::~TConfigFile() { Release(Entries); }

void TConfigFile::AppendFreshHeader() { Entries->Add(std::make_unique<TConfigInteger>(StoreId, 0)); }

void TConfigFile::EnsureHeader()
{
    // Entries added to a store that has not loaded anything follow a fresh
    // header, so that element 0 is always the header when the store is saved.
    if (Entries->Empty())
        AppendFreshHeader();
}

// Null for an empty list, and also when element 0 is not an integer entry, which SaveTo turns into
// a write error.
TConfigInteger* TConfigFile::Header() const
{
    if (Entries->Empty())
        return nullptr;
    return dynamic_cast<TConfigInteger*>(Entries->Items(0));
}

void TConfigFile::Load()
{
    // The old entries and the old damage flag are dropped first, so a reload never mixes the
    // entries of two files.
    Entries->DeleteAll();
    keepDamaged_ = false;

    const std::string damaged =
        " It will be kept as " + Quoted(DamagedFileName()) + " when the settings are next saved.";
    // Each error built here also marks the file to be copied to DamagedFileName() before any save
    // replaces it.
    auto unreadable = [this](const std::string& why) {
        keepDamaged_ = true;
        return EConfigReadError(TConfigFault::cfUnreadable,
                                "The settings file " + Quoted(FileName) + " could not be read (" + why +
                                    "). The program uses its default settings and will not "
                                    "save over that file.");
    };

    struct stat st {};
    if (::stat(FileName.c_str(), &st) != 0) {
        // A missing file, or a missing folder on its path, counts as a first run: the store starts
        // with a fresh header and no error is raised.
        if (errno == ENOENT || errno == ENOTDIR) {
            AppendFreshHeader();
            return;
        }
        throw unreadable(std::strerror(errno));
    }
    // Anything but a regular file, such as a folder, a pipe or a device, is refused before it is
    // opened.
    if (!S_ISREG(st.st_mode))
        throw unreadable("it is not a file");
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw unreadable(std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The size is taken again from the open descriptor, because the file may have changed after
    // the stat by name; the reader treats this size as the end of the file.
    if (::fstat(fd, &st) != 0)
        throw unreadable(std::strerror(errno));

    TConfigReader reader(fd, static_cast<uint64_t>(st.st_size));
    try {
        LoadFrom(reader);
        // Bytes after the entries the header counts were not read, and the
        // next save would drop them: the file is kept as it is first.
        if (reader.BytesLeft() > 0)
            keepDamaged_ = true;
    } catch (const EConfigReadError& error) {
        // Whatever the fault, the entries read before it stay in the list, so the program can go
        // on with them.
        keepDamaged_ = true;
        switch (error.Fault()) {
        case TConfigFault::cfUnreadable:
            throw unreadable(error.what());
        case TConfigFault::cfForeignStore:
            throw EConfigReadError(error.Fault(), "The settings file " + Quoted(FileName) + " " +
                                                      error.what() + ", so its settings are not used." +
                                                      damaged);
        default:
            throw EConfigReadError(error.Fault(),
                                   "The settings file " + Quoted(FileName) + " is damaged: " + error.what() +
                                       ". The settings read before the damage are used." + damaged);
        }
    }
}

void TConfigFile::LoadFrom(TConfigReader& reader)
{
    Entries->DeleteAll();
    auto header = std::make_unique<TConfigInteger>(reader, ReadOwnTag);
    // Only the id is compared; a header whose tag byte is not ctInteger is still accepted.
    if (header->ConfigId != StoreId) {
        // Another store's file: none of it is read, and the store starts
        // afresh under its own id (the file is kept by Load's caller's save).
        const int32_t foreignId = header->ConfigId;
        AppendFreshHeader();
        throw EConfigReadError(TConfigFault::cfForeignStore, "belongs to another program (its store id is " +
                                                                 std::to_string(foreignId) + ", not " +
                                                                 std::to_string(StoreId) + ")");
    }
    // The count from the file bounds the loop: a negative count reads no entries, and the loop
    // ends early only through an exception.
    const int32_t count = header->Value;
    Entries->Add(std::move(header));
    for (int32_t i = 0; i < count; ++i) {
        // Each entry takes at least its tag byte, so a count larger than the
        // file ends at the file's end.
        const uint8_t tag = reader.ReadByte();
        if (tag >= std::size(EntryReaders) || EntryReaders[tag] == nullptr)
            continue; // an unknown tag is one byte and counts as an entry
        // The chosen reader reads the id and the payload; if an item fails, the exception leaves
        // LoadFrom with every earlier entry already added.
        std::unique_ptr<TConfigBase> entry = EntryReaders[tag](reader);
        Entries->Add(std::move(entry));
    }
}

void TConfigFile::SaveTo(TConfigWriter& writer)
{
    TConfigInteger* header = Header();
    if (header == nullptr)
        throw EConfigWriteError("the settings have no header entry");
    // Null slots are neither counted nor written, so the count matches what follows. Example: a
    // header with entries in slots 1 to 3, where slot 2 is null, is written with count 2.
    int32_t count = 0;
    for (int i = 1; i < Entries->Count(); ++i)
        if (Entries->Items(i) != nullptr)
            ++count;
    header->Value = count;
    header->WriteTo(writer);
    for (int i = 1; i < Entries->Count(); ++i)
        if (const TConfigBase* entry = Entries->Items(i))
            entry->WriteTo(writer);
    // Needed because the writer sends its buffer only when it fills; without this call, the last
    // bytes of the store would never reach the file.
    writer.FlushBuffer();
}

void TConfigFile::Save()
{
    // A store that never loaded and never had an entry added leaves the file untouched.
    if (Entries->Empty())
        return;
    // Through symbolic links to the file itself, so that the links stay.
    const std::string target = FinalPath(FileName);
    // After a failed or partial load, the old file is copied aside first; any read or write error
    // from CopyFile stops the save before ReplaceFile runs.
    if (keepDamaged_) {
        const std::string notSavedUntilKept = "The settings were not saved: the settings file " +
                                              Quoted(FileName) + " is not replaced until it is kept as " +
                                              Quoted(DamagedFileName()) + ", ";
        // Only a file is copied aside; a device or a pipe in its place is
        // neither read nor replaced.
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw EConfigWriteError("The settings were not saved: the settings file " + Quoted(FileName) +
                                    " is not a file, and it is left as it is.");
        try {
            CopyFile(target, DamagedFileName());
        } catch (const EFileReadError& error) {
            throw EConfigWriteError(notSavedUntilKept + "and it could not be read for that: " + error.what() +
                                    ".");
        } catch (const EFileWriteError& error) {
            throw EConfigWriteError(notSavedUntilKept +
                                    "and that copy could not be written: " + error.what() + ".");
        }
    }
    auto notSaved = [this](const char* why) {
        return EConfigWriteError("The settings could not be saved to " + Quoted(FileName) + ": " + why +
                                 ". The settings file from before is kept.");
    };
    try {
        // SaveTo fills the temporary file through a writer on its descriptor; a write error, or
        // SaveTo's header error, becomes one message saying the old file stays.
        ReplaceFile(target, [this](int fd) {
            TConfigWriter writer(fd);
            SaveTo(writer);
        });
    } catch (const EFileWriteError& error) {
        throw notSaved(error.what());
    } catch (const EConfigWriteError& error) {
        throw notSaved(error.what());
    }
    // Cleared only after a successful replace, so a failed save copies the file aside again the
    // next time.
    keepDamaged_ = false;
}

TConfigBase* TConfigFile::Find(int32_t id, uint8_t type) const
{
    // Scans from element 0, so the header matches when its own tag and id are asked for, and the
    // first of several duplicate entries wins.
    for (int i = 0; i < Entries->Count(); ++i) {
        TConfigBase* entry = Entries->Items(i);
        if (entry != nullptr && entry->ConfigType == type && entry->ConfigId == id)
            return entry;
    }
    return nullptr;
}

TConfigString* TConfigFile::FindString(int32_t id) const
{
    // Only string entries: a header read with tag 2 carries the tag but not
    // a string.
    for (int i = 0; i < Entries->Count(); ++i) {
        TConfigBase* entry = Entries->Items(i);
        if (entry != nullptr && entry->ConfigType == ctString && entry->ConfigId == id)
            if (auto* text = dynamic_cast<TConfigString*>(entry))
                return text;
    }
    return nullptr;
}

void TConfigFile::AddString(int32_t id, const std::string& value)
{
    // Makes the header first when the list is empty; the entry is then appended without checking
    // its id, so adding an id twice leaves two entries and lookups see only the first.
    EnsureHeader();
    Entries->Add(std::make_unique<TConfigString>(id, value));
}

std::string TConfigFile::GetString(int32_t id, const std::string& defaultValue)
{
    if (const TConfigString* entry = FindString(id))
        return entry->Value;
    // A miss stores the default, so the next Save writes it to the file and the next call finds
    // it.
    AddString(id, defaultValue);
    return defaultValue;
}

void TConfigFile::SetString(int32_t id, const std::string& value)
{
    if (TConfigString* entry = FindString(id))
        entry->Value = value;
    else
        AddString(id, value);
}

// ---------------------------------------------------------------------------

void OpenConfigFile(std::unique_ptr<TConfigFile>& store, int32_t storeId, const std::string& folder,
                    const std::string& name, const std::string& extension)
{
    if (store)
        return;
    // The store goes into the caller's pointer before Load runs, so a store whose Load threw is
    // still there to be used and saved.
    store = std::make_unique<TConfigFile>(folder + name + extension, storeId);
    store->Load();
}

void SaveConfigFile(TConfigFile* store)
{
    if (store != nullptr)
        store->Save();
}
