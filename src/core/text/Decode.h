// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarv {

// How the bytes of a text file were understood.
enum class TextEncoding {
    Utf8,         // valid UTF-8 (a leading byte-order mark dropped)
    Windows1252,  // not valid UTF-8: every byte one Windows-1252 character
    Utf16LE,      // began with the byte-order mark FF FE
    Utf16BE,      // began with the byte-order mark FE FF
};

// The largest decoded text the readers accept. Row storage keeps 32-bit
// offsets into it; a bigger file is refused with VbError 7 rather than misread.
inline constexpr std::size_t kMaxDecodedTextBytes = 0x7FFFFFFFu;

// A decoded text file: valid UTF-8 in `text`, starting at `begin` (past a
// UTF-8 byte-order mark, which is skipped without moving the bytes).
struct DecodedText {
    std::string text;
    std::size_t begin = 0;
    TextEncoding encoding = TextEncoding::Utf8;
    // The number of lines of view() (as countLines), when the decoding counted
    // them on its way through the bytes.
    std::optional<std::size_t> lineCount;

    std::string_view view() const noexcept { return std::string_view(text).substr(begin); }
};

// Reads a whole file with read(). Raises VbError 53 when the path does not
// exist, 76 when a folder on the way is missing, 70 when it may not be read,
// 75 when it is not a regular file (a folder, a device, a pipe) and 7 when it is
// bigger than kMaxDecodedTextBytes. The descriptions of 53, 76, 70 and 75 name
// the path ("File not found: /data/clientes.csv").
std::string readFileBytes(const std::string& path);

// Raises the VbError readFileBytes raises when open() of `path` failed with `err`.
[[noreturn]] void raiseFileOpenError(const std::string& path, int err);
// The size of the regular file open on `fd` (its path `path`); raises the
// VbError readFileBytes raises for a folder, a device or a pipe, or a file
// that cannot be examined.
std::uint64_t regularFileSize(int fd, const std::string& path);
// Raises the VbError readFileBytes raises when read() of `path` failed with `err`.
[[noreturn]] void raiseFileReadError(const std::string& path, int err);

// Turns the bytes of a text file into UTF-8: a UTF-16 byte-order mark means
// UTF-16 (unpaired surrogates become U+FFFD), and so does the NUL pattern of
// UTF-16 in the first bytes (sniffUtf16WithoutBom); otherwise the bytes stay as they
// are when the whole file is valid UTF-8 (no copy), else each byte is read as
// Windows-1252 (decoded in place; the five bytes Windows-1252 leaves undefined
// map to the control characters of the same number). NUL bytes are kept.
// Raises VbError 7 when the decoded text would exceed kMaxDecodedTextBytes.
DecodedText decodeText(std::string bytes);

// readFileBytes then decodeText.
DecodedText readTextFile(const std::string& path);

// True when `bytes` is valid UTF-8 (overlong forms, surrogates and code points
// beyond U+10FFFF rejected).
bool isValidUtf8(std::string_view bytes) noexcept;

// Number of characters (code points) of a valid UTF-8 text.
std::size_t utf8Length(std::string_view text) noexcept;

// Byte offset of character number `chars` (0-based) of a valid UTF-8 text, or
// text.size() when the text has fewer characters.
std::size_t utf8Advance(std::string_view text, std::size_t chars) noexcept;

}  // namespace quarv
