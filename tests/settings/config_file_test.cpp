// The settings store over its file: loading, the string operations, saving
// byte for byte, and what happens with files that cannot be used.
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "config_test_util.h"
#include "settings/Vop_Config.h"

namespace {

// Loaded, this becomes entry 0: an integer entry with type 3, id 1000 and value 7. The value
// matches the seven entries that follow it in AllTypes.
const std::string HeaderOfSeven = Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x07});
// Loads as a window entry with id 10, bounds -5, 300, 70000 and 0, and its flag set, as the checks
// in the all-types test expect.
const std::string WindowEntry =
    Bytes({0x01, 0x02, 0x0A, 0x02, 0xFB, 0x03, 0x2C, 0x01, 0x04, 0x70, 0x11, 0x01, 0x00, 0x02, 0x00, 0x09});
// Loads as a string entry with id 11 and value "abc".
const std::string StringEntry = Bytes({0x02, 0x02, 0x0B, 0x06, 0x03}) + "abc";
// Loads as an integer entry with id 12 and value -129.
const std::string IntegerEntry = Bytes({0x03, 0x02, 0x0C, 0x03, 0x7F, 0xFF});
const std::string BooleanEntry = Bytes({0x04, 0x02, 0x0D, 0x08});
// Loads as a real entry with id 14 and value 3.25. The wide file reuses these bytes unchanged.
const std::string RealEntry = Bytes({0x05, 0x02, 0x0E, 0x05, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x00, 0x40});
// The literal is split in two because 'b' is a hex digit. Written as one literal, the escape
// before it would absorb the 'b' and yield a different byte.
const std::string LastFileName = "/home/anna/Songs/\xC3\x9C"
                                 "bung 3.MDI";
const std::string LastFileEntry = Bytes({0x06, 0x02, 0x0F, 0x14, 0x1D, 0x00, 0x00, 0x00}) + LastFileName;
// Loads as a date entry with id 16 and value 45000.75.
const std::string DateEntry = Bytes({0x07, 0x02, 0x10, 0x11, 0x00, 0x00, 0x00, 0x00, 0x18, 0xF9, 0xE5, 0x40});

// One entry of every type, each item in its shortest form.
const std::string AllTypes = HeaderOfSeven + WindowEntry + StringEntry + IntegerEntry + BooleanEntry +
                             RealEntry + LastFileEntry + DateEntry;

// Widens each byte to two bytes, the byte itself followed by a zero, so "ab" becomes 'a',0,'b',0.
// This is UTF-16 little-endian only for ASCII input, which is why the wide file spells its one
// non-ASCII character in separate bytes.
std::string Utf16Of(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The same entries with integers in longer forms, a 0x0C string, a boolean
// of another byte and the file name in UTF-16.
const std::string AllTypesWide =
    Bytes({0x03, 0x04, 0xE8, 0x03, 0x00, 0x00, 0x04, 0x07, 0x00, 0x00, 0x00}) +
    Bytes({0x01, 0x04, 0x0A, 0x00, 0x00, 0x00, 0x04, 0xFB, 0xFF, 0xFF, 0xFF, 0x04, 0x2C,
           0x01, 0x00, 0x00, 0x04, 0x70, 0x11, 0x01, 0x00, 0x03, 0x00, 0x00, 0x09}) +
    Bytes({0x02, 0x04, 0x0B, 0x00, 0x00, 0x00, 0x0C, 0x03, 0x00, 0x00, 0x00}) + "abc" +
    Bytes({0x03, 0x03, 0x0C, 0x00, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}) + Bytes({0x04, 0x02, 0x0D, 0x00}) +
    RealEntry + Bytes({0x06, 0x02, 0x0F, 0x12, 0x1C, 0x00, 0x00, 0x00}) + Utf16Of("/home/anna/Songs/") +
    Bytes({0xDC, 0x00}) + Utf16Of("bung 3.MDI") + DateEntry;

// Casts the entry at `index` to T and records a non-fatal failure, tagged with the index, when the
// entry has another type. The test keeps running and receives whatever the cast returned.
template <class T>
T* EntryAt(TConfigFile& store, int index)
{
    auto* entry = dynamic_cast<T*>(store.Entries->Items(index));
    EXPECT_NE(entry, nullptr) << "entry " << index;
    return entry;
}

// Every test uses store id 1000 and the fixture's settings path. A matching header is therefore
// the normal case, and another id is the foreign-store case.
class ConfigFileTest : public SettingsFolderTest {
protected:
    // A store over the settings file, loaded from `bytes`.
    std::unique_ptr<TConfigFile> Loaded(const std::string& bytes)
    {
        // The bytes are written before the store is built, so that Load reads exactly `bytes`.
        WriteFile(SettingsPath(), bytes);
        auto store = std::make_unique<TConfigFile>(SettingsPath(), 1000);
        store->Load();
        return store;
    }
    std::string Saved(TConfigFile& store)
    {
        store.Save();
        return ReadFile(SettingsPath());
    }
    // Returns the fault of the read error that Load throws and keeps its message in lastMessage_
    // for checks on the text. If Load does not throw, the test is marked failed before
    // cfUnreadable is returned, so a test expecting cfUnreadable cannot pass by accident.
    TConfigFault LoadFault(TConfigFile& store)
    {
        try {
            store.Load();
        } catch (const EConfigReadError& error) {
            lastMessage_ = error.what();
            return error.Fault();
        }
        ADD_FAILURE() << "Load raised no error";
        return TConfigFault::cfUnreadable;
    }
    // Changed only when LoadFault catches an error. It may still hold an earlier case's message if
    // a later Load does not throw.
    std::string lastMessage_;
};

} // namespace

// With no file present, Load leaves only the header. Saving that store writes the header alone,
// with a count of zero.
TEST_F(ConfigFileTest, FirstStartWritesTheSixByteFile)
{
    TConfigFile store(SettingsPath(), 1000);
    store.Load();
    EXPECT_FALSE(std::filesystem::exists(SettingsPath())) << "Load must not create the file";
    ASSERT_EQ(store.Entries->Count(), 1);
    EXPECT_EQ(Hex(Saved(store)), "03 03 E8 03 02 00");
}

// Checks both directions. Building the store with AddString saves exactly these fourteen bytes,
// and loading them gives back "abc". The count is checked again after GetString to show that
// reading an existing id adds nothing.
TEST_F(ConfigFileTest, TheFourteenByteExample)
{
    const std::string example =
        Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x01, 0x02, 0x02, 0x05, 0x06, 0x03, 0x61, 0x62, 0x63});
    {
        TConfigFile store(SettingsPath(), 1000);
        store.Load();
        store.AddString(5, "abc");
        EXPECT_EQ(Hex(Saved(store)), Hex(example));
    }
    auto store = Loaded(example);
    EXPECT_EQ(store->Entries->Count(), 2);
    EXPECT_EQ(store->GetString(5, "other"), "abc");
    EXPECT_EQ(store->Entries->Count(), 2);
}

// Beyond the typed values, each entry after the header must carry tag i and id 9 + i. Find must
// return the very object held in Entries, not a copy.
TEST_F(ConfigFileTest, EveryEntryTypeLoadsWithItsValuesAndIsWrittenBackAsRead)
{
    auto store = Loaded(AllTypes);
    ASSERT_EQ(store->Entries->Count(), 8);

    auto* header = EntryAt<TConfigInteger>(*store, 0);
    EXPECT_EQ(header->ConfigType, 3);
    EXPECT_EQ(header->ConfigId, 1000);
    EXPECT_EQ(header->Value, 7);

    auto* window = EntryAt<TConfigWindow>(*store, 1);
    EXPECT_EQ(window->ConfigId, 10);
    EXPECT_EQ(window->Bounds.Left, -5);
    EXPECT_EQ(window->Bounds.Top, 300);
    EXPECT_EQ(window->Bounds.Right, 70000);
    EXPECT_EQ(window->Bounds.Bottom, 0);
    EXPECT_TRUE(window->Flag);
    EXPECT_EQ(EntryAt<TConfigString>(*store, 2)->Value, "abc");
    EXPECT_EQ(EntryAt<TConfigInteger>(*store, 3)->Value, -129);
    EXPECT_FALSE(EntryAt<TConfigBoolean>(*store, 4)->Value);
    EXPECT_EQ(EntryAt<TConfigReal>(*store, 5)->Value, 3.25);
    EXPECT_EQ(EntryAt<TConfigLastFile>(*store, 6)->Value, LastFileName);
    EXPECT_EQ(EntryAt<TConfigDate>(*store, 7)->Value, 45000.75);
    const uint8_t tags[] = {1, 2, 3, 4, 5, 6, 7};
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(store->Entries->Items(i)->ConfigType, tags[i - 1]);
        EXPECT_EQ(store->Entries->Items(i)->ConfigId, 9 + i);
        EXPECT_EQ(store->Find(9 + i, tags[i - 1]), store->Entries->Items(i));
    }

    // Saving an unchanged store must reproduce the loaded bytes exactly.
    EXPECT_EQ(Hex(Saved(*store)), Hex(AllTypes));
}

// The wide forms must load to the same values, including the UTF-16 file name, which comes back as
// the UTF-8 LastFileName. Saving then writes the shortest forms, so the output equals AllTypes
// rather than the input.
TEST_F(ConfigFileTest, LongerItemFormsAreReadAndWrittenBackInTheShortestForm)
{
    auto store = Loaded(AllTypesWide);
    ASSERT_EQ(store->Entries->Count(), 8);
    EXPECT_EQ(EntryAt<TConfigLastFile>(*store, 6)->Value, LastFileName);
    EXPECT_EQ(Hex(Saved(*store)), Hex(AllTypes));
}

// Integer-coded real and date items load as 10000.0 and 65536.0. They are saved in a different
// item form, so the expected output differs from the input bytes.
TEST_F(ConfigFileTest, RealsAndDatesStoredAsIntegersReadAsTheirValues)
{
    auto store = Loaded(Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x02, 0x05, 0x02, 0x01, 0x03,
                               0x10, 0x27, 0x07, 0x02, 0x02, 0x04, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(EntryAt<TConfigReal>(*store, 1)->Value, 10000.0);
    EXPECT_EQ(EntryAt<TConfigDate>(*store, 2)->Value, 65536.0);
    EXPECT_EQ(Hex(Saved(*store)), "03 03 E8 03 02 02 05 02 01 05 00 00 00 00 00 00 40 9C 0C 40 "
                                  "07 02 02 11 00 00 00 00 00 00 F0 40");
}

// The first GetString adds the missing setting with its default. The second call returns the
// stored "Blues" and ignores its own default. The entry survives Save and a fresh Load.
TEST_F(ConfigFileTest, GetStringCreatesAMissingSettingThatTheNextStartReads)
{
    {
        TConfigFile store(SettingsPath(), 1000);
        store.Load();
        EXPECT_EQ(store.GetString(7, "Blues"), "Blues");
        ASSERT_EQ(store.Entries->Count(), 2);
        EXPECT_EQ(store.GetString(7, "Rock"), "Blues");
        EXPECT_EQ(store.Entries->Count(), 2);
        store.Save();
    }
    TConfigFile next(SettingsPath(), 1000);
    next.Load();
    EXPECT_EQ(next.GetString(7, "anything else"), "Blues");
    EXPECT_EQ(next.Entries->Count(), 2);
}

// SetString of the new id 9 comes first, yet the new entry still ends up last. SetString of the
// loaded id 1 replaces the value at index 1. The saved header count rises from 2 to 3.
TEST_F(ConfigFileTest, SetStringChangesInPlaceOrAppendsAfterTheLoadedEntries)
{
    const std::string one = Bytes({0x02, 0x02, 0x01, 0x06, 0x01, 'a'});
    const std::string two = Bytes({0x02, 0x02, 0x02, 0x06, 0x01, 'b'});
    auto store = Loaded(Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x02}) + one + two);
    store->SetString(9, "new");
    store->SetString(1, "x");
    ASSERT_EQ(store->Entries->Count(), 4);
    EXPECT_EQ(EntryAt<TConfigString>(*store, 1)->Value, "x");
    EXPECT_EQ(EntryAt<TConfigString>(*store, 3)->ConfigId, 9);
    EXPECT_EQ(Hex(Saved(*store)),
              Hex(Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x03, 0x02, 0x02, 0x01, 0x06, 0x01, 'x'}) + two +
                  Bytes({0x02, 0x02, 0x09, 0x06, 0x03}) + "new"));
}

// Lookup is keyed by both id and type. The integer and the string share id 4 and stay separate,
// SetString changes only the string, and no boolean with that id exists.
TEST_F(ConfigFileTest, EntriesOfOtherTypesWithTheSameIdAreKeptApart)
{
    auto store = Loaded(Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x02, 0x03, 0x02, 0x04, 0x02, 0x2A, 0x02, 0x02,
                               0x04, 0x06, 0x01, 's'}));
    EXPECT_EQ(store->GetString(4, "default"), "s");
    store->SetString(4, "t");
    auto* number = dynamic_cast<TConfigInteger*>(store->Find(4, ctInteger));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->Value, 42);
    EXPECT_EQ(store->Find(4, ctString), store->Entries->Items(2));
    EXPECT_EQ(store->Find(4, ctBoolean), nullptr);
    EXPECT_EQ(store->Entries->Count(), 3);
    EXPECT_EQ(EntryAt<TConfigString>(*store, 2)->Value, "t");
}

// With two strings under one id, GetString and SetString both act on the first, at index 1. The
// second is left as loaded and is still saved.
TEST_F(ConfigFileTest, TwoStringsWithOneIdAreBothKeptAndTheFirstIsUsed)
{
    const std::string file = Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x02, 0x02, 0x02, 0x04, 0x06, 0x01, 'a',
                                    0x02, 0x02, 0x04, 0x06, 0x01, 'b'});
    auto store = Loaded(file);
    EXPECT_EQ(store->GetString(4, "x"), "a");
    EXPECT_EQ(Hex(Saved(*store)), Hex(file));
    store->SetString(4, "c");
    EXPECT_EQ(EntryAt<TConfigString>(*store, 1)->Value, "c");
    EXPECT_EQ(EntryAt<TConfigString>(*store, 2)->Value, "b");
}

// The header's tag byte is not checked on load. Whatever value it had, including 0 and 0xFF, is
// written back unchanged.
TEST_F(ConfigFileTest, TheHeaderTagIsKeptAsRead)
{
    for (int tag : {0x00, 0x03, 0x07, 0x09, 0xFF}) {
        const std::string file =
            Bytes({tag, 0x03, 0xE8, 0x03, 0x02, 0x01, 0x02, 0x02, 0x05, 0x06, 0x01, 'z'});
        auto store = Loaded(file);
        EXPECT_EQ(store->GetString(5, "?"), "z") << tag;
        EXPECT_EQ(Hex(Saved(*store)), Hex(file)) << tag;
    }
}

// The header is typed by its place in the file, not by its tag. GetString of id 1000 therefore
// misses it and appends a new string holding "default".
TEST_F(ConfigFileTest, AHeaderWithTheStringTagIsNotTakenForAString)
{
    auto store = Loaded(Bytes({0x02, 0x03, 0xE8, 0x03, 0x02, 0x00}));
    EXPECT_EQ(store->GetString(1000, "default"), "default");
    EXPECT_EQ(store->Entries->Count(), 2);
    EXPECT_EQ(Hex(Saved(*store)), "02 03 E8 03 02 01 02 03 E8 03 06 07 64 65 66 61 75 6C 74");
}

// For a count of zero or less, the entry after the header is not read. Saving then writes a count
// of 1 and only the string added afterwards.
TEST_F(ConfigFileTest, ACountOfZeroOrLessLoadsNoEntries)
{
    const std::string entry = Bytes({0x02, 0x02, 0x05, 0x06, 0x01, 'q'});
    for (const std::string& count :
         {Bytes({0x02, 0x00}), Bytes({0x02, 0xFF}), Bytes({0x04, 0x00, 0x00, 0x00, 0x80})}) {
        auto store = Loaded(Bytes({0x03, 0x03, 0xE8, 0x03}) + count + entry);
        EXPECT_EQ(store->Entries->Count(), 1) << Hex(count);
        store->AddString(6, "r");
        EXPECT_EQ(Hex(Saved(*store)), "03 03 E8 03 02 01 02 02 06 06 01 72");
    }
}

TEST_F(ConfigFileTest, AnUnknownEntryTagIsOneByteAndCountsAsAnEntry)
{
    auto store = Loaded(Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x04, 0x00, 0x08, 0xFF, 0x02, 0x02,
                               0x05, 0x06, 0x01, 'k',  0x02, 0x02, 0x06, 0x06, 0x01, 'l'}));
    // Three unknown tags and one string fill the count of four; the second
    // string lies after the last counted entry and is not read.
    EXPECT_EQ(store->Entries->Count(), 2);
    EXPECT_EQ(store->GetString(5, "?"), "k");
    // The unknown tags are not kept, so the saved file holds only the header and the one string
    // read.
    EXPECT_EQ(Hex(Saved(*store)), "03 03 E8 03 02 01 02 02 05 06 01 6B");
}

// String lengths run from 0 to 4998 (for example, i = 294 gives 4998 and i = 299 gives 83), and
// the letters repeat every 26 ids. A two-byte UTF-8 string is added last. The expected count of
// 302 includes the header.
TEST_F(ConfigFileTest, ManyLargeEntriesCrossTheBuffers)
{
    TConfigFile store(SettingsPath(), 1000);
    store.Load();
    for (int i = 0; i < 300; ++i)
        store.AddString(
            i, std::string(static_cast<std::size_t>(i * 17 % 5000), static_cast<char>('A' + i % 26)));
    store.AddString(300, "\xC3\xA9t\xC3\xA9");
    store.Save();

    TConfigFile again(SettingsPath(), 1000);
    again.Load();
    ASSERT_EQ(again.Entries->Count(), 302);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(again.GetString(i, "?"),
                  std::string(static_cast<std::size_t>(i * 17 % 5000), static_cast<char>('A' + i % 26)));
    EXPECT_EQ(again.GetString(300, "?"), "\xC3\xA9t\xC3\xA9");
}

// Load discards the unsaved string and rebuilds the store from the file alone.
TEST_F(ConfigFileTest, LoadReplacesWhatTheStoreHeld)
{
    auto store = Loaded(AllTypes);
    store->AddString(99, "not saved");
    store->Load();
    EXPECT_EQ(store->Entries->Count(), 8);
    EXPECT_EQ(Hex(Saved(*store)), Hex(AllTypes));
}

// A store that was never loaded and holds no entries writes nothing on Save. After SetString, a
// header is created ahead of the entry, which gives the same fourteen bytes as the example test.
TEST_F(ConfigFileTest, EntriesAddedBeforeLoadFollowAFreshHeader)
{
    TConfigFile store(SettingsPath(), 1000);
    store.Save();
    EXPECT_FALSE(std::filesystem::exists(SettingsPath())) << "an empty store writes nothing";
    store.SetString(5, "abc");
    EXPECT_EQ(Hex(Saved(store)), "03 03 E8 03 02 01 02 02 05 06 03 61 62 63");
}

// The entry counts include the header and whatever was read before the fault. For instance, "one
// of two entries" keeps the header and the one string. Each case must also leave the file
// untouched and the store marked to keep the damaged file.
TEST_F(ConfigFileTest, DamagedFilesRaiseReadErrorsAndKeepWhatWasRead)
{
    const struct {
        const char* what;
        std::string bytes;
        TConfigFault fault;
        int entries; // in the store afterwards
    } cases[] = {
        {"empty file", "", TConfigFault::cfCutShort, 0},
        {"header cut short", Bytes({0x03, 0x03, 0xE8}), TConfigFault::cfCutShort, 0},
        {"one of two entries", Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x02}) + StringEntry,
         TConfigFault::cfCutShort, 2},
        {"entry cut in its string", HeaderOfSeven + WindowEntry + StringEntry.substr(0, 6),
         TConfigFault::cfTooLong, 2},
        {"entry cut in its id", HeaderOfSeven + WindowEntry + IntegerEntry.substr(0, 2),
         TConfigFault::cfCutShort, 2},
        {"id of another item kind", Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x01, 0x02, 0x05}),
         TConfigFault::cfBadItem, 1},
        {"string of another item kind",
         Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x02}) + StringEntry + Bytes({0x02, 0x02, 0x05, 0x02, 0x01}),
         TConfigFault::cfBadItem, 2},
        {"header id of another item kind", Bytes({0x03, 0x06, 0x00}), TConfigFault::cfBadItem, 0},
        {"two gigabytes in twenty bytes", Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x01, 0x02, 0x02, 0x05, 0x0C,
                                                 0xFF, 0xFF, 0xFF, 0x7F, 'a',  'b',  'c',  'd',  'e',  'f'}),
         TConfigFault::cfTooLong, 1},
        {"count far beyond the file", Bytes({0x03, 0x03, 0xE8, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}),
         TConfigFault::cfCutShort, 1},
    };
    for (const auto& c : cases) {
        WriteFile(SettingsPath(), c.bytes);
        TConfigFile store(SettingsPath(), 1000);
        // The same store object is asked for its entry count after the failed Load, so the entries
        // read before the error must remain in it.
        EXPECT_EQ(LoadFault(store), c.fault) << c.what;
        EXPECT_EQ(store.Entries->Count(), c.entries) << c.what;
        EXPECT_TRUE(store.KeepsDamagedFile()) << c.what;
        // The error message must name both the settings file and the name of the copy that the
        // damaged file will be kept under.
        EXPECT_NE(lastMessage_.find(SettingsPath()), std::string::npos) << lastMessage_;
        EXPECT_NE(lastMessage_.find("Tikarem.cfd.bad"), std::string::npos) << lastMessage_;
        EXPECT_EQ(ReadFile(SettingsPath()), c.bytes) << "Load must not touch the file";
    }
}

// Every strict prefix of AllTypes, from the empty file up to one byte short, must fail with
// cfCutShort or cfTooLong and never load quietly.
TEST_F(ConfigFileTest, EveryCutOfAGoodFileIsAnErrorOrTheWholeFile)
{
    for (std::size_t length = 0; length < AllTypes.size(); ++length) {
        WriteFile(SettingsPath(), AllTypes.substr(0, length));
        TConfigFile store(SettingsPath(), 1000);
        const TConfigFault fault = LoadFault(store);
        EXPECT_TRUE(fault == TConfigFault::cfCutShort || fault == TConfigFault::cfTooLong) << length;
    }
}

// The first Save copies the damaged bytes to the path plus ".bad" before writing the store. It
// keeps the entries read before the fault and adds the new one.
TEST_F(ConfigFileTest, ADamagedFileIsKeptBesideBeforeTheFirstSave)
{
    const std::string damaged = Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x02}) + StringEntry;
    WriteFile(SettingsPath(), damaged);
    TConfigFile store(SettingsPath(), 1000);
    EXPECT_EQ(LoadFault(store), TConfigFault::cfCutShort);
    store.SetString(3, "new");
    store.Save();
    EXPECT_EQ(ReadFile(SettingsPath() + ".bad"), damaged);
    EXPECT_EQ(store.DamagedFileName(), SettingsPath() + ".bad");
    EXPECT_FALSE(store.KeepsDamagedFile());
    EXPECT_EQ(Hex(ReadFile(SettingsPath())), Hex(Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x02}) + StringEntry +
                                                 Bytes({0x02, 0x02, 0x03, 0x06, 0x03}) + "new"));

    // Only the first save keeps it.
    WriteFile(SettingsPath() + ".bad", "kept");
    // The copy was overwritten with "kept". Finding it unchanged after this second Save shows that
    // only the first save after a damaged load makes the copy.
    store.Save();
    EXPECT_EQ(ReadFile(SettingsPath() + ".bad"), "kept");

    TConfigFile next(SettingsPath(), 1000);
    next.Load();
    // The string read before the fault, id 11, survives the rewrite together with the new entry.
    EXPECT_EQ(next.GetString(11, "?"), "abc");
    EXPECT_EQ(next.GetString(3, "?"), "new");
}

// These files load without an error, yet bytes remain that were never read. They are still marked
// to keep, and the first Save copies them aside.
TEST_F(ConfigFileTest, AFileWithBytesThatWereNotReadIsKeptBesideBeforeTheFirstSave)
{
    struct Case {
        const char* what;
        std::string bytes;
        int entries; // read, besides the header
    };
    const Case cases[] = {
        {"count 0", Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x00}) + StringEntry, 0},
        {"count -1", Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0xFF}) + StringEntry + IntegerEntry, 0},
        {"count 1 of 2", Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x01}) + StringEntry + IntegerEntry, 1},
        {"a stray byte", Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x01}) + StringEntry + Bytes({0x00}), 1},
    };
    for (const auto& c : cases) {
        // A copy left by an earlier case would hide whether this case makes its own.
        std::filesystem::remove(SettingsPath() + ".bad");
        WriteFile(SettingsPath(), c.bytes);
        TConfigFile store(SettingsPath(), 1000);
        EXPECT_NO_THROW(store.Load()) << c.what;
        EXPECT_EQ(store.Entries->Count(), 1 + c.entries) << c.what;
        EXPECT_TRUE(store.KeepsDamagedFile()) << c.what;
        store.Save();
        EXPECT_EQ(Hex(ReadFile(SettingsPath() + ".bad")), Hex(c.bytes)) << c.what;
        EXPECT_FALSE(store.KeepsDamagedFile()) << c.what;
    }
}

// A complete, exact load never produces a ".bad" file.
TEST_F(ConfigFileTest, AGoodLoadDoesNotKeepAnything)
{
    auto store = Loaded(AllTypes);
    EXPECT_FALSE(store->KeepsDamagedFile());
    store->Save();
    EXPECT_FALSE(std::filesystem::exists(SettingsPath() + ".bad"));
}

// The store id in the file differs from 1000, and the message must show it as 999. The store drops
// everything read and restarts with its own header alone, so GetString returns the default. The
// first Save keeps the foreign file aside.
TEST_F(ConfigFileTest, AnotherStoresFileIsKeptAndTheStoreStartsAfresh)
{
    const std::string foreign = Bytes({0x05, 0x03, 0xE7, 0x03, 0x02, 0x01}) + StringEntry;
    WriteFile(SettingsPath(), foreign);
    TConfigFile store(SettingsPath(), 1000);
    EXPECT_EQ(LoadFault(store), TConfigFault::cfForeignStore);
    EXPECT_NE(lastMessage_.find("999"), std::string::npos) << lastMessage_;
    ASSERT_EQ(store.Entries->Count(), 1);
    EXPECT_EQ(store.Entries->Items(0)->ConfigId, 1000);
    EXPECT_EQ(store.Entries->Items(0)->ConfigType, 3);
    EXPECT_EQ(store.GetString(11, "default"), "default");
    store.Save();
    EXPECT_EQ(ReadFile(SettingsPath() + ".bad"), foreign);

    TConfigFile next(SettingsPath(), 1000);
    next.Load();
    EXPECT_EQ(next.GetString(11, "other"), "default");
}

// A folder at the path fails to load as unreadable. Save must then throw EConfigWriteError and
// leave the folder in place.
TEST_F(ConfigFileTest, AFolderInThePlaceOfTheFileIsNeitherReadNorReplaced)
{
    std::filesystem::create_directory(SettingsPath());
    TConfigFile store(SettingsPath(), 1000);
    EXPECT_EQ(LoadFault(store), TConfigFault::cfUnreadable);
    store.SetString(1, "x");
    EXPECT_THROW(store.Save(), EConfigWriteError);
    EXPECT_TRUE(std::filesystem::is_directory(SettingsPath()));
}

TEST_F(ConfigFileTest, AnUnreadableFileIsNotSavedOver)
{
    // Permission bits do not restrict root, so the file would be readable and the test would not
    // hold.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    WriteFile(SettingsPath(), AllTypes);
    // Mode 0200 lets the owner write but not read, so Load fails and Save must still refuse to
    // replace the file.
    ASSERT_EQ(::chmod(SettingsPath().c_str(), 0200), 0);
    TConfigFile store(SettingsPath(), 1000);
    EXPECT_EQ(LoadFault(store), TConfigFault::cfUnreadable);
    store.SetString(1, "x");
    EXPECT_THROW(store.Save(), EConfigWriteError);
    ::chmod(SettingsPath().c_str(), 0600);
    // Read access is restored first so the file can be compared with what was written.
    EXPECT_EQ(ReadFile(SettingsPath()), AllTypes);
}

// OpenConfigFile builds and loads the store only while the pointer is empty. The file name is the
// folder joined with the base name and extension.
TEST_F(ConfigFileTest, OpenConfigFileMakesAndLoadsTheStoreOnce)
{
    WriteFile(Path("Tikarem.cfd"), AllTypes);
    std::unique_ptr<TConfigFile> store;
    OpenConfigFile(store, ConfigStoreId, Folder(), ConfigFileBaseName, ConfigFileExtension);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->FileName, Folder() + "/Tikarem.cfd");
    EXPECT_EQ(store->StoreId, 1000);
    EXPECT_EQ(store->Entries->Count(), 8);

    TConfigFile* first = store.get();
    // A second call with another id, base name and extension leaves the same object and file name
    // in place.
    OpenConfigFile(store, 7, Folder(), "/Other", ".x");
    EXPECT_EQ(store.get(), first);
    EXPECT_EQ(store->FileName, Folder() + "/Tikarem.cfd");

    store->SetString(11, "changed");
    SaveConfigFile(store.get());
    // Called with a null store, as a call the test continues past.
    SaveConfigFile(nullptr);
    TConfigFile again(Folder() + "/Tikarem.cfd", 1000);
    again.Load();
    EXPECT_EQ(again.GetString(11, "?"), "changed");
}

// The store is placed in the pointer before Load throws. The caller therefore keeps the entries
// read before the fault, such as the string with id 11.
TEST_F(ConfigFileTest, OpenConfigFileLeavesTheStoreInPlaceWhenLoadFails)
{
    WriteFile(Path("Tikarem.cfd"), Bytes({0x03, 0x03, 0xE8, 0x03, 0x02, 0x02}) + StringEntry);
    std::unique_ptr<TConfigFile> store;
    EXPECT_THROW(OpenConfigFile(store, 1000, Folder(), "/Tikarem", ".cfd"), EConfigReadError);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetString(11, "?"), "abc");
}
