// SPDX-License-Identifier: MIT
#include "CompoundFileWriter.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace quarv::test {

namespace {

// Marks, in the allocation table, the sectors that hold the table itself.
constexpr std::uint32_t kFatSector = 0xFFFFFFFDu;
// Marks the sectors that hold the index of allocation-table sectors.
constexpr std::uint32_t kDifatSector = 0xFFFFFFFCu;
// Marks sectors with no content, used to pad the table to whole sectors.
constexpr std::uint32_t kFreeSector = 0xFFFFFFFFu;
// Streams of this size or more get regular sectors; smaller ones go into the mini stream.
constexpr std::size_t kMiniCutoff = 4096;
// Size of one mini sector in bytes.
constexpr std::size_t kMiniSize = 64;

// Writes the value little-endian; there is no bounds check, so callers must stay inside `b`.
void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Rounds up. For example, ceilDiv(10800, 512) = 22 sectors.
std::size_t ceilDiv(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

// Upper-cases ASCII only, for the case-insensitive part of the name order.
std::string upper(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

}  // namespace

// Each table sector holds sectorSize / 4 entries. With 512-byte sectors that is 128, so sector 130
// is entry 2 of the second table sector. A sector beyond the listed table makes `at` throw
// out_of_range.
std::size_t CompoundLayout::fatEntryOffset(std::uint32_t sector) const {
    const std::uint32_t per = sectorSize / 4;
    return sectorOffset(fatSectors.at(sector / per)) + std::size_t{sector % per} * 4;
}

// Works the same way as fatEntryOffset, but over the sectors of the mini table.
std::size_t CompoundLayout::miniFatEntryOffset(std::uint32_t miniSector) const {
    const std::uint32_t per = sectorSize / 4;
    return sectorOffset(miniFatSectors.at(miniSector / per)) + std::size_t{miniSector % per} * 4;
}

// Directory entries are 128 bytes each, so a 512-byte sector holds 4 of them.
std::size_t CompoundLayout::entryOffset(std::uint32_t entry) const {
    const std::uint32_t per = sectorSize / 128;
    return sectorOffset(directorySectors.at(entry / per)) + std::size_t{entry % per} * 128;
}

// Uses bytes.at, so reading past the end throws instead of going out of bounds.
std::uint32_t CompoundLayout::read32(std::size_t at) const {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}

// The explicit check is needed because put32 itself does no bounds checking.
void CompoundLayout::write32(std::size_t at, std::uint32_t value) {
    if (at + 4 > bytes.size()) throw std::out_of_range("write32 past the end");
    put32(bytes, at, value);
}

// Plans every sector in a `fat` vector first, then sizes the buffer, then fills the header,
// tables, stream contents and directory. Writing the contents relies on each chain being
// contiguous.
CompoundLayout writeCompoundFile(const std::vector<CompoundEntry>& entries, unsigned sectorShift) {
    if (entries.empty() || entries[0].kind != 5) throw std::invalid_argument("entry 0 must be the root");
    CompoundLayout out;
    const std::size_t ss = std::size_t{1} << sectorShift;
    out.sectorSize = static_cast<std::uint32_t>(ss);
    // The number of 4-byte entries that fit in one table sector.
    const std::size_t perTable = ss / 4;

    // Sector plan: large streams, the mini stream, the mini table, the
    // directory, then the allocation table and its index.
    std::vector<std::uint32_t> fat;
    // Appends a chain of `count` consecutive sectors, each pointing to the next and the last to
    // kEndOfChain, and returns its first sector. For example, with fat.size() = 3 and count = 2 it
    // adds entries 4 and kEndOfChain and returns 3.
    auto allocate = [&](std::size_t count) {
        const auto first = static_cast<std::uint32_t>(fat.size());
        for (std::size_t i = 0; i < count; ++i) {
            fat.push_back(i + 1 < count ? static_cast<std::uint32_t>(first + i + 1) : kEndOfChain);
        }
        return first;
    };
    // The root, storages and empty streams keep kEndOfChain as their start.
    out.streamStart.assign(entries.size(), kEndOfChain);
    std::string mini;
    std::vector<std::uint32_t> miniFat;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const CompoundEntry& e = entries[i];
        if (e.kind != 2 || e.content.empty()) continue;
        if (e.content.size() >= kMiniCutoff) {
            out.streamStart[i] = allocate(ceilDiv(e.content.size(), ss));
        } else {
            // Small streams get a chain in the mini table and are appended to `mini`. For example,
            // 100 bytes take 2 mini sectors and are padded to 128.
            const std::size_t count = ceilDiv(e.content.size(), kMiniSize);
            const auto first = static_cast<std::uint32_t>(miniFat.size());
            for (std::size_t k = 0; k < count; ++k) {
                miniFat.push_back(k + 1 < count ? static_cast<std::uint32_t>(first + k + 1) : kEndOfChain);
            }
            out.streamStart[i] = first;
            mini += e.content;
            // The outer modulo makes the padding 0 when the size is already a multiple of 64.
            mini.resize(mini.size() + (kMiniSize - mini.size() % kMiniSize) % kMiniSize, '\0');
        }
    }
    // The mini stream itself lives in regular sectors; the root entry points to it further down.
    const std::uint32_t miniStart = mini.empty() ? kEndOfChain : allocate(ceilDiv(mini.size(), ss));
    // Each mini-table entry is 4 bytes, so the table needs ceilDiv(entries * 4, ss) sectors.
    const std::size_t miniFatCount = ceilDiv(miniFat.size() * 4, ss);
    const std::uint32_t miniFatStart = miniFatCount == 0 ? kEndOfChain : allocate(miniFatCount);
    for (std::size_t k = 0; k < miniFatCount; ++k)
        out.miniFatSectors.push_back(miniFatStart + static_cast<std::uint32_t>(k));
    const std::size_t dirCount = ceilDiv(entries.size() * 128, ss);
    const std::uint32_t dirStart = allocate(dirCount);
    for (std::size_t k = 0; k < dirCount; ++k) out.directorySectors.push_back(dirStart + static_cast<std::uint32_t>(k));

    std::size_t fatCount = 0, difatCount = 0;
    // The allocation table must also describe its own sectors and its index sectors, so both
    // counts are recomputed until stable. For example, 30 planned sectors need 1 table sector, and
    // 31 still need 1, so the loop stops. The header holds 109 table sector numbers; each index
    // sector holds perTable - 1 more plus a link.
    for (;;) {
        const std::size_t total = fat.size() + fatCount + difatCount;
        const std::size_t needFat = ceilDiv(total, perTable);
        const std::size_t needDifat = needFat > 109 ? ceilDiv(needFat - 109, perTable - 1) : 0;
        if (needFat == fatCount && needDifat == difatCount) break;
        fatCount = needFat;
        difatCount = needDifat;
    }
    for (std::size_t k = 0; k < fatCount; ++k) {
        out.fatSectors.push_back(static_cast<std::uint32_t>(fat.size()));
        fat.push_back(kFatSector);
    }
    for (std::size_t k = 0; k < difatCount; ++k) {
        out.difatSectors.push_back(static_cast<std::uint32_t>(fat.size()));
        fat.push_back(kDifatSector);
    }
    // `used` counts occupied sectors; the table is then padded with free entries to fill whole
    // table sectors.
    const std::size_t used = fat.size();
    fat.resize(fatCount * perTable, kFreeSector);
    // The header takes one sector-sized slot before sector 0, matching sectorOffset's (n + 1) *
    // ss.
    out.bytes.assign(ss * (used + 1), '\0');
    std::string& b = out.bytes;

    // Header.
    const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>(signature[i]);
    put16(b, 0x18, 0x003E);
    // Writes 4 when sectorShift is 12 and 3 otherwise, the versions named in the header comment.
    put16(b, 0x1A, sectorShift == 12 ? 4 : 3);
    put16(b, 0x1C, 0xFFFE);
    put16(b, 0x1E, static_cast<std::uint16_t>(sectorShift));
    put16(b, 0x20, 6);
    // The directory sector count is written only for 4096-byte sectors; with 512-byte sectors this
    // field stays 0.
    put32(b, 0x28, sectorShift == 12 ? static_cast<std::uint32_t>(dirCount) : 0);
    put32(b, 0x2C, static_cast<std::uint32_t>(fatCount));
    put32(b, 0x30, dirStart);
    put32(b, 0x38, kMiniCutoff);
    put32(b, 0x3C, miniFatStart);
    put32(b, 0x40, static_cast<std::uint32_t>(miniFatCount));
    put32(b, 0x44, difatCount == 0 ? kEndOfChain : out.difatSectors[0]);
    put32(b, 0x48, static_cast<std::uint32_t>(difatCount));
    // The first 109 table sector numbers go in the header; unused slots are marked free.
    for (std::size_t k = 0; k < 109; ++k) put32(b, 0x4C + k * 4, k < fatCount ? out.fatSectors[k] : kFreeSector);

    // The allocation table, its index, the mini table.
    for (std::size_t i = 0; i < fat.size(); ++i) put32(b, out.fatEntryOffset(static_cast<std::uint32_t>(i)), fat[i]);
    // Index sectors continue the list from number 109. Each fills perTable - 1 slots and uses its
    // last slot to link to the next index sector, or to kEndOfChain.
    for (std::size_t d = 0; d < difatCount; ++d) {
        const std::size_t at = out.sectorOffset(out.difatSectors[d]);
        for (std::size_t k = 0; k + 1 < perTable; ++k) {
            const std::size_t f = 109 + d * (perTable - 1) + k;
            put32(b, at + k * 4, f < fatCount ? out.fatSectors[f] : kFreeSector);
        }
        put32(b, at + (perTable - 1) * 4, d + 1 < difatCount ? out.difatSectors[d + 1] : kEndOfChain);
    }
    // Writes the mini table across whole sectors, with free entries beyond the real chains.
    for (std::size_t k = 0; k < miniFatCount * perTable; ++k) {
        put32(b, out.miniFatEntryOffset(static_cast<std::uint32_t>(k)), k < miniFat.size() ? miniFat[k] : kFreeSector);
    }

    // Stream contents.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // One replace can copy a whole stream only because allocate gave it consecutive sectors.
        const CompoundEntry& e = entries[i];
        if (e.kind == 2 && e.content.size() >= kMiniCutoff)
            b.replace(out.sectorOffset(out.streamStart[i]), e.content.size(), e.content);
    }
    if (!mini.empty()) b.replace(out.sectorOffset(miniStart), mini.size(), mini);

    // Directory; unused slots are empty entries linked to nothing.
    for (std::size_t i = 0; i < dirCount * (ss / 128); ++i) {
        // Every slot first gets no-entry links, so spare slots at the end of the last directory
        // sector read as empty.
        const std::size_t at = out.entryOffset(static_cast<std::uint32_t>(i));
        put32(b, at + 0x44, kNoEntry);
        put32(b, at + 0x48, kNoEntry);
        put32(b, at + 0x4C, kNoEntry);
        if (i >= entries.size()) continue;
        const CompoundEntry& e = entries[i];
        // Entry 0 is always written as "Root Entry", whatever its name field says.
        const std::string name = i == 0 ? "Root Entry" : e.name;
        // The name area holds 32 UTF-16 units, including the terminator.
        if (name.size() > 31) throw std::invalid_argument("name too long");
        // ASCII is written as UTF-16LE with a zero high byte. The zeroed buffer supplies the
        // terminator.
        for (std::size_t k = 0; k < name.size(); ++k) put16(b, at + k * 2, static_cast<unsigned char>(name[k]));
        // The length is in bytes and includes the terminator; for example, "Workbook" gives (8 +
        // 1) * 2 = 18.
        put16(b, at + 0x40, static_cast<std::uint16_t>((name.size() + 1) * 2));
        b[at + 0x42] = static_cast<char>(e.kind);
        b[at + 0x43] = 1;  // black
        put32(b, at + 0x44, e.left);
        put32(b, at + 0x48, e.right);
        put32(b, at + 0x4C, e.child);
        // For the root, start and size describe the mini stream.
        put32(b, at + 0x74, i == 0 ? miniStart : out.streamStart[i]);
        put32(b, at + 0x78, static_cast<std::uint32_t>(i == 0 ? mini.size() : e.content.size()));
    }
    return out;
}

// Sorts by name length, then by upper-cased name, and makes the middle member each range's top.
// For example, sorted [a, b, c] gives b as the top, a on the left and c on the right. It uses an
// explicit stack instead of recursion.
std::uint32_t linkBalanced(std::vector<CompoundEntry>& entries, std::vector<std::uint32_t> members) {
    std::sort(members.begin(), members.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::string& x = entries[a].name;
        const std::string& y = entries[b].name;
        return x.size() != y.size() ? x.size() < y.size() : upper(x) < upper(y);
    });
    // Ranges still to link, each with the slot that receives its top.
    struct Range {
        std::size_t from, to;
        // Points at a left or right field inside `entries`, or at `top`. `entries` must not grow
        // while ranges are pending, or these pointers would dangle.
        std::uint32_t* slot;
    };
    std::uint32_t top = kNoEntry;
    std::vector<Range> work{{0, members.size(), &top}};
    while (!work.empty()) {
        const Range r = work.back();
        work.pop_back();
        // An empty range leaves its slot unchanged.
        if (r.from >= r.to) continue;
        const std::size_t mid = r.from + (r.to - r.from) / 2;
        const std::uint32_t node = members[mid];
        *r.slot = node;
        work.push_back({r.from, mid, &entries[node].left});
        work.push_back({mid + 1, r.to, &entries[node].right});
    }
    return top;
}

// Builds the root, then one stream per part, and hangs them under the root as a balanced tree.
std::string makeCompoundFile(const std::vector<std::pair<std::string, std::string>>& parts, unsigned sectorShift) {
    std::vector<CompoundEntry> entries{{"Root Entry", 5, {}}};
    std::vector<std::uint32_t> members;
    for (const auto& [name, content] : parts) {
        members.push_back(static_cast<std::uint32_t>(entries.size()));
        entries.push_back({name, 2, content});
    }
    entries[0].child = linkBalanced(entries, members);
    return writeCompoundFile(entries, sectorShift).bytes;
}

// Entry 1 is always the workbook, and each new "D" storage becomes the only child of the one
// before it. The workbook then sits either below the last storage, or at root level with the first
// storage as its right sibling.
CompoundLayout deepDirectory(const std::string& workbook, std::size_t count, bool workbookAtTheBottom) {
    std::vector<CompoundEntry> entries = {{"Root Entry", 5, {}}, {"Workbook", 2, workbook}};
    const auto first = static_cast<std::uint32_t>(entries.size());
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({"D", 1, {}});
        if (i > 0) entries[entries.size() - 2].child = static_cast<std::uint32_t>(entries.size() - 1);
    }
    if (workbookAtTheBottom) {
        entries.back().child = 1;
        entries[0].child = first;
    } else {
        entries[0].child = 1;
        entries[1].right = first;
    }
    return writeCompoundFile(entries);
}

// Links e0 … e(count-1) and then the workbook, each as the right sibling of the one before; the
// root's child is entry 1.
CompoundLayout siblingChain(const std::string& workbook, std::size_t count) {
    std::vector<CompoundEntry> entries = {{"Root Entry", 5, {}}};
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({"e" + std::to_string(i), 2, {}});
        if (i > 0) entries[entries.size() - 2].right = static_cast<std::uint32_t>(entries.size() - 1);
    }
    entries.push_back({"Workbook", 2, workbook});
    entries[entries.size() - 2].right = static_cast<std::uint32_t>(entries.size() - 1);
    entries[0].child = 1;
    return writeCompoundFile(entries);
}

// Puts the workbook (entry 1) among `count` streams named n0, n1, … and links them all balanced
// under the root.
CompoundLayout balancedDirectory(const std::string& workbook, std::size_t count) {
    std::vector<CompoundEntry> entries = {{"Root Entry", 5, {}}, {"Workbook", 2, workbook}};
    std::vector<std::uint32_t> members{1};
    for (std::size_t i = 0; i < count; ++i) {
        members.push_back(static_cast<std::uint32_t>(entries.size()));
        entries.push_back({"n" + std::to_string(i), 2, {}});
    }
    entries[0].child = linkBalanced(entries, members);
    return writeCompoundFile(entries);
}

}  // namespace quarv::test
