// Signed one-time tokens. A token carries its own expiry and a random nonce,
// signed with HMAC-SHA256 under a key every instance shares, so any instance
// can check a token another one issued without asking anybody. "Used once" is
// the store's unique constraint on the token, not memory kept here: a flood
// of version requests costs nothing but the signing.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace scores {

class TokenSigner {
public:
    using Clock = std::chrono::system_clock;
    static constexpr std::size_t kKeyBytes = 32;
    using Key = std::array<unsigned char, kKeyBytes>;

    TokenSigner(const Key& key, std::chrono::seconds lifetime);

    // A fresh token valid from `now` for the lifetime.
    std::string Issue(Clock::time_point now) const;
    // Its signature holds and it has not expired at `now`.
    bool Valid(std::string_view token, Clock::time_point now) const;

    std::chrono::seconds Lifetime() const { return lifetime_; }

private:
    Key key_;
    std::chrono::seconds lifetime_;
};

// A key from the system's random source.
TokenSigner::Key RandomKey();

// The key in `path`: read when the file exists (exactly kKeyBytes bytes, else
// an error), otherwise created with a random key, only readable by its owner.
// When two instances create it at once both end up with the one that was
// written first. Throws std::runtime_error with the reason.
TokenSigner::Key LoadOrCreateKey(const std::string& path);

}  // namespace scores
