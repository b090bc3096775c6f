// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarv::sheet {

// A compound file (the container of .xls workbooks) over bytes held in
// memory, which must outlive it. The constructor checks the header, reads the
// sector allocation table (through its index, the header's list and the chain
// of index sectors), the mini table and the entries directly below the root;
// any damage raises VbError 321 with a description. Nothing recurses and
// nothing is read twice: every chain is followed with a bitmap of the sectors
// already taken, so a loop or a sector past the end is found in one pass, and
// the directory tree is walked with an explicit stack that visits each entry
// at most once. Sizes are checked against the file before anything is
// allocated for them.
class CompoundFile {
public:
    enum class Kind : std::uint8_t { Storage = 1, Stream = 2 };

    struct Entry {
        std::string name;  // UTF-8
        Kind kind = Kind::Stream;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    explicit CompoundFile(std::string_view bytes);

    // The storages and streams directly below the root, in the directory's
    // order (by name length, then name).
    const std::vector<Entry>& rootEntries() const noexcept { return root_; }

    // The entry at root level named `name`, compared without regard to the
    // letter case of A-Z; null when there is none.
    const Entry* findRootEntry(std::string_view name) const noexcept;

    // The bytes of a stream. Raises VbError 321 when it is larger than
    // `maxBytes` or than the file (before reading anything), or when its
    // sectors cannot be read.
    std::string readStream(const Entry& entry, std::uint64_t maxBytes) const;

    std::uint32_t sectorSize() const noexcept { return sectorSize_; }

private:
    void readHeader();
    void readAllocationTable();
    void readMiniTable();
    void readRootEntries();

    std::string_view sector(std::uint32_t index) const noexcept;
    std::string_view directoryEntry(std::uint32_t index) const noexcept;
    // `sectors` of the table: each FAT or mini FAT sector as 32-bit entries.
    std::vector<std::uint32_t> tableOf(const std::vector<std::uint32_t>& sectors, std::uint32_t keep) const;

    std::string_view bytes_;
    std::uint32_t sectorShift_ = 9;
    std::uint32_t sectorSize_ = 512;
    std::uint32_t sectorCount_ = 0;  // sectors after the header, the last one maybe partial
    std::uint32_t majorVersion_ = 3;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> miniFat_;
    std::vector<std::uint32_t> directory_;   // sectors of the directory
    std::vector<std::uint32_t> miniStream_;  // sectors of the mini stream
    std::uint64_t miniStreamSize_ = 0;
    std::vector<Entry> root_;
};

}  // namespace quarv::sheet
