// The service over HTTP: cpp-httplib in front of a ScoreService, with small
// limits and time-outs so that slow or large requests cannot hold it.
#pragma once

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace scores {

class ScoreService;

struct HttpOptions {
    std::string listen = "127.0.0.1";
    int port = 8642;  // 0: any free port
    int threads = 8;
};

class HttpFrontEnd {
public:
    HttpFrontEnd(ScoreService& service, const HttpOptions& options);
    ~HttpFrontEnd();

    // Binds the socket; the port bound, or -1.
    int Bind();
    // Serves until Stop(); false when it could not serve.
    bool Run();
    // From any thread.
    void Stop();

private:
    ScoreService& service_;
    HttpOptions options_;
    std::unique_ptr<httplib::Server> server_;
};

}  // namespace scores
