// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace quarv::sheet {

// A zip archive over bytes in memory, whose parts are inflated in chunks.
// Every inflated byte is counted against a per-part and a total limit, so a
// small archive that inflates to gigabytes (a zip bomb) ends with an error
// once the limit is met rather than after the memory or the time is gone.
class ZipArchive {
public:
    ZipArchive(std::string_view bytes, std::uint64_t maxPartBytes, std::uint64_t maxTotalBytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Whether the archive has a part of that name (letter case ignored, as
    // package part names are compared).
    bool has(const std::string& name) const;

    // Inflates a part and hands it on in chunks; `sink` may return false to stop
    // early. Raises VbError 321 for a missing, damaged, encrypted or too large part.
    void read(const std::string& name, const std::function<bool(char* data, std::size_t size)>& sink);

    // A small part as a whole (at most `maxBytes`), or nullopt when absent.
    std::optional<std::string> readSmall(const std::string& name, std::size_t maxBytes);

private:
    zip* archive_ = nullptr;
    std::uint64_t maxPartBytes_;
    std::uint64_t maxTotalBytes_;
    std::uint64_t totalBytes_ = 0;
};

}  // namespace quarv::sheet
