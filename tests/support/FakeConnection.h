// SPDX-License-Identifier: MIT
#pragma once

// A scripted stand-in for database connections: servers named by their
// "Data Source", each up or down, answering after a number of polls, with the
// logins it accepts, a transaction count for the probe and tbConfig rows.
// Every connection writes what it does to the world's log.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "session/Connection.h"
#include "session/ConnectionString.h"

namespace quarv::fake {

// A server that is down fails opens with a "does not exist" error and fails Execute as well.
struct Server {
    bool up = true;
    // With the default of 1, the first State() after OpenAsync already settles the attempt.
    int pollsToAnswer = 1;  // polls of the state until an open attempt ends
    // Only an exact (user, password) pair is accepted.
    std::set<std::pair<std::string, std::string>> logins;
    int tranCount = 0;
    std::vector<std::vector<std::optional<std::string>>> config;  // rows of (valor, variavel)
};

// Shared through shared_ptr by the factory and every connection, so the log and counters outlive
// the connections that wrote them.
struct World {
    std::map<std::string, Server> servers;
    std::vector<std::string> log;
    // Incremented once per Connection constructed.
    int created = 0;
    // Counts the tbConfig queries answered.
    int fontQueries = 0;
    bool syncOpenFails = false;  // Open() (not OpenAsync) is refused
    bool stateThrows = false;    // every State() raises an error carrying `leak`
    std::string leak;            // text a careless driver puts into its messages

    // Needs an exact match with a whole log line.
    bool logged(const std::string& line) const {
        for (const auto& l : log) {
            if (l == line) return true;
        }
        return false;
    }
    // Sync opens log "open sync …", which also begins with "open ", so the result holds both sync
    // and async opens.
    std::vector<std::string> opens() const {
        std::vector<std::string> out;
        for (const auto& l : log) {
            if (l.rfind("open ", 0) == 0) out.push_back(l);
        }
        return out;
    }
};

class Connection : public quarv::Connection {
public:
    explicit Connection(std::shared_ptr<World> world) : world_(std::move(world)) { ++world_->created; }

    // Each poll while connecting counts down. When it reaches zero, finishOpen decides the state.
    // For example, with pollsToAnswer 3 the first two polls return connecting and the third
    // returns open or closed.
    std::int32_t State() override {
        if (world_->stateThrows) throw VbError(-2147467259, "state unreadable " + world_->leak);
        if (state_ == adStateConnecting && --pollsLeft_ <= 0) finishOpen();
        return state_;
    }
    std::string ConnectionString() const override { return text_; }
    // Mirrors the rule that the text can change only while closed.
    void SetConnectionString(const std::string& text) override {
        if (state_ != adStateClosed) throw VbError(vberr::ObjectOpen);
        text_ = text;
    }
    std::int32_t ConnectionTimeout() const override { return timeout_; }
    void SetConnectionTimeout(std::int32_t s) override { timeout_ = s; }
    std::int32_t CommandTimeout() const override { return 30; }
    void SetCommandTimeout(std::int32_t) override {}

    // syncOpenFails overrides even a successful login. The error is kept in error_, so
    // AsyncOpenError reports it too.
    void Open() override {
        begin("open sync ");
        finishOpen();
        if (world_->syncOpenFails) {
            state_ = adStateClosed;
            error_ = VbError(-2147467259, "Timeout expired");
        }
        if (error_) throw *error_;
    }
    // An unknown server still answers after one poll; its failure shows only through
    // AsyncOpenError once State() has finished the attempt.
    void OpenAsync() override {
        begin("open ");
        pollsLeft_ = server() ? server()->pollsToAnswer : 1;
        state_ = adStateConnecting;
    }
    std::optional<VbError> AsyncOpenError() const override { return error_; }
    // Closing twice throws.
    void Close() override {
        if (state_ == adStateClosed) throw VbError(vberr::ObjectClosed);
        world_->log.push_back("close " + serverName_);
        state_ = adStateClosed;
    }
    // Only two queries are understood. The tbConfig query is matched by prefix, so any suffix is
    // accepted, and every configured row is returned.
    QueryRows Execute(const std::string& sql) override {
        if (state_ != adStateOpen) throw VbError(vberr::ClosedConnection);
        const Server* s = server();
        if (!s || !s->up) throw VbError(-2147467259, "Communication link failure");
        world_->log.push_back("execute " + serverName_ + " " + sql);
        if (sql == "SELECT @@TRANCOUNT as valor") return QueryRows({"valor"}, {{std::to_string(s->tranCount)}});
        if (sql.rfind("SELECT valor, variavel FROM tbConfig", 0) == 0) {
            ++world_->fontQueries;
            return QueryRows({"valor", "variavel"}, s->config);
        }
        throw VbError(-2147217900, "Syntax error");
    }

private:
    // std::map keeps the pointer valid until that server is erased.
    Server* server() {
        auto it = world_->servers.find(serverName_);
        return it == world_->servers.end() ? nullptr : &it->second;
    }

    // Checks closedness before clearing the previous error, and throws on empty text before
    // anything is logged. It then logs a line such as "open srv user=u timeout=15".
    void begin(const std::string& what) {
        if (state_ != adStateClosed) throw VbError(vberr::ObjectOpen);
        error_.reset();
        if (text_.empty()) throw VbError(vberr::BadArguments);
        const auto parts = parseOledbConnectionString(text_);
        serverName_ = connectionValue(parts, "Data Source");
        user_ = connectionValue(parts, "User ID");
        password_ = connectionValue(parts, "Password");
        world_->log.push_back(what + serverName_ + " user=" + user_ + " timeout=" + std::to_string(timeout_));
    }

    // A missing or down server is checked before the login, and the failure texts carry `leak` or
    // the password as given.
    void finishOpen() {
        const Server* s = server();
        if (!s || !s->up) {
            state_ = adStateClosed;
            error_ = VbError(-2147467259, "[DBNETLIB] SQL Server '" + serverName_ + "' does not exist " + world_->leak);
        } else if (!s->logins.count({user_, password_})) {
            state_ = adStateClosed;
            error_ = VbError(-2147217843, "Login failed for user '" + user_ + "' with PWD=" + password_ + ";");
        } else {
            state_ = adStateOpen;
        }
    }

    std::shared_ptr<World> world_;
    std::string text_;
    std::int32_t timeout_ = 15;
    std::int32_t state_ = adStateClosed;
    int pollsLeft_ = 0;
    std::optional<VbError> error_;
    std::string serverName_, user_, password_;
};

// Every connection it creates shares the same World.
class Factory : public ConnectionFactory {
public:
    explicit Factory(std::shared_ptr<World> world) : world_(std::move(world)) {}
    std::unique_ptr<quarv::Connection> Create() override { return std::make_unique<Connection>(world_); }

private:
    std::shared_ptr<World> world_;
};

}  // namespace quarv::fake
