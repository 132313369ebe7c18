/*
 * Issues and checks tokens that carry their own proof: an expiry, a nonce and a shortened HMAC
 * over both, written as five-bit symbols. Issue fills the parts in that order and signs the first
 * two; Valid decodes them, recomputes the MAC and only then believes the expiry, so no list of
 * issued tokens is needed. Both rest on one key, which LoadOrCreateKey keeps in a file so that
 * instances sharing it accept each other's tokens.
 */
#include "tokens.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "net/score_protocol.h"

namespace sp = score_protocol;

namespace scores {

namespace {

// Expiry (seconds since 1970, big-endian), nonce, then the first bytes of the
// MAC over the two: 20 bytes, which are 32 symbols of the alphabet.
constexpr std::size_t kExpiryBytes = 4;
constexpr std::size_t kNonceBytes = 6;
constexpr std::size_t kMacBytes = 10;
constexpr std::size_t kTokenBytes = kExpiryBytes + kNonceBytes + kMacBytes;
// 160 bits either way, so the two converters below need no padding.
static_assert(kTokenBytes * 8 == sp::kTokenLength * 5);

using TokenBytes = std::array<unsigned char, kTokenBytes>;

// getrandom may be interrupted or return fewer bytes than asked for, so it is called until the
// buffer is full; any other error throws rather than leave part of it unfilled.
void FillRandom(unsigned char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = getrandom(out + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random source");
        }
        got += static_cast<std::size_t>(n);
    }
}

// `data` must hold the expiry and the nonce, and `mac` have room for kMacBytes: SHA-256 gives 32
// bytes, of which the first 10 are kept.
void Sign(const TokenSigner::Key& key, const unsigned char* data, unsigned char* mac) {
    unsigned char full[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data,
         kExpiryBytes + kNonceBytes, full, &length);
    std::memcpy(mac, full, kMacBytes);
}

std::string ToSymbols(const TokenBytes& bytes) {
    std::string out;
    std::uint64_t bits = 0;
    int count = 0;
    for (unsigned char b : bytes) {
        bits = (bits << 8) | b;
        count += 8;
        // The first byte gives one symbol and leaves 3 bits; the second makes 11, giving two
        // symbols and leaving 1. Bits already used stay in `bits`, and the mask drops them.
        while (count >= 5) {
            count -= 5;
            out += sp::kAlphabet[(bits >> count) & 31];
        }
    }
    return out;
}

bool FromSymbols(std::string_view symbols, TokenBytes& bytes) {
    // The exact length also bounds the writes below: 32 symbols fill 20 bytes and no more.
    if (symbols.size() != sp::kTokenLength) return false;
    std::uint64_t bits = 0;
    int count = 0;
    std::size_t at = 0;
    for (char c : symbols) {
        const std::size_t v = sp::kAlphabet.find(c);
        if (v == std::string_view::npos) return false;
        bits = (bits << 5) | v;
        count += 5;
        // At most 7 bits are left over, so a symbol brings at most 12 and one byte per turn is
        // enough.
        if (count >= 8) {
            count -= 8;
            bytes[at++] = static_cast<unsigned char>((bits >> count) & 0xFF);
        }
    }
    return at == bytes.size();
}

}  // namespace

TokenSigner::TokenSigner(const Key& key, std::chrono::seconds lifetime)
    : key_(key), lifetime_(lifetime) {}

std::string TokenSigner::Issue(Clock::time_point now) const {
    TokenBytes bytes{};
    const auto expiry = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch() + lifetime_).count());
    for (std::size_t i = 0; i < kExpiryBytes; ++i) {
        // Highest byte first: i = 0 shifts by 24, i = 3 by 0. Valid rebuilds the number in the
        // same order.
        bytes[i] = static_cast<unsigned char>(expiry >> (8 * (kExpiryBytes - 1 - i)));
    }
    FillRandom(bytes.data() + kExpiryBytes, kNonceBytes);
    Sign(key_, bytes.data(), bytes.data() + kExpiryBytes + kNonceBytes);
    return ToSymbols(bytes);
}

// Says nothing about whether the token was used before; the store's unique constraint settles
// that.
bool TokenSigner::Valid(std::string_view token, Clock::time_point now) const {
    TokenBytes bytes{};
    if (!FromSymbols(token, bytes)) return false;
    unsigned char mac[kMacBytes];
    Sign(key_, bytes.data(), mac);
    // Compared in constant time, so the time taken does not tell how many leading bytes matched.
    if (CRYPTO_memcmp(mac, bytes.data() + kExpiryBytes + kNonceBytes, kMacBytes) != 0) return false;
    std::uint32_t expiry = 0;
    for (std::size_t i = 0; i < kExpiryBytes; ++i) expiry = (expiry << 8) | bytes[i];
    // With a lifetime of 600 and now at 1000, expiries from 1001 to 1660 pass. Shortening the
    // lifetime can thus refuse tokens issued under the longer one.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Not past its expiry, and not from further ahead than one lifetime
    // (a key shared with a clock far off would show as that).
    return seconds < expiry && expiry <= seconds + lifetime_.count() + 60;
}

TokenSigner::Key RandomKey() {
    TokenSigner::Key key{};
    FillRandom(key.data(), key.size());
    return key;
}

TokenSigner::Key LoadOrCreateKey(const std::string& path) {
    constexpr std::size_t kKeyBytes = TokenSigner::kKeyBytes;
    auto read = [&path](TokenSigner::Key& key) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // Only a missing file leads to a new key; any other error throws, as a replaced key
            // would void the tokens already issued.
            if (errno == ENOENT) return false;
            throw std::runtime_error("cannot read the key file " + path + ": " + std::strerror(errno));
        }
        // One byte longer than a key, so that a file that is too long is noticed and not cut to
        // fit.
        unsigned char buffer[kKeyBytes + 1];
        std::size_t got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
            if (got == sizeof buffer) break;
        }
        ::close(fd);
        if (got != kKeyBytes) {
            throw std::runtime_error("the key file " + path + " does not hold " +
                                     std::to_string(kKeyBytes) + " bytes");
        }
        std::memcpy(key.data(), buffer, kKeyBytes);
        return true;
    };
    TokenSigner::Key key{};
    if (read(key)) return key;

    // Written whole under a temporary name, then linked into place: link
    // fails when another instance got there first, and then its key is read.
    key = RandomKey();
    // The process id keeps instances starting together on one machine off each other's temporary
    // file.
    const std::string temp = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot create the key file " + path + ": " + std::strerror(errno));
    }
    // Synced before it is linked, so the final name does not appear ahead of the key's bytes; a
    // short write counts as failure.
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                         ::fsync(fd) == 0;
    // Kept because close and unlink may overwrite errno.
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot write the key file " + path + ": " + std::strerror(writeError));
    }
    // A rename would replace a key another instance had just put there and begun to sign with.
    const int linked = ::link(temp.c_str(), path.c_str());
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (linked != 0 && linkError != EEXIST) {
        throw std::runtime_error("cannot create the key file " + path + ": " + std::strerror(linkError));
    }
    // The other instance's key replaces the one generated here, so both sign alike.
    if (linked != 0 && !read(key)) throw std::runtime_error("the key file " + path + " vanished");
    return key;
}

}  // namespace scores
