// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quarv {

// Checks the end user's login on the first reachable of two servers and opens
// this thread's shared connection (SqlServer) with the component's own
// credentials.
//
// `Password` and `cnPassword` arrive scrambled with EncriptSerial on this
// machine. Trial connections to the primary and (when named and different)
// the alternative server are opened at once; the primary wins when both
// answer. Returns true when the shared connection was already open from an
// earlier successful call, or when the login on the chosen server succeeded
// (even if the shared connection then failed to open: the connection check
// re-opens it). Returns false when neither server answered, the login was
// refused, or an error occurred (reported under "SQLConnect"). The connection
// record is filled on every call that gets past the first test, also when the
// login then fails. `Flags` has no effect.
bool SQLConnect(const std::string& User, const std::string& Password, const std::string& cnUser,
                const std::string& cnPassword, const std::string& cnInitialCatalog, const std::string& cnDataSource,
                const std::string& cnDataSourceSecondary = {}, std::int32_t Flags = 0);

}  // namespace quarv
