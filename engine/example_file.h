// The example file reader and its probes.
//
// An example file is text, one item per line, in one of two layouts: the long
// layout (<EXAMPLE ...> with keyed attributes) and the compact layout
// (<EXAMPLES ...> with comma lists). Keys match in any letter case.
#pragma once

#include <cstdint>
#include <string>

#include "midi_object.h"
#include "text_lines.h"

// No example file comes near this size; a larger one is refused unread.
inline constexpr uint64_t MaxExampleFileBytes = MaxTextFileBytes;

// Why the file cannot be read as an example file (TextFileProblem); empty
// when it can.
inline std::string ExampleFileProblem(const std::string& fileName) { return TextFileProblem(fileName); }

// Appends the file's examples to the set. A missing file adds nothing. A
// file that cannot be read (ExampleFileProblem) raises std::runtime_error. A
// malformed number raises EConvertError; the examples completed before that
// line stay in the set, the one being read is dropped.
void ReadExampleFile(const std::string& fileName, TExampleSet& examples);

// The tempo of the file's first tempo event, or DefaultTempo.
int32_t FileTempo(const std::string& fileName);
// Whether a loop start is followed, later in the file, by a loop end.
bool FileHasLoop(const std::string& fileName);

// The tempo of the first tempo event of a loaded example, or DefaultTempo
// (also for an index that names no example).
int32_t ExampleTempo(const TExampleSet& examples, int32_t index);
// The number of events of a loaded example, or 0 for an index that names none.
int32_t EventCount(const TExampleSet& examples, int32_t index);
