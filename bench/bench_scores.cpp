// The score service on this machine: submissions and page renders per
// second, in-process (the service's own cost) and over HTTP on 127.0.0.1.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "http_head.h"
#include "http_server.h"
#include "net/conn_thread.h"
#include "page.h"
#include "score_service.h"

namespace {

// Only picks the path and clears it; the service creates the database. SQLite's -wal and -shm
// companions go too, since leftovers under a reused process id could bring old rows into the run.
std::string TempDb(const char* tag) {
    const auto path = std::filesystem::temp_directory_path() /
                      (std::string("brim_bench_") + tag + "_" + std::to_string(::getpid()) + ".db");
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    return path.string();
}

// Call it once the service is closed; the benchmarks put the service in an inner block for that
// reason.
void RemoveDb(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

// The index decides the result sent: i = 7 gives 1 + 7 % 3 = 2, the name Bench7 and 1007. Names
// repeat after 10000 submissions, while the score keeps rising.
std::string SubmissionTarget(int i, const std::string& token) {
    const SubmissionInput input{1 + i % 3, "Bench" + std::to_string(i % 10000), 1000 + i, "Norway"};
    return "/cgi/version.pl?hs&prg=Brimhollow&inf=" +
           EncodeForService(ComposeServiceMessage(input, token));
}

// A version request and a submission, as the game makes them.
void BM_SubmitInProcess(benchmark::State& state) {
    const std::string db = TempDb("submit");
    {
        scores::ScoreService service({db});
        int i = 0;
        for (auto _ : state) {
            const scores::Reply v = service.Handle("/cgi/version.pl?version&prg=Brimhollow");
            // The token comes from the version reply just received, so each submission needs its
            // own version request first.
            const scores::Reply s = service.Handle(SubmissionTarget(i++, *ParseVersionReply(v.body)));
            if (s.status != 200) state.SkipWithError("submission refused");
        }
        // One item is the pair of requests, so the rate counts submissions, not calls of Handle.
        state.SetItemsProcessed(state.iterations());
    }
    RemoveDb(db);
}
BENCHMARK(BM_SubmitInProcess)->UseRealTime();  // includes the database writes

// A table of 100 rows read from SQLite and rendered, as after every new result.
void BM_PageRenderUncached(benchmark::State& state) {
    const std::string db = TempDb("render");
    {
        scores::ScoreService service({db});
        for (int i = 0; i < 300; ++i) {
            const scores::Reply v = service.Handle("/cgi/version.pl?version&prg=Brimhollow");
            service.Handle(SubmissionTarget(i * 3, *ParseVersionReply(v.body)));
        }
        for (auto _ : state) {
            scores::PageContent content;
            service.Store().ReadListing(0, {}, 0, 100, content.listing);
            content.view.page = 1;
            const std::string page = scores::RenderTablePage(content);
            benchmark::DoNotOptimize(page.data());
        }
        state.SetItemsProcessed(state.iterations());
    }
    RemoveDb(db);
}
BENCHMARK(BM_PageRenderUncached);

// A view no cache holds (a score's rank looked up, a new one each time):
// the store's reads, the page and its compressed forms, on a request thread.
void BM_PageViewUncached(benchmark::State& state) {
    const std::string db = TempDb("view");
    {
        scores::ScoreService service({db});
        for (int i = 0; i < 300; ++i) {
            const scores::Reply v = service.Handle("/cgi/version.pl?version&prg=Brimhollow");
            service.Handle(SubmissionTarget(i * 3, *ParseVersionReply(v.body)));
        }
        int score = 0;
        for (auto _ : state) {
            const scores::Reply page = service.Handle(scores::Request{
                "GET", "/cgi/version.pl?prg=Brimhollow&show&type=0&score=" + std::to_string(1000 + ++score % 900), "", "br"});
            if (page.status != 200) state.SkipWithError("page refused");
            benchmark::DoNotOptimize(page.body.data());
        }
        state.SetItemsProcessed(state.iterations());
    }
    RemoveDb(db);
}
BENCHMARK(BM_PageViewUncached);
// An 8 KB head (one long header line) read whole, and a byte at a time as a
// slow client sends it: the parser resumes where it stopped, so the second
// costs about what the first does, not 8,000 parses from the first byte.
std::string LongHead() {
    std::string head = "GET /cgi/version.pl?prg=Brimhollow&show&type=0 HTTP/1.1\r\nHost: bench\r\nX-Pad: ";
    head += std::string(8000 - head.size(), 'a');
    return head + "\r\n\r\n";
}

void BM_HeadWhole(benchmark::State& state) {
    const std::string head = LongHead();
    for (auto _ : state) benchmark::DoNotOptimize(scores::ParseRequestHead(head));
}
BENCHMARK(BM_HeadWhole);

void BM_HeadByteAtATime(benchmark::State& state) {
    const std::string head = LongHead();
    for (auto _ : state) {
        scores::HeadParser parser;
        scores::HeadParse p;
        for (std::size_t end = 1; end <= head.size(); ++end) p = parser.Resume(std::string_view(head).substr(0, end));
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_HeadByteAtATime)->Unit(benchmark::kMicrosecond);

// Runs the service and its HTTP front end on a thread of the benchmark's own process, for as long
// as the object lives.
class HttpService {
public:
    explicit HttpService(const std::string& db) : service_({db}), front_(service_, {"127.0.0.1", 0, 8}) {
        // Bind finishes before the thread starts, so the port is known when the constructor
        // returns and is not written again.
        port_ = front_.Bind();
        thread_ = std::thread([this] { front_.Run(); });
    }
    ~HttpService() {
        // Stop has to come before join, which waits for Run to return.
        front_.Stop();
        thread_.join();
    }
    int Port() const { return port_; }
    scores::ScoreService& Service() { return service_; }

private:
    // Declared before front_, which is built on it, and so destroyed after it.
    scores::ScoreService service_;
    scores::HttpFrontEnd front_;
    int port_ = 0;
    std::thread thread_;
};

void BM_SubmitHttp(benchmark::State& state) {
    const std::string db = TempDb("submit_http");
    {
        HttpService http(db);
        httplib::Client client("127.0.0.1", http.Port());
        // One connection serves the whole loop, so connecting is not paid for on each request.
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        int i = 0;
        for (auto _ : state) {
            auto v = client.Get("/cgi/version.pl?version&prg=Brimhollow");
            // The result is empty when no answer came, so it is tested before the status is read.
            if (!v || v->status != 200) {
                state.SkipWithError("version request failed");
                break;
            }
            auto s = client.Get(SubmissionTarget(i++, *ParseVersionReply(v->body)).c_str());
            if (!s || s->status != 200) {
                state.SkipWithError("submission failed");
                break;
            }
        }
        state.SetItemsProcessed(state.iterations());
    }
    RemoveDb(db);
}
// The service works on other threads, whose CPU time the default clock of the benchmark thread
// would miss.
BENCHMARK(BM_SubmitHttp)->UseRealTime();

// The page of a full table over HTTP; unchanged tables are served from the cache.
void BM_PageHttp(benchmark::State& state) {
    const std::string db = TempDb("page_http");
    {
        HttpService http(db);
        for (int i = 0; i < 300; ++i) {
            const scores::Reply v = http.Service().Handle("/cgi/version.pl?version&prg=Brimhollow");
            // The table is filled in process, which keeps HTTP out of the set-up. Nothing is
            // submitted later, so the page stays unchanged throughout the timed loop.
            http.Service().Handle(SubmissionTarget(i * 3, *ParseVersionReply(v.body)));
        }
        httplib::Client client("127.0.0.1", http.Port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        for (auto _ : state) {
            auto page = client.Get("/cgi/version.pl?prg=Brimhollow&show&type=0");
            if (!page || page->status != 200) {
                state.SkipWithError("page request failed");
                break;
            }
        }
        state.SetItemsProcessed(state.iterations());
    }
    RemoveDb(db);
}
BENCHMARK(BM_PageHttp)->UseRealTime();

}  // namespace
