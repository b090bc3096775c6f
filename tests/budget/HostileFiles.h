// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarv::test {

// A zip part whose content is `head`, then `unit` repeated `repeats` times,
// then `tail`: generated while it is compressed, so that a part of a
// gigabyte costs the test no memory.
struct GeneratedPart {
    std::string name;
    std::string head;
    std::string unit;
    std::uint64_t repeats = 0;
    std::string tail;
};

// Writes a zip archive of `parts` (deflated at the fastest level) to `path`.
void writeZip(const std::string& path, const std::vector<GeneratedPart>& parts);

// The parts of an .xlsx whose only sheet is `sheet` (the whole worksheet part)
// and, when `strings` has a name, whose shared strings part is `strings`.
std::vector<GeneratedPart> xlsxParts(GeneratedPart sheet, GeneratedPart strings = {});

// The parts of an .ods whose first table's content is `table` (the part's
// name is set here).
std::vector<GeneratedPart> odsParts(GeneratedPart table);

}  // namespace quarv::test
