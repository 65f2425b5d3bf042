// A TCP proxy that holds every chunk for a fixed delay before passing it on, in both directions,
// so a benchmark can reach a local PostgreSQL server as if over a network; it counts the round
// trips it sees (the client speaking again after the server has answered).
//
//   pg_delay_proxy LISTEN_PORT UNIX_SOCKET_PATH|HOST:PORT DELAY_MICROSECONDS
//
// SIGUSR1 prints the round trips counted so far on stderr and sets the count to zero.
//
// Every socket is non-blocking and each direction has its own queue: a side that reads slowly
// (a client taking a long select's rows while it writes its next statements) holds up only its
// own direction, never the proxy. A direction stops being read while it holds more than
// kMaxQueued bytes, which passes the slowness back to the writer, as a network would.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr size_t kMaxQueued = 4 << 20;

struct TChunk {
  TClock::time_point Due;
  std::string Bytes;
};

// One direction of one connection: bytes read from `From`, written to `To` once due.
struct TPipe {
  int From = -1;
  int To = -1;
  std::deque<TChunk> Waiting;
  size_t Queued = 0;  // bytes in Waiting not yet written
  size_t Sent = 0;    // of the front chunk
  bool ToServer = false;
  bool Ended = false;  // `From` closed: the link goes once Waiting is written
};

struct TLink {
  TPipe Up;                 // client -> server
  TPipe Down;               // server -> client
  bool ServerSpoke = true;  // the client's next chunk starts a round trip
  bool Dead = false;
};

std::atomic<bool> gReport{false};
long gRoundTrips = 0;

void OnReport(int) {
  gReport = true;
}

void NonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

int Connect(const std::string& target) {
  if (target.find('/') != std::string::npos) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", target.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  size_t colon = target.rfind(':');
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::atoi(target.c_str() + colon + 1)));
  inet_pton(AF_INET, target.substr(0, colon).c_str(), &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Reads what `pipe.From` has; false when the link is to go (an error).
bool ReadInto(TLink& link, TPipe& pipe, std::vector<char>& buffer, TClock::duration delay) {
  for (;;) {
    if (pipe.Queued >= kMaxQueued) return true;
    const ssize_t n = read(pipe.From, buffer.data(), buffer.size());
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0) {
      pipe.Ended = true;
      return true;
    }
    if (pipe.ToServer && link.ServerSpoke) ++gRoundTrips;
    link.ServerSpoke = !pipe.ToServer;
    pipe.Waiting.push_back({TClock::now() + delay, std::string(buffer.data(), n)});
    pipe.Queued += static_cast<size_t>(n);
  }
}

// Writes what is due; false when the link is to go (an error).
bool WriteDue(TPipe& pipe) {
  const auto now = TClock::now();
  while (!pipe.Waiting.empty() && pipe.Waiting.front().Due <= now) {
    const std::string& bytes = pipe.Waiting.front().Bytes;
    const ssize_t w = write(pipe.To, bytes.data() + pipe.Sent, bytes.size() - pipe.Sent);
    if (w < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    pipe.Sent += static_cast<size_t>(w);
    pipe.Queued -= static_cast<size_t>(w);
    if (pipe.Sent < bytes.size()) return true;
    pipe.Sent = 0;
    pipe.Waiting.pop_front();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pg_delay_proxy LISTEN_PORT UNIX_SOCKET|HOST:PORT DELAY_US\n");
    return 64;
  }
  const int port = std::atoi(argv[1]);
  const std::string target = argv[2];
  const auto delay = std::chrono::microseconds(std::atol(argv[3]));
  std::signal(SIGUSR1, OnReport);
  std::signal(SIGPIPE, SIG_IGN);

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0) {
    std::perror("pg_delay_proxy: listen");
    return 1;
  }
  NonBlocking(listener);

  std::vector<std::unique_ptr<TLink>> links;
  std::vector<char> buffer(1 << 16);
  std::vector<pollfd> polled;
  for (;;) {
    if (gReport.exchange(false)) {
      std::fprintf(stderr, "round trips: %ld\n", gRoundTrips);
      gRoundTrips = 0;
    }
    // What each socket waits for, and how long until the next chunk is due.
    polled.clear();
    polled.push_back({listener, POLLIN, 0});
    auto next = TClock::time_point::max();
    for (const auto& link : links) {
      for (const int fd : {link->Up.From, link->Down.From}) {
        const TPipe& in = fd == link->Up.From ? link->Up : link->Down;
        const TPipe& out = fd == link->Up.From ? link->Down : link->Up;
        short events = 0;
        if (!in.Ended && in.Queued < kMaxQueued) events |= POLLIN;
        if (!out.Waiting.empty()) {
          if (out.Waiting.front().Due <= TClock::now()) {
            events |= POLLOUT;
          } else {
            next = std::min(next, out.Waiting.front().Due);
          }
        }
        polled.push_back({fd, events, 0});
      }
    }
    timespec wait{};
    timespec* timeout = nullptr;
    if (next != TClock::time_point::max()) {
      const auto ns = std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(next - TClock::now()).count());
      wait.tv_sec = static_cast<time_t>(ns / 1000000000);
      wait.tv_nsec = static_cast<long>(ns % 1000000000);
      timeout = &wait;
    }
    if (ppoll(polled.data(), polled.size(), timeout, nullptr) < 0 && errno != EINTR) {
      std::perror("pg_delay_proxy: poll");
      return 1;
    }
    if (polled[0].revents & POLLIN) {
      for (int client; (client = accept(listener, nullptr, nullptr)) >= 0;) {
        const int server = Connect(target);
        if (server < 0) {
          close(client);
          continue;
        }
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        NonBlocking(client);
        NonBlocking(server);
        auto link = std::make_unique<TLink>();
        link->Up.From = client;
        link->Up.To = server;
        link->Up.ToServer = true;
        link->Down.From = server;
        link->Down.To = client;
        links.push_back(std::move(link));
      }
    }
    // Every link reads what it can and writes what is due, whatever poll said of it.
    for (const auto& link : links) {
      for (TPipe* pipe : {&link->Up, &link->Down}) {
        if (!pipe->Ended && !ReadInto(*link, *pipe, buffer, delay)) link->Dead = true;
        if (!WriteDue(*pipe)) link->Dead = true;
        if (pipe->Ended && pipe->Waiting.empty()) link->Dead = true;
      }
    }
    std::erase_if(links, [](const std::unique_ptr<TLink>& link) {
      if (!link->Dead) return false;
      close(link->Up.From);
      close(link->Down.From);
      return true;
    });
  }
}
