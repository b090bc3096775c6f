// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "MachineIdKeySource.h"
#include "RecordingReporter.h"
#include "errors/ErrorReporter.h"
#include "errors/VbError.h"
#include "modEncriptSerial/Windows1252.h"
#include "modEncriptSerial/modEncriptSerial.h"

using namespace quarv;

namespace {

// A key source with a fixed serial that counts its queries; `fail` makes the
// query raise an error, as a failing platform call does.
struct FixedSerial : MachineKeySource {
    explicit FixedSerial(std::uint32_t s) : serial(s) {}
    // Counts the query and records the root before the failure check, so a failing query still
    // shows in `calls` and `lastRoot`.
    std::uint32_t VolumeSerial(const std::string& root) override {
        ++calls;
        lastRoot = root;
        if (fail) throw VbError(5, "volume query failed");
        return serial;
    }
    std::uint32_t serial;
    bool fail = false;
    // Atomic because one test makes queries from a second thread and then reads the count on the
    // first.
    std::atomic<int> calls{0};
    std::string lastRoot;
};

// Shared, so a test can keep a handle to read `calls` and `lastRoot` while ScopedMachineKeySource
// holds the same object.
std::shared_ptr<FixedSerial> fixed(std::uint32_t s) { return std::make_shared<FixedSerial>(s); }

}  // namespace

// The unsigned serial is printed as a signed 32-bit value: 0x7FFFFFFF stays 2147483647, 0x80000000
// becomes -2147483648 and 0xFFFFFFFF becomes -1.
TEST(ObterInfoDrive, WritesTheSerialAsSigned32BitDecimal) {
    struct Case {
        std::uint32_t serial;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, "0"}, {123, "123"}, {0x7FFFFFFF, "2147483647"}, {0x80000000, "-2147483648"}, {0xFFFFFFFF, "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each pass installs its own key source, which lasts only for that pass.
        ScopedMachineKeySource key(fixed(c.serial));
        std::string drive = "C";
        EXPECT_EQ(ObterInfoDrive(drive), c.text);
    }
}

TEST(ObterInfoDrive, RewritesTheDriveArgumentToItsRootForm) {
    auto source = fixed(7);
    ScopedMachineKeySource key(source);
    // Leading blanks and everything after the first letter are dropped, and the letter keeps its
    // case: "  d and more " becomes "d:/". The key source receives that same root.
    std::string drive = "  d and more ";
    ObterInfoDrive(drive);
    EXPECT_EQ(drive, "d:/");
    EXPECT_EQ(source->lastRoot, "d:/");
}

// The key text is cached per thread, so the two scrambling calls on this thread reuse the key
// fetched by GetSerialNumber and the source is queried only once.
TEST(GetSerialNumber, CachesTheKeyForThisThreadOnly) {
    auto source = fixed(42);
    ScopedMachineKeySource key(source);
    EXPECT_EQ(GetSerialNumber(), "42");
    EXPECT_EQ(cachedSerialNumber(), "42");
    EXPECT_EQ(EncriptSerial("a"), EncriptSerial("a"));
    EXPECT_EQ(source->calls, 1);  // the scrambling calls reuse the cached key

    std::string other;
    // The new thread has no cached key, so it queries the source again. With the same serial it
    // scrambles to the same text.
    std::thread([&] { other = EncriptSerial("a"); }).join();
    EXPECT_EQ(other, EncriptSerial("a"));
    EXPECT_EQ(source->calls, 2);  // a new thread fetches its own key
}

// With no key source the fetch fails and is reported under ObterInfoDrive. The key is the empty
// text, not "0", and scrambling with an empty key also gives the empty text.
TEST(GetSerialNumber, NoKeySourceIsAReportedErrorNotAKeyOfZero) {
    ScopedRecordingReporter rec;
    ScopedMachineKeySource key(nullptr);
    EXPECT_EQ(GetSerialNumber(), "");
    EXPECT_EQ(EncriptSerial("secret"), "");
    ASSERT_FALSE(rec.calls().empty());
    EXPECT_EQ(rec.calls().front().procedure, "ObterInfoDrive");
}

// Rows of the scrambling table: text, key text, scrambled text, what
// unscrambling the scrambled text gives back.
TEST(EncriptSerial, EdgeCasesOfTheShift) {
    struct Case {
        const char* name;
        std::uint32_t serial;
        std::string text, scrambled, unscrambled;
    };
    // Traced rows: key 0 gives the key text "0" (code 48), so 'a' 97+48=145. Serial 0x80000000
    // gives the 11-character key "-2147483648", so the '-' (45) meets characters 1 and 12: 'A'
    // 65+45=110 'n', and 'A' plus '2' is 115 's'. 'O' 79+48=127 is written as 254. Windows-1252
    // 'Ç' 199 and '€' 128 become 247 and 176.
    const std::vector<Case> cases = {
        {"key 0 shifts every character by 48", 0, "abc", "\u2018\u2019\u201C", "abc"},
        {"key from 2^31 starts with '-' and shifts the first and the twelfth by 45", 0x80000000, "AAAAAAAAAAAA",
         "nsruxuytwuyn", "AAAAAAAAAAAA"},
        {"a sum of 127 is written as 254 and comes back", 0, "O", "\u00FE", "O"},
        {"a sum of 248 is written as itself and comes back different", 0, "\u00C8", "\u00F8", "m"},
        {"a sum of 157 (undefined code) is written as 248", 0, "m", "\u00F8", "m"},
        {"the empty text", 0, "", "", ""},
        {"letters above 127 go through their Windows-1252 codes", 0, "\u00C7\u20AC", "\u00F7\u00B0", "\u00C7\u20AC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedMachineKeySource key(fixed(c.serial));
        // Unscrambling maps a written 248 back to the sum 157, so 'È' 200+48=248 comes back as
        // 157-48=109 'm'. A real sum of 248 cannot survive the round trip.
        const std::string s = EncriptSerial(c.text);
        EXPECT_EQ(s, c.scrambled);
        EXPECT_EQ(DencriptSerial(s), c.unscrambled);
    }
}

TEST(EncriptSerial, DeterministicLengthPreservingAndExactWhileSumsStayUnder248) {
    // The serial 0x3d1219c7 is positive, so the key "1024596423" is all digits and no '-' appears.
    ScopedMachineKeySource key(fixed(0x3d1219c7));
    // Key digits have codes up to 57, so codes up to 190 keep every sum at most 247.
    std::vector<std::uint8_t> codes;
    for (int code = 1; code <= 190; ++code) codes.push_back(static_cast<std::uint8_t>(code));
    const std::string all = fromWindows1252(codes);
    const std::string once = EncriptSerial(all);
    ASSERT_FALSE(once.empty());
    EXPECT_EQ(once, EncriptSerial(all));
    // The length is compared in Windows-1252 bytes, because in UTF-8 the codes above 127 take more
    // than one byte.
    EXPECT_EQ(toWindows1252(once).size(), codes.size());
    EXPECT_NE(once, all);
    EXPECT_EQ(DencriptSerial(once), all);
}

TEST(EncriptSerial, FailuresGiveTheEmptyTextAndOneReport) {
    struct Case {
        const char* name;
        bool scramble;
        std::string text;
        std::string message;
    };
    // With key "0" (48): 255+48=303 goes past one byte, the CJK character has no Windows-1252
    // code, and '!' 33 is below 48, so unscrambling would go below zero. Each failure gives the
    // empty text and exactly one report.
    const std::vector<Case> cases = {
        {"a sum above 255", true, "\u00FF", "Invalid procedure call or argument"},
        {"a character the code page cannot write", true, "\u65E5", "Invalid procedure call or argument"},
        {"unscrambling a code below its key code", false, "!", "Invalid procedure call or argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedMachineKeySource key(fixed(0));
        ScopedRecordingReporter rec;
        EXPECT_EQ(c.scramble ? EncriptSerial(c.text) : DencriptSerial(c.text), "");
        ASSERT_EQ(rec.calls().size(), 1u);
        const auto& r = rec.calls()[0];
        EXPECT_EQ(r.source, "EncriptSerial");
        EXPECT_EQ(r.component, "EncriptSerial");
        EXPECT_EQ(r.module, "modEncriptSerial");
        EXPECT_EQ(r.procedure, c.scramble ? "EncriptSerial" : "DencriptSerial");
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(EncriptSerial, EmptyKeyFailsBothWaysAndTheNextCallAsksAgain) {
    auto source = fixed(5);
    source->fail = true;
    ScopedMachineKeySource key(source);
    ScopedRecordingReporter rec;

    EXPECT_EQ(EncriptSerial(""), "");  // nothing to shift: no error about the key
    EXPECT_EQ(EncriptSerial("abc"), "");
    EXPECT_EQ(DencriptSerial("abc"), "");
    // Each of the three calls queried the source again because a failed fetch caches nothing. The
    // empty text fetched too, but reported only the fetch, while the other two also reported their
    // own failure.
    EXPECT_EQ(source->calls, 3);
    std::vector<std::string> procedures;
    for (const auto& r : rec.calls()) procedures.push_back(r.procedure);
    EXPECT_EQ(procedures, (std::vector<std::string>{"ObterInfoDrive", "ObterInfoDrive", "EncriptSerial",
                                                    "ObterInfoDrive", "DencriptSerial"}));

    // Once the source answers, the next call fetches the key "5" and caches it.
    source->fail = false;
    EXPECT_EQ(EncriptSerial("a"), "\u2013");  // key "5": 97 + 53 = 150, the en dash
    EXPECT_EQ(cachedSerialNumber(), "5");
}

TEST(ScrambleWithKey, EveryRowOfTheSubstitutionTableComesBack) {
    // Each pair maps a sum to the code it is written as.
    const std::vector<std::pair<int, int>> table = {{35, 253},  {36, 249},  {127, 254}, {129, 255},
                                                    {141, 252}, {143, 251}, {144, 250}, {157, 248}};
    for (const auto& [sum, written] : table) {
        SCOPED_TRACE(sum);
        const std::string plain = fromWindows1252({static_cast<std::uint8_t>(sum - 1)});
        // The key "\x01" adds 1, so the plain code sum-1 reaches exactly that sum. Unscrambling
        // must turn the substitute back into it.
        const std::string scrambled = ScrambleWithKey(plain, "\x01");
        EXPECT_EQ(scrambled, fromWindows1252({static_cast<std::uint8_t>(written)}));
        EXPECT_EQ(UnscrambleWithKey(scrambled, "\x01"), plain);
    }
}

TEST(ScrambleWithKey, KeyLongerThanThirtyIsAnError) {
    // Keys of 30 characters or fewer are accepted. A 31-character key raises VbError 9 even for
    // empty text, so the length check runs before any character is shifted.
    EXPECT_NO_THROW(ScrambleWithKey("x", std::string(30, '1')));
    try {
        ScrambleWithKey("", std::string(31, '1'));
        FAIL() << "a 31-character key was accepted";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 9);
    }
}

TEST(MachineIdKeySource, FirstEightHexDigitsOrZero) {
    // The serial is the first eight characters read as hex, and anything after them, such as the
    // trailing newline, is ignored. Fewer than eight characters, or a non-hex character among
    // them, gives 0.
    EXPECT_EQ(machineIdSerial("3d1219c7c4c5404aaa1f6d2a48adfda4\n"), 0x3d1219c7u);
    EXPECT_EQ(machineIdSerial("FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(machineIdSerial("3d1219c"), 0u);
    EXPECT_EQ(machineIdSerial("3d12x9c7aaaa"), 0u);

    // The folder name carries the process id, so concurrent test processes do not share the file.
    const auto dir = std::filesystem::temp_directory_path() / ("quarv-mid-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "machine-id";
    std::ofstream(file) << "80000000aaaabbbbccccddddeeeeffff\n";
    EXPECT_EQ(MachineIdKeySource(file.string()).VolumeSerial("C:/"), 0x80000000u);
    // A missing file or a folder gives 0 rather than raising an error.
    EXPECT_EQ(MachineIdKeySource((dir / "missing").string()).VolumeSerial("C:/"), 0u);
    EXPECT_EQ(MachineIdKeySource(dir.string()).VolumeSerial("C:/"), 0u);  // a folder is not read

    ScopedMachineKeySource key(std::make_shared<MachineIdKeySource>(file.string()));
    // The value read from the file goes through the same signed formatting as a volume serial.
    EXPECT_EQ(GetSerialNumber(), "-2147483648");
    std::filesystem::remove_all(dir);
}
