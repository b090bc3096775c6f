// SPDX-License-Identifier: MIT
// The shared library exports its public interface and nothing else: no symbol
// of the window, the ODBC adapter, the wizard's controller or any other internal.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The demangled names of the dynamic symbols the library defines for others
// (the linker may keep local entries in the table too; they are not exported).
std::vector<std::string> exportedSymbols() {
    // QUARV_LIBRARY_FILE comes from the build. The nm options give only defined, external, dynamic
    // symbols in POSIX format with demangled names.
    const std::string command =
        std::string("nm -D --defined-only --extern-only --format=posix -C '") + QUARV_LIBRARY_FILE + "'";
    // pclose runs on every return path. If popen fails, the list is empty, and the first test's
    // ASSERT catches that.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<std::string> names;
    if (!pipe) return names;
    std::string line;
    char buffer[4096];
    // fgets may deliver a long line in pieces. The pieces are joined until the newline, so a name
    // longer than the buffer still becomes one entry.
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        line += buffer;
        if (line.empty() || line.back() != '\n') continue;
        // posix format: "name type value size"; demangled names hold spaces,
        // so the last three words are cut off.
        line.pop_back();
        // For "quarv::General::Build(int) T 00000000000123a0 0000000000000040", cutting at the
        // last space three times leaves "quarv::General::Build(int)". The loop stops early once no
        // space is left.
        for (int i = 0; i < 3 && line.find(' ') != std::string::npos; ++i) {
            const auto space = line.rfind(' ');
            if (space == std::string::npos) break;
            line.erase(space);
        }
        names.push_back(line);
        line.clear();
    }
    return names;
}

// substr clamps, so a string shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The classes and functions of the public headers.
const std::vector<std::string_view> kPublicClasses = {
    "quarv::General",       "quarv::RecordSet",        "quarv::ImportReceiver",
    "quarv::ErrorReporter", "quarv::LogErrorReporter", "quarv::MachineKeySource",
};
// Each entry ends in "(", so every overload matches but another name that only shares the prefix
// does not.
const std::vector<std::string_view> kPublicFunctions = {
    "quarv::setErrorReporterFactory(", "quarv::createErrorReporter(",  "quarv::EncriptSerial(",
    "quarv::DencriptSerial(",          "quarv::setMachineKeySource(",  "quarv::currentMachineKeySource(",
    "quarv::libraryVersion(",          "quarv::libraryVersionString(",
};

bool isPublic(std::string_view name) {
    // Every prefix is tried, the empty one included. For "vtable for quarv::LogErrorReporter" the
    // rest is "quarv::LogErrorReporter".
    for (std::string_view prefix : {"", "typeinfo for ", "typeinfo name for ", "vtable for "}) {
        if (!startsWith(name, prefix)) continue;
        const std::string_view rest = name.substr(prefix.size());
        for (std::string_view c : kPublicClasses) {
            // The class name must end the rest or be followed by "::". Members of the class pass,
            // but "quarv::GeneralX" does not.
            if (startsWith(rest, c) && (rest.size() == c.size() || startsWith(rest.substr(c.size()), "::")))
                return true;
        }
    }
    for (std::string_view f : kPublicFunctions) {
        if (startsWith(name, f)) return true;
    }
    return false;
}

}  // namespace

TEST(Exports, OnlyThePublicInterfaceIsExported) {
    const auto names = exportedSymbols();
    ASSERT_FALSE(names.empty()) << "nm gave nothing for " << QUARV_LIBRARY_FILE;
    std::vector<std::string> unexpected;
    for (const auto& name : names) {
        // Offenders are collected instead of failing on the first one, so a single run lists them
        // all.
        if (!isPublic(name)) unexpected.push_back(name);
    }
    std::string list;
    for (const auto& u : unexpected) list += "\n  " + u;
    EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " of " << names.size()
                                    << " exported symbols are not public:" << list;
}

TEST(Exports, NoInternalNamespaceOrClassIsExported) {
    // This is a plain substring search over the whole demangled name, argument types included. A
    // public function that takes an internal type therefore fails here too.
    const std::vector<std::string_view> internals = {
        "quarv::qt::",
        "quarv::odbc::",
        "quarv::WizardController",
        "quarv::VbError",
        "quarv::ReviewList",
        "quarv::RecordingErrorReporter",
        "quarv::ScopedRecordingReporter",
        "quarv::ScopedMachineKeySource",
        "simdjson",
        "Trap",
        "frmWizard",
    };
    for (const auto& name : exportedSymbols()) {
        for (std::string_view internal : internals) EXPECT_EQ(name.find(internal), std::string::npos) << name;
    }
}

TEST(Exports, EveryPublicEntryPointIsThere) {
    const auto names = exportedSymbols();
    const std::vector<std::string_view> required = {
        "quarv::General::General()",     "quarv::General::Build(",
        "quarv::General::SQLConnect(",   "quarv::General::setDefinitionsBase(",
        "quarv::RecordSet::MoveFirst()", "quarv::RecordSet::Value(",
        "quarv::RecordSet::Row::Value(", "vtable for quarv::LogErrorReporter",
    };
    for (std::string_view r : required) {
        bool found = false;
        // This is a prefix match, so "quarv::General::General()" requires the default constructor
        // specifically.
        for (const auto& name : names) found = found || startsWith(name, r);
        EXPECT_TRUE(found) << r;
    }
    // Every allowed function must also really be exported, not merely be permitted.
    for (std::string_view f : kPublicFunctions) {
        bool found = false;
        for (const auto& name : names) found = found || startsWith(name, f);
        EXPECT_TRUE(found) << f;
    }
}
