// A TCP proxy that holds every chunk for a fixed delay before passing it on, in both directions,
// so a benchmark can reach a local PostgreSQL server as if over a network; it counts the round
// trips it sees (the client speaking again after the server has answered).
//
//   pg_delay_proxy LISTEN_PORT UNIX_SOCKET_PATH|HOST:PORT DELAY_MICROSECONDS
//
// SIGUSR1 prints the round trips counted so far on stderr and sets the count to zero.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

struct TChunk {
  TClock::time_point Due;
  std::string Bytes;
};

// One direction of one connection: bytes read from `From`, written to `To` once due.
struct TPipe {
  int From = -1;
  int To = -1;
  std::deque<TChunk> Waiting;
  bool ToServer = false;
};

struct TLink {
  TPipe Up;    // client -> server
  TPipe Down;  // server -> client
  bool ServerSpoke = true;  // the client's next chunk starts a round trip
};

std::atomic<bool> gReport{false};
long gRoundTrips = 0;

void OnReport(int) {
  gReport = true;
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
  const int poller = epoll_create1(0);
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = listener;
  epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event);
  event.data.fd = timer;
  epoll_ctl(poller, EPOLL_CTL_ADD, timer, &event);

  // Socket -> the link it belongs to and whether it is the client's side.
  std::map<int, std::pair<std::shared_ptr<TLink>, bool>> sockets;
  std::vector<char> buffer(1 << 16);
  const auto drop = [&](const std::shared_ptr<TLink>& link) {
    for (int fd : {link->Up.From, link->Up.To}) {
      epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
      sockets.erase(fd);
      close(fd);
    }
  };
  const auto arm = [&]() {
    TClock::time_point next = TClock::time_point::max();
    for (auto& [fd, entry] : sockets) {
      if (!entry.second) continue;
      for (TPipe* pipe : {&entry.first->Up, &entry.first->Down})
        if (!pipe->Waiting.empty() && pipe->Waiting.front().Due < next)
          next = pipe->Waiting.front().Due;
    }
    itimerspec spec{};
    if (next != TClock::time_point::max()) {
      auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next - TClock::now());
      long ns = std::max<long>(1, static_cast<long>(wait.count()));
      spec.it_value.tv_sec = ns / 1000000000;
      spec.it_value.tv_nsec = ns % 1000000000;
    }
    timerfd_settime(timer, 0, &spec, nullptr);
  };

  std::vector<epoll_event> events(64);
  for (;;) {
    if (gReport.exchange(false)) {
      std::fprintf(stderr, "round trips: %ld\n", gRoundTrips);
      gRoundTrips = 0;
    }
    int ready = epoll_wait(poller, events.data(), static_cast<int>(events.size()), -1);
    if (ready < 0 && errno == EINTR) continue;
    for (int i = 0; i < ready; ++i) {
      const int fd = events[i].data.fd;
      if (fd == listener) {
        int client = accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        int server = Connect(target);
        if (server < 0) {
          close(client);
          continue;
        }
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto link = std::make_shared<TLink>();
        link->Up = {client, server, {}, true};
        link->Down = {server, client, {}, false};
        sockets[client] = {link, true};
        sockets[server] = {link, false};
        for (int side : {client, server}) {
          event.data.fd = side;
          epoll_ctl(poller, EPOLL_CTL_ADD, side, &event);
        }
        continue;
      }
      if (fd == timer) {
        uint64_t expirations;
        (void)!read(timer, &expirations, sizeof expirations);
      } else {
        auto found = sockets.find(fd);
        if (found == sockets.end()) continue;
        std::shared_ptr<TLink> link = found->second.first;
        TPipe& pipe = found->second.second ? link->Up : link->Down;
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
          drop(link);
          continue;
        }
        if (pipe.ToServer && link->ServerSpoke) ++gRoundTrips;
        link->ServerSpoke = !pipe.ToServer;
        pipe.Waiting.push_back({TClock::now() + delay, std::string(buffer.data(), n)});
      }
      // Everything due goes on; a blocking write is fine for a benchmark's small messages.
      const auto now = TClock::now();
      for (auto& [side, entry] : sockets) {
        if (!entry.second) continue;
        for (TPipe* pipe : {&entry.first->Up, &entry.first->Down}) {
          while (!pipe->Waiting.empty() && pipe->Waiting.front().Due <= now) {
            const std::string& bytes = pipe->Waiting.front().Bytes;
            for (size_t sent = 0; sent < bytes.size();) {
              ssize_t w = write(pipe->To, bytes.data() + sent, bytes.size() - sent);
              if (w <= 0) break;
              sent += static_cast<size_t>(w);
            }
            pipe->Waiting.pop_front();
          }
        }
      }
      arm();
    }
  }
}
