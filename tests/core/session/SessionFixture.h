// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "FakeConnection.h"
#include "RecordingReporter.h"
#include "errors/ErrorReporter.h"
#include "modEncriptSerial/modEncriptSerial.h"
#include "session/SQLConnect.h"
#include "session/Session.h"

namespace quarv {

// A fixed machine key, the scripted servers "srv1" (primary) and "srv2"
// (alternative) both up and accepting the end user ("ana", "userpw") and the
// component's own login ("app", "apppw"), a recording reporter and a yield
// hook that counts and may run extra work.
class SessionTest : public ::testing::Test {
protected:
    struct FixedKey : MachineKeySource {
        std::uint32_t VolumeSerial(const std::string&) override { return 3141592653u; }
    };

    SessionTest() : key_(std::make_shared<FixedKey>()) {}

    void SetUp() override {
        world = std::make_shared<fake::World>();
        for (const char* name : {"srv1", "srv2"}) {
            auto& s = world->servers[name];
            s.logins = {{"ana", "userpw"}, {"app", "apppw"}};
        }
        resetSession();
        setConnectionFactory(std::make_shared<fake::Factory>(world));
        setYieldHook([this] {
            ++yields;
            if (duringYield) duringYield();
        });
    }

    void TearDown() override {
        resetSession();
        setConnectionFactory(nullptr);
        setYieldHook(nullptr);
    }

    // SQLConnect as a host calls it, the passwords scrambled on this machine.
    bool connect(const std::string& userPassword = "userpw", const std::string& secondary = "srv2") {
        return SQLConnect("ana", EncriptSerial(userPassword), "app", EncriptSerial("apppw"), "db", "srv1", secondary);
    }

    std::vector<std::string> reportKinds() const {
        std::vector<std::string> kinds;
        for (const auto& c : reporter.calls()) kinds.push_back(c.kind);
        return kinds;
    }

    ScopedMachineKeySource key_;
    ScopedRecordingReporter reporter;
    std::shared_ptr<fake::World> world;
    int yields = 0;
    std::function<void()> duringYield;
};

}  // namespace quarv
