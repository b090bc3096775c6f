// SPDX-License-Identifier: MIT
#include "text/StreamDecode.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "errors/VbError.h"
#include "text/Scan.h"
#include "text/Unicode.h"

namespace quarv {

namespace {

// Length of the UTF-8 sequence a lead byte begins; 0 for a byte no sequence begins with.
std::size_t sequenceLength(unsigned char lead) noexcept {
    // Leads C0 and C1 (which start only overlong forms), F5 and above (beyond U+10FFFF) and stray
    // continuation bytes all give 0, so callers treat them as starting no sequence.
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Where the bytes of `s` stop being whole characters: the start of a sequence
// its end cuts short, else s.size(). Only the last three bytes can hold one.
std::size_t wholeCharactersEnd(std::string_view s) noexcept {
    const std::size_t n = s.size();
    // Steps back over up to three continuation bytes to the last lead. Example: a piece ending in
    // E2 82 sees 82, then E2 with length 3 at back 2, so it returns n - 2 and those two bytes wait
    // for the rest; a piece ending in ASCII or a whole sequence returns n.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(s[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t len = sequenceLength(c);
        return len > back ? n - back : n;
    }
    // Only continuation bytes at the end, or a text shorter than four bytes: all of it goes to
    // validation, which rejects a broken sequence.
    return n;
}

// Copies each ASCII run in one append and converts the high bytes between runs one by one; every
// byte maps to a character, so nothing is ever held back.
void append1252(std::string_view bytes, std::string& out) {
    while (!bytes.empty()) {
        const std::size_t ascii = firstNonAscii(bytes);
        out.append(bytes.substr(0, ascii));
        bytes.remove_prefix(ascii);
        std::size_t i = 0;
        for (; i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x80; ++i)
            appendUtf8(out, windows1252Character(static_cast<std::uint8_t>(bytes[i])));
        bytes.remove_prefix(i);
    }
}

[[noreturn]] void raiseNotUtf8(std::uint64_t offset) {
    // The offset is 0-based in the input; the message counts bytes from 1.
    throw detailedError(vberr::InvalidArgument,
                        "the data file is not valid UTF-8 at byte " + std::to_string(offset + 1) +
                            ", and the text before it was read as UTF-8: name the file's encoding",
                        "o ficheiro de dados não é UTF-8 válido no byte " + std::to_string(offset + 1) +
                            " e o texto anterior já foi lido como UTF-8: indique a codificação do ficheiro");
}

[[noreturn]] void raiseReadError(const std::string& path, int err) {
    const std::string why = " (" + std::generic_category().message(err) + ")";
    throw detailedError(vberr::PathFileAccess, path + " could not be read" + why, path + " não pôde ser lido" + why);
}

}  // namespace

std::optional<TextEncoding> sniffUtf16WithoutBom(std::string_view head) noexcept {
    // Only the head is judged, so the streaming decoder and decodeText reach the same answer once
    // this many bytes are held.
    head = head.substr(0, kUtf16SniffBytes);
    const std::size_t units = head.size() / 2;
    // A single unit is too little to judge; an odd trailing byte is ignored.
    if (units < 2) return std::nullopt;
    std::size_t nulHigh = 0;  // units with a NUL in the second byte only
    std::size_t nulLow = 0;   // in the first byte only
    for (std::size_t u = 0; u < units; ++u) {
        const bool first = head[2 * u] == '\0';
        const bool second = head[2 * u + 1] == '\0';
        // Units with two NULs or none count on neither side but still count in units, so at least
        // half the units must carry exactly one NUL.
        nulHigh += second && !first;
        nulLow += first && !second;
    }
    // Most units Latin (one NUL byte each), all on the same side.
    if (nulHigh * 2 >= units && nulLow == 0) return TextEncoding::Utf16LE;
    // Example: "A\0B\0" has two units with nulHigh 2, so it is little-endian; "\0A\0B" mirrors it
    // to big-endian, and one unit of each kind gives neither.
    if (nulLow * 2 >= units && nulHigh == 0) return TextEncoding::Utf16BE;
    return std::nullopt;
}

struct StreamDecoder::Impl {
    // Start sniffs for UTF-16, then Ascii passes bytes through until the first byte from 0x80
    // chooses Utf8Proven, Utf8 or W1252. Utf16 follows a mark or a sniff, and Iconv is set only by
    // forEncoding.
    enum class State { Start, Ascii, Utf8, Utf8Proven, W1252, Utf16, Iconv };
    State state = State::Start;
    TextEncoding encoding = TextEncoding::Utf8;
    Utf8Probe probe;
    // Holds only what the current state could not decode yet: the head before Start decides, a cut
    // UTF-8 sequence, an odd UTF-16 byte or a cut iconv character.
    std::string held;              // bytes not decoded yet
    // Lets errors and the probe name positions in the whole input, although held loses its front
    // on each consume.
    std::uint64_t heldOffset = 0;  // offset of held[0] in the input
    // UTF-16
    bool bigEndian = false;
    std::string scratch;
    // Declared after scratch, so scratch is built first and exists when the decoder binds to it;
    // run moves scratch's contents to out on each call.
    Utf16ToUtf8 utf16{scratch};
    // iconv
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    // Stays true until the first converted output, so the U+FEFF check in runIconv looks only at
    // the start of the text.
    bool atStart = true;

    ~Impl() {
        if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
    }

    // Decodes `held` (the input from heldOffset) as far as it can; with `last`
    // the input ends there.
    void run(std::string& out, bool last) {
        // After a state change the loop runs again over the same held bytes under the new state;
        // each case returns once it has decoded what it can.
        for (;;) {
            std::string_view d(held);
            switch (state) {
            case State::Start: {
                // Waits for a full sniffing head unless the input ends first, so a small first
                // piece cannot change the choice.
                if (d.size() < kUtf16SniffBytes && !last) return;
                if (d.starts_with("\xFF\xFE") || d.starts_with("\xFE\xFF")) {
                    bigEndian = d[0] == '\xFE';
                    // The mark is dropped; sniffed UTF-16 has no mark and keeps all its bytes.
                    consume(2);
                    state = State::Utf16;
                } else if (const auto sniffed = sniffUtf16WithoutBom(d)) {
                    bigEndian = *sniffed == TextEncoding::Utf16BE;
                    state = State::Utf16;
                } else {
                    // The encoding keeps its default, Utf8, for input that is all ASCII.
                    state = State::Ascii;
                    continue;
                }
                encoding = bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
                continue;
            }
            case State::Ascii: {
                // ASCII reads the same in UTF-8 and Windows-1252, so it goes out before the
                // encoding is chosen.
                const std::size_t ascii = firstNonAscii(d);
                out.append(d.substr(0, ascii));
                consume(ascii);
                if (held.empty()) return;
                // False leaves the cut sequence held for the next feed or for finish.
                if (!decideAtFirstHighByte(last)) return;
                continue;
            }
            case State::Utf8Proven:
                // No check here: the probe already vouched for the rest of the input.
                out.append(d);
                consume(d.size());
                return;
            case State::Utf8: {
                // A sequence cut at the piece's end waits in held. With last nothing waits, so a
                // cut sequence fails here. Example: held ending in E2 82 passes all but those two
                // bytes.
                const std::size_t end = last ? d.size() : wholeCharactersEnd(d);
                // Only the first sequence chose UTF-8, so later invalid bytes raise instead of
                // switching, because earlier text already went out as UTF-8.
                if (!simdjson::validate_utf8(d.data(), end)) raiseNotUtf8(heldOffset + firstInvalid(d.substr(0, end)));
                out.append(d.substr(0, end));
                consume(end);
                return;
            }
            case State::W1252:
                append1252(d, out);
                consume(d.size());
                return;
            case State::Utf16: {
                // An odd byte stays held until its pair comes.
                const std::size_t units = d.size() / 2;
                for (std::size_t u = 0; u < units; ++u) {
                    const auto a = static_cast<unsigned char>(d[2 * u]);
                    const auto b = static_cast<unsigned char>(d[2 * u + 1]);
                    utf16.unit(bigEndian ? (std::uint32_t(a) << 8 | b) : (std::uint32_t(b) << 8 | a));
                }
                consume(units * 2);
                if (last) {
                    utf16.finish();
                    // An odd last byte gets the same U+FFFD that decodeUtf16 writes.
                    if (!held.empty()) appendUtf8(scratch, 0xFFFD);  // an odd last byte
                    held.clear();
                }
                out.append(scratch);
                scratch.clear();
                return;
            }
            case State::Iconv: runIconv(out, last); return;
            }
        }
    }

    // At a byte from 0x80 while only ASCII came before: chooses UTF-8 or
    // Windows-1252. False when more bytes are needed to choose.
    bool decideAtFirstHighByte(bool last) {
        // The probe is asked with the offset of the first high byte and decides for the whole rest
        // of the input, which then goes through unchecked.
        if (probe) {
            const bool utf8 = probe(heldOffset);
            state = utf8 ? State::Utf8Proven : State::W1252;
            encoding = utf8 ? TextEncoding::Utf8 : TextEncoding::Windows1252;
            dropUtf8Bom();
            return true;
        }
        const auto lead = static_cast<unsigned char>(held[0]);
        const std::size_t len = sequenceLength(lead);
        // The first sequence runs past the held bytes: wait for more unless the input has ended.
        if (len > held.size() && !last) return false;
        // Only the first sequence is tested. Example: C3 A9 is valid, so UTF-8; C3 41, or a lead
        // of length 0, gives Windows-1252; a lead of length 1 cannot reach here.
        const bool utf8 = len > 1 && len <= held.size() && simdjson::validate_utf8(held.data(), len);
        state = utf8 ? State::Utf8 : State::W1252;
        encoding = utf8 ? TextEncoding::Utf8 : TextEncoding::Windows1252;
        dropUtf8Bom();
        return true;
    }

    // A UTF-8 byte-order mark at the very start is not part of the text.
    void dropUtf8Bom() {
        // heldOffset 0 means no ASCII came before, so the mark is the very first bytes. It is
        // checked after the choice because only UTF-8 drops it.
        if (heldOffset == 0 && encoding == TextEncoding::Utf8 && held.starts_with("\xEF\xBB\xBF")) consume(3);
    }

    // Walks whole sequences to name the first bad one; returns d.size() when it finds none.
    static std::size_t firstInvalid(std::string_view d) {
        std::size_t i = 0;
        while (i < d.size()) {
            const std::size_t len = sequenceLength(static_cast<unsigned char>(d[i]));
            if (len == 0 || i + len > d.size() || !simdjson::validate_utf8(d.data() + i, len)) return i;
            i += len;
        }
        return i;
    }

    // heldOffset grows with every erase, keeping it the input offset of held[0].
    void consume(std::size_t n) {
        held.erase(0, n);
        heldOffset += n;
    }

    void runIconv(std::string& out, bool last) {
        std::size_t begin = out.size();
        char* in = held.data();
        std::size_t inLeft = held.size();
        while (inLeft > 0) {
            // Allows four output bytes per input byte plus slack; if iconv still runs out of room,
            // E2BIG loops to grow out again.
            const std::size_t room = inLeft * 4 + 16;
            const std::size_t at = out.size();
            out.resize(at + room);
            char* dst = out.data() + at;
            std::size_t dstLeft = room;
            const std::size_t r = ::iconv(cd, &in, &inLeft, &dst, &dstLeft);
            // Saved at once, as the resize below may change errno.
            const int err = errno;
            // Trims out back to the bytes iconv actually wrote.
            out.resize(out.size() - dstLeft);
            // Success converts all input, so inLeft is 0 and the loop ends.
            if (r != static_cast<std::size_t>(-1)) continue;
            if (err == E2BIG) continue;
            const std::uint64_t offset = heldOffset + static_cast<std::uint64_t>(in - held.data());
            // EINVAL means an incomplete character at the end; its bytes stay held for the next
            // piece. At the last piece, or for any other error, it raises.
            if (err == EINVAL && !last) break;  // a character cut at the piece's end
            throw detailedError(vberr::InvalidArgument,
                                "the data file holds a byte sequence that is not valid in its encoding at byte " +
                                    std::to_string(offset + 1),
                                "o ficheiro de dados tem no byte " + std::to_string(offset + 1) +
                                    " uma sequência inválida na sua codificação");
        }
        // Drops from held only what iconv took.
        consume(held.size() - inLeft);
        // A U+FEFF (EF BB BF in UTF-8) at the start of the converted text is dropped, once.
        if (atStart && out.size() > begin) {
            if (std::string_view(out).substr(begin).starts_with("\xEF\xBB\xBF")) out.erase(begin, 3);
            atStart = false;
        }
    }
};

// With a probe, the first high byte is decided by it instead of by the first sequence.
StreamDecoder::StreamDecoder(Utf8Probe probe) : impl_(std::make_unique<Impl>()) { impl_->probe = std::move(probe); }

StreamDecoder StreamDecoder::forEncoding(const std::string& name) {
    StreamDecoder d;
    // Converts from the named encoding to UTF-8; the name goes to iconv as given.
    d.impl_->cd = ::iconv_open("UTF-8", name.c_str());
    if (d.impl_->cd == reinterpret_cast<iconv_t>(-1))
        throw detailedError(vberr::InvalidArgument, "the encoding '" + name + "' is not known",
                            "a codificação '" + name + "' não é conhecida");
    // Skips sniffing: the bytes are not checked for UTF-16 or a byte-order mark.
    d.impl_->state = Impl::State::Iconv;
    return d;
}

// Defaulted here, where Impl is complete, as unique_ptr needs for deleting it.
StreamDecoder::~StreamDecoder() = default;
StreamDecoder::StreamDecoder(StreamDecoder&&) noexcept = default;
StreamDecoder& StreamDecoder::operator=(StreamDecoder&&) noexcept = default;

void StreamDecoder::feed(std::string_view bytes, std::string& out) {
    Impl& s = *impl_;
    // These shortcuts apply only with nothing held, so new bytes never overtake ones still
    // waiting.
    if (s.held.empty() && s.state == Impl::State::Utf8Proven) {  // the common case of a UTF-8 file: no copy
        out.append(bytes);
        s.heldOffset += bytes.size();
        return;
    }
    if (s.held.empty() && s.state == Impl::State::W1252) {
        append1252(bytes, out);
        s.heldOffset += bytes.size();
        return;
    }
    // Only the bytes after the ASCII run are copied into held.
    if (s.held.empty() && s.state == Impl::State::Ascii) {  // ASCII so far: only what follows the ASCII is held
        const std::size_t ascii = firstNonAscii(bytes);
        out.append(bytes.substr(0, ascii));
        s.heldOffset += ascii;
        bytes.remove_prefix(ascii);
        if (bytes.empty()) return;
    }
    s.held.append(bytes);
    // Not the last piece, so cut sequences are kept for the next feed.
    s.run(out, false);
}

// Decodes whatever is held as the end of input: a UTF-8 or iconv sequence still cut raises, and an
// odd UTF-16 byte becomes U+FFFD.
void StreamDecoder::finish(std::string& out) { impl_->run(out, true); }

TextEncoding StreamDecoder::encoding() const noexcept { return impl_->encoding; }

InputFile::InputFile(const std::string& path) : path_(path) {
    if (path.empty())
        throw detailedError(vberr::PathFileAccess, "no file was named", "não foi indicado nenhum ficheiro");
    // "-" reads standard input, which is not owned and so never closed.
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) raiseFileOpenError(path, errno);
        owned_ = true;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw detailedError(vberr::PathFileAccess, path + " cannot be examined", path);
    if (S_ISDIR(st.st_mode)) {
        if (owned_) ::close(fd_);
        throw detailedError(vberr::PathFileAccess, path + " is a folder, not a file",
                            path + " é uma pasta, não um ficheiro");
    }
    // Counts as seekable only for a regular file still at offset 0, so standard input redirected
    // from a file that was already read from is handled as a stream.
    seekable_ = S_ISREG(st.st_mode) && ::lseek(fd_, 0, SEEK_CUR) == 0;
    // Only a read-ahead hint; its result is not needed.
    if (seekable_) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() {
    if (owned_) ::close(fd_);
}

// Retries when a signal interrupts. Returns 0 only at the end, and may return fewer bytes than
// asked.
std::size_t InputFile::read(char* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd_, data, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        raiseReadError(path_, errno);
    }
}

// Uses pread, which leaves the position used by read() unchanged, and validates 4 MiB pieces. A
// sequence cut at a piece's end moves to the buffer's front and is checked with the next piece,
// hence the four spare bytes.
bool InputFile::validUtf8From(std::uint64_t offset) const {
    constexpr std::size_t kPiece = std::size_t{4} << 20;
    std::vector<char> buf(kPiece + 4);
    std::size_t carried = 0;  // bytes of a character cut at the previous piece's end
    for (;;) {
        ssize_t got;
        do {
            got = ::pread(fd_, buf.data() + carried, kPiece, static_cast<off_t>(offset));
        } while (got < 0 && errno == EINTR);
        if (got < 0) raiseReadError(path_, errno);
        // At end of file a leftover cut sequence is checked alone, so it fails.
        if (got == 0) return carried == 0 || simdjson::validate_utf8(buf.data(), carried);
        offset += static_cast<std::uint64_t>(got);
        const std::string_view piece(buf.data(), carried + static_cast<std::size_t>(got));
        const std::size_t end = wholeCharactersEnd(piece);
        if (!simdjson::validate_utf8(piece.data(), end)) return false;
        // At most three bytes, as wholeCharactersEnd looks back no further.
        carried = piece.size() - end;
        std::memmove(buf.data(), piece.data() + end, carried);
    }
}

}  // namespace quarv
