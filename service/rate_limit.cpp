/*
 * Limits requests with one token bucket per address holder. Allow reduces the address to a holder
 * key, then refills and spends that bucket under the mutex. Sweep relies on that lock and runs
 * before a new holder enters a full map.
 */
#include "rate_limit.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace scores {

std::string AddressHolder(const std::string& address) {
    in6_addr prefix{};
    if (inet_pton(AF_INET6, address.c_str(), &prefix) != 1) return address;
    if (IN6_IS_ADDR_V4MAPPED(&prefix)) return address.substr(address.rfind(':') + 1);
    // 2001:db8::1 and 2001:db8::2 share the key 2001:db8::/64, so changing the low 64 bits brings
    // no fresh tokens.
    std::memset(prefix.s6_addr + 8, 0, 8);
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET6, &prefix, text, sizeof text);
    return std::string(text) + "/64";
}

// A burst below 1 could never fill the whole token Allow spends.
RateLimiter::RateLimiter(double rate, double burst, std::size_t maxAddresses)
    : rate_(rate), burst_(std::max(1.0, burst)), maxAddresses_(std::max<std::size_t>(1, maxAddresses)) {}

bool RateLimiter::Allow(std::string_view address, Clock::time_point now) {
    if (rate_ <= 0) return true;
    const std::string holder = AddressHolder(std::string(address));
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(holder);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxAddresses_) Sweep(now);
        it = buckets_.emplace(holder, Bucket{burst_, now}).first;
    }
    Bucket& b = it->second;
    const double elapsed = std::chrono::duration<double>(now - b.last).count();
    if (elapsed > 0) b.tokens = std::min(burst_, b.tokens + elapsed * rate_);
    // An older now must not move last back, or the same time would be credited twice.
    b.last = std::max(b.last, now);
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

void RateLimiter::Sweep(Clock::time_point now) {
    std::erase_if(buckets_, [&](const auto& entry) {
        const double elapsed = std::chrono::duration<double>(now - entry.second.last).count();
        // A refilled bucket equals a new one, so dropping it changes no decision.
        return entry.second.tokens + elapsed * rate_ >= burst_;
    });
    // Every address is busy: start afresh rather than grow without bound.
    if (buckets_.size() >= maxAddresses_) buckets_.clear();
}

}  // namespace scores
