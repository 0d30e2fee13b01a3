// The settings store: a list of typed settings entries, each known by its
// type tag and a numeric id, read from and written to one binary file.
//
// The file is a header entry (a raw tag byte, the store's id and the number
// of entries, as integer items) followed by the entries, each a raw tag byte,
// its id and its payload items (see config_stream.h for the items).
//
// Saving never destroys the file from before: the store writes a temporary
// file beside it, syncs it and renames it over the old one. A file that fails
// to load is kept as <file>.bad before the first save replaces it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "config_stream.h"
#include "util/VopList.h"
#include "util/Vop_tool.h"

// Entry tags.
inline constexpr uint8_t ctWindow = 1;
inline constexpr uint8_t ctString = 2;
inline constexpr uint8_t ctInteger = 3;
inline constexpr uint8_t ctBoolean = 4;
inline constexpr uint8_t ctReal = 5;
inline constexpr uint8_t ctLastFile = 6;
inline constexpr uint8_t ctDate = 7;

// Picks the reading constructor that reads the entry's tag byte itself.
struct TReadOwnTag {
    explicit TReadOwnTag() = default;
};
inline constexpr TReadOwnTag ReadOwnTag{};

class TConfigBase {
public:
    // From values.
    TConfigBase(int32_t id, uint8_t type);
    // The tag was read by the caller; reads the id item.
    TConfigBase(uint8_t type, TConfigReader& reader);
    // Reads the raw tag byte and then the id item (the header entry's way).
    explicit TConfigBase(TConfigReader& reader);
    virtual ~TConfigBase() = default;

    TConfigBase(const TConfigBase&) = delete;
    TConfigBase& operator=(const TConfigBase&) = delete;

    // Writes the tag as a raw byte, then the id as an integer item; the entry
    // classes add their payload.
    virtual void WriteTo(TConfigWriter& writer) const;

    uint8_t ConfigType = 0;
    int32_t ConfigId = 0;
};

// A window's placement: four integers and a flag, kept in their order.
class TConfigWindow : public TConfigBase {
public:
    explicit TConfigWindow(TConfigReader& reader);
    void WriteTo(TConfigWriter& writer) const override;

    TRect Bounds;
    bool Flag = false;
};

// An entry that holds one value, read and written with the item functions
// of its kind.
template <class T, uint8_t Tag, auto Read, auto Write>
class TConfigValue : public TConfigBase {
public:
    TConfigValue(int32_t id, T value) : TConfigBase(id, Tag), Value(std::move(value)) {}
    // The tag was read by the caller; reads the id and the value.
    explicit TConfigValue(TConfigReader& reader) : TConfigBase(Tag, reader), Value((reader.*Read)()) {}
    // Reads its own tag byte, the id and the value (the header entry's way).
    TConfigValue(TConfigReader& reader, TReadOwnTag) : TConfigBase(reader), Value((reader.*Read)()) {}
    void WriteTo(TConfigWriter& writer) const override
    {
        TConfigBase::WriteTo(writer);
        (writer.*Write)(Value);
    }

    T Value{};
};

class TConfigString
    : public TConfigValue<std::string, ctString, &TConfigReader::ReadString, &TConfigWriter::WriteString> {
public:
    using TConfigValue::TConfigValue;
};

// Also the header entry: its id is the store's, its value the entry count.
class TConfigInteger
    : public TConfigValue<int32_t, ctInteger, &TConfigReader::ReadInteger, &TConfigWriter::WriteInteger> {
public:
    using TConfigValue::TConfigValue;
};

class TConfigBoolean
    : public TConfigValue<bool, ctBoolean, &TConfigReader::ReadBoolean, &TConfigWriter::WriteBoolean> {
public:
    using TConfigValue::TConfigValue;
};

class TConfigReal
    : public TConfigValue<double, ctReal, &TConfigReader::ReadFloat, &TConfigWriter::WriteFloat> {
public:
    using TConfigValue::TConfigValue;
};

// The last file used: a file name.
class TConfigLastFile
    : public TConfigValue<std::string, ctLastFile, &TConfigReader::ReadString, &TConfigWriter::WriteString> {
public:
    using TConfigValue::TConfigValue;
};

// Date and time: whole days since 30 December 1899, the fraction the time of day.
class TConfigDate : public TConfigValue<double, ctDate, &TConfigReader::ReadDate, &TConfigWriter::WriteDate> {
public:
    using TConfigValue::TConfigValue;
};

class TConfigFile {
public:
    using TEntryList = TVopList<TConfigBase>;

    // An empty store; the file is not touched.
    TConfigFile(std::string fileName, int32_t storeId);
    ~TConfigFile();

    TConfigFile(const TConfigFile&) = delete;
    TConfigFile& operator=(const TConfigFile&) = delete;

    // Reads the file into the store, replacing what it held. Without a file
    // the store starts with a fresh header. A file that cannot be read, is
    // cut short or holds an item that is not accepted raises EConfigReadError;
    // the entries read so far stay. A file of another store (another header
    // id) has none of its entries read; the store starts with a fresh header
    // and raises EConfigReadError with cfForeignStore. In both cases the file
    // is kept as DamagedFileName() before the next save replaces it; so is a
    // file that loads without an error but has bytes after the entries that
    // its header counts.
    void Load();

    // Writes the store to the file, replacing it as a whole or not at all.
    // Raises EConfigWriteError when it cannot; the file from before stays.
    void Save();

    // The core of Load and Save, over any reader or writer.
    void LoadFrom(TConfigReader& reader);
    void SaveTo(TConfigWriter& writer);

    // The first entry, counting from the header, with this tag and id; or null.
    TConfigBase* Find(int32_t id, uint8_t type) const;

    void AddString(int32_t id, const std::string& value);
    // The value of the string entry with this id; without one, an entry with
    // the default is appended and the default returned.
    std::string GetString(int32_t id, const std::string& defaultValue);
    // Changes the string entry with this id in place, or appends one.
    void SetString(int32_t id, const std::string& value);

    // Where a file that failed to load is kept: the file's name plus ".bad".
    std::string DamagedFileName() const { return FileName + ".bad"; }
    // True from a Load that failed or left bytes unread until the next
    // successful Save.
    bool KeepsDamagedFile() const { return keepDamaged_; }

    // Element 0 is the header entry once Load has run or an entry was added.
    std::unique_ptr<TEntryList> Entries;
    std::string FileName;
    int32_t StoreId;

private:
    TConfigString* FindString(int32_t id) const;
    void EnsureHeader();
    void AppendFreshHeader();
    TConfigInteger* Header() const;

    bool keepDamaged_ = false;
};

// When `store` holds none, makes the store for folder + name + extension
// (joined as they are) and the store id, puts it into `store`, then loads it.
// Errors of Load go to the caller, with the store already in `store`.
void OpenConfigFile(std::unique_ptr<TConfigFile>& store, int32_t storeId, const std::string& folder,
                    const std::string& name, const std::string& extension);
// Saves the store, if there is one.
void SaveConfigFile(TConfigFile* store);

// The program's store and how it is named: the program's folder + "/Tikarem"
// + ".cfd", with store id 1000.
inline constexpr int32_t ConfigStoreId = 1000;
inline constexpr const char* ConfigFileBaseName = "/Tikarem";
inline constexpr const char* ConfigFileExtension = ".cfd";
extern std::unique_ptr<TConfigFile> ConfigFile;
