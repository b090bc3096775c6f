// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarv::test {

// Writes compound files (the container of .xls workbooks) for tests and
// benchmarks, with any directory tree the caller links up, so that damaged
// or hostile layouts can be made as easily as ordinary ones, and tells where
// each structure landed so that a test can change it in place afterwards.
inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;

struct CompoundEntry {
    std::string name;       // ASCII
    std::uint8_t kind = 2;  // 1 storage, 2 stream, 5 root (entry 0 only)
    std::string content;    // streams only
    std::uint32_t left = kNoEntry, right = kNoEntry, child = kNoEntry;
};

struct CompoundLayout {
    std::string bytes;
    std::uint32_t sectorSize = 512;
    std::vector<std::uint32_t> fatSectors;
    std::vector<std::uint32_t> difatSectors;
    std::vector<std::uint32_t> directorySectors;
    std::vector<std::uint32_t> miniFatSectors;
    std::vector<std::uint32_t> streamStart;  // per entry; mini sector numbers for small streams

    std::size_t sectorOffset(std::uint32_t sector) const { return (std::size_t{sector} + 1) * sectorSize; }
    // Byte offset of the allocation table's entry for `sector`.
    std::size_t fatEntryOffset(std::uint32_t sector) const;
    std::size_t miniFatEntryOffset(std::uint32_t miniSector) const;
    std::size_t entryOffset(std::uint32_t entry) const;
    std::uint32_t read32(std::size_t at) const;
    void write32(std::size_t at, std::uint32_t value);
};

// Entry 0 must be the root (kind 5). Streams under 4096 bytes go to the mini
// stream. `sectorShift` 9 writes version 3 (512-byte sectors), 12 version 4.
CompoundLayout writeCompoundFile(const std::vector<CompoundEntry>& entries, unsigned sectorShift = 9);

// Links the entries `members` as a balanced tree in the format's name order
// and returns the index of its top (kNoEntry when there are none).
std::uint32_t linkBalanced(std::vector<CompoundEntry>& entries, std::vector<std::uint32_t> members);

// A compound file holding the streams `parts` (name, content) at root level.
std::string makeCompoundFile(const std::vector<std::pair<std::string, std::string>>& parts, unsigned sectorShift = 9);

// Large directories around a stream "Workbook" holding `workbook`:
// `count` storages, each the only child of the one before, the first beside
// the workbook at root level, or with the workbook below the last;
CompoundLayout deepDirectory(const std::string& workbook, std::size_t count, bool workbookAtTheBottom = false);
// the workbook at the end of `count` root-level siblings, each the right one
// of the one before;
CompoundLayout siblingChain(const std::string& workbook, std::size_t count);
// the workbook among `count` other root-level streams in a balanced tree.
CompoundLayout balancedDirectory(const std::string& workbook, std::size_t count);

}  // namespace quarv::test
