#include "http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include "score_service.h"

namespace scores {

namespace {

// The library listens with a backlog of 5: a burst of clients would see their
// connections dropped and retried for seconds. Listening again on the bound
// socket raises the backlog to the system's limit.
class Server : public httplib::Server {
public:
    void RaiseBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

}  // namespace

HttpFrontEnd::HttpFrontEnd(ScoreService& service, const HttpOptions& options)
    : service_(service), options_(options), server_(std::make_unique<Server>()) {
    httplib::Server& s = *server_;
    const int threads = options_.threads < 1 ? 1 : options_.threads;
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // Requests are single GET lines: nothing needs a body, a slow client gets
    // a few seconds, and a kept-alive connection cannot hold a thread for long.
    s.set_tcp_nodelay(true);  // headers and body go out as separate writes
    s.set_payload_max_length(1024);
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    s.set_keep_alive_timeout(2);
    s.set_keep_alive_max_count(20);
    s.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                           {"Cache-Control", "no-store"},
                           {"Content-Security-Policy",
                            "default-src 'none'; style-src 'unsafe-inline'"}});
    s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        Reply reply = service_.Handle(req.target);
        res.status = reply.status;
        if (!reply.location.empty()) res.set_header("Location", reply.location);
        res.set_content(std::move(reply.body), reply.contentType.c_str());
    });
}

HttpFrontEnd::~HttpFrontEnd() = default;

int HttpFrontEnd::Bind() {
    const int port = options_.port == 0 ? server_->bind_to_any_port(options_.listen)
                     : server_->bind_to_port(options_.listen, options_.port) ? options_.port
                                                                              : -1;
    if (port > 0) static_cast<Server&>(*server_).RaiseBacklog();
    return port;
}

bool HttpFrontEnd::Run() { return server_->listen_after_bind(); }

void HttpFrontEnd::Stop() { server_->stop(); }

}  // namespace scores
