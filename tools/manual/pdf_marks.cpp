/*
 * Appends bookmarks and link annotations to an in-memory PDF as an incremental update, without
 * touching its existing bytes. AddPdfMarks reads the last trailer and the catalog and page tree it
 * points to, using NumberAfter and ObjectBody, and lists the page objects. TUpdate hands out
 * object numbers from the old /Size and collects new or replacing object bodies; PutLevel fills it
 * with outline items and links are added beside them. TUpdate::Text then serializes everything
 * with its own cross-reference section and a trailer whose /Prev leads back to the old one. Every
 * failure returns before `pdf` is changed.
 */
#include "pdf_marks.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>

namespace {

// Finds `key` at or after `from`, skips spaces and line breaks, and parses a decimal number:
// "/Root 12 0 R" with key "/Root" gives 12. Returns nullopt if the key is absent or no digits
// follow.
std::optional<long> NumberAfter(const std::string& text, const std::string& key, std::size_t from = 0)
{
    const std::size_t at = text.find(key, from);
    if (at == std::string::npos)
        return std::nullopt;
    std::size_t begin = at + key.size();
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\n' || text[begin] == '\r'))
        ++begin;
    long value = 0;
    const auto [end, error] = std::from_chars(text.data() + begin, text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() + begin)
        return std::nullopt;
    return value;
}

// The text between "N 0 obj" and "endobj" of the object's last version.
std::optional<std::string> ObjectBody(const std::string& pdf, long number)
{
    // The leading newline keeps "12 0 obj" from matching inside "112 0 obj". rfind takes the last
    // copy, so an object replaced by an earlier update is read in its newest version.
    const std::string head = "\n" + std::to_string(number) + " 0 obj";
    const std::size_t at = pdf.rfind(head);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t begin = at + head.size();
    const std::size_t end = pdf.find("endobj", begin);
    if (end == std::string::npos)
        return std::nullopt;
    return pdf.substr(begin, end - begin);
}

// Two decimals, as PDF coordinates are written here: 841.889 becomes "841.89".
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A hex string with the byte order mark FEFF and then four hex digits per UTF-16 unit: u"Ab" gives
// "<FEFF00410062>".
std::string Utf16Text(const std::u16string& text)
{
    std::string hex = "<FEFF";
    char unit[8];
    for (const char16_t c : text) {
        std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(c));
        hex += unit;
    }
    return hex + ">";
}

// Object numbers start at the old /Size, so new objects never collide with existing ones. Put with
// an existing number, such as the catalog's, makes the update a new version of that object. The
// map keeps the objects sorted by number.
class TUpdate {
public:
    explicit TUpdate(long firstFree) : next_(firstFree) {}
    long New() { return next_++; }
    void Put(long number, std::string body) { objects_[number] = std::move(body); }
    // One past the highest number handed out, which is what the trailer's /Size needs.
    long Size() const { return next_; }

    // The objects, their cross-reference section and trailer, to append to
    // a file of `offset` bytes.
    std::string Text(std::size_t offset, const std::string& trailer) const
    {
        std::string text;
        std::map<long, std::size_t> at;
        for (const auto& [number, body] : objects_) {
            // The offset is recorded before the object is appended, so it points at its "N 0 obj"
            // line.
            at[number] = offset + text.size();
            text += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        }
        const std::size_t xref = offset + text.size();
        text += "xref\n";
        // Groups consecutive numbers into subsections: objects 3, 40, 41 and 42 give "3 1" with
        // one entry, then "40 3" with three.
        for (auto run = at.begin(); run != at.end();) {
            auto end = run;
            long last = run->first;
            while (std::next(end) != at.end() && std::next(end)->first == last + 1)
                last = (++end)->first;
            text += std::to_string(run->first) + " " + std::to_string(last - run->first + 1) + "\n";
            for (auto entry = run; entry != std::next(end); ++entry) {
                char line[24];
                // Each entry is exactly 20 bytes: a ten-digit offset, generation 00000, "n", a
                // space and a newline.
                std::snprintf(line, sizeof line, "%010zu 00000 n \n", entry->second);
                text += line;
            }
            run = std::next(end);
        }
        // startxref gives the byte offset of the "xref" line written above.
        text += "trailer\n<<\n" + trailer + "\n>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return text;
    }

private:
    long next_;
    std::map<long, std::string> objects_;
};

// The page is given by its object reference; the null left and zoom leave the viewer's values.
// Callers check place.Page against `pages` first.
std::string Destination(const std::vector<long>& pages, const TPdfPlace& place)
{
    return "[" + std::to_string(pages[static_cast<std::size_t>(place.Page)]) + " 0 R /XYZ null " +
           Number(place.Y) + " null]";
}

// Writes the items of one level; returns their first and last object and
// the count of all items below the parent.
struct TLevel {
    long First = 0, Last = 0;
    int Count = 0;
};

TLevel PutLevel(TUpdate& update, const std::vector<TPdfBookmark>& items, long parent,
                const std::vector<long>& pages)
{
    // All numbers of a level are taken before any child is written, so each item can name its
    // siblings in /Prev and /Next. Children get numbers after all their siblings.
    std::vector<long> numbers;
    for (std::size_t i = 0; i < items.size(); ++i)
        numbers.push_back(update.New());
    // Count is the number of items on this level only: three chapters give 3, whatever sections
    // they hold.
    TLevel level{numbers.empty() ? 0 : numbers.front(), numbers.empty() ? 0 : numbers.back(),
                 static_cast<int>(items.size())};
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string body = "<<\n/Title " + Utf16Text(items[i].Title) + "\n/Parent " + std::to_string(parent) +
                           " 0 R\n/Dest " + Destination(pages, items[i].Target);
        if (i > 0)
            body += "\n/Prev " + std::to_string(numbers[i - 1]) + " 0 R";
        if (i + 1 < items.size())
            body += "\n/Next " + std::to_string(numbers[i + 1]) + " 0 R";
        if (!items[i].Children.empty()) {
            const TLevel below = PutLevel(update, items[i].Children, numbers[i], pages);
            // Negative: the chapter's sections start closed.
            body += "\n/First " + std::to_string(below.First) + " 0 R\n/Last " + std::to_string(below.Last) +
                    " 0 R\n/Count -" + std::to_string(below.Count);
        }
        update.Put(numbers[i], body + "\n>>");
    }
    return level;
}

} // namespace

bool AddPdfMarks(std::string& pdf, const std::vector<TPdfBookmark>& outline,
                 const std::vector<TPdfLink>& links, std::string& reason)
{
    // The last trailer, and the startxref after it, belong to the newest cross-reference section;
    // that offset becomes the new /Prev.
    const std::size_t trailerAt = pdf.rfind("trailer");
    const std::optional<long> xref =
        NumberAfter(pdf, "startxref", trailerAt == std::string::npos ? 0 : trailerAt);
    if (trailerAt == std::string::npos || !xref) {
        reason = "no cross-reference table and trailer at the end";
        return false;
    }
    const std::string trailer = pdf.substr(trailerAt);
    const std::optional<long> size = NumberAfter(trailer, "/Size");
    const std::optional<long> root = NumberAfter(trailer, "/Root");
    const std::optional<long> info = NumberAfter(trailer, "/Info");
    const std::optional<std::string> catalog = root ? ObjectBody(pdf, *root) : std::nullopt;
    // A catalog that already mentions /Outlines is refused, as a second /Outlines entry would be
    // added to it.
    if (!size || !catalog || catalog->find("/Outlines") != std::string::npos) {
        reason = "no catalog, or one that has an outline already";
        return false;
    }
    const std::optional<long> pagesNumber = NumberAfter(*catalog, "/Pages");
    const std::optional<std::string> pagesBody = pagesNumber ? ObjectBody(pdf, *pagesNumber) : std::nullopt;
    if (!pagesBody || pagesBody->find("/Kids") == std::string::npos) {
        reason = "no page tree";
        return false;
    }
    std::vector<long> pages;
    {
        // The references between /Kids' brackets, in order, so pages[i] is the object number of
        // page i (from 0).
        const std::size_t begin = pagesBody->find('[', pagesBody->find("/Kids"));
        const std::size_t end = pagesBody->find(']', begin);
        const std::string kids = pagesBody->substr(begin + 1, end - begin - 1);
        static const std::regex reference(R"((\d+)\s+0\s+R)");
        for (auto match = std::sregex_iterator(kids.begin(), kids.end(), reference);
             match != std::sregex_iterator(); ++match)
            pages.push_back(std::stol((*match)[1]));
    }
    auto valid = [&](const TPdfPlace& place) {
        return place.Page >= 0 && static_cast<std::size_t>(place.Page) < pages.size();
    };
    // All targets are checked before anything is written. Only two levels are accepted: a section
    // with children of its own is refused.
    for (const TPdfBookmark& chapter : outline) {
        bool ok = valid(chapter.Target);
        for (const TPdfBookmark& section : chapter.Children)
            ok = ok && valid(section.Target) && section.Children.empty();
        if (!ok) {
            reason = "a bookmark leads to a page the file does not have";
            return false;
        }
    }

    TUpdate update(*size);
    // The links, collected per page into new versions of its annotation array.
    std::map<long, std::vector<long>> annotations; // the array's object: the new links
    for (const TPdfLink& link : links) {
        // The link's own page is wrapped in a TPdfPlace to reuse the same range check.
        if (!valid(link.Target) || !valid({link.Page, 0})) {
            reason = "a link lies on or leads to a page the file does not have";
            return false;
        }
        const std::optional<std::string> page = ObjectBody(pdf, pages[static_cast<std::size_t>(link.Page)]);
        // /Annots has to be an indirect reference; an inline array gives no number here and the
        // page is refused.
        const std::optional<long> array = page ? NumberAfter(*page, "/Annots") : std::nullopt;
        const std::optional<std::string> arrayBody = array ? ObjectBody(pdf, *array) : std::nullopt;
        if (!arrayBody || arrayBody->find('[') == std::string::npos) {
            reason = "a page without an annotation array of its own";
            return false;
        }
        const long number = update.New();
        update.Put(number, "<<\n/Type /Annot\n/Subtype /Link\n/Rect [" + Number(link.Left) + " " +
                               Number(link.Bottom) + " " + Number(link.Right) + " " + Number(link.Top) +
                               "]\n/Border [0 0 0]\n/Dest " + Destination(pages, link.Target) + "\n>>");
        // Links are grouped per array, so that several links on one page extend their array once.
        annotations[*array].push_back(number);
    }
    for (const auto& [array, added] : annotations) {
        // Every key was found by ObjectBody in the loop above, so this body is present.
        std::string body = *ObjectBody(pdf, array);
        std::string more;
        for (const long number : added)
            more += " " + std::to_string(number) + " 0 R";
        // Inserted before the last ']': "[5 0 R]" with link 30 becomes "[5 0 R 30 0 R ]".
        body.insert(body.rfind(']'), more + " ");
        update.Put(array, body);
    }

    std::string newCatalog = *catalog;
    if (!outline.empty()) {
        const long outlines = update.New();
        const TLevel top = PutLevel(update, outline, outlines, pages);
        // The /Outlines object's number was taken before its items', but it is written after them,
        // once their first and last are known.
        update.Put(outlines, "<<\n/Type /Outlines\n/First " + std::to_string(top.First) + " 0 R\n/Last " +
                                 std::to_string(top.Last) + " 0 R\n/Count " + std::to_string(top.Count) +
                                 "\n>>");
        // Inserted before the catalog's last ">>", so that the entries land inside its dictionary.
        newCatalog.insert(newCatalog.rfind(">>"),
                          "/Outlines " + std::to_string(outlines) + " 0 R\n/PageMode /UseOutlines\n");
    }
    // The catalog is rewritten even with no outline, then unchanged.
    update.Put(*root, newCatalog);

    std::string trailerText =
        "/Size " + std::to_string(update.Size()) + "\n/Root " + std::to_string(*root) + " 0 R";
    if (info)
        trailerText += "\n/Info " + std::to_string(*info) + " 0 R";
    // /Prev chains the new section back to the previous one, so readers still find every old
    // object.
    trailerText += "\n/Prev " + std::to_string(*xref);
    // The appended objects have to start on a new line, which is also what ObjectBody's newline
    // anchor looks for.
    if (!pdf.empty() && pdf.back() != '\n')
        pdf += '\n';
    // The size is taken after the newline, so that the offsets in the new section match the bytes.
    pdf += update.Text(pdf.size(), trailerText);
    return true;
}
