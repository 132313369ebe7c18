// What the service counts for its operators, in Prometheus's text format
// (GET /metrics), and the one-line key=value events of its log. Counters,
// gauges and histograms live in one registry; gauges that are better read
// than kept (a pool's size, a queue's length) are read at scrape time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scores {

class Metrics {
public:
    enum class Type { counter, gauge, histogram };

    // A family must be declared before it is used; it is shown from then on,
    // with no series until one is counted. `buckets`: a histogram's upper
    // bounds, ascending.
    void Declare(const std::string& name, Type type, const std::string& help, std::vector<double> buckets = {});
    // A gauge read when scraped: each call of `read` gives its series as
    // (labels, value) pairs; none, or a NaN value, leaves a series out.
    void Read(const std::string& name, const std::string& help,
              std::function<std::vector<std::pair<std::string, double>>()> read);

    // `labels` as written by Labels() below ("" for none).
    void Add(const std::string& name, const std::string& labels = {}, double n = 1);
    void Set(const std::string& name, const std::string& labels, double value);
    void Observe(const std::string& name, const std::string& labels, double value);

    // One series, to count into without a lock on a hot path (null when
    // the family is not declared with that type). It lives as long as the
    // registry.
    class Series;
    Series* Find(const std::string& name, const std::string& labels, Type type);
    static void Add(Series* series, double n = 1);
    static void Observe(Series* series, double value);

    // The exposition, every family with its HELP and TYPE.
    std::string Render() const;

    class Series {
    public:
        explicit Series(const std::vector<double>& bounds)
            : bounds_(bounds), buckets_(std::make_unique<std::atomic<std::uint64_t>[]>(bounds.size())) {}

    private:
        friend class Metrics;
        const std::vector<double>& bounds_;
        std::atomic<double> value_{0};
        std::unique_ptr<std::atomic<std::uint64_t>[]> buckets_;
        std::atomic<double> sum_{0};
        std::atomic<std::uint64_t> count_{0};
    };

private:
    struct Family {
        Type type = Type::counter;
        std::string help;
        std::vector<double> bounds;
        std::map<std::string, Series> series;  // its nodes never move
        std::function<std::vector<std::pair<std::string, double>>()> read;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Family> families_;
};

// `{key="value",...}` with each value escaped as the format asks.
std::string Labels(std::initializer_list<std::pair<std::string_view, std::string_view>> labels);

// One log line: `event=NAME key=value ...`, a value quoted when it holds a
// space, a quote, an equals sign or a backslash, and control bytes written
// as \xHH, so a line is always one line and always parses.
std::string LogLine(std::string_view event,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> fields = {});
// A value as it stands in a log line.
std::string LogValue(std::string_view value);

// The service's families: every instance and verify worker declares the
// same, so dashboards and alerts need one set of names.
void DeclareServiceMetrics(Metrics& metrics);

// The buckets of the request and check durations, in seconds.
std::vector<double> RequestBuckets();
std::vector<double> CheckBuckets();

}  // namespace scores
