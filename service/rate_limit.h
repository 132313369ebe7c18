// A token bucket per client address: `rate` requests a second on average,
// up to `burst` at once. The table of addresses is bounded: idle (full)
// buckets are dropped when it grows past its limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace scores {

// What a per-client limit counts for a client address: an IPv4 address
// itself, an IPv6 address's /64 (one subscriber usually has a whole /64 to
// pick addresses from).
std::string AddressHolder(const std::string& address);

class RateLimiter {
public:
    using Clock = std::chrono::system_clock;

    // rate <= 0: no limit.
    RateLimiter(double rate, double burst, std::size_t maxAddresses = 100000);

    // Takes one request from the bucket of the address's holder (its /64
    // for IPv6); false when it is empty.
    bool Allow(std::string_view address, Clock::time_point now);

private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    void Sweep(Clock::time_point now);

    const double rate_;
    const double burst_;
    const std::size_t maxAddresses_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace scores
