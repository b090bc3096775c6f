// SPDX-License-Identifier: MIT
#pragma once

// Where start-servers.sh put the two test servers: QUARV_PG_STATE names its
// state folder, whose servers.env holds the ports.

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace quarv::test {

struct ServerState {
    std::string folder;   // "" when not run through ctest's fixture
    std::string primary;  // "127.0.0.1,port"
    std::string alternative;
};

inline ServerState serverState() {
    ServerState s;
    const char* folder = std::getenv("QUARV_PG_STATE");
    if (!folder) return s;
    s.folder = folder;
    std::map<std::string, std::string> values;
    std::ifstream in(s.folder + "/servers.env");
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (!values["PRIMARY_PORT"].empty()) s.primary = "127.0.0.1," + values["PRIMARY_PORT"];
    if (!values["ALTERNATIVE_PORT"].empty()) s.alternative = "127.0.0.1," + values["ALTERNATIVE_PORT"];
    return s;
}

// The logins both servers know.
inline constexpr const char* kAppPassword = "app;pw=1";
inline constexpr const char* kUserPassword = "ana's pw{x}";

}  // namespace quarv::test
