// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the compound-file reader and reads every stream at
// root level. Any outcome is fine except a crash, a leak, undefined behaviour
// or a hang; errors must be VbError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CompoundFile.h"
#include "errors/VbError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const quarv::sheet::CompoundFile file(bytes);
        for (const auto& entry : file.rootEntries()) {
            if (entry.kind != quarv::sheet::CompoundFile::Kind::Stream) continue;
            try {
                (void)file.readStream(entry, 8u << 20);
            } catch (const quarv::VbError&) {}
        }
    } catch (const quarv::VbError&) {}
    return 0;
}
