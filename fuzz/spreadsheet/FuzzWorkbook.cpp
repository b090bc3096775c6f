// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to one workbook back-end. Any outcome is fine except
// a crash, a leak, undefined behaviour or a hang; errors must be VbError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Readers.h"
#include "ZipArchive.h"
#include "errors/VbError.h"

namespace {

quarv::WorkbookLimits fuzzLimits() {
    quarv::WorkbookLimits limits;
    limits.maxPartBytes = 8u << 20;
    limits.maxTotalBytes = 16u << 20;
    limits.maxCells = 1u << 20;
    limits.maxTextBytes = 8u << 20;
    limits.maxStyles = 1u << 16;
    return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const quarv::WorkbookLimits limits = fuzzLimits();
    try {
#if defined(QUARV_FUZZ_KIND_xls)
        auto grid = quarv::sheet::readXls(bytes, 8, limits);
#elif defined(QUARV_FUZZ_KIND_xml)
        auto grid = quarv::sheet::readSpreadsheetMl(bytes, 8, limits);
#else
        quarv::sheet::ZipArchive zip(bytes, limits.maxPartBytes, limits.maxTotalBytes);
#if defined(QUARV_FUZZ_KIND_ods)
        auto grid = quarv::sheet::readOds(zip, 8, limits);
#else
        auto grid = quarv::sheet::readXlsx(zip, 8, limits);
#endif
#endif
        // Touch every kept cell as the driver does.
        for (std::uint32_t r = 1; r <= grid->lastRow(); ++r) {
            for (std::uint32_t c = 1; c <= grid->columns(); ++c) {
                (void)quarv::cellText(grid->cell(r, c), grid->dateSystem());
            }
        }
    } catch (const quarv::VbError&) {}
    return 0;
}
