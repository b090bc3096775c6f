// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "RecordingReporter.h"
#include "ScopedEnv.h"
#include "errors/ErrorReporter.h"
#include "errors/Trap.h"

using namespace quarv;

// Runs a body that throws error 53 at a wizard site. runTrapped returns false, control comes back
// to the caller, and exactly one ReportError call is made. wizardSite fills both source and
// component with "MakeImport", module with "frmWizard" and procedure with the name it is given.
TEST(Trap, ReportsTheFiveTextsOfTheSiteAndContinues) {
    ScopedRecordingReporter rec;
    bool after = false;
    const bool ok = runTrapped(wizardSite("Run_Lista"), [] { throw VbError(53, "File not found"); });
    after = true;
    EXPECT_FALSE(ok);
    EXPECT_TRUE(after);
    ASSERT_EQ(rec.calls().size(), 1u);
    const auto& c = rec.calls()[0];
    EXPECT_EQ(c.kind, "ReportError");
    EXPECT_EQ(c.source, "MakeImport");
    EXPECT_EQ(c.component, "MakeImport");
    EXPECT_EQ(c.module, "frmWizard");
    EXPECT_EQ(c.procedure, "Run_Lista");
    EXPECT_EQ(c.message, "File not found");
}

// Errors 3709 and 0 still make runTrapped return false, but they never reach a reporter, so the
// recorder stays empty.
TEST(Trap, DropsErrorsZeroAndClosedConnection) {
    ScopedRecordingReporter rec;
    EXPECT_FALSE(runTrapped(generalSite("Build"), [] { throw VbError(3709, "closed"); }));
    EXPECT_FALSE(runTrapped(generalSite("Build"), [] { throw VbError(0, "nothing"); }));
    EXPECT_TRUE(rec.calls().empty());
}

// TrapMessage::Composed turns the message into "Error Number = N | Description = text". A
// description made only of spaces produces no report, so these two calls leave one entry.
TEST(Trap, ComposedMessageAndBlankDescriptions) {
    ScopedRecordingReporter rec;
    runTrapped(
        comDlgSite("OpenFileName"), [] { throw VbError(5, "x"); }, TrapMessage::Composed);
    runTrapped(
        comDlgSite("OpenFileName"), [] { throw VbError(5, "   "); }, TrapMessage::Composed);
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].message, "Error Number = 5 | Description = x");
    EXPECT_EQ(rec.calls()[0].source, "Common Dialogs");
    EXPECT_EQ(rec.calls()[0].module, "modComDlg");
}

// Any std::exception is caught as well, and its what() text becomes the reported message.
TEST(Trap, OtherExceptionsAreReportedNotPropagated) {
    ScopedRecordingReporter rec;
    EXPECT_FALSE(runTrapped(wizardSite("Form_Load"), [] { throw std::runtime_error("boom"); }));
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].message, "boom");
}

// Covers two failures: the reporter's ReportError throws, and the factory itself throws.
// runTrapped must swallow both.
TEST(Trap, AFailingReporterNeitherThrowsNorEndsTheCaller) {
    struct Throwing : ErrorReporter {
        void ReportError(std::string&, std::string&, std::string&, std::string&, std::string&) override {
            throw std::runtime_error("reporter down");
        }
    };
    // The reporter factory is shared by every later test, so the one in place is saved here and
    // put back at the end.
    auto previous = currentErrorReporterFactory();
    setErrorReporterFactory([] { return std::make_unique<Throwing>(); });
    EXPECT_NO_THROW(runTrapped(wizardSite("Form_Load"), [] { throw VbError(5); }));
    setErrorReporterFactory([]() -> std::unique_ptr<ErrorReporter> { throw std::runtime_error("no"); });
    EXPECT_NO_THROW(runTrapped(wizardSite("Form_Load"), [] { throw VbError(5); }));
    setErrorReporterFactory(previous);
}

// With XDG_STATE_HOME set, each report is appended to <state>/quarv/makeimport.log. The folder
// name carries the process id so that separate runs do not share a log.
TEST(LogErrorReporter, WritesOneLinePerReportUnderXdgStateHome) {
    const std::string dir = ::testing::TempDir() + "/quarv-state-" + std::to_string(::getpid());
    {
        const test::ScopedEnv state("XDG_STATE_HOME", dir);
        reportTrapped(wizardSite("Run_Lista"), 53, "line one\nline two");
    }
    std::ifstream in(dir + "/quarv/makeimport.log");
    ASSERT_TRUE(in.good());
    std::string line, extra;
    std::getline(in, line);
    EXPECT_NE(line.find("procedure=Run_Lista message=line one line two"), std::string::npos) << line;
    // A failing second getline shows that the newline in the message became a space rather than a
    // second log line.
    EXPECT_FALSE(std::getline(in, extra));
}
