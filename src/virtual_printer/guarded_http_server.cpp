#include "guarded_http_server.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "net.h"

namespace velnor::virtual_printer {
namespace {

using Clock = std::chrono::steady_clock;

// How often a connection's waits look whether the server stops or others wait.
constexpr int kSliceMs = 100;
// With connections waiting for a thread, one silent this long between its requests, or one
// whose request has not arrived whole (or whose answer could not be written for as long) after
// kSlowRequestWhileOthersWait, gives its thread up.
constexpr std::chrono::milliseconds kIdleWhileOthersWait{500};
constexpr std::chrono::milliseconds kSlowRequestWhileOthersWait{1000};

// Set on the accepting thread for a connection beyond the cap: it is answered 503 and closed.
thread_local bool t_refuse = false;

}  // namespace

// A fixed set of threads for the connections, with a short bounded queue before them: a
// connection that finds the queue full is refused at once, so descriptors stay bounded.
class BoundedPool final : public httplib::TaskQueue {
 public:
  BoundedPool(std::size_t threads, std::size_t queue) : queue_limit_(queue) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }
  void enqueue(std::function<void()> task) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!stopping_ && tasks_.size() < queue_limit_) {
        tasks_.push_back(std::move(task));
        waiting_ = tasks_.size();
        changed_.notify_one();
        return;
      }
    }
    t_refuse = true;
    task();
    t_refuse = false;
  }
  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }
  // Connections accepted that wait for a thread.
  std::size_t waiting() const { return waiting_; }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
        waiting_ = tasks_.size();
      }
      task();
    }
  }

  const std::size_t queue_limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  std::atomic<std::size_t> waiting_{0};
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

namespace {

// One connection's bytes, with its bounds: a request must arrive whole within the timeout, its
// head within its caps, and each wait ends when the server stops.
class GuardedStream final : public httplib::Stream {
 public:
  GuardedStream(net::Socket socket, const HttpLimits& limits, const std::atomic<bool>& stopping,
                const BoundedPool& pool)
      : socket_(socket), limits_(limits), stopping_(stopping), pool_(pool) {}

  // Waits for the first byte of the next request; false when none comes in time.
  bool next_request() {
    const Clock::time_point idle_since = Clock::now();
    const Clock::time_point until = idle_since + limits_.timeout;
    for (;;) {
      if (stopping_) return false;
      const Clock::time_point now = Clock::now();
      if (now >= until) return false;
      if (pool_.waiting() > 0 && now - idle_since >= kIdleWhileOthersWait) return false;
      if (net::wait_ready(socket_, false, kSliceMs)) break;
    }
    started_ = Clock::now();
    head_bytes_ = 0;
    head_lines_ = 0;
    in_head_ = true;
    body_bytes_ = 0;
    declared_body_ = kUnknownBody;
    return true;
  }

  // The body the request's head declares: its Content-Length, or kUnknownBody (chunked, or a
  // head that did not parse).
  void declare_body(long long bytes) { declared_body_ = bytes; }
  // Whether exactly the body declared was read: else what follows on the connection is not
  // the start of a request, and the connection must close after the answer.
  bool body_read_whole() const {
    return declared_body_ != kUnknownBody &&
           body_bytes_ == static_cast<unsigned long long>(declared_body_);
  }
  static constexpr long long kUnknownBody = -1;

  bool is_readable() const override { return wait(false); }
  bool is_writable() const override { return wait(true); }

  ssize_t read(char* data, size_t size) override {
    if (!wait(false)) return -1;
    std::size_t count = 0;
    std::string error;
    switch (net::receive(socket_, data, size, &count, &error)) {
      case net::Received::kBytes:
        return count_head(data, count) ? static_cast<ssize_t>(count) : -1;
      case net::Received::kClosed:
        return 0;
      default:
        return -1;
    }
  }

  ssize_t write(const char* data, size_t size) override {
    if (!wait(true)) return -1;
    const std::size_t sent = net::send_some(socket_, data, size);
    return sent > 0 ? static_cast<ssize_t>(sent) : -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    net::address_of(socket_, true, &ip, &port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    net::address_of(socket_, false, &ip, &port);
  }
  socket_t socket() const override { return static_cast<socket_t>(socket_); }

 private:
  // Waits in slices, so that a stop, the request's deadline, or others waiting end it.
  bool wait(bool write) const {
    const Clock::time_point start = Clock::now();
    for (;;) {
      if (stopping_) return false;
      const Clock::time_point now = Clock::now();
      if (now - start >= limits_.timeout) return false;
      // The request's deadline covers its head and its body alike.
      if (!write) {
        if (now - started_ >= limits_.timeout) return false;
        if (pool_.waiting() > 0 && now - started_ >= kSlowRequestWhileOthersWait) return false;
      }
      // A client that stops reading its answer gives its thread up as soon as others wait.
      if (write && pool_.waiting() > 0 && now - start >= kSlowRequestWhileOthersWait) return false;
      if (net::wait_ready(socket_, write, kSliceMs)) return true;
    }
  }

  // Counts the head's bytes and lines until its blank line; false beyond a cap.
  bool count_head(const char* data, std::size_t size) {
    std::size_t i = 0;
    for (; i < size && in_head_; ++i) {
      ++head_bytes_;
      if (data[i] == '\n') {
        // A line that held nothing but its line end closes the head.
        if (line_length_ == 0) in_head_ = false;
        ++head_lines_;
        line_length_ = 0;
      } else if (data[i] != '\r') {
        ++line_length_;
      }
    }
    body_bytes_ += size - i;
    return head_bytes_ <= limits_.max_header_bytes && head_lines_ <= limits_.max_headers + 2;
  }

  const net::Socket socket_;
  const HttpLimits& limits_;
  const std::atomic<bool>& stopping_;
  const BoundedPool& pool_;
  Clock::time_point started_;
  std::size_t head_bytes_ = 0;
  std::size_t head_lines_ = 0;
  std::size_t line_length_ = 0;
  bool in_head_ = false;
  unsigned long long body_bytes_ = 0;
  long long declared_body_ = kUnknownBody;
};

// The stream of the connection this thread serves, for the answer's headers.
thread_local const GuardedStream* t_stream = nullptr;

long long declared_body(const httplib::Request& request) {
  if (request.has_header("Transfer-Encoding")) return GuardedStream::kUnknownBody;
  if (!request.has_header("Content-Length")) return 0;
  const std::string text = request.get_header_value("Content-Length");
  long long bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  return error == std::errc() && end == text.data() + text.size() && bytes >= 0
             ? bytes
             : GuardedStream::kUnknownBody;
}

}  // namespace

GuardedHttpServer::GuardedHttpServer(const HttpLimits& limits) : limits_(limits) {
  const std::size_t threads = std::max<std::size_t>(1, limits.max_connections / 2);
  new_task_queue = [this, threads] {
    pool_ = new BoundedPool(threads, std::max<std::size_t>(1, limits_.max_connections - threads));
    return pool_;
  };
  set_keep_alive_max_count(limits.max_requests_per_connection);
  const auto seconds = std::max<long long>(1, limits.timeout.count() / 1000);
  set_keep_alive_timeout(static_cast<time_t>(seconds));
  set_read_timeout(limits.timeout);
  set_write_timeout(limits.timeout);
  // A body the handler left unread (a GET's, one too large, one a route does not take) would
  // be read as the next request: the answer says the connection closes, and it does.
  set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
    if (t_stream != nullptr && !t_stream->body_read_whole() &&
        response.get_header_value("Connection") != "close") {
      response.set_header("Connection", "close");
    }
  });
}

void GuardedHttpServer::stop_all() {
  stopping_ = true;
  stop();
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
  const auto socket = static_cast<net::Socket>(sock);
  if (t_refuse || stopping_ || pool_ == nullptr) {
    static const char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n"
        "Retry-After: 1\r\n\r\n";
    net::send_some(socket, kBusy, sizeof kBusy - 1);
    net::close_socket(socket);
    return true;
  }
  GuardedStream stream(socket, limits_, stopping_, *pool_);
  t_stream = &stream;
  const auto declare = [&stream](httplib::Request& request) {
    stream.declare_body(declared_body(request));
  };
  for (std::size_t left = limits_.max_requests_per_connection; left > 0; --left) {
    if (!stream.next_request()) break;
    bool closed = false;
    if (!process_request(stream, left == 1, closed, declare) || closed) break;
    if (!stream.body_read_whole()) break;
  }
  t_stream = nullptr;
  net::shut_down(socket);
  net::close_socket(socket);
  return true;
}

}  // namespace velnor::virtual_printer
