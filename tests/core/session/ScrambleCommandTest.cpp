// SPDX-License-Identifier: MIT
// quarv-import --scramble must give exactly what a host gets from
// EncriptSerial with the machine's key, so that SQLConnect can unscramble it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "MachineIdKeySource.h"
#include "RecordingReporter.h"
#include "modEncriptSerial/modEncriptSerial.h"

using namespace quarv;

namespace {

std::string run(const std::string& input, int& status) {
    // Reports of a failure go to a log under a throw-away state folder.
    const std::string state = (std::filesystem::temp_directory_path() / "quarv-scramble-test").string();
    const std::string command = "printf '%s\\n' '" + input + "' | XDG_STATE_HOME='" + state + "' '" + QUARV_BINARY_DIR +
                                "/apps/quarv-import/quarv-import' --scramble 2>/dev/null";
    std::FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[256];
    std::size_t n = 0;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = p ? ::pclose(p) : -1;
    return out;
}

}  // namespace

TEST(ScrambleCommand, MatchesTheLibraryRoutineWithTheMachineKey) {
    ScopedMachineKeySource key(std::make_shared<MachineIdKeySource>());
    for (const std::string plain : {"s3cret", "p;w=d{x}", ""}) {
        SCOPED_TRACE(plain);
        int status = -1;
        const std::string out = run(plain, status);
        EXPECT_EQ(status, 0);
        ASSERT_EQ(out, EncriptSerial(plain) + "\n");
        EXPECT_EQ(DencriptSerial(out.substr(0, out.size() - 1)), plain);
    }
}

TEST(ScrambleCommand, TextTheKeyCannotShiftFailsWithoutOutput) {
    // 'ç' is code 231: any key digit or '-' takes it past 255.
    int status = -1;
    EXPECT_EQ(run("Ação", status), "");
    EXPECT_NE(status, 0);
}
