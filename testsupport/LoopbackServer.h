// A scriptable HTTP server on 127.0.0.1 for the tests of the exchange: it binds a free port,
// runs on its own thread from construction to destruction, answers each request with the next
// scripted reply (then with the default one) and records what it received. A reply held back
// is let go when the server stops.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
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
    size_t padding = 0;  // this many bytes streamed after the body, never held whole
    bool cut = false;    // the connection closed after the status line, before the body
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
        std::optional<Reply> ruled = rule_ ? rule_(received_.back()) : std::nullopt;
        if (ruled) {
          reply = *ruled;
        } else if (!script_.empty()) {
          reply = script_.front();
          script_.pop_front();
        } else {
          reply = default_;
        }
      }
      if (reply.delayMs > 0) {
        std::unique_lock lock(mutex_);
        stopped_.wait_for(lock, std::chrono::milliseconds(reply.delayMs), [this] { return stopping_; });
      }
      response.status = reply.status;
      if (reply.cut) {
        response.set_content_provider(reply.body.size() + 1, "text/plain",
                                      [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
      }
      if (reply.padding == 0) {
        response.set_content(reply.body, "text/plain");
        return;
      }
      const size_t length = reply.body.size() + reply.padding;
      response.set_content_provider(length, "text/plain",
                                    [body = reply.body, length](size_t offset, size_t, httplib::DataSink& sink) {
                                      static const std::string chunk(64 * 1024, 'x');
                                      if (offset < body.size()) return sink.write(body.data() + offset, body.size() - offset);
                                      return sink.write(chunk.data(), std::min(chunk.size(), length - offset));
                                    });
    };
    server_.Post(R"(.*)", handle);  // also the absolute form a proxy receives
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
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
  // Answers the requests it gives a reply for, before the script.
  void SetRule(std::function<std::optional<Reply>(const Request&)> rule) {
    std::lock_guard lock(mutex_);
    rule_ = std::move(rule);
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
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::deque<Reply> script_;
  std::function<std::optional<Reply>(const Request&)> rule_;
  Reply default_{200, "OK", 0, 0, false};
  std::vector<Request> received_;
};

}  // namespace testsupport
