/*
 * Keeps named counters, gauges and histograms in memory, renders them as text for a scrape, and
 * formats log lines. Families are entered first, by Declare or Read; Find then turns a name and
 * label text into a Series, which Add, Set and Observe update. One mutex guards the maps of
 * families and series, while the numbers inside a Series are atomics, so a caller that keeps a
 * Series pointer counts without the lock. The label and log functions share no state with the
 * registry.
 */
#include "metrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace scores {

namespace {

// to_chars writes the shortest text that reads back as the same double and ignores the locale, so
// 0.25 always has a point. NaN and the infinities are spelled out here because to_chars would give
// nan and inf.
std::string Number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return ec == std::errc() ? std::string(text, end) : "0";
}

// HELP text: a backslash and a line feed escaped.
std::string Help(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Double quotes pass unchanged, unlike in Labels, because HELP text is not written between
        // quotes.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// A series name with its labels and one more (a histogram's `le`).
std::string WithLabel(const std::string& labels, std::string_view extra) {
    if (labels.empty()) return "{" + std::string(extra) + "}";
    // The closing brace is cut off and written again after the extra label: {kind="a"} with
    // le="0.5" becomes {kind="a",le="0.5"}.
    return labels.substr(0, labels.size() - 1) + "," + std::string(extra) + "}";
}

const char* TypeName(Metrics::Type type) {
    switch (type) {
        case Metrics::Type::counter: return "counter";
        case Metrics::Type::gauge: return "gauge";
        case Metrics::Type::histogram: return "histogram";
    }
    return "untyped";
}

}  // namespace

// Must run before the family's first series exists: a Series refers to f.bounds and sizes its
// bucket array from it once, when Find creates it.
void Metrics::Declare(const std::string& name, Type type, const std::string& help, std::vector<double> buckets) {
    std::lock_guard lock(mutex_);
    Family& f = families_[name];
    f.type = type;
    f.help = help;
    f.bounds = std::move(buckets);
}

void Metrics::Read(const std::string& name, const std::string& help,
                   std::function<std::vector<std::pair<std::string, double>>()> read) {
    std::lock_guard lock(mutex_);
    Family& f = families_[name];
    f.type = Type::gauge;
    f.help = help;
    f.read = std::move(read);
}

// Gives null for an unknown name, for a type other than the declared one, and for a family that
// has a reader. Otherwise the series is created on first use, starting at zero.
Metrics::Series* Metrics::Find(const std::string& name, const std::string& labels, Type type) {
    std::lock_guard lock(mutex_);
    auto it = families_.find(name);
    if (it == families_.end() || it->second.type != type || it->second.read) return nullptr;
    Family& f = it->second;
    auto s = f.series.find(labels);
    // A Series holds atomics and can be neither copied nor moved, so try_emplace builds it in
    // place in its map node. That node stays put, which is why the pointer may be used after the
    // lock is released.
    if (s == f.series.end()) s = f.series.try_emplace(labels, f.bounds).first;
    return &s->second;
}

namespace {

void AddTo(std::atomic<double>& a, double n) {
    double old = a.load(std::memory_order_relaxed);
    // A failed exchange loads the current value into old, so the next try adds n to what another
    // thread has just stored and no addition is lost.
    while (!a.compare_exchange_weak(old, old + n, std::memory_order_relaxed)) {
    }
}

}  // namespace

void Metrics::Add(Series* s, double n) {
    if (s) AddTo(s->value_, n);
}

void Metrics::Observe(Series* s, double value) {
    if (!s) return;
    // Buckets are cumulative as stored: with bounds 0.25, 0.5 and 1, a value of 0.3 raises the
    // last two. A value above the last bound raises none and shows only in the sum and the count.
    for (std::size_t i = 0; i < s->bounds_.size(); ++i) {
        if (value <= s->bounds_[i]) s->buckets_[i].fetch_add(1, std::memory_order_relaxed);
    }
    AddTo(s->sum_, value);
    s->count_.fetch_add(1, std::memory_order_relaxed);
}

void Metrics::Add(const std::string& name, const std::string& labels, double n) {
    Add(Find(name, labels, Type::counter), n);
}

void Metrics::Set(const std::string& name, const std::string& labels, double value) {
    if (Series* s = Find(name, labels, Type::gauge)) s->value_.store(value, std::memory_order_relaxed);
}

void Metrics::Observe(const std::string& name, const std::string& labels, double value) {
    Observe(Find(name, labels, Type::histogram), value);
}

// Takes the lock twice: first to copy the readers, then to write the text. A family given its
// reader between the two finds no entry in read and shows just its HELP and TYPE lines.
std::string Metrics::Render() const {
    // The readers run outside the lock: they may take locks of their own.
    std::map<std::string, std::function<std::vector<std::pair<std::string, double>>()>> readers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [name, f] : families_) {
            if (f.read) readers[name] = f.read;
        }
    }
    std::map<std::string, std::vector<std::pair<std::string, double>>> read;
    for (const auto& [name, r] : readers) read[name] = r();

    std::string out;
    std::lock_guard lock(mutex_);
    for (const auto& [name, f] : families_) {
        out += "# HELP " + name + " " + Help(f.help) + "\n";
        out += "# TYPE " + name + " " + TypeName(f.type) + "\n";
        if (f.read) {
            for (const auto& [labels, value] : read[name]) {
                if (!std::isnan(value)) out += name + labels + " " + Number(value) + "\n";
            }
            continue;
        }
        for (const auto& [labels, s] : f.series) {
            if (f.type != Type::histogram) {
                out += name + labels + " " + Number(s.value_.load()) + "\n";
                continue;
            }
            // The count first: an observation under way shows in no bucket
            // before it shows in the count, so +Inf never falls below one.
            const std::uint64_t count = s.count_.load();
            std::uint64_t below = 0;
            for (std::size_t i = 0; i < f.bounds.size(); ++i) {
                // Observers keep counting while this reads, so each bucket is held between the one
                // before it and the count. With a count of 5 and buckets read as 3 and 6, the
                // lines say 3 and 5.
                below = std::min(count, std::max(below, s.buckets_[i].load()));
                out += name + "_bucket" + WithLabel(labels, "le=\"" + Number(f.bounds[i]) + "\"") + " " +
                       std::to_string(below) + "\n";
            }
            out += name + "_bucket" + WithLabel(labels, "le=\"+Inf\"") + " " + std::to_string(count) + "\n";
            out += name + "_sum" + labels + " " + Number(s.sum_.load()) + "\n";
            out += name + "_count" + labels + " " + std::to_string(count) + "\n";
        }
    }
    return out;
}

// Gives an empty string, not {}, when there are no labels; WithLabel relies on that. The text is
// also the key of the series, so the same labels in another order make another series.
std::string Labels(std::initializer_list<std::pair<std::string_view, std::string_view>> labels) {
    if (labels.size() == 0) return {};
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : labels) {
        if (!first) out += ',';
        first = false;
        out += key;
        out += "=\"";
        for (char c : value) {
            if (c == '\\' || c == '"') {
                out += '\\';
                out += c;
            } else if (c == '\n') {
                out += "\\n";
            } else {
                out += c;
            }
        }
        out += '"';
    }
    out += '}';
    return out;
}

std::string LogValue(std::string_view value) {
    bool quote = value.empty();
    std::string body;
    // The byte must be unsigned: as a signed char, anything from 0x80 up would be negative and
    // pass for a control character. Those bytes are copied as they are.
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            body += "\\x";
            body += kHex[c >> 4];
            body += kHex[c & 15];
            continue;
        }
        if (c == ' ' || c == '=' || c == '"' || c == '\\') quote = true;
        // Doubling a real backslash keeps it apart from the \x escapes above, where a line feed,
        // 0x0a, becomes \x0a.
        if (c == '"' || c == '\\') body += '\\';
        body += static_cast<char>(c);
    }
    return quote ? "\"" + body + "\"" : body;
}

std::string LogLine(std::string_view event,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    // Keys go out as given, without escaping, so they must be plain words; only the event and the
    // values pass through LogValue.
    std::string out = "event=" + LogValue(event);
    for (const auto& [key, value] : fields) {
        out += ' ';
        out += key;
        out += '=';
        out += LogValue(value);
    }
    return out;
}

std::vector<double> RequestBuckets() {
    // Bounds must ascend. Render adds +Inf itself, so a request slower than 5 seconds is still
    // counted there.
    return {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5};
}

std::vector<double> CheckBuckets() { return {0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 30, 60}; }

// Call this before anything is counted: until a family is declared, Find gives null and Add, Set
// and Observe drop the value without a sign.
void DeclareServiceMetrics(Metrics& m) {
    using T = Metrics::Type;
    m.Declare("brimhollow_scores_submissions_total", T::counter,
              "Results submitted, by outcome (ok, or the error the client was answered).");
    m.Declare("brimhollow_scores_uploads_total", T::counter,
              "Replays uploaded, by outcome (ok, or the error the client was answered).");
    m.Declare("brimhollow_scores_checks_total", T::counter,
              "Replays checked, by verdict and by the class of its reason.");
    m.Declare("brimhollow_scores_check_duration_seconds", T::histogram,
              "Wall-clock time of one checker run.", CheckBuckets());
    m.Declare("brimhollow_scores_request_duration_seconds", T::histogram,
              "Time from a request's whole head (and body) to its answer, by kind of request.",
              RequestBuckets());
    m.Declare("brimhollow_scores_connections_refused_total", T::counter,
              "Connections closed or requests refused by the HTTP layer, by cause.");
    m.Declare("brimhollow_scores_storage_errors_total", T::counter,
              "Operations the store failed or did not answer in time, by what was asked.");
}

}  // namespace scores
