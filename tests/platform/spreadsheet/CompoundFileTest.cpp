// SPDX-License-Identifier: MIT
// The compound-file container of .xls workbooks: ordinary files of both
// sector sizes, and hostile ones (deep or long directories, chains that loop
// or leave the file, sizes beyond the file) that must end in records or in
// error 321, never in a crash or a long wait.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "CompoundFile.h"
#include "OpenWorkbook.h"
#include "ReaderErrors.h"
#include "TestFiles.h"
#include "errors/VbError.h"

namespace quarv {
namespace {

using test::biffRecord;
using test::CompoundEntry;
using test::CompoundLayout;
using test::kEndOfChain;
using test::kNoEntry;
using test::le16;
using test::leDouble;

// A BIFF8 stream whose first column holds 1..rows; more than 227 rows make
// it 4096 bytes or more, so that it lives in regular sectors.
std::string numbersStream(std::uint16_t rows) {
    // Each NUMBER record (0x0203) holds the row, column 0, XF index 0 and the double r + 1, so row
    // r reads as r + 1.
    std::string cells;
    for (std::uint16_t r = 0; r < rows; ++r) cells += biffRecord(0x0203, le16(r) + le16(0) + le16(0) + leDouble(r + 1));
    return test::makeBiffStream("", cells);
}

// These are the rows numbersStream's stream should read as: "1" to "rows", one value per row.
std::vector<std::string> numbersRows(std::uint16_t rows) {
    std::vector<std::string> out;
    for (std::uint16_t r = 1; r <= rows; ++r) out.push_back(std::to_string(r));
    return out;
}

std::vector<std::string> readRows(const std::string& bytes) {
    const auto grid = openWorkbookBytes(bytes, 1);
    return test::gridRows(*grid);
}

// A linear congruential generator; each byte is bits 16 to 23 of the state. The same seed always
// gives the same bytes, so the files are identical on every run.
std::string pseudoRandomBytes(std::size_t n, std::uint32_t seed) {
    std::string out(n, '\0');
    for (char& c : out) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return out;
}

// Root, then "Workbook" holding `stream`; `extra` entries are added by the caller.
std::vector<CompoundEntry> withWorkbook(const std::string& stream) {
    // The numbers are compound-file directory kinds: 5 is the root storage and 2 a stream (1, used
    // elsewhere, is a storage).
    return {{"Root Entry", 5, {}}, {"Workbook", 2, stream}};
}

TEST(CompoundFile, ReadsBackEveryStreamOfBothSectorSizes) {
    // The sizes lie around 64, the mini-sector size, and 4096, the cutoff below which a stream
    // lives in the mini stream. Zero and 70000 cover an empty stream and one spanning many regular
    // sectors.
    const std::vector<std::size_t> sizes = {0, 1, 63, 64, 65, 4095, 4096, 4097, 70000};
    // Shifts 9 and 12 give the 512-byte and 4096-byte sectors of the two compound-file versions.
    for (const unsigned shift : {9u, 12u}) {
        std::vector<test::Part> parts;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            parts.push_back(
                {"s" + std::to_string(sizes[i]), pseudoRandomBytes(sizes[i], static_cast<std::uint32_t>(i))});
        }
        const std::string bytes = test::makeCompoundFile(parts, shift);
        SCOPED_TRACE("sector shift " + std::to_string(shift));
        const sheet::CompoundFile file(bytes);
        EXPECT_EQ(file.sectorSize(), 1u << shift);
        ASSERT_EQ(file.rootEntries().size(), parts.size());
        for (const auto& [name, content] : parts) {
            const auto* entry = file.findRootEntry(name);
            ASSERT_NE(entry, nullptr) << name;
            EXPECT_EQ(entry->size, content.size());
            // The 1 MiB limit is above every size here, so the limit never decides a read in this
            // test.
            EXPECT_EQ(file.readStream(*entry, 1u << 20), content) << name;
        }
    }
}

TEST(CompoundFile, ListsRootEntriesInNameOrderAndFindsThemIgnoringCase) {
    std::vector<CompoundEntry> entries = {{"Root Entry", 5, {}},
                                          {"Workbook", 2, "abc"},
                                          {"Sub", 1, {}},
                                          {"Inner", 2, "x"},
                                          {"\x05SummaryInformation", 2, "s"}};
    // Only entries 1, 2 and 4 are the root's children; Inner is reachable only through Sub, so
    // findRootEntry must not find it.
    entries[0].child = test::linkBalanced(entries, {1, 2, 4});
    entries[2].child = 3;  // only below the storage "Sub"
    const std::string bytes = test::writeCompoundFile(entries).bytes;
    const sheet::CompoundFile file(bytes);
    std::vector<std::string> names;
    for (const auto& e : file.rootEntries()) names.push_back(e.name);
    // The expected order is by length first (3, 8 and 19 characters). By bytes alone, the name
    // starting with \x05 would come first.
    EXPECT_EQ(names, (std::vector<std::string>{"Sub", "Workbook", "\x05SummaryInformation"}));
    EXPECT_EQ(file.rootEntries()[0].kind, sheet::CompoundFile::Kind::Storage);
    ASSERT_NE(file.findRootEntry("WORKBOOK"), nullptr);
    EXPECT_EQ(file.readStream(*file.findRootEntry("workBook"), 100), "abc");
    EXPECT_EQ(file.findRootEntry("Inner"), nullptr);
    // Lookups match the whole name, ignoring case; "Workbooks" is not a match for "Workbook".
    EXPECT_EQ(file.findRootEntry("Workbooks"), nullptr);
    // A storage has no bytes of its own.
    EXPECT_THROW(file.readStream(*file.findRootEntry("sub"), 100), VbError);
    // The limit is checked before anything is read.
    try {
        // The stream holds 3 bytes and the limit is 2, so the error must come before anything is
        // read.
        file.readStream(*file.findRootEntry("Workbook"), 2);
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), vberr::BadFileFormat);
        EXPECT_NE(e.description().find("more than can be read"), std::string::npos) << e.description();
    }
}

// --- hostile layouts -------------------------------------------------------

// The workbook in regular sectors, plus a filler stream big enough to need
// more allocation table sectors than the header lists.
CompoundLayout largeFile(unsigned shift, std::size_t fillerBytes) {
    // With a 7 MiB filler and 512-byte sectors, the filler alone takes 14,336 sectors. At 128
    // entries per allocation-table sector that needs 112 table sectors, more than the 109 the
    // header can list, so an index sector is needed.
    auto entries = withWorkbook(numbersStream(600));
    entries.push_back({"Filler", 2, std::string(fillerBytes, 'f')});
    entries[0].child = test::linkBalanced(entries, {1, 2});
    return test::writeCompoundFile(entries, shift);
}

// The workbook in four mini sectors.
CompoundLayout smallFile(unsigned shift = 9) {
    // Ten rows stay under 4096 bytes, so the workbook is placed in the mini stream. Entry 1 is the
    // root's only child.
    auto entries = withWorkbook(numbersStream(10));
    entries[0].child = 1;
    return test::writeCompoundFile(entries, shift);
}

// Points the second sector of the chain starting at `start` back to `start`;
// `entryOffset` gives where a sector's entry of the table lies.
void loopBackToStart(CompoundLayout& f, std::uint32_t start,
                     const std::function<std::size_t(std::uint32_t)>& entryOffset) {
    // The entry of start names the chain's second sector; writing start into the second sector's
    // entry makes the chain run start, second, start.
    const std::uint32_t second = f.read32(entryOffset(start));
    // A chain of one sector has no second sector to point back, and the assertion fails the test.
    ASSERT_NE(second, kEndOfChain);
    f.write32(entryOffset(second), start);
}

struct HostileCase {
    const char* name;
    std::function<std::string()> make;
    std::vector<std::string> rows;  // expected when it reads
    // A null fragment means the case must read, and its rows are compared with rows.
    const char* fragment;           // expected in the error otherwise
};

std::vector<HostileCase> hostileCases() {
    // This gives, for a layout f, a function from a sector number to the offset of its
    // allocation-table entry in f. It holds f by reference, so it is used only inside the lambda
    // that owns f.
    const auto fat = [](CompoundLayout& f) { return [&f](std::uint32_t s) { return f.fatEntryOffset(s); }; };
    return {
        {"deep directory of 50,000 storages", [] { return test::deepDirectory(numbersStream(3), 50000).bytes; },
         numbersRows(3), nullptr},
        {"workbook only at the bottom of 50,000 storages",
         [] { return test::deepDirectory(numbersStream(3), 50000, true).bytes; },
         {},
         "without a workbook stream"},
        {"50,000 chained siblings", [] { return test::siblingChain(numbersStream(3), 50000).bytes; }, numbersRows(3),
         nullptr},
        {"50,000 chained siblings looping back",
         [] {
             auto f = test::siblingChain(numbersStream(3), 50000);
             // In a compound-file directory entry, offset 0x48 is the right sibling. Pointing the
             // last chained sibling back to entry 1 closes the sibling chain into a cycle.
             f.write32(f.entryOffset(50000) + 0x48, 1);  // the last before the workbook points to the first
             return f.bytes;
         },
         {},
         "directory tree loops"},
        {"balanced directory of 40,000 entries", [] { return test::balancedDirectory(numbersStream(3), 40000).bytes; },
         numbersRows(3), nullptr},
        {"directory link past the directory",
         [] {
             auto f = smallFile();
             // Offset 0x44 is the left sibling; this index lies far beyond the directory's
             // entries.
             f.write32(f.entryOffset(1) + 0x44, 0x00FFFFF0u);
             return f.bytes;
         },
         {},
         "past the end of the directory"},
        {"directory link to an unused entry",
         [] {
             auto f = smallFile();
             // A 512-byte sector holds four 128-byte entries, and smallFile uses only entries 0
             // and 1, so entry 3 is an unused entry of kind 0.
             f.write32(f.entryOffset(1) + 0x44, 3);
             return f.bytes;
         },
         {},
         "entry of kind 0"},
        {"directory chain that loops",
         [fat] {
             auto f = test::balancedDirectory(numbersStream(3), 100);
             // The first directory sector's chain is looped back on itself, so walking the
             // directory never reaches an end.
             loopBackToStart(f, f.directorySectors[0], fat(f));
             return f.bytes;
         },
         {},
         "directory loops"},
        {"directory starting past the end",
         [] {
             auto f = smallFile();
             // Header offset 0x30 is the first directory sector.
             f.write32(0x30, 0x0FFFFFF0u);
             return f.bytes;
         },
         {},
         "directory lies past the end"},
        {"stream chain that loops",
         [fat] {
             auto f = largeFile(9, 0);
             // streamStart[1] is the workbook's first sector; it is large enough to span regular
             // sectors, so its chain has a second sector to loop.
             loopBackToStart(f, f.streamStart[1], fat(f));
             return f.bytes;
         },
         {},
         "stream loops"},
        {"stream chain that ends early",
         [] {
             auto f = largeFile(9, 0);
             // The chain now ends after its first sector, while the entry's size still asks for
             // many more.
             f.write32(f.fatEntryOffset(f.streamStart[1]), kEndOfChain);
             return f.bytes;
         },
         {},
         "stream ends early"},
        {"stream chain through a sector past the end",
         [] {
             auto f = largeFile(9, 0);
             f.write32(f.fatEntryOffset(f.streamStart[1]), 0x00FFFFF0u);
             return f.bytes;
         },
         {},
         "lies past the end of the file"},
        {"stream starting past the end",
         [] {
             auto f = largeFile(9, 0);
             // Offset 0x74 of an entry is its starting sector.
             f.write32(f.entryOffset(1) + 0x74, 0x00FFFFF0u);
             return f.bytes;
         },
         {},
         "past the end of the file"},
        {"stream claiming 2 GB",
         [] {
             auto f = largeFile(9, 0);
             // Offset 0x78 is the stream size, here just under 2 GiB.
             f.write32(f.entryOffset(1) + 0x78, 0x7FFFFFF0u);
             return f.bytes;
         },
         {},
         "more than can be read"},
        {"stream claiming more than the file",
         [] {
             auto f = largeFile(9, 0);
             // 900 << 20 is 943,718,400 bytes, far more than the file but less than the 2 GB case.
             // The error therefore names the file's size instead of the read limit.
             f.write32(f.entryOffset(1) + 0x78, 900u << 20);
             return f.bytes;
         },
         {},
         "more bytes than the file holds"},
        {"small stream claiming more than the mini stream",
         [] {
             auto f = smallFile();
             // 4000 is still under the 4096 cutoff, so the stream is still read from the mini
             // stream, which holds far fewer bytes.
             f.write32(f.entryOffset(1) + 0x78, 4000);
             return f.bytes;
         },
         {},
         "more bytes than the mini stream"},
        {"mini stream chain that loops",
         [] {
             auto f = smallFile();
             loopBackToStart(f, f.streamStart[1], [&f](std::uint32_t m) { return f.miniFatEntryOffset(m); });
             return f.bytes;
         },
         {},
         "small stream loops"},
        {"mini stream container claiming more than the file",
         [] {
             auto f = smallFile();
             // The root entry's size is the size of the mini stream container.
             f.write32(f.entryOffset(0) + 0x78, 0x7FFFFF00u);
             return f.bytes;
         },
         {},
         "mini stream is larger than the file"},
        {"mini table that loops",
         [] {
             auto f = smallFile();
             // The sector holding the mini allocation table now points to itself in the main
             // table, so its chain never ends.
             f.write32(f.fatEntryOffset(f.miniFatSectors[0]), f.miniFatSectors[0]);
             return f.bytes;
         },
         {},
         "mini allocation table loops"},
        {"allocation table index that loops",
         [] {
             auto f = largeFile(9, 7u << 20);
             const std::uint32_t index = f.difatSectors.at(0);
             // Offset 0x2C counts the allocation-table sectors. Adding sectorSize / 4 - 1, which
             // is 127 for 512-byte sectors, asks for one more index sector's worth of them. The
             // last 4 bytes of that index sector name the next index sector, here itself.
             f.write32(0x2C, f.read32(0x2C) + f.sectorSize / 4 - 1);  // claims one more index sector's worth
             f.write32(f.sectorOffset(index) + f.sectorSize - 4, index);
             return f.bytes;
         },
         {},
         "index of its allocation table loops"},
        {"allocation table index ending early",
         [] {
             auto f = largeFile(9, 7u << 20);
             // Offset 0x44 is the first index sector; ending it there leaves the table sectors
             // beyond the header's 109 unlisted.
             f.write32(0x44, kEndOfChain);
             return f.bytes;
         },
         {},
         "index of its allocation table ends early"},
        {"allocation table sector past the end",
         [] {
             auto f = smallFile();
             // Offset 0x4C is the header's first allocation-table sector number.
             f.write32(0x4C, 0x00FFFFF0u);
             return f.bytes;
         },
         {},
         "allocation table lies past the end"},
        {"allocation table larger than the file",
         [] {
             auto f = smallFile();
             // This table-sector count far exceeds the sectors the file has.
             f.write32(0x2C, 0x00FFFFF0u);
             return f.bytes;
         },
         {},
         "more sectors than the file has"},
        {"truncated header", [] { return smallFile().bytes.substr(0, 300); }, {}, "shorter than its header"},
        {"cut after the header", [] { return largeFile(9, 0).bytes.substr(0, 2048); }, {}, "damaged"},
        {"sector size of 1024",
         [] {
             auto f = smallFile();
             // Offset 0x1E holds the sector shift; 10 would mean 1024-byte sectors, which are
             // refused.
             f.bytes[0x1E] = 10;
             return f.bytes;
         },
         {},
         "sectors of 2^10 bytes"},
        {"unknown version",
         [] {
             auto f = smallFile();
             // Offset 0x1A is the major version; 5 is refused.
             f.bytes[0x1A] = 5;
             return f.bytes;
         },
         {},
         "unknown version 5"},
        {"4096-byte sectors, small workbook", [] { return smallFile(12).bytes; }, numbersRows(10), nullptr},
        {"4096-byte sectors, large workbook", [] { return largeFile(12, 100000).bytes; }, numbersRows(600), nullptr},
        {"4096-byte sectors, stream cut short",
         [] {
             const std::string b = largeFile(12, 0).bytes;
             // Removing the last three 4096-byte sectors leaves the workbook's chain pointing past
             // the end of the file.
             return b.substr(0, b.size() - 3 * 4096);
         },
         {},
         "damaged"},
        {"512-byte sectors with an allocation table index", [] { return largeFile(9, 7u << 20).bytes; },
         numbersRows(600), nullptr},
    };
}

TEST(CompoundFile, HostileLayoutsEndInRecordsOrError321) {
    for (const auto& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.make();
        if (c.fragment == nullptr) {
            // Cases expected to read must give exactly these rows; the others must fail with error
            // 321 whose text contains the fragment.
            EXPECT_EQ(readRows(bytes), c.rows);
        } else {
            test::expectBadFormat(bytes, c.fragment);
        }
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC defines these macros for its sanitizers, while clang reports them through __has_feature;
// either way the 1 GiB test below is skipped.
#define QUARV_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARV_UNDER_SANITIZER 1
#endif
#endif

TEST(CompoundFile, HostileLayoutsStayWithinOneGigabyteOfAddressSpace) {
#ifdef QUARV_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
#else
    // Made before the limit; read in a child limited to 1 GiB of address space.
    std::vector<std::string> files;
    for (const auto& c : hostileCases()) files.push_back(c.make());
    // The address-space limit is set only in the forked child, so this test process keeps its own.
    // Exit codes report what went wrong: 3 means the limit could not be set, 4 an error other than
    // BadFileFormat, 5 any other exception.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // This sets 1 GiB (1 << 30 bytes) as both the soft and the hard limit.
        const rlimit limit{1ull << 30, 1ull << 30};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        for (const auto& bytes : files) {
            try {
                (void)openWorkbookBytes(bytes, 1);
            } catch (const VbError& e) {
                if (e.number() != vberr::BadFileFormat) _exit(4);
            } catch (...) {
                _exit(5);  // out of memory among them
            }
        }
        // _exit skips atexit handlers and static destructors, so the child ends without running
        // any of the parent's test-framework teardown.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // When the child did not exit normally it was killed by a signal, and the message names that
    // signal.
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
}  // namespace quarv
