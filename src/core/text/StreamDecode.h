// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/Decode.h"

namespace quarv {

// How many bytes at the start of a file decide whether it is UTF-16 without a
// byte-order mark.
inline constexpr std::size_t kUtf16SniffBytes = 4096;

// UTF-16 without a byte-order mark, told by its NUL bytes: Latin text in UTF-16
// has a NUL in the high byte of most units and never a unit whose low byte
// alone is NUL. Looks at the first kUtf16SniffBytes of `head`; nullopt when it
// does not look like UTF-16 (8-bit text holds no NUL in practice).
std::optional<TextEncoding> sniffUtf16WithoutBom(std::string_view head) noexcept;

// Turns a text file's bytes into UTF-8 piece by piece, with the same result as
// decodeText on the whole file: pieces may end anywhere, inside a character or
// between the bytes of a UTF-16 unit.
//
// UTF-8 or Windows-1252 is known only from the whole file. While the bytes seen
// are ASCII the question is open; at the first byte from 0x80 the decoder asks
// `probe` whether the input from that byte to its end is valid UTF-8 (a file
// that can be read a second time answers it exactly). Without a probe (a pipe)
// UTF-8 is assumed when that first character is valid UTF-8; a later byte that
// is not raises VbError 5, since the text before it was already handed on.
class StreamDecoder {
public:
    using Utf8Probe = std::function<bool(std::uint64_t offset)>;

    explicit StreamDecoder(Utf8Probe probe = {});
    // Decodes with iconv from the encoding `name` instead (any name iconv
    // knows; VbError 5 for an unknown one). A leading U+FEFF is dropped.
    static StreamDecoder forEncoding(const std::string& name);
    ~StreamDecoder();
    StreamDecoder(StreamDecoder&&) noexcept;
    StreamDecoder& operator=(StreamDecoder&&) noexcept;

    // Appends the UTF-8 form of `bytes` (the next piece of the input) to `out`.
    void feed(std::string_view bytes, std::string& out);
    // The input ended: appends what was held back.
    void finish(std::string& out);

    // The encoding chosen so far (Utf8 while only ASCII was seen).
    TextEncoding encoding() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A data file opened for reading once, front to back: a regular file, a pipe,
// a FIFO or a device; "-" is standard input (left open at the end).
class InputFile {
public:
    // Raises the errors of readFileBytes (53, 76, 70, 75 for a folder).
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to `size` bytes; 0 at the end. Raises VbError 75 on a read error.
    std::size_t read(char* data, std::size_t size);
    // True when the file can be read again from any offset (a regular file).
    bool seekable() const noexcept { return seekable_; }
    // Whether the bytes from `offset` to the end are valid UTF-8, read again
    // with pread; only for a seekable file.
    bool validUtf8From(std::uint64_t offset) const;
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    bool owned_ = false;
    bool seekable_ = false;
};

}  // namespace quarv
