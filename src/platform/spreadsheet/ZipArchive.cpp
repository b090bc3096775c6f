// SPDX-License-Identifier: MIT
#include "ZipArchive.h"

#include <zip.h>

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "BoundedPipeline.h"
#include "Readers.h"

namespace quarv::sheet {

namespace {

// A part name with '/' between folders and in lower case, for comparing.
std::string foldedName(const std::string& name) {
    // Copies the name, then turns each '\' into '/' and each ASCII capital into lower case, so
    // "XL\Worksheets\Sheet1.xml" and "xl/worksheets/sheet1.xml" fold to the same text; letters
    // outside A-Z are left as they are.
    std::string out = name;
    for (char& c : out) {
        if (c == '\\') c = '/';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

// Each archive opened from bytes starts its own inflated-byte counter at zero.
ZipArchive::ZipArchive(std::string_view bytes, std::uint64_t maxPartBytes, std::uint64_t maxTotalBytes)
    : ZipArchive(bytes, maxPartBytes, maxTotalBytes, std::make_shared<std::atomic<std::uint64_t>>(0)) {}

// The reopened archive shares the same bytes, limits and counter, so maxTotalBytes bounds
// everything inflated through every archive reopened from one original.
std::unique_ptr<ZipArchive> ZipArchive::reopen() const {
    return std::unique_ptr<ZipArchive>(new ZipArchive(bytes_, maxPartBytes_, maxTotalBytes_, totalBytes_));
}

ZipArchive::ZipArchive(std::string_view bytes, std::uint64_t maxPartBytes, std::uint64_t maxTotalBytes,
                       std::shared_ptr<std::atomic<std::uint64_t>> total)
    : bytes_(bytes), maxPartBytes_(maxPartBytes), maxTotalBytes_(maxTotalBytes), totalBytes_(std::move(total)) {
    zip_error_t error;
    zip_error_init(&error);
    // libzip reads the caller's buffer in place, so the bytes must outlive this archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        failFormat("The workbook's zip archive cannot be read.");
    }
    // On success the archive owns the source; on failure it is still ours, which is why it is
    // freed by hand below.
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive_ == nullptr) {
        // The message is copied out before zip_error_fini releases the error it belongs to.
        std::string why = zip_error_strerror(&error);
        zip_source_free(source);
        zip_error_fini(&error);
        failFormat("The workbook is a damaged zip archive (" + why + ").");
    }
    zip_error_fini(&error);
}

ZipArchive::~ZipArchive() {
    if (archive_ != nullptr) zip_discard(archive_);
}

// A case-insensitive lookup first; only when that misses are the entry names scanned for
// backslashes, and that scan happens once per archive.
std::int64_t ZipArchive::locate(const std::string& name) const {
    const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
    if (index >= 0) return index;
    // An archive repacked on Windows may name its entries with '\\' between
    // folders; they are the same parts.
    if (!namesIndexed_) {
        namesIndexed_ = true;
        const zip_int64_t count = zip_get_num_entries(archive_, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* entry = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
            if (entry != nullptr && std::strchr(entry, '\\') != nullptr) {
                backslashNames_.emplace_back(foldedName(entry), i);
            }
        }
    }
    // An archive with no backslashed names answers at once, without folding the wanted name.
    if (backslashNames_.empty()) return -1;
    const std::string wanted = foldedName(name);
    for (const auto& [folded, i] : backslashNames_) {
        if (folded == wanted) return i;
    }
    return -1;
}

bool ZipArchive::has(const std::string& name) const { return locate(name) >= 0; }

void ZipArchive::read(const std::string& name, const std::function<bool(char* data, std::size_t size)>& sink,
                      std::uint64_t* inflated) {
    const zip_int64_t index = locate(name);
    if (index < 0) failFormat("The workbook lacks its part " + name + ".");
    zip_stat_t st;
    zip_stat_init(&st);
    // An encrypted entry is reported only when stat succeeds and says its encryption method is
    // known.
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        failPasswordProtected("The workbook is password-protected (its part " + name + " is encrypted).");
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        failFormat("The workbook's part " + name + " cannot be opened (" + std::string(zip_strerror(archive_)) + ").");
    }

    // Inflating runs on a second thread, a few chunks ahead of the parsing
    // that `sink` does here, so the two overlap on a machine with two cores.
    // The chunks go round: each handed on comes back to be filled again.
    constexpr std::size_t kChunk = 1 << 18;
    constexpr std::size_t kChunks = 4;
    struct Chunk {
        std::vector<char> data = std::vector<char>(kChunk);
        std::size_t size = 0;
    };
    std::uint64_t partBytes = 0;  // counted against the limits; the inflating thread's until it stops
    BoundedPipeline<Chunk> inflating(kChunks, 1, [&](Chunk& c) {
        // Runs on the inflating thread: fills up to kChunk bytes, and a chunk of size 0 marks the
        // end of the part.
        const zip_int64_t n = zip_fread(file.get(), c.data.data(), c.data.size());
        if (n < 0) {
            failFormat("The workbook's part " + name + " is damaged (" + std::string(zip_file_strerror(file.get())) +
                       ").");
        }
        c.size = static_cast<std::size_t>(n);
        partBytes += static_cast<std::uint64_t>(n);
        // fetch_add yields the value before adding, so n is added again: 100 MB before plus a 256
        // KB chunk gives 100.25 MB.
        const std::uint64_t total =
            totalBytes_->fetch_add(static_cast<std::uint64_t>(n)) + static_cast<std::uint64_t>(n);
        // The limits are checked after counting, so a part stops at most one chunk past its limit.
        if (partBytes > maxPartBytes_) {
            failFormat("The workbook's part " + name + " inflates to more than " + std::to_string(maxPartBytes_ >> 20) +
                       " MB; it is refused as a possible zip bomb.");
        }
        if (total > maxTotalBytes_) {
            failFormat("The workbook inflates to more than " + std::to_string(maxTotalBytes_ >> 20) +
                       " MB in all; it is refused as a possible zip bomb.");
        }
    });
    // The pipeline is stopped before partBytes is read, since the inflating thread writes it until
    // then.
    auto finish = [&] {
        inflating.stop();
        if (inflated != nullptr) *inflated = partBytes;
    };
    try {
        // All four chunks are handed out empty to start the inflating thread filling them.
        for (std::size_t i = 0; i < kChunks; ++i) inflating.put(Chunk{});
        // A chunk is handed on only once those before it were; an error comes
        // out in its turn, and what lies past a stop, damaged or not, is not wanted.
        for (;;) {
            std::optional<Chunk> c = inflating.take();
            // No chunk, or an empty one, means the part has been read to its end.
            if (!c || c->size == 0) break;
            // A sink returning false ends the read early; chunks still being inflated are dropped.
            if (!sink(c->data.data(), c->size)) break;
            inflating.put(std::move(*c));
        }
    } catch (...) {
        // The pipeline is stopped on an error too, so the other thread no longer touches the file
        // or the locals once they go away.
        finish();
        throw;
    }
    finish();
}

std::optional<std::string> ZipArchive::readSmall(const std::string& name, std::size_t maxBytes) {
    // A missing part gives nullopt here rather than the error read() would raise.
    if (!has(name)) return std::nullopt;
    std::string out;
    read(name, [&](char* data, std::size_t size) {
        // Keeps exactly maxBytes: with 900 held, a limit of 1000 and a 262144-byte chunk, 100
        // bytes are appended and reading stops; the result does not show that it was cut.
        if (out.size() + size > maxBytes) {
            out.append(data, maxBytes - out.size());
            return false;
        }
        out.append(data, size);
        return true;
    });
    return out;
}

}  // namespace quarv::sheet
