// SPDX-License-Identifier: MIT
// Record data after FILEPASS is RC4-encrypted with a key that changes every
// 1024 bytes of the stream: the byte at stream offset p is taken with the
// key stream of block p / 1024 at position p % 1024. Record headers, a few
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
    failFormat("The workbook is password-protected (encrypted" + why + "); it cannot be read.");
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
    default:
        return false;
    }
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
    if (size < 6 || u16(stream, data) != 1) refuse(" with XOR obfuscation");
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
    pos = data + size;
    while (pos + 4 <= stream.size()) {
        const std::uint16_t type = u16(stream, pos);
        const std::size_t length = u16(stream, pos + 2);
        const std::size_t start = pos + 4;
        const std::size_t end = std::min(start + length, stream.size());
        if (!inClear(type)) {
            // A BOUNDSHEET's sheet position stays in clear.
            for (std::size_t p = type == kBoundSheet ? start + 4 : start; p < end; ++p) {
                stream[p] = static_cast<char>(static_cast<unsigned char>(stream[p]) ^ keyStream.at(p));
            }
        }
        pos = start + length;
    }
    return true;
}

}  // namespace quarv::sheet
