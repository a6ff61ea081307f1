// A scriptable HTTP server on 127.0.0.1 for the tests of the exchange: it binds a free port,
// runs on its own thread from construction to destruction, answers each request with the next
// scripted reply (then with the default one) and records what it received. A reply held back
// is let go when the server stops. What it received is read once every connection made to it
// before has been read: a post its client gave up on is never met late.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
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
        Read();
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
    server_.new_task_queue = [this] { return new Counted(*this); };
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
  // The requests received, in order, of every connection made before the call.
  std::vector<Request> Received() {
    Settle();
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  // Counts the connections accepted whose request is not read yet; one that ends unread (its
  // client gone before it sent one) counts no more.
  class Counted : public httplib::ThreadPool {
   public:
    explicit Counted(LoopbackServer& server) : ThreadPool(CPPHTTPLIB_THREAD_POOL_COUNT), server_(server) {}
    void enqueue(std::function<void()> fn) override {
      {
        std::lock_guard lock(server_.mutex_);
        ++server_.unread_;
      }
      ThreadPool::enqueue([this, fn = std::move(fn)] {
        readHere_ = false;
        fn();
        std::lock_guard lock(server_.mutex_);
        server_.Read();
      });
    }

   private:
    LoopbackServer& server_;
  };
  // The connection of this thread has its request read (under mutex_).
  void Read() {
    if (readHere_) return;
    readHere_ = true;
    --unread_;
    settled_.notify_all();
  }
  // Waits until every connection made before has its request read or has ended. A connection
  // of its own, answered, tells that those before it were accepted (they are taken in order).
  void Settle() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const std::string ask = "GET /settle HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
      if (send(probe, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size())) {
        char answer[512];
        while (recv(probe, answer, sizeof answer, 0) > 0) {
        }
      }
    }
    if (probe >= 0) close(probe);
    // The bound only ends a hung test.
    std::unique_lock lock(mutex_);
    settled_.wait_for(lock, std::chrono::seconds(60), [this] { return unread_ == 0 || stopping_; });
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  std::condition_variable settled_;
  bool stopping_ = false;
  size_t unread_ = 0;
  static inline thread_local bool readHere_ = false;
  std::deque<Reply> script_;
  std::function<std::optional<Reply>(const Request&)> rule_;
  Reply default_{200, "OK", 0, 0, false};
  std::vector<Request> received_;
};

}  // namespace testsupport
