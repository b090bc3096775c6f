// SPDX-License-Identifier: MIT
#include "text/Decode.h"
#include "text/StreamDecode.h"
#include "text/Unicode.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "errors/VbError.h"
#include "text/Scan.h"

namespace quarv {

namespace {

// Closes a descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

[[noreturn]] void raiseOpenError(const std::string& path, int err) {
    switch (err) {
    case ENOENT: {
        std::error_code ec;
        const auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
            throw detailedError(vberr::PathNotFound, path);
        throw detailedError(vberr::FileNotFound, path);
    }
    case ENOTDIR: throw detailedError(vberr::PathNotFound, path);
    case EACCES:
    case EPERM: throw detailedError(vberr::PermissionDenied, path);
    default: {
        const std::string why = " (" + std::generic_category().message(err) + ")";
        throw detailedError(vberr::PathFileAccess, path + " cannot be opened" + why, path + why);
    }
    }
}

// Large buffers filled at once fault in far fewer pages when the kernel may
// back them with huge pages; a refusal only costs the speed-up.
void adviseHugePages(void* data, std::size_t size) noexcept {
    constexpr std::uintptr_t kPage = 4096;
    if (size < (std::size_t{4} << 20)) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

[[noreturn]] void raiseTooLarge() {
    throw detailedError(vberr::OutOfMemory, "the file is larger than 2 GiB", "o ficheiro tem mais de 2 GiB");
}

// UTF-8 form of each Windows-1252 byte: its length (1 to 3) and its bytes.
struct Utf8Form {
    std::uint8_t length;
    std::array<char, 3> bytes;
};

constexpr Utf8Form encode(std::uint32_t cp) {
    Utf8Form f{};
    if (cp < 0x80) {
        f.length = 1;
        f.bytes[0] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        f.length = 2;
        f.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        f.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        f.length = 3;
        f.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        f.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        f.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return f;
}

constexpr std::array<Utf8Form, 256> make1252Table() {
    std::array<Utf8Form, 256> t{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        const std::uint32_t cp = windows1252Character(static_cast<std::uint8_t>(b));
        t[b] = encode(cp);
    }
    return t;
}

constexpr std::array<Utf8Form, 256> k1252 = make1252Table();

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Windows-1252 to UTF-8 in the same buffer: the decoded size is known first,
// then the bytes are moved from the end backwards, eight at a time while they
// are ASCII. Writing never overtakes reading: the write position stays at or
// after the read position, and a word is loaded before it is stored.
void decode1252InPlace(std::string& s, std::size_t extra) {
    const std::size_t n = s.size();
    if (extra == 0) return;
    if (n + extra > kMaxDecodedTextBytes) raiseTooLarge();
    s.resize(n + extra);  // within the capacity reserved by readFileBytes for files read from disk
    char* p = s.data();
    std::size_t src = n;          // bytes not moved yet: [0, src)
    std::size_t dst = n + extra;  // free space ends here
    const auto one = [&](unsigned char c) {
        if (c < 0x80) {
            p[--dst] = static_cast<char>(c);
        } else if (c >= 0xA0) {
            p[--dst] = static_cast<char>(0x80 | (c & 0x3F));
            p[--dst] = static_cast<char>(0xC0 | (c >> 6));
        } else {
            const Utf8Form& f = k1252[c];
            dst -= f.length;
            std::memcpy(p + dst, f.bytes.data(), f.length);
        }
    };
    while (src >= 8 && dst != src) {
        const std::uint64_t w = loadWord(p + src - 8);
        src -= 8;
        if ((w & kHighBits) == 0) {
            std::memcpy(p + dst - 8, &w, 8);
            dst -= 8;
            continue;
        }
        // Most words hold a single accented letter from 0xA0 on: its nine output
        // bytes are put together in registers and stored at once. The stores
        // stay within [src, dst), as dst - src covers this word's extra byte.
        const std::uint64_t highBits = w & kHighBits;
        if ((highBits & (highBits - 1)) == 0) {
            const auto j = static_cast<unsigned>(firstMarkedByte(highBits));  // the accented byte
            const auto c = static_cast<std::uint64_t>((w >> (8 * j)) & 0xFFu);
            if (c >= 0xA0) {
                const std::uint64_t lead = 0xC0u | (c >> 6);
                const std::uint64_t cont = c & 0xBFu;
                const std::uint64_t low = j == 0 ? 0 : (w & ((std::uint64_t{1} << (8 * j)) - 1));
                std::uint64_t out = low | (lead << (8 * j));
                char ninth;
                if (j == 7) {
                    ninth = static_cast<char>(cont);
                } else {
                    out |= cont << (8 * (j + 1));
                    if (j < 6) out |= (w >> (8 * (j + 1))) << (8 * (j + 2));
                    ninth = static_cast<char>(w >> 56);
                }
                p[dst - 1] = ninth;
                std::memcpy(p + dst - 9, &out, 8);
                dst -= 9;
                continue;
            }
        }
        // The word is in a register, so writing anywhere from its first byte on
        // is safe: bytes 7..1 are expanded without branching on the accent
        // (two bytes are always written, the cursor moves by one or two), byte
        // 0 the careful way since a spare write could reach unread bytes.
        for (int k = 7; k >= 1; --k) {
            const auto c = static_cast<unsigned>((w >> (8 * k)) & 0xFFu);
            if ((c & 0xE0u) == 0x80u) {
                one(static_cast<unsigned char>(c));  // 0x80..0x9F: rare, from the table
                continue;
            }
            const unsigned high = c >> 7;
            p[dst - 1] = static_cast<char>(c & ~(high << 6));
            p[dst - 2] = static_cast<char>(0xC0u | (c >> 6));
            dst -= 1 + high;
        }
        one(static_cast<unsigned char>(w & 0xFFu));
    }
    while (src > 0 && dst != src) one(static_cast<unsigned char>(p[--src]));
}

// What one pass over the bytes of a file tells: whether they are all ASCII,
// how many line terminators they hold, and how many bytes longer they get
// when read as Windows-1252 (one more from 0x80, mostly two more in 0x80..0x9F).
struct ByteScan {
    bool ascii = true;
    std::size_t terminators = 0;
    std::size_t extra1252 = 0;
};

ByteScan scanBytes(std::string_view s) noexcept {
    ByteScan scan;
    TerminatorCounter counter;
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0;
    const auto oneByte = [&](unsigned char c) {
        counter.byte(static_cast<char>(c));
        if (c >= 0x80) {
            scan.ascii = false;
            scan.extra1252 += k1252[c].length - 1u;
        }
    };
#if defined(__SSE2__)
    const __m128i topThree = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i c1 = _mm_set1_epi8(static_cast<char>(0x80));
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        counter.block(block);
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
        if (high == 0) continue;
        scan.ascii = false;
        scan.extra1252 += bitCount16(high);
        // Bytes 0x80..0x9F: looked at one by one; they are rare.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(block, topThree), c1)) != 0) {
            for (std::size_t k = i; k < i + 16; ++k) {
                const auto c = static_cast<unsigned char>(p[k]);
                if (c >= 0x80 && c < 0xA0) scan.extra1252 += k1252[c].length - 2u;
            }
        }
    }
#endif
    for (; i < n; ++i) oneByte(static_cast<unsigned char>(p[i]));
    scan.terminators = counter.count;
    return scan;
}

std::string decodeUtf16(std::string_view bytes, bool bigEndian, std::size_t start) {
    std::string out;
    out.reserve(bytes.size() / 2 + bytes.size() / 4);
    Utf16ToUtf8 decoder(out);
    std::size_t i = start;  // past the byte-order mark, if any
    for (; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        decoder.unit(bigEndian ? (std::uint32_t(a) << 8 | b) : (std::uint32_t(b) << 8 | a));
        if (out.size() > kMaxDecodedTextBytes) raiseTooLarge();
    }
    decoder.finish();
    if (i < bytes.size()) appendUtf8(out, 0xFFFD);  // an odd last byte
    return out;
}

}  // namespace

void raiseFileOpenError(const std::string& path, int err) { raiseOpenError(path, err); }

std::uint64_t regularFileSize(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw detailedError(vberr::PathFileAccess, path + " cannot be examined", path);
    if (S_ISDIR(st.st_mode))
        throw detailedError(vberr::PathFileAccess, path + " is a folder, not a file",
                            path + " é uma pasta, não um ficheiro");
    if (!S_ISREG(st.st_mode))
        throw detailedError(vberr::PathFileAccess, path + " is not a regular file", path + " não é um ficheiro comum");
    return static_cast<std::uint64_t>(st.st_size);
}

void raiseFileReadError(const std::string& path, int err) {
    throw detailedError(vberr::PathFileAccess,
                        path + " could not be read (" + std::generic_category().message(err) + ")");
}

std::string readFileBytes(const std::string& path) {
    if (path.empty())
        throw detailedError(vberr::PathFileAccess, "no file was named", "não foi indicado nenhum ficheiro");
    // O_NONBLOCK: opening a pipe must not wait for a writer; it is refused below.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) raiseOpenError(path, errno);
    const std::uint64_t declared = regularFileSize(fd.get(), path);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

    if (declared > kMaxDecodedTextBytes) raiseTooLarge();
    // The size is only a first guess: the file may change while it is read.
    std::string bytes;
    // Room for decoding in place as well: pages never written cost no memory.
    bytes.reserve(static_cast<std::size_t>(declared) * 2 + 64);
    adviseHugePages(bytes.data(), bytes.capacity());
    // Read through a small buffer that stays in the cache and appended: the
    // big buffer is then written once, not cleared first and written again.
    constexpr std::size_t kChunk = std::size_t{256} << 10;
    const auto chunk = std::make_unique_for_overwrite<char[]>(kChunk);
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk.get(), kChunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            raiseFileReadError(path, errno);
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxDecodedTextBytes) raiseTooLarge();
        bytes.append(chunk.get(), static_cast<std::size_t>(got));
    }
    return bytes;
}

bool isValidUtf8(std::string_view bytes) noexcept {
    // Checked in pieces so that a Windows-1252 file is found out near its first
    // accented letter rather than after a pass over all of it. A piece ends just
    // before an ASCII byte, which no multibyte sequence contains: a sequence cut
    // short at a piece's end is invalid in the whole text as well.
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > kPiece) {
        std::size_t cut = kPiece;
        while (cut < left && static_cast<unsigned char>(p[cut]) >= 0x80 && cut < kPiece + 4096) ++cut;
        if (cut == left || static_cast<unsigned char>(p[cut]) >= 0x80)
            break;  // no ASCII byte near: check the rest at once
        if (!simdjson::validate_utf8(p, cut)) return false;
        p += cut;
        left -= cut;
    }
    return simdjson::validate_utf8(p, left);
}

DecodedText decodeText(std::string bytes) {
    DecodedText out;
    const auto starts = [&](std::string_view prefix) {
        return std::string_view(bytes).substr(0, prefix.size()) == prefix;
    };
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        const bool big = starts("\xFE\xFF");
        out.text = decodeUtf16(bytes, big, 2);
        out.encoding = big ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
        return out;
    }
    if (const auto utf16 = sniffUtf16WithoutBom(bytes)) {
        out.text = decodeUtf16(bytes, *utf16 == TextEncoding::Utf16BE, 0);
        out.encoding = *utf16;
        return out;
    }
    const ByteScan scan = scanBytes(bytes);
    if (scan.ascii || isValidUtf8(bytes)) {
        out.begin = starts("\xEF\xBB\xBF") ? 3 : 0;
        out.text = std::move(bytes);
        out.encoding = TextEncoding::Utf8;
    } else {
        decode1252InPlace(bytes, scan.extra1252);
        out.text = std::move(bytes);
        out.encoding = TextEncoding::Windows1252;
    }
    // Decoding leaves CR and LF where they were, and a byte-order mark holds neither.
    TerminatorCounter counted;
    counted.count = scan.terminators;
    out.lineCount = counted.lines(out.view());
    return out;
}

DecodedText readTextFile(const std::string& path) { return decodeText(readFileBytes(path)); }

std::size_t utf8Length(std::string_view text) noexcept {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::size_t utf8Advance(std::string_view text, std::size_t chars) noexcept {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && chars > 0) {
        ++i;
        while (i < n && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        --chars;
    }
    return i;
}

}  // namespace quarv
