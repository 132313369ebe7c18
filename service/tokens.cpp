#include "tokens.h"

#include <sys/random.h>

#include <array>
#include <stdexcept>

#include "net/score_protocol.h"

namespace sp = score_protocol;

namespace scores {

std::string NewToken() {
    std::array<unsigned char, sp::kTokenLength> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) throw std::runtime_error("no random source");
        got += static_cast<std::size_t>(n);
    }
    std::string token;
    for (unsigned char b : bytes) token += sp::kAlphabet[b & 31];
    return token;
}

TokenBook::TokenBook(std::size_t capacity, std::chrono::seconds lifetime)
    : capacity_(capacity == 0 ? 1 : capacity), lifetime_(lifetime) {}

void TokenBook::DropExpired(Clock::time_point now) {
    while (!order_.empty()) {
        auto it = issued_.find(order_.front());
        if (it != issued_.end() && now - it->second < lifetime_) break;
        if (it != issued_.end()) issued_.erase(it);
        order_.pop_front();
    }
}

std::string TokenBook::Issue(Clock::time_point now) {
    std::string token = NewToken();
    std::lock_guard lock(mutex_);
    DropExpired(now);
    while (issued_.size() >= capacity_ && !order_.empty()) {
        issued_.erase(order_.front());
        order_.pop_front();
    }
    // The used tokens' names in order_ are dropped as they reach its front;
    // keep it from growing past a few times the capacity meanwhile.
    if (order_.size() > 4 * capacity_) {
        std::deque<std::string> live;
        for (auto& t : order_) {
            if (issued_.count(t)) live.push_back(std::move(t));
        }
        order_.swap(live);
    }
    issued_.emplace(token, now);
    order_.push_back(token);
    return token;
}

bool TokenBook::Use(const std::string& token, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = issued_.find(token);
    if (it == issued_.end()) return false;
    const bool fresh = now - it->second < lifetime_;
    issued_.erase(it);
    return fresh;
}

std::size_t TokenBook::Outstanding() const {
    std::lock_guard lock(mutex_);
    return issued_.size();
}

}  // namespace scores
