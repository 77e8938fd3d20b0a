// A websocket peer that sends and never reads, against a running server
// (mobile_session --serve): it opens the sealed websocket route with the
// pairing token of KEY, sends FRAMES (400000) text frames of 1 KiB, each
// sealed with KEY, as fast as the server takes them, and prints the server's
// resident memory (VmRSS, and its peak VmHWM, from /proc/PID/status) at each
// 100000 frames, when the sending stalls and when the server closes the
// connection, which it waits for up to WAIT seconds (90). Run by
// scripts/websocket_flood.sh.
//
//   websocket_flood PORT PID KEY [FRAMES [WAIT]]

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "connector/pairing_key/pairing_key_cipher.h"
#include "mobile_messages.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFrameBytes = 1024;
constexpr std::size_t kFramesPerSend = 64;
constexpr long kReportEvery = 100000;
// Sending counts as stalled when no frame has gone for this long.
constexpr std::chrono::milliseconds kStall{1000};

struct Memory {
  long rssKb = 0;
  long peakKb = 0;
};

Memory memoryOf(const std::string& pid) {
  Memory memory;
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) memory.rssKb = std::atol(line.c_str() + 6);
    if (line.rfind("VmHWM:", 0) == 0) memory.peakKb = std::atol(line.c_str() + 6);
  }
  return memory;
}

double mb(long kb) { return static_cast<double>(kb) / 1024.0; }

// One masked client text frame with a 16-bit length.
std::string clientFrame(const std::string& payload) {
  std::string bytes{static_cast<char>(0x81), static_cast<char>(0x80 | 126),
                    static_cast<char>(payload.size() >> 8),
                    static_cast<char>(payload.size() & 0xff)};
  const char mask[4] = {0x11, 0x22, 0x33, 0x44};
  bytes.append(mask, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) bytes += payload[i] ^ mask[i % 4];
  return bytes;
}

// A text whose sealed form is as long as a frame may be, at most.
std::string sealedFramePayload(const std::string& key) {
  std::size_t length = kFrameBytes;
  std::string sealed = connector::loopback::seal(key, std::string(length, 'f'));
  while (sealed.size() > kFrameBytes && length > 0) {
    length -= sealed.size() - kFrameBytes > 4 ? (sealed.size() - kFrameBytes) / 2 : 1;
    sealed = connector::loopback::seal(key, std::string(length, 'f'));
  }
  return sealed;
}

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("websocket_flood: connect");
    std::exit(1);
  }
  return fd;
}

bool sendAll(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

void upgrade(int fd, const std::string& key) {
  const std::string request =
      "GET /messageservice/async/pairingkey HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: Zmxvb2QtY2xpZW50LWtleQ==\r\nCookie: pem=" +
      connector::pairing_key::makePairingToken(key) + "\r\n\r\n";
  std::string head;
  char c;
  if (!sendAll(fd, request)) head = "(not sent)";
  while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
  if (head.rfind("HTTP/1.1 101", 0) != 0) {
    std::fprintf(stderr, "websocket_flood: the upgrade was refused:\n%s\n", head.c_str());
    std::exit(1);
  }
}

// Whether the server has closed the connection (or reset it), without
// reading what it sent.
bool closedByServer(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr, "usage: websocket_flood PORT PID KEY [FRAMES [WAIT]]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string pid = argv[2];
  const std::string key = argv[3];
  const long frames = argc > 4 ? std::atol(argv[4]) : 400000;
  const std::chrono::seconds wait(argc > 5 ? std::atol(argv[5]) : 90);

  const std::string frame = clientFrame(sealedFramePayload(key));
  std::string batch;
  for (std::size_t i = 0; i < kFramesPerSend; ++i) batch += frame;
  const Memory start = memoryOf(pid);
  if (start.rssKb == 0) {
    std::fprintf(stderr, "websocket_flood: no process %s\n", pid.c_str());
    return 1;
  }
  const int fd = connectTo(port);
  upgrade(fd, key);
  std::printf("server %s: VmRSS %.1f MB before; %ld frames of %zu bytes (sealed), none read\n",
              pid.c_str(), mb(start.rssKb), frames, frame.size());
  std::printf("%12s %9s %12s %12s %12s\n", "frames sent", "seconds", "VmRSS MB", "growth MB",
              "VmHWM MB");

  std::atomic<long> sent{0};
  std::atomic<bool> failed{false};
  const Clock::time_point begin = Clock::now();
  std::thread sender([&] {
    for (long left = frames; left > 0;) {
      const long n = std::min<long>(left, kFramesPerSend);
      if (!sendAll(fd, n == kFramesPerSend ? batch : batch.substr(0, n * frame.size()))) {
        failed = true;
        return;
      }
      left -= n;
      sent += n;
    }
  });

  auto report = [&](long count, const char* what) {
    const Memory now = memoryOf(pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("%12ld %9.1f %12.1f %12.1f %12.1f  %s\n", count, seconds, mb(now.rssKb),
                mb(now.rssKb - start.rssKb), mb(now.peakKb), what);
    std::fflush(stdout);
  };
  long reported = 0;
  long last = 0;
  Clock::time_point progress = Clock::now();
  std::optional<Clock::time_point> stalled;
  bool closed = false;
  while (!closed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const long now = sent.load();
    for (; reported + kReportEvery <= now; reported += kReportEvery)
      report(reported + kReportEvery, "");
    if (now != last) {
      last = now;
      progress = Clock::now();
    }
    if (!stalled && (now == frames || Clock::now() - progress >= kStall)) {
      stalled = progress;
      report(now, now == frames ? "all sent" : "sending stalled");
    }
    closed = failed || closedByServer(fd);
    if (stalled && Clock::now() - *stalled > wait) break;
  }
  const Memory end = memoryOf(pid);
  if (closed) {
    report(sent.load(), "closed by the server");
    std::printf("closed %.1f s after the last frame went\n",
                std::chrono::duration<double>(Clock::now() - progress).count());
  } else {
    report(sent.load(), "still open");
    std::printf("not closed within %lld s after the last frame went\n",
                static_cast<long long>(wait.count()));
  }
  std::printf("peak growth %.1f MB (VmHWM %.1f MB less VmRSS %.1f MB before)\n",
              mb(end.peakKb - start.rssKb), mb(end.peakKb), mb(start.rssKb));
  // Wakes a sender still blocked in send.
  ::shutdown(fd, SHUT_RDWR);
  sender.join();
  ::close(fd);
  return 0;
}
