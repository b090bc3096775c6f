// SPDX-License-Identifier: MIT
// Values that try to move a login to another port, handed to the real drivers
// through the real ODBC driver manager. Two loopback listeners stand in for the
// server: the one the login names and the one a value tries to add. Each
// listener accepts and closes at once, so every login fails quickly; what
// counts is where the driver went.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "OdbcConnection.h"
#include "errors/VbError.h"
#include "session/ConnectionString.h"

using namespace quarv;
using namespace quarv::odbc;

namespace {

// Loopback TCP listener on a port the system picks; a background thread accepts each connection,
// counts it and closes it at once.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // The port stays 0 from the zeroed address, so bind takes any free port and getsockname
        // reads back which one.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            throw std::runtime_error("no loopback listener");
        }
        port_ = ntohs(a.sin_port);
        // The thread starts only after fd_ and port_ are set, since run reads fd_.
        thread_ = std::thread([this] { run(); });
    }
    // stop_ is seen within one 50 ms poll, so join returns quickly, and the socket is closed only
    // once the thread can no longer touch it.
    ~Listener() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    int accepted() const { return accepted_.load(); }
    // Called before each attempt, so a count belongs to that single login.
    void reset() { accepted_ = 0; }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The short poll timeout is what lets run notice stop_ even when no connection
            // arrives.
            if (::poll(&p, 1, 50) > 0) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c >= 0) {
                    ++accepted_;
                    ::close(c);
                }
            }
        }
    }

    int fd_ = -1;
    int port_ = 0;
    // Atomic because the test thread reads it while run increments it.
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool installed(const std::string& driver) {
    const auto names = installedDrivers();
    return std::find(names.begin(), names.end(), driver) != names.end();
}

// Replaces every "PORT" with the number, so "x;Port=PORT" with 40001 gives "x;Port=40001"; the
// search restarts from the start but ends, because "Port" differs in case and digits never form
// the mark.
std::string withPort(std::string text, int port) {
    const std::string mark = "PORT";
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), std::to_string(port));
    return text;
}

}  // namespace

TEST(OdbcDriverValues, NoValueMovesTheLoginToAnotherPort) {
    const std::vector<std::string> drivers = {"FreeTDS", "PostgreSQL Unicode"};
    struct Case {
        std::string value;  // PORT: the port of the listener the value tries to reach
        bool freeTdsRefuses;
        bool everyoneRefuses;
    };
    const std::vector<Case> cases = {
        {"x;Port=PORT", false, false},
        {"x};Port=PORT;{", true, false},
        {"x}};Port=PORT;{", true, false},
        {"{x};Port=PORT;{}", true, false},
        {" x=1;Server=127.0.0.1;Port=PORT ", false, false},
        {"x\";Port=PORT;'", false, false},
        {"x{Port=PORT}", true, false},
        {std::string("x\0;Port=PORT", 12), true, true},
    };
    Listener target;
    Listener other;
    int tried = 0;
    for (const auto& driver : drivers) {
        if (!installed(driver)) continue;
        ++tried;
        for (const auto& c : cases) {
            // Slots 0 to 2 place the value as user, password or catalog; server and port always
            // name target.
            for (int slot = 0; slot < 3; ++slot) {
                const std::string value = withPort(c.value, other.port());
                SCOPED_TRACE(driver + " slot " + std::to_string(slot) + " value " + c.value.c_str());
                const std::string text =
                    "Driver={" + driver + "};Data Source=127.0.0.1," + std::to_string(target.port()) +
                    ";User ID=" + oledbValue(slot == 0 ? value : "u") +
                    ";Password=" + oledbValue(slot == 1 ? value : "pw") +
                    ";Initial Catalog=" + oledbValue(slot == 2 ? value : "db") + ";Connect Timeout=5";
                target.reset();
                other.reset();
                OdbcConnection connection("");
                connection.SetConnectionString(text);
                // A refused value must fail before any connection is made; an accepted one must
                // fail only because the listener closes, never as bad arguments.
                const bool refused = c.everyoneRefuses || (c.freeTdsRefuses && driver == "FreeTDS");
                try {
                    connection.Open();
                    ADD_FAILURE() << "a listener that closes at once let the login through";
                } catch (const VbError& e) {
                    if (refused) {
                        EXPECT_EQ(e.number(), vberr::BadArguments) << e.description();
                        EXPECT_EQ(e.description().find(value), std::string::npos) << "the value is shown";
                        EXPECT_EQ(e.userText().find(value), std::string::npos) << "the value is shown";
                    } else {
                        EXPECT_NE(e.number(), vberr::BadArguments) << e.description();
                        // For accepted values only the password slot is checked for being kept out
                        // of the driver's message.
                        if (slot == 1) {
                            EXPECT_EQ(e.description().find(value), std::string::npos) << "the password is shown";
                        }
                    }
                }
                // The listener counts on its own thread: give it a moment to see the connection.
                for (int i = 0; i < 40 && !refused && target.accepted() == 0; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(25));
                }
                // The login reached target exactly when the value was accepted, and no value ever
                // reached other.
                EXPECT_EQ(target.accepted() > 0, !refused);
                EXPECT_EQ(other.accepted(), 0);
            }
        }
    }
    // The skip comes after the loop so that a machine with either driver still runs every check.
    if (tried == 0) GTEST_SKIP() << "neither FreeTDS nor psqlODBC is installed";
}
