// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct zip;

namespace quarv::sheet {

// A zip archive over bytes in memory, whose parts are inflated in chunks.
// Every inflated byte is counted against a per-part and a total limit, so a
// small archive that inflates to gigabytes (a zip bomb) ends with an error
// once the limit is met rather than after the memory or the time is gone.
class ZipArchive {
public:
    ZipArchive(std::string_view bytes, std::uint64_t maxPartBytes, std::uint64_t maxTotalBytes);
    // A second reader of the same bytes, for reading another part on another
    // thread; inflated bytes count against the same total.
    std::unique_ptr<ZipArchive> reopen() const;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Whether the archive has a part of that name (letter case ignored, as
    // package part names are compared, and '\\' taken for '/').
    bool has(const std::string& name) const;

    // Inflates a part and hands it on in chunks; `sink` may return false to stop
    // early. Raises VbError 321 for a missing, damaged, encrypted or too large part.
    // `inflated`, when given, receives how many bytes were counted against the
    // limits (also when an error is raised).
    void read(const std::string& name, const std::function<bool(char* data, std::size_t size)>& sink,
              std::uint64_t* inflated = nullptr);

    // Takes bytes counted by an earlier read() off the total, before the same
    // part is read a second time.
    void uncount(std::uint64_t bytes) noexcept { totalBytes_->fetch_sub(bytes); }

    // A small part as a whole (at most `maxBytes`), or nullopt when absent.
    std::optional<std::string> readSmall(const std::string& name, std::size_t maxBytes);

private:
    ZipArchive(std::string_view bytes, std::uint64_t maxPartBytes, std::uint64_t maxTotalBytes,
               std::shared_ptr<std::atomic<std::uint64_t>> total);

    // The entry's index, by its name compared as has() says, or -1.
    std::int64_t locate(const std::string& name) const;

    zip* archive_ = nullptr;
    mutable bool namesIndexed_ = false;
    mutable std::vector<std::pair<std::string, std::int64_t>> backslashNames_;  // folded name, index
    std::string_view bytes_;
    std::uint64_t maxPartBytes_;
    std::uint64_t maxTotalBytes_;
    std::shared_ptr<std::atomic<std::uint64_t>> totalBytes_;
};

}  // namespace quarv::sheet
