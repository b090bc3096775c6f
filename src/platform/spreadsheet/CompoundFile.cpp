// SPDX-License-Identifier: MIT
#include "CompoundFile.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "LittleEndian.h"
#include "Readers.h"
#include "text/Unicode.h"

namespace quarv::sheet {

namespace {

// The bytes a compound file must start with, checked by both hasSignature() and readHeader().
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderBytes = 512;
constexpr std::size_t kHeaderIndexEntries = 109;  // allocation table sectors listed in the header
constexpr std::size_t kEntryBytes = 128;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint64_t kMiniStreamCutoff = 4096;
// Sector numbers above this are marks rather than sectors, which is why readHeader() caps
// sectorCount_ at this plus one.
constexpr std::uint32_t kLastRegularSector = 0xFFFFFFF9u;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

[[noreturn]] void damaged(const std::string& what) {
    failFormat("The .xls workbook's container is damaged (" + what + ").");
}

// Rounds up: 1000 bytes in 512-byte sectors need 2, and 0 bytes need none.
std::uint64_t sectorsFor(std::uint64_t bytes, std::uint64_t sectorSize) noexcept {
    return bytes / sectorSize + (bytes % sectorSize != 0 ? 1 : 0);
}

// Sector numbers of a chain through `table`, whose entries are the sectors
// 0..table.size()-1. With `want` set, exactly that many sectors (a stream of
// known size), else up to the end-of-chain mark. A sector taken twice, one
// outside the table or an early end raise the error naming `what`.
std::vector<std::uint32_t> followChain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                       std::optional<std::uint64_t> want, const char* what) {
    std::vector<std::uint32_t> sectors;
    // Checking `want` against the table before reserving keeps a huge claimed size from allocating
    // anything. No chain can outgrow the table either, since each sector can be taken only once.
    if (want && *want > table.size()) damaged(std::string("the ") + what + " is larger than the file");
    if (want) sectors.reserve(static_cast<std::size_t>(*want));
    std::vector<bool> taken(table.size());
    std::uint32_t at = start;
    // With `want` set, the loop stops after that many sectors without looking at the last one's
    // link, and an end-of-chain mark met earlier is damage. Without `want`, the mark ends the
    // chain, and a chain that starts at the mark gives no sectors.
    while (!want || sectors.size() < *want) {
        if (at == kEndOfChain && !want) break;
        if (at == kEndOfChain || at == kFreeSector) damaged(std::string("the chain of the ") + what + " ends early");
        if (at >= table.size()) damaged(std::string("a sector of the ") + what + " lies past the end of the file");
        if (taken[at]) damaged(std::string("the chain of the ") + what + " loops");
        taken[at] = true;
        sectors.push_back(at);
        at = table[at];
    }
    return sectors;
}

// Only ASCII a-z fold to A-Z; every other byte, including those of multi-byte UTF-8 characters,
// must match exactly.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace

bool CompoundFile::hasSignature(std::string_view bytes) noexcept {
    return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

CompoundFile::CompoundFile(std::string_view bytes) : bytes_(bytes) {
    readHeader();
    readAllocationTable();
    readRootEntries();
}

void CompoundFile::readHeader() {
    if (bytes_.size() < kHeaderBytes) damaged("the file is shorter than its header");
    if (std::memcmp(bytes_.data(), kSignature, sizeof kSignature) != 0) damaged("no compound file signature");
    // The 512-byte check above comes first, so the header fields read from here on lie inside the
    // bytes.
    majorVersion_ = u16(bytes_, 0x1A);
    if (majorVersion_ != 3 && majorVersion_ != 4) damaged("unknown version " + std::to_string(majorVersion_));
    if (u16(bytes_, 0x1C) != 0xFFFE) damaged("unknown byte order");
    sectorShift_ = u16(bytes_, 0x1E);
    if (sectorShift_ != 9 && sectorShift_ != 12) damaged("sectors of 2^" + std::to_string(sectorShift_) + " bytes");
    if (u16(bytes_, 0x20) != 6) damaged("mini sectors other than 64 bytes");
    // Only shifts 9 and 12 pass, so sectors are 512 or 4096 bytes.
    sectorSize_ = 1u << sectorShift_;
    // The header takes the whole first sector, so sectors are counted after it, the last perhaps
    // partial. A 1,049,088-byte file with 512-byte sectors holds 2048.
    const std::uint64_t afterHeader = bytes_.size() > sectorSize_ ? bytes_.size() - sectorSize_ : 0;
    sectorCount_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(sectorsFor(afterHeader, sectorSize_), std::uint64_t{kLastRegularSector} + 1));
}

std::string_view CompoundFile::sector(std::uint32_t index) const noexcept {
    // Sector n starts n + 1 sectors into the file. A start at or past the end gives an empty view,
    // and a final sector cut short gives only what is there.
    const std::uint64_t at = (std::uint64_t{index} + 1) << sectorShift_;
    if (at >= bytes_.size()) return {};
    return bytes_.substr(static_cast<std::size_t>(at), sectorSize_);
}

std::vector<std::uint32_t> CompoundFile::tableOf(const std::vector<std::uint32_t>& sectors, std::uint32_t keep) const {
    const std::uint32_t perSector = sectorSize_ / 4;
    std::vector<std::uint32_t> table;
    // Reserves at most `keep` entries, so a long sector list cannot make it allocate beyond the
    // count the caller allows.
    table.reserve(std::min<std::uint64_t>(std::uint64_t{perSector} * sectors.size(), keep));
    for (std::uint32_t s : sectors) {
        const std::string_view data = sector(s);
        for (std::uint32_t i = 0; i < perSector && table.size() < keep; ++i) {
            // A table sector cut short by the end of the file reads as free.
            table.push_back(std::size_t{i} * 4 + 4 <= data.size() ? u32(data, std::size_t{i} * 4) : kFreeSector);
        }
    }
    return table;
}

void CompoundFile::readAllocationTable() {
    const std::uint32_t fatSectors = u32(bytes_, 0x2C);
    // Each table sector must be a sector of the file, so a larger count is damage, found before
    // anything is reserved for it.
    if (fatSectors > sectorCount_) damaged("its allocation table claims more sectors than the file has");
    std::vector<std::uint32_t> fatList;
    fatList.reserve(fatSectors);
    for (std::size_t i = 0; i < kHeaderIndexEntries && fatList.size() < fatSectors; ++i) {
        fatList.push_back(u32(bytes_, 0x4C + i * 4));
    }
    // The rest of the list lives in a chain of index sectors, each ending
    // with the number of the next.
    const std::uint32_t perIndexSector = sectorSize_ / 4 - 1;
    // With 512-byte sectors, each index sector lists 127 table sectors.
    std::vector<bool> taken(sectorCount_);
    std::uint32_t at = u32(bytes_, 0x44);
    while (fatList.size() < fatSectors) {
        if (at >= sectorCount_) damaged("the index of its allocation table ends early or lies past the end");
        if (taken[at]) damaged("the index of its allocation table loops");
        taken[at] = true;
        const std::string_view data = sector(at);
        // A partial index sector is refused outright, unlike table sectors, which tableOf() reads
        // as free where cut short.
        if (data.size() < sectorSize_) damaged("the index of its allocation table is cut short");
        for (std::uint32_t i = 0; i < perIndexSector && fatList.size() < fatSectors; ++i) {
            fatList.push_back(u32(data, std::size_t{i} * 4));
        }
        at = u32(data, std::size_t{perIndexSector} * 4);
    }
    for (std::uint32_t s : fatList) {
        if (s >= sectorCount_) damaged("a sector of its allocation table lies past the end of the file");
    }
    // Keeps exactly sectorCount_ entries, one per sector of the file, so followChain's bound on
    // the table is a bound on the file.
    fat_ = tableOf(fatList, sectorCount_);
}

std::string_view CompoundFile::directoryEntry(std::uint32_t index) const noexcept {
    const std::uint32_t perSector = sectorSize_ / kEntryBytes;
    // Entry i lies in directory sector i / perSector at slot i % perSector. With 512-byte sectors,
    // entry 9 is the second entry of the third directory sector; an entry cut short gives an empty
    // view.
    const std::string_view data = sector(directory_[index / perSector]);
    const std::size_t at = std::size_t{index % perSector} * kEntryBytes;
    return at + kEntryBytes <= data.size() ? data.substr(at, kEntryBytes) : std::string_view{};
}

void CompoundFile::readRootEntries() {
    directory_ = followChain(fat_, u32(bytes_, 0x30), std::nullopt, "directory");
    const std::uint64_t entryCount = std::uint64_t{directory_.size()} * (sectorSize_ / kEntryBytes);
    if (entryCount == 0) damaged("it has no directory");
    const std::string_view rootEntry = directoryEntry(0);
    // Emptiness is checked first so that reading the kind byte stays inside the view.
    if (rootEntry.empty() || rootEntry[0x42] != 5) damaged("its directory does not start with the root");
    // The mini stream's size is read from the root entry: 32 bits in version 3, 64 in version 4.
    miniStreamSize_ = majorVersion_ == 3 ? u32(rootEntry, 0x78) : u64(rootEntry, 0x78);

    // In-order walk of the root's tree of children (left, entry, right).
    // Each entry is taken once: an entry reached again means a loop.
    std::vector<bool> taken(static_cast<std::size_t>(entryCount));
    // The root is marked taken, so a link back to it counts as a loop.
    taken[0] = true;
    std::vector<std::uint32_t> pending;
    auto take = [&](std::uint32_t index) -> std::string_view {
        if (index >= entryCount) damaged("a directory entry lies past the end of the directory");
        if (taken[index]) damaged("its directory tree loops");
        taken[index] = true;
        const std::string_view entry = directoryEntry(index);
        if (entry.empty()) damaged("a directory entry is cut short");
        const auto kind = static_cast<unsigned char>(entry[0x42]);
        // Only storages (1) and streams (2) may hang below the root; any other kind reached in the
        // tree is damage.
        if (kind != 1 && kind != 2) damaged("its directory tree reaches an entry of kind " + std::to_string(kind));
        pending.push_back(index);
        return entry;
    };
    std::uint32_t next = u32(rootEntry, 0x4C);
    // Left links (0x44) are followed down, pushing each entry taken. The entry popped is the
    // leftmost not yet emitted, and its right link (0x48) is followed next.
    while (next != kNoEntry || !pending.empty()) {
        while (next != kNoEntry) next = u32(take(next), 0x44);
        const std::string_view entry = directoryEntry(pending.back());
        pending.pop_back();
        Entry e;
        // The length is in bytes, capped at the 64 the field holds. UTF-16 units are read up to
        // the first zero unit, and an odd final byte is skipped.
        const std::size_t nameBytes = std::min<std::size_t>(u16(entry, 0x40), 64);
        Utf16ToUtf8 name(e.name);
        for (std::size_t i = 0; i + 1 < nameBytes; i += 2) {
            const std::uint16_t unit = u16(entry, i);
            if (unit == 0) break;
            name.unit(unit);
        }
        name.finish();
        // Every entry here passed take(), so its kind is 1 or 2.
        e.kind = entry[0x42] == 1 ? Kind::Storage : Kind::Stream;
        e.start = u32(entry, 0x74);
        // Version 3 files keep only 32 bits of size; some writers leave
        // garbage in the upper half.
        e.size = majorVersion_ == 3 ? u32(entry, 0x78) : u64(entry, 0x78);
        root_.push_back(std::move(e));
        next = u32(entry, 0x48);
    }
}

// A linear scan in directory order; the first entry whose name matches is returned.
const CompoundFile::Entry* CompoundFile::findRootEntry(std::string_view name) const noexcept {
    for (const Entry& e : root_) {
        if (sameNameIgnoringCase(e.name, name)) return &e;
    }
    return nullptr;
}

std::string CompoundFile::readStream(const Entry& entry, std::uint64_t maxBytes) const {
    if (entry.kind != Kind::Stream) damaged("\"" + entry.name + "\" is not a stream");
    // Sizes are checked before any allocation, so a false size field cannot make this reserve
    // memory.
    if (entry.size > maxBytes) {
        failFormat("The .xls workbook's stream claims " + std::to_string(entry.size) +
                   " bytes, more than can be read (" + std::to_string(maxBytes >> 20) + " MB).");
    }
    std::string out;
    if (entry.size == 0) return out;
    // Streams of 4096 bytes or more come from regular sectors through the main table; smaller ones
    // come from the mini stream.
    if (entry.size >= kMiniStreamCutoff) {
        if (entry.size > std::uint64_t{sectorCount_} * sectorSize_) {
            damaged("a stream claims more bytes than the file holds");
        }
        // A 5000-byte stream in 512-byte sectors needs 10 sectors: nine full ones and 392 bytes of
        // the tenth, which is what the min() below takes.
        const auto sectors = followChain(fat_, entry.start, sectorsFor(entry.size, sectorSize_), "stream");
        out.reserve(static_cast<std::size_t>(entry.size));
        for (std::uint32_t s : sectors) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(sectorSize_, entry.size - out.size()));
            const std::string_view data = sector(s);
            if (data.size() < n) damaged("a stream runs past the end of the file");
            out.append(data.substr(0, n));
        }
        return out;
    }

    // Small streams live in the mini stream (the root's own stream) in
    // 64-byte sectors chained by the mini allocation table.
    if (entry.size > miniStreamSize_) damaged("a small stream claims more bytes than the mini stream holds");
    // The mini stream's chain and the mini table are rebuilt on each call; the mini table keeps
    // one entry per 64-byte mini sector of the mini stream.
    const std::string_view rootEntry = directoryEntry(0);
    const auto container =
        followChain(fat_, u32(rootEntry, 0x74), sectorsFor(miniStreamSize_, sectorSize_), "mini stream");
    const auto miniTableSectors = followChain(fat_, u32(bytes_, 0x3C), std::nullopt, "mini allocation table");
    const auto miniSectors = static_cast<std::uint32_t>(sectorsFor(miniStreamSize_, kMiniSectorSize));
    const std::vector<std::uint32_t> miniFat = tableOf(miniTableSectors, miniSectors);
    const auto chain = followChain(miniFat, entry.start, sectorsFor(entry.size, kMiniSectorSize), "small stream");
    out.reserve(static_cast<std::size_t>(entry.size));
    for (std::uint32_t m : chain) {
        // Mini sector m lies m * 64 bytes into the mini stream. With 512-byte sectors, m = 9 is at
        // 576, which is offset 64 in the container's second sector.
        const std::uint64_t at = std::uint64_t{m} * kMiniSectorSize;
        // m is below the mini table's length, one entry per 64 bytes of the mini stream, so the
        // container index stays below its sector count.
        const std::string_view data = sector(container[static_cast<std::size_t>(at / sectorSize_)]);
        const std::size_t offset = static_cast<std::size_t>(at % sectorSize_);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kMiniSectorSize, entry.size - out.size()));
        if (data.size() < offset + n) damaged("a small stream runs past the end of the file");
        out.append(data.substr(offset, n));
    }
    return out;
}

}  // namespace quarv::sheet
