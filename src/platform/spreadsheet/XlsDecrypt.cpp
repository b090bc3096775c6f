// SPDX-License-Identifier: MIT
// Record data after FILEPASS is either RC4-encrypted with a key that changes
// every 1024 bytes of the stream (the byte at stream offset p is taken with
// the key stream of block p / 1024 at position p % 1024), or obfuscated with
// XOR: each byte XORed with one of 16 bytes made from the password, chosen by
// its offset plus its record's size, and rotated. Record headers, a few
// record types and the sheet positions in BOUNDSHEET stay in clear, but
// still count as positions of the key stream.
#include "XlsDecrypt.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "LittleEndian.h"
#include "Readers.h"

namespace quarv::sheet {

namespace {

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr char16_t kDefaultPassword[] = u"VelvetSweatshop";

[[noreturn]] void refuse(const std::string& why) {
    failPasswordProtected("The workbook is password-protected (encrypted" + why + "); it cannot be read.");
}

std::vector<unsigned char> digest(const EVP_MD* md, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> out(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr) != 1) {
        failFormat("The workbook's encryption cannot be read: the digest is not available.");
    }
    out.resize(size);
    return out;
}

std::vector<unsigned char> passwordBytes() {
    std::vector<unsigned char> out;
    for (const char16_t* p = kDefaultPassword; *p != 0; ++p) {
        out.push_back(static_cast<unsigned char>(*p & 0xFF));
        out.push_back(static_cast<unsigned char>(*p >> 8));
    }
    return out;
}

class Rc4 {
public:
    void init(const unsigned char* key, std::size_t size) {
        for (std::size_t k = 0; k < 256; ++k) s_[k] = static_cast<unsigned char>(k);
        unsigned j = 0;
        for (unsigned k = 0; k < 256; ++k) {
            j = (j + s_[k] + key[k % size]) & 0xFF;
            std::swap(s_[k], s_[j]);
        }
        i_ = j_ = 0;
    }
    unsigned char next() noexcept {
        i_ = (i_ + 1) & 0xFF;
        j_ = (j_ + s_[i_]) & 0xFF;
        std::swap(s_[i_], s_[j_]);
        return s_[(s_[i_] + s_[j_]) & 0xFF];
    }

private:
    std::array<unsigned char, 256> s_{};
    unsigned i_ = 0, j_ = 0;
};

// The key of each 1024-byte block, from the password and the salt.
class BlockKeys {
public:
    virtual ~BlockKeys() = default;
    virtual std::vector<unsigned char> key(std::uint32_t block) const = 0;
};

// RC4 with MD5 (Excel 97/2000, and what other programs write).
class Md5Keys : public BlockKeys {
public:
    explicit Md5Keys(const unsigned char* salt) {
        const auto h0 = digest(EVP_md5(), passwordBytes());
        std::vector<unsigned char> buffer;
        for (int k = 0; k < 16; ++k) {
            buffer.insert(buffer.end(), h0.begin(), h0.begin() + 5);
            buffer.insert(buffer.end(), salt, salt + 16);
        }
        const auto h1 = digest(EVP_md5(), buffer);
        base_.assign(h1.begin(), h1.begin() + 5);
    }
    std::vector<unsigned char> key(std::uint32_t block) const override {
        std::vector<unsigned char> data = base_;
        for (int k = 0; k < 4; ++k) data.push_back(static_cast<unsigned char>(block >> (8 * k)));
        return digest(EVP_md5(), data);
    }

private:
    std::vector<unsigned char> base_;
};

// RC4 CryptoAPI with SHA-1 (Excel 2002 and later); keys of 40 bits are
// padded with zeros to 128.
class Sha1Keys : public BlockKeys {
public:
    Sha1Keys(const unsigned char* salt, std::size_t saltSize, std::uint32_t keyBits) : keyBytes_(keyBits / 8) {
        std::vector<unsigned char> data(salt, salt + saltSize);
        const auto password = passwordBytes();
        data.insert(data.end(), password.begin(), password.end());
        h0_ = digest(EVP_sha1(), data);
    }
    std::vector<unsigned char> key(std::uint32_t block) const override {
        std::vector<unsigned char> data = h0_;
        for (int k = 0; k < 4; ++k) data.push_back(static_cast<unsigned char>(block >> (8 * k)));
        auto h = digest(EVP_sha1(), data);
        h.resize(keyBytes_);
        if (keyBytes_ == 5) h.resize(16, 0);
        return h;
    }

private:
    std::size_t keyBytes_;
    std::vector<unsigned char> h0_;
};

// Whether the verifier decrypts to the hash of itself: the password is right.
bool verifies(const BlockKeys& keys, const EVP_MD* md, const unsigned char* verifier, const unsigned char* hash,
              std::size_t hashSize) {
    Rc4 rc4;
    const auto key = keys.key(0);
    rc4.init(key.data(), key.size());
    std::vector<unsigned char> plain(verifier, verifier + 16);
    for (auto& b : plain) b ^= rc4.next();
    std::vector<unsigned char> expected(hash, hash + hashSize);
    for (auto& b : expected) b ^= rc4.next();
    const auto actual = digest(md, plain);
    return actual.size() >= hashSize && std::memcmp(actual.data(), expected.data(), hashSize) == 0;
}

// The key stream by stream offset, read forwards.
class KeyStream {
public:
    explicit KeyStream(const BlockKeys& keys) : keys_(keys) {}
    unsigned char at(std::size_t offset) {
        const auto block = static_cast<std::uint32_t>(offset / 1024);
        const std::size_t within = offset % 1024;
        if (!started_ || block != block_ || within < position_) {
            const auto key = keys_.key(block);
            rc4_.init(key.data(), key.size());
            block_ = block;
            position_ = 0;
            started_ = true;
        }
        while (position_ < within) {
            rc4_.next();
            ++position_;
        }
        ++position_;
        return rc4_.next();
    }

private:
    const BlockKeys& keys_;
    Rc4 rc4_;
    std::uint32_t block_ = 0;
    std::size_t position_ = 0;
    bool started_ = false;
};

// Records whose data is never encrypted.
bool inClear(std::uint16_t type) noexcept {
    switch (type) {
    case kBof:
    case kFilePass:
    case 0x0194:  // USREXCL
    case 0x0195:  // FILELOCK
    case 0x00E1:  // INTERFACEHDR
    case 0x0196:  // RRDINFO
    case 0x0138:  // RRDHEAD
        return true;
    default: return false;
    }
}

// --- XOR obfuscation (Excel 95, and Excel 97 and later when asked for it)

std::string defaultPasswordAscii() {
    std::string out;
    for (const char16_t* p = kDefaultPassword; *p != 0; ++p) out += static_cast<char>(*p);
    return out;
}

constexpr unsigned char kXorPad[15] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                       0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};
constexpr std::uint16_t kXorInitialCode[15] = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
                                               0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};
constexpr std::uint16_t kXorMatrix[105] = {
    0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF,
    0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0, 0xDD40,
    0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45, 0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A,
    0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9, 0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0,
    0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10,
    0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C,
    0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD, 0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC,
    0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4};

unsigned char rotateRight(unsigned char b, int n) noexcept {
    return static_cast<unsigned char>((b >> n) | (b << (8 - n)));
}

}  // namespace

std::uint16_t xorObfuscationVerifier(std::string_view password) noexcept {
    // The password's length and then its bytes, folded from the last.
    std::uint16_t v = 0;
    auto fold = [&](unsigned char b) { v = static_cast<std::uint16_t>((((v >> 14) & 1) | ((v << 1) & 0x7FFF)) ^ b); };
    for (std::size_t i = password.size(); i-- > 0;) fold(static_cast<unsigned char>(password[i]));
    fold(static_cast<unsigned char>(password.size()));
    return static_cast<std::uint16_t>(v ^ 0xCE4B);
}

std::uint16_t xorObfuscationKey(std::string_view password) noexcept {
    if (password.empty() || password.size() > 15) return 0;
    std::uint16_t key = kXorInitialCode[password.size() - 1];
    int element = 104;
    for (std::size_t i = password.size(); i-- > 0;) {
        auto c = static_cast<unsigned char>(password[i]);
        for (int bit = 0; bit < 7; ++bit, --element, c = static_cast<unsigned char>(c << 1)) {
            if ((c & 0x40) != 0) key ^= kXorMatrix[element];
        }
    }
    return key;
}

std::array<unsigned char, 16> xorObfuscationArray(std::string_view password) noexcept {
    std::array<unsigned char, 16> out{};
    if (password.empty() || password.size() > 15) return out;
    const std::uint16_t key = xorObfuscationKey(password);
    const auto high = static_cast<unsigned char>(key >> 8);
    const auto low = static_cast<unsigned char>(key & 0xFF);
    auto mix = [](unsigned char b, unsigned char k) { return rotateRight(static_cast<unsigned char>(b ^ k), 1); };
    // The password's bytes, the odd places with the key's high byte and the
    // even ones with its low byte; the pad fills the rest.
    for (std::size_t i = 0; i < password.size(); ++i) {
        out[i] = mix(static_cast<unsigned char>(password[i]), i % 2 == 1 ? high : low);
    }
    for (std::size_t i = password.size(), pad = 0; i < 16; ++i, ++pad)
        out[i] = mix(kXorPad[pad], i % 2 == 1 ? high : low);
    return out;
}

unsigned char xorDeobfuscate(unsigned char b, const std::array<unsigned char, 16>& array, std::size_t index) noexcept {
    return rotateRight(static_cast<unsigned char>(b ^ array[index % 16]), 5);
}

namespace {

// Applies `plain(offset, recordSize, byte)` to the data of every record after
// the one at `from`, but for those in clear.
template <typename Plain>
void decryptRecords(std::string& stream, std::size_t from, Plain plain) {
    std::size_t pos = from;
    while (pos + 4 <= stream.size()) {
        const std::uint16_t type = u16(stream, pos);
        const std::size_t length = u16(stream, pos + 2);
        const std::size_t start = pos + 4;
        const std::size_t end = std::min(start + length, stream.size());
        if (!inClear(type)) {
            // A BOUNDSHEET's sheet position stays in clear.
            for (std::size_t p = type == kBoundSheet ? start + 4 : start; p < end; ++p) {
                stream[p] = static_cast<char>(plain(p, length, static_cast<unsigned char>(stream[p])));
            }
        }
        pos = start + length;
    }
}

// FILEPASS with XOR obfuscation: the key and the password verifier at `at`.
void deobfuscateWithDefaultPassword(std::string& stream, std::size_t at, std::size_t recordEnd) {
    const std::string password = defaultPasswordAscii();
    if (u16(stream, at) != xorObfuscationKey(password) || u16(stream, at + 2) != xorObfuscationVerifier(password)) {
        refuse(" with XOR obfuscation and a password");
    }
    const auto array = xorObfuscationArray(password);
    decryptRecords(stream, recordEnd, [&](std::size_t offset, std::size_t recordSize, unsigned char b) {
        return xorDeobfuscate(b, array, offset + recordSize);
    });
}

}  // namespace

bool decryptWithDefaultPassword(std::string& stream) {
    // FILEPASS comes early in the globals, before their EOF.
    std::size_t pos = 0;
    std::size_t filePass = std::string::npos;
    while (pos + 4 <= stream.size()) {
        const std::uint16_t type = u16(stream, pos);
        const std::uint16_t size = u16(stream, pos + 2);
        if (pos + 4 + size > stream.size()) return false;  // the record reader says what is damaged
        if (type == kFilePass) {
            filePass = pos;
            break;
        }
        if (type == kEof) return false;
        pos += 4 + size;
    }
    if (filePass == std::string::npos) return false;

    const std::size_t data = filePass + 4;
    const std::uint16_t size = u16(stream, filePass + 2);
    // Excel 5.0/95 (BIFF5) knows XOR alone: its FILEPASS is the key and the verifier.
    const bool biff5 = stream.size() >= 6 && u16(stream, 4) == 0x0500;
    if (biff5 || (size >= 2 && u16(stream, data) == 0)) {
        const std::size_t at = biff5 ? data : data + 2;
        if (at + 4 > data + size) refuse("; its FILEPASS record is too short");
        deobfuscateWithDefaultPassword(stream, at, data + size);
        return true;
    }
    if (size < 6 || u16(stream, data) != 1) refuse(" with a method that is not read");
    const std::uint16_t major = u16(stream, data + 2);
    const std::uint16_t minor = u16(stream, data + 4);
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());
    std::unique_ptr<BlockKeys> keys;
    bool right = false;
    if (major == 1 && minor == 1) {
        if (size < 6 + 48) refuse("; its FILEPASS record is too short");
        keys = std::make_unique<Md5Keys>(bytes + data + 6);
        right = verifies(*keys, EVP_md5(), bytes + data + 22, bytes + data + 38, 16);
    } else if (major >= 2 && major <= 4 && minor == 2) {
        // Flags, then the header's size and the header, then the verifier.
        if (size < 6 + 8) refuse("; its FILEPASS record is too short");
        const std::uint32_t headerSize = u32(stream, data + 10);
        if (headerSize < 32 || headerSize > size) refuse("; its FILEPASS record is damaged");
        const std::size_t header = data + 14;
        const std::uint32_t algorithm = u32(stream, header + 8);
        std::uint32_t keyBits = u32(stream, header + 16);
        if (keyBits == 0) keyBits = 40;
        if (algorithm != 0x6801 || keyBits % 8 != 0 || keyBits < 40 || keyBits > 128) {
            refuse(" with a method that is not read");
        }
        const std::size_t verifier = header + headerSize;
        if (verifier + 4 + 16 + 16 + 4 + 20 > data + size) refuse("; its FILEPASS record is too short");
        const std::uint32_t saltSize = u32(stream, verifier);
        if (saltSize != 16) refuse("; its FILEPASS record is damaged");
        keys = std::make_unique<Sha1Keys>(bytes + verifier + 4, 16, keyBits);
        right = verifies(*keys, EVP_sha1(), bytes + verifier + 20, bytes + verifier + 40, 20);
    } else {
        refuse(" with a method that is not read");
    }
    if (!right) refuse(" with a password");

    KeyStream keyStream(*keys);
    decryptRecords(stream, data + size, [&](std::size_t offset, std::size_t, unsigned char b) {
        return static_cast<unsigned char>(b ^ keyStream.at(offset));
    });
    return true;
}

}  // namespace quarv::sheet
