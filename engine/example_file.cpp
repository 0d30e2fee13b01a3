#include "example_file.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "midi_message.h"
#include "text_lines.h"
#include "util/Vop_tool.h"

namespace {

enum class Layout { Undecided, Long, Compact };
enum class Item { None, Note, Tempo, Blink, Loop, End };

constexpr std::string_view LongHeader = "<EXAMPLE ";
constexpr std::string_view CompactHeader = "<EXAMPLES ";
constexpr std::string_view EndText = "</EXAMPLE";

struct LayoutTexts {
    std::string_view header, note, tempo, blink, loop;
};

// Keys and recognising texts end with their double quote.
constexpr LayoutTexts LongTexts{LongHeader, "  <NOTE TICKER=\"", "  <TEMPO TICKER=\"", "  <BLINK TICKER=\"",
                                "  <LOOP TICKER=\""};
constexpr LayoutTexts CompactTexts{CompactHeader, "<N=\"", "<T=\"", "<B=\"", "<L=\""};
// A compact item's numbers follow its recognising text, which is this long for every item.
constexpr std::size_t CompactLead = CompactTexts.note.size();

// An item that gives no status reads as a note off; the loop probe reads a
// loop line without a status as neither start nor end.
constexpr int32_t DefaultStatus = StatusNoteOff;
constexpr int32_t NoStatus = 0;

const LayoutTexts& TextsOf(Layout layout) { return layout == Layout::Long ? LongTexts : CompactTexts; }

bool Contains(std::string_view line, std::string_view text)
{
    return line.find(text) != std::string_view::npos;
}

// A line with both headers decides for the long layout.
Layout DetectLayout(std::string_view line)
{
    Layout layout = Layout::Undecided;
    if (Contains(line, CompactHeader))
        layout = Layout::Compact;
    if (Contains(line, LongHeader))
        layout = Layout::Long;
    return layout;
}

// When a line holds several recognising texts, the later item wins. Every
// text holds a '<', so only the places of that character are looked at.
Item Classify(const LayoutTexts& texts, std::string_view line)
{
    // The long layout's texts begin with two blanks before their '<'.
    const std::size_t lead = texts.note.find('<');
    auto at = [&](std::size_t angle, std::string_view text) {
        return angle >= lead && line.substr(angle - lead).starts_with(text);
    };
    Item item = Item::None;
    for (std::size_t angle = line.find('<'); angle != std::string_view::npos;
         angle = line.find('<', angle + 1)) {
        if (line.substr(angle).starts_with(EndText))
            return Item::End;
        if (at(angle, texts.loop))
            item = Item::Loop;
        else if (at(angle, texts.blink) && item != Item::Loop)
            item = Item::Blink;
        else if (at(angle, texts.tempo) && (item == Item::None || item == Item::Note))
            item = Item::Tempo;
        else if (at(angle, texts.note) && item == Item::None)
            item = Item::Note;
    }
    return item;
}

// Reads tick, status, key and value in the order of the layout; items without
// a key or value read it as 0.
TMIDIObject ReadLongEvent(Item item, std::string& line)
{
    std::string_view tickKey = "TICKER=\"";
    if (item == Item::Tempo)
        tickKey = LongTexts.tempo;
    else if (item == Item::Blink)
        tickKey = LongTexts.blink;
    int32_t tick = TakeNumberUpper(tickKey, line, 0);
    int32_t status = TakeNumberUpper("STATUS=\"", line, DefaultStatus);
    int32_t key = item == Item::Loop ? 0 : TakeNumberUpper("KEY=\"", line, 0);
    int32_t value = item == Item::Note || item == Item::Blink ? TakeNumberUpper("VALUE=\"", line, 0) : 0;
    return TMIDIObject(tick, status, key, value);
}

TMIDIObject ReadCompactEvent(Item item, std::string_view line)
{
    line.remove_prefix(std::min(CompactLead, line.size()));
    int32_t tick = TakeNextNumber(line, 0);
    int32_t status = TakeNextNumber(line, DefaultStatus);
    int32_t key = item == Item::Loop ? 0 : TakeNextNumber(line, 0);
    int32_t value = item == Item::Note || item == Item::Blink ? TakeNextNumber(line, 0) : 0;
    return TMIDIObject(tick, status, key, value);
}

// The probes: tick and status of a tempo or loop line, as the layout reads them.
int32_t ReadProbeStatus(Layout layout, std::string& line, int32_t statusDefault)
{
    if (layout == Layout::Long) {
        TakeNumberUpper("TICKER=\"", line, 0);
        return TakeNumberUpper("STATUS=\"", line, statusDefault);
    }
    line.erase(0, CompactLead);
    TakeNextNumber(line, 0);
    return TakeNextNumber(line, statusDefault);
}

// Walks the upper-cased lines of a file once its layout is decided; the line
// that decides the layout is not handed on. Returns false for a missing file.
template <class OnLine>
bool ForEachDecidedLine(const std::string& fileName, OnLine onLine)
{
    TUpperLines lines;
    if (!lines.Open(fileName))
        return false;
    Layout layout = Layout::Undecided;
    std::string line;
    while (lines.Next(line)) {
        if (layout == Layout::Undecided)
            layout = DetectLayout(line);
        else if (!onLine(layout, line))
            break;
    }
    return true;
}

} // namespace

void ReadExampleFile(const std::string& fileName, TExampleSet& examples)
{
    TUpperLines lines;
    if (!lines.Open(fileName))
        return;
    Layout layout = Layout::Undecided;
    std::unique_ptr<TExample> open;
    std::string line;
    while (lines.Next(line)) {
        if (layout == Layout::Undecided) {
            layout = DetectLayout(line);
            if (layout != Layout::Undecided && line.starts_with(TextsOf(layout).header))
                open = std::make_unique<TExample>();
            continue;
        }
        const LayoutTexts& texts = TextsOf(layout);
        if (line.starts_with(texts.header)) {
            if (open)
                examples.Add(std::move(open));
            open = std::make_unique<TExample>();
            continue;
        }
        if (!open)
            continue;
        Item item = Classify(texts, line);
        if (item == Item::None)
            continue;
        if (item == Item::End) {
            examples.Add(std::move(open));
            continue;
        }
        TMIDIObject event = layout == Layout::Long ? ReadLongEvent(item, line) : ReadCompactEvent(item, line);
        open->Add(std::make_unique<TMIDIObject>(event));
    }
    if (open)
        examples.Add(std::move(open));
}

int32_t FileTempo(const std::string& fileName)
{
    int32_t tempo = DefaultTempo;
    ForEachDecidedLine(fileName, [&](Layout layout, std::string& line) {
        if (!Contains(line, TextsOf(layout).tempo))
            return true;
        if (ReadProbeStatus(layout, line, DefaultStatus) != StatusTempo)
            return true;
        tempo = layout == Layout::Long ? TakeNumberUpper("KEY=\"", line, DefaultTempo)
                                       : TakeNextNumber(line, DefaultTempo);
        return false;
    });
    return tempo;
}

bool FileHasLoop(const std::string& fileName)
{
    bool started = false;
    bool hasLoop = false;
    ForEachDecidedLine(fileName, [&](Layout layout, std::string& line) {
        if (!Contains(line, TextsOf(layout).loop))
            return true;
        int32_t status = ReadProbeStatus(layout, line, NoStatus);
        if (status == StatusLoopStart)
            started = true;
        else if (status == StatusLoopEnd && started)
            hasLoop = true;
        return !hasLoop;
    });
    return hasLoop;
}

int32_t ExampleTempo(const TExampleSet& examples, int32_t index)
{
    if (index < 0 || index >= examples.Count() || !examples[index])
        return DefaultTempo;
    for (const auto& event : *examples[index])
        if (event && event->Status == StatusTempo)
            return event->Key;
    return DefaultTempo;
}

int32_t EventCount(const TExampleSet& examples, int32_t index)
{
    if (index < 0 || index >= examples.Count() || !examples[index])
        return 0;
    return examples[index]->Count();
}
