// A scriptable HTTP server on 127.0.0.1 for the tests of the exchange: it binds a free port,
// runs on its own thread from construction to destruction, answers each request with the next
// scripted reply (then with the default one) and records what it received.
#pragma once

#include <httplib.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class LoopbackServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    int delayMs = 0;  // held back this long before answering
  };
  struct Request {
    std::string path;
    std::string body;
    std::string authorization;
    std::string contentType;
    std::string proxyAuthorization;
  };

  LoopbackServer() {
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
      Reply reply;
      {
        std::lock_guard lock(mutex_);
        received_.push_back({request.path, request.body, request.get_header_value("Authorization"),
                             request.get_header_value("Content-Type"), request.get_header_value("Proxy-Authorization")});
        if (!script_.empty()) {
          reply = script_.front();
          script_.pop_front();
        } else {
          reply = default_;
        }
      }
      if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
      response.status = reply.status;
      response.set_content(reply.body, "text/plain");
    };
    server_.Post(R"(.*)", handle);  // also the absolute form a proxy receives
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The replies of the next requests, in order.
  void Script(std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    script_.assign(replies.begin(), replies.end());
  }
  void SetDefault(Reply reply) {
    std::lock_guard lock(mutex_);
    default_ = std::move(reply);
  }
  std::vector<Request> Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::deque<Reply> script_;
  Reply default_{200, "OK", 0};
  std::vector<Request> received_;
};

}  // namespace testsupport
