// The page server as a client on the loopback meets it, over raw sockets: what it refuses from a
// request's head alone (without reading the body, and so without growing), how many pages and
// calls it serves at once, and the order in which a page's calls run.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../json.h"

extern char** environ;

namespace host {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// One descriptor, closed with its owner.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// sorvel-page-server, started for one test with a settings folder of its own and killed after.
class PageServer {
 public:
  explicit PageServer(const std::filesystem::path& home) {
    std::filesystem::create_directories(home);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env_text = {"XDG_CONFIG_HOME=" + home.string(),
                                         "HOME=" + home.string()};
    for (char** var = environ; *var != nullptr; ++var) {
      std::string_view entry(*var);
      if (!entry.starts_with("XDG_CONFIG_HOME=") && !entry.starts_with("HOME=")) {
        env_text.emplace_back(entry);
      }
    }
    std::vector<char*> env;
    for (auto& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string program = SORVEL_PAGE_SERVER;
    char* argv[] = {program.data(), nullptr};
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    Fd read_end(out[0]);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
    // The first line: http://127.0.0.1:PORT/?token=T
    std::string line;
    char c = 0;
    while (::read(read_end.get(), &c, 1) == 1 && c != '\n') line.push_back(c);
    constexpr std::string_view kStart = "http://127.0.0.1:";
    const std::size_t query = line.find("/?token=");
    if (!line.starts_with(kStart) || query == std::string::npos) {
      throw std::runtime_error("unexpected first line: " + line);
    }
    port = std::stoi(line.substr(kStart.size(), query - kStart.size()));
    token = line.substr(query + 8);
  }
  ~PageServer() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // The most memory the server has held so far (VmHWM), in bytes.
  std::size_t peak_memory() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
  }

  Fd connect() const {
    Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot connect");
    }
    timeval timeout{10, 0};  // a server that never answers fails the test instead of hanging it
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

  int port = 0;
  std::string token;

 private:
  pid_t pid_ = -1;
};

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// An answer's head and body, read up to its declared length (or until the connection ends).
struct HttpAnswer {
  std::string head;
  std::string body;
};

HttpAnswer read_answer(int fd) {
  std::string text;
  char buffer[65536];
  std::size_t head_end = std::string::npos;
  std::size_t length = std::string::npos;
  while (true) {
    if (head_end == std::string::npos) {
      head_end = text.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        constexpr std::string_view kLength = "\r\nContent-Length: ";
        const std::size_t at = text.substr(0, head_end).find(kLength);
        if (at != std::string::npos) length = std::stoul(text.substr(at + kLength.size()));
      }
    }
    if (head_end != std::string::npos && length != std::string::npos &&
        text.size() >= head_end + 4 + length) {
      break;
    }
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  if (head_end == std::string::npos) return {text, {}};
  return {text.substr(0, head_end), text.substr(head_end + 4)};
}

// Sends `head`, then keeps sending body bytes (`piece` after `piece`) until `most` bytes went or
// the server stops taking them (closes the connection, or takes nothing for 10 s). Gives how
// much of the body went, and the answer that came.
struct KeptSending {
  std::size_t sent = 0;
  HttpAnswer answer;
};

KeptSending keep_sending(const PageServer& server, const std::string& head,
                         const std::string& piece, std::size_t most) {
  Fd fd = server.connect();
  KeptSending out;
  if (!send_all(fd.get(), head)) return out;
  while (out.sent < most && send_all(fd.get(), piece)) out.sent += piece.size();
  out.answer = read_answer(fd.get());
  return out;
}

// The head of an invoke, with `extra` header lines.
std::string invoke_head(std::string_view extra) {
  return "POST /__sorvel/invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "X-Sorvel-Page: probe\r\n" +
         std::string(extra) + "\r\n";
}

class PageServerTest : public ::testing::Test {
 protected:
  PageServerTest()
      : home_(std::filesystem::temp_directory_path() /
              ("sorvel-page-server-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        server_(home_) {}
  ~PageServerTest() override { std::filesystem::remove_all(home_); }

  std::string token_header() const { return "X-Sorvel-Token: " + server_.token + "\r\n"; }

  std::filesystem::path home_;
  PageServer server_;
};

// Without the token, the answer is 403 from the head alone: the body that follows is not read, the
// connection is closed on it and the server does not grow by it.
TEST_F(PageServerTest, ARequestWithoutTheTokenIsRefusedBeforeItsBodyIsRead) {
  constexpr std::size_t kBody = 300 * kMiB;
  const std::size_t before = server_.peak_memory();
  auto kept = keep_sending(server_, invoke_head("Content-Length: 314572800\r\n"),
                           std::string(kMiB, 'x'), kBody);
  EXPECT_THAT(kept.answer.head, StartsWith("HTTP/1.1 403 "));
  EXPECT_LT(kept.sent, kBody);
  EXPECT_LT(server_.peak_memory(), before + 32 * kMiB);
}

// With the token, what the head declares is checked before the body is read: a declared length
// over the limit is refused at once, and the server does not grow by the body that follows. A
// body without a declared length is read only up to the limit.
TEST_F(PageServerTest, ABodyOverTheLimitIsRefusedAsSoonAsItIsKnown) {
  struct Case {
    const char* name;
    std::string head;
    std::string piece;
    std::size_t most_growth;  // the body is not read at all, or up to the limit
  };
  const std::string chunk = std::string(kMiB, 'x');
  char size_line[32];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk.size());
  const Case cases[] = {
      {"declared 1 GiB", invoke_head(token_header() + "Content-Length: 1073741824\r\n"), chunk,
       32 * kMiB},
      {"chunked", invoke_head(token_header() + "Transfer-Encoding: chunked\r\n"),
       size_line + chunk + "\r\n", 128 * kMiB},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    const std::size_t before = server_.peak_memory();
    auto kept = keep_sending(server_, one.head, one.piece, 160 * kMiB);
    EXPECT_THAT(kept.answer.head, StartsWith("HTTP/1.1 413 "));
    EXPECT_THAT(kept.answer.body, HasSubstr("at most 64 MiB"));
    EXPECT_LT(kept.sent, 160 * kMiB);
    EXPECT_LT(server_.peak_memory(), before + one.most_growth);
  }
}

// A page of another site may send the cookie along; its Origin gives it away.
TEST_F(PageServerTest, TheRightTokenFromAnotherOriginIsRefused) {
  const std::string body = R"({"cmd":"call_backend","args":{"fdata":"{}"}})";
  struct Case {
    std::string origin;
    const char* status;
  };
  const Case cases[] = {
      {"", "200"},
      {server_.origin(), "200"},
      {"http://example.com", "403"},
      {"http://127.0.0.1:1", "403"},
      {"null", "403"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.origin);
    std::string extra = token_header() + "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (!one.origin.empty()) extra += "Origin: " + one.origin + "\r\n";
    Fd fd = server_.connect();
    ASSERT_TRUE(send_all(fd.get(), invoke_head(extra) + body));
    auto answer = read_answer(fd.get());
    EXPECT_THAT(answer.head, StartsWith(std::string("HTTP/1.1 ") + one.status + " "));
  }
}

// Every open page holds an event stream; many open pages still leave the server answering.
TEST_F(PageServerTest, OpenEventStreamsDoNotHoldUpOtherRequests) {
  constexpr int kStreams = 40;
  std::vector<Fd> streams;
  for (int idx = 0; idx < kStreams; ++idx) {
    Fd fd = server_.connect();
    ASSERT_TRUE(send_all(fd.get(), "GET /__sorvel/events?page=p" + std::to_string(idx) +
                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + token_header() +
                                       "\r\n"));
    streams.push_back(std::move(fd));
  }
  for (int idx = 0; idx < kStreams; ++idx) {
    std::string seen;
    char buffer[4096];
    while (seen.find(": open") == std::string::npos) {
      const ssize_t got = ::recv(streams[idx].get(), buffer, sizeof buffer, 0);
      ASSERT_GT(got, 0) << "stream " << idx << " did not open";
      seen.append(buffer, static_cast<std::size_t>(got));
    }
  }
  Fd fd = server_.connect();
  ASSERT_TRUE(send_all(
      fd.get(), "GET /__test/log HTTP/1.1\r\nHost: 127.0.0.1\r\n" + token_header() + "\r\n"));
  auto answer = read_answer(fd.get());
  EXPECT_THAT(answer.head, StartsWith("HTTP/1.1 200 "));
  EXPECT_EQ(answer.body, "[]");
}

// A page's calls travel on connections of their own and may arrive in any order; they run in the
// order the page sent them. Here they arrive last first, all at once: each odd call loads a file
// and the call after it reads the loaded file's column names.
TEST_F(PageServerTest, CallsSentAtOnceRunInTheOrderSent) {
  constexpr int kCalls = 120;
  std::vector<Fd> connections;
  for (int call = 1; call <= kCalls; ++call) connections.push_back(server_.connect());
  for (int call = kCalls; call >= 1; --call) {
    Json request;
    if (call % 2 == 1) {
      auto file = home_ / ("f" + std::to_string(call) + ".csv");
      std::ofstream(file) << "c" << call << "\n1\n";
      request = {{"master_file", file.string()}};
    } else {
      request = {{"get_column_names", true}};
    }
    const std::string body =
        Json{{"cmd", "call_backend"}, {"args", {{"fdata", request.dump()}}}}.dump();
    const std::string extra = token_header() + "X-Sorvel-Call: " + std::to_string(call) +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    ASSERT_TRUE(send_all(connections[call - 1].get(), invoke_head(extra) + body));
  }
  for (int call = 2; call <= kCalls; call += 2) {
    SCOPED_TRACE(call);
    auto answer = read_answer(connections[call - 1].get());
    auto reply = parse_json(answer.body);
    ASSERT_TRUE(reply && (*reply)["ok"] == true) << answer.head << "\n" << answer.body;
    EXPECT_THAT((*reply)["value"].get<std::string>(),
                HasSubstr("[\"c" + std::to_string(call - 1) + "\"]"));
  }
}

}  // namespace
}  // namespace host
