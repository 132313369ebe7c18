// One-time tokens: each version request issues one, a submission uses it up.
// Only a bounded number are outstanding; when the book is full the oldest
// goes, so a flood of version requests cannot grow the memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace scores {

class TokenBook {
public:
    using Clock = std::chrono::steady_clock;

    TokenBook(std::size_t capacity, std::chrono::seconds lifetime);

    std::string Issue(Clock::time_point now);
    // True exactly once for a token that was issued, is not used and has not expired.
    bool Use(const std::string& token, Clock::time_point now);
    std::size_t Outstanding() const;

private:
    void DropExpired(Clock::time_point now);

    const std::size_t capacity_;
    const std::chrono::seconds lifetime_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Clock::time_point> issued_;
    std::deque<std::string> order_;  // oldest first; may name tokens already used
};

// 16 symbols of the alphabet from the system's random source (80 bits).
std::string NewToken();

}  // namespace scores
