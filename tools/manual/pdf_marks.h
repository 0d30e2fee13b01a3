// Bookmarks and internal links for a PDF that has none: appended to the file
// as an incremental update (a new version of the catalog with an outline, of
// the pages' annotation arrays with link annotations, and a cross-reference
// section of its own), so the bytes written before stay as they are. Plain
// C++; it reads the classic cross-reference table and trailer that Qt's PDF
// writer makes, with every page's /Annots an indirect array.
#pragma once

#include <string>
#include <vector>

// A place in the document: a page (from 0) and a height on it in points
// from the page's foot, as PDF counts.
struct TPdfPlace {
    int Page = 0;
    double Y = 0;
};

struct TPdfBookmark {
    std::u16string Title;
    TPdfPlace Target;
    std::vector<TPdfBookmark> Children;
};

struct TPdfLink {
    int Page = 0;                        // where the link is, from 0
    double Left, Bottom, Right, Top = 0; // its rectangle in points
    TPdfPlace Target;
};

// Appends the outline and the links to `pdf`. False, with the reason, for a
// file whose structure is not the one described above; `pdf` is then as it
// was.
bool AddPdfMarks(std::string& pdf, const std::vector<TPdfBookmark>& outline,
                 const std::vector<TPdfLink>& links, std::string& reason);
