// SPDX-License-Identifier: MIT
#include "ZipArchive.h"

#include <zip.h>

#include <memory>
#include <vector>

#include "errors/VbError.h"

namespace quarv::sheet {

namespace {

[[noreturn]] void fail(const std::string& what) { throw VbError(vberr::BadFileFormat, what); }

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

ZipArchive::ZipArchive(std::string_view bytes, std::uint64_t maxPartBytes, std::uint64_t maxTotalBytes)
    : maxPartBytes_(maxPartBytes), maxTotalBytes_(maxTotalBytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        fail("The workbook's zip archive cannot be read.");
    }
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive_ == nullptr) {
        std::string why = zip_error_strerror(&error);
        zip_source_free(source);
        zip_error_fini(&error);
        fail("The workbook is a damaged zip archive (" + why + ").");
    }
    zip_error_fini(&error);
}

ZipArchive::~ZipArchive() {
    if (archive_ != nullptr) zip_discard(archive_);
}

bool ZipArchive::has(const std::string& name) const {
    return zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE) >= 0;
}

void ZipArchive::read(const std::string& name,
                      const std::function<bool(char* data, std::size_t size)>& sink) {
    const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) fail("The workbook lacks its part " + name + ".");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        fail("The workbook is password-protected (its part " + name + " is encrypted).");
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(
        zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        fail("The workbook's part " + name + " cannot be opened (" +
             std::string(zip_strerror(archive_)) + ").");
    }
    std::vector<char> buffer(1 << 18);
    std::uint64_t partBytes = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            fail("The workbook's part " + name + " is damaged (" +
                 std::string(zip_file_strerror(file.get())) + ").");
        }
        if (n == 0) break;
        partBytes += static_cast<std::uint64_t>(n);
        totalBytes_ += static_cast<std::uint64_t>(n);
        if (partBytes > maxPartBytes_) {
            fail("The workbook's part " + name + " inflates to more than " +
                 std::to_string(maxPartBytes_ >> 20) + " MB; it is refused as a possible zip bomb.");
        }
        if (totalBytes_ > maxTotalBytes_) {
            fail("The workbook inflates to more than " + std::to_string(maxTotalBytes_ >> 20) +
                 " MB in all; it is refused as a possible zip bomb.");
        }
        if (!sink(buffer.data(), static_cast<std::size_t>(n))) return;
    }
}

std::optional<std::string> ZipArchive::readSmall(const std::string& name, std::size_t maxBytes) {
    if (!has(name)) return std::nullopt;
    std::string out;
    read(name, [&](char* data, std::size_t size) {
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
