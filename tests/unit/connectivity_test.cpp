/*
 * Tests the connection probe against real loopback sockets and the choice of an address against
 * hand-built resolver lists. A thin layer of socket helpers hides the differences between Windows
 * and POSIX, and Fd closes each handle at the end of its scope. open_endpoint supplies a port that
 * either accepts or refuses connections, and can_connect is then pointed at it. Tests that need
 * IPv6 or a particular backlog behaviour skip themselves where the system does not offer it.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "window/connectivity.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Generous: a loopback connection that works opens at once, and no test waits for it to fail.
constexpr auto ENOUGH = 5s;

// The few socket calls that differ between the systems.
#ifdef _WIN32
using Handle = SOCKET;
constexpr Handle NO_SOCKET = INVALID_SOCKET;
Handle open_socket(int family, bool non_blocking) {
  // Winsock must be started before the first socket call, otherwise socket() fails.
  if (!platform::sockets_ready()) return NO_SOCKET;
  const Handle handle = ::socket(family, SOCK_STREAM, 0);
  u_long mode = non_blocking ? 1 : 0;
  if (handle != NO_SOCKET && non_blocking) ::ioctlsocket(handle, FIONBIO, &mode);
  return handle;
}
void close_socket(Handle handle) {
  ::closesocket(handle);
}
// Returns 0 when the time runs out. A positive result means that the connection was decided, which
// includes failure, because poll also wakes on errors.
int wait_writable(Handle handle, int milliseconds) {
  WSAPOLLFD entry{handle, POLLOUT, 0};
  return ::WSAPoll(&entry, 1, milliseconds);
}
#else
using Handle = int;
constexpr Handle NO_SOCKET = -1;
Handle open_socket(int family, bool non_blocking) {
  // Setting both flags in the call itself leaves no moment in which a child process could inherit
  // the socket.
  return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | (non_blocking ? SOCK_NONBLOCK : 0), 0);
}
void close_socket(Handle handle) {
  ::close(handle);
}
int wait_writable(Handle handle, int milliseconds) {
  pollfd entry{handle, POLLOUT, 0};
  return ::poll(&entry, 1, milliseconds);
}
#endif

// Sole owner of one socket handle. The declared move constructor removes copying, so no two
// objects close the same handle.
class Fd {
 public:
  explicit Fd(Handle fd = NO_SOCKET) : fd_(fd) {}
  // Leaves NO_SOCKET in the source, whose destructor then closes nothing. This is what lets a
  // vector of Fd grow and an Endpoint be returned.
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, NO_SOCKET)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (valid()) close_socket(fd_);
  }
  Handle get() const { return fd_; }
  bool valid() const { return fd_ != NO_SOCKET; }

 private:
  Handle fd_;
};

sockaddr_in ipv4(const char* text, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // inet_pton returns 1 only for valid text of the given family, so a typing error in a test
  // address is reported here.
  EXPECT_EQ(inet_pton(AF_INET, text, &address.sin_addr), 1);
  return address;
}

sockaddr_in6 ipv6(const char* text, std::uint16_t port) {
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  EXPECT_EQ(inet_pton(AF_INET6, text, &address.sin6_addr), 1);
  return address;
}

// A socket bound to a free loopback port; listening when a backlog is given, else a port on
// which connections are refused.
struct Endpoint {
  // Must stay alive as long as the port is used; closing the socket would free the port for
  // others.
  Fd fd;
  std::uint16_t port = 0;
};

// Gives no value when a step fails, for example where IPv6 loopback is missing, and lets the
// caller decide between failing and skipping. Fd closes the socket on the early returns.
std::optional<Endpoint> open_endpoint(int family, std::optional<int> backlog) {
  Fd fd(open_socket(family, false));
  if (!fd.valid()) return std::nullopt;
  // Large and aligned enough for either family, so bind and getsockname can share one buffer.
  sockaddr_storage address{};
  socklen_t length = 0;
  if (family == AF_INET) {
    // Port 0 asks the system for any free port; getsockname below tells which one it chose.
    const auto v4 = ipv4("127.0.0.1", 0);
    std::memcpy(&address, &v4, sizeof(v4));
    length = sizeof(v4);
  } else {
    const auto v6 = ipv6("::1", 0);
    std::memcpy(&address, &v6, sizeof(v6));
    length = sizeof(v6);
  }
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return std::nullopt;
  if (backlog && ::listen(fd.get(), *backlog) != 0) return std::nullopt;
  // getsockname reads this as the buffer's capacity and overwrites it with the size used, so the
  // length passed to bind cannot simply be kept.
  length = sizeof(address);
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return std::nullopt;
  const std::uint16_t port = family == AF_INET
                                 ? ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port)
                                 : ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  return Endpoint{std::move(fd), port};
}

std::string address_text(const SocketAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  // inet_ntop wants the bare address inside the structure, not the structure itself, and it sits
  // at a different place in each family.
  const void* raw = address.family() == AF_INET
                        ? static_cast<const void*>(
                              &reinterpret_cast<const sockaddr_in&>(address.storage).sin_addr)
                        : &reinterpret_cast<const sockaddr_in6&>(address.storage).sin6_addr;
  return inet_ntop(address.family(), raw, text, sizeof(text)) ? text : "?";
}

std::uint16_t address_port(const SocketAddress& address) {
  return address.family() == AF_INET
             ? ntohs(reinterpret_cast<const sockaddr_in&>(address.storage).sin_port)
             : ntohs(reinterpret_cast<const sockaddr_in6&>(address.storage).sin6_port);
}

TEST(CanConnect, OpensAConnectionToALoopbackListener) {
  auto listener = open_endpoint(AF_INET, 8);
  ASSERT_TRUE(listener);
  EXPECT_TRUE(can_connect("127.0.0.1", listener->port, ENOUGH));
}

TEST(CanConnect, ResolvesANameAndConnectsToItsFirstAddress) {
  // Systems differ in whether localhost gives IPv4 or IPv6 first. The listener is opened in the
  // family found here, so that the probe meets it. Port 0 will do, since this lookup only serves
  // to learn the family.
  const auto first = first_candidate("localhost", 0);
  ASSERT_TRUE(first);
  auto listener = open_endpoint(first->family(), 8);
  if (!listener) GTEST_SKIP() << "no loopback address of the family localhost resolves to";
  EXPECT_TRUE(can_connect("localhost", listener->port, ENOUGH));
}

TEST(CanConnect, OpensAConnectionToAnIpv6LoopbackListener) {
  auto listener = open_endpoint(AF_INET6, 8);
  if (!listener) GTEST_SKIP() << "no IPv6 loopback here";
  EXPECT_TRUE(can_connect("::1", listener->port, ENOUGH));
  // The bracketed form is how an IPv6 host is written in a URL; both spellings must reach the same
  // listener.
  EXPECT_TRUE(can_connect("[::1]", listener->port, ENOUGH));
}

TEST(CanConnect, RefusedConnectionIsFalse) {
  // Bound but not listening, and held for the test, so no one else can take the port.
  auto closed = open_endpoint(AF_INET, std::nullopt);
  ASSERT_TRUE(closed);
  EXPECT_FALSE(can_connect("127.0.0.1", closed->port, ENOUGH));
}

TEST(CanConnect, HostThatDoesNotResolveIsFalse) {
  // The last host has 18 characters: nine of address, a NUL and eight of ".invalid". The explicit
  // length keeps them all, and a conversion that stopped at the NUL would connect to 127.0.0.1.
  // The bracketed cases show that brackets must be closed and may hold only IPv6.
  for (std::string_view host :
       {std::string_view("nothing.invalid"), std::string_view(""), std::string_view("[::1"),
        std::string_view("[127.0.0.1]"), std::string_view("127.0.0.1\0.invalid", 18)}) {
    EXPECT_FALSE(first_candidate(host, 443)) << host;
    EXPECT_FALSE(can_connect(host, 443, ENOUGH)) << host;
  }
}

TEST(CanConnect, ConnectionThatNeverCompletesTimesOut) {
  // Backlog 0 holds one finished connection; once it is taken, further connection requests
  // are dropped without an answer, as a filtered port drops them.
  auto listener = open_endpoint(AF_INET, 0);
  ASSERT_TRUE(listener);
  const auto target = ipv4("127.0.0.1", listener->port);
  std::vector<Fd> fillers;
  // Each filler gets up to 200 ms to finish its handshake and take a place in the queue. Their
  // results do not matter, but the sockets must stay open until the end, so the vector holds them.
  for (int i = 0; i < 3; ++i) {
    fillers.emplace_back(open_socket(AF_INET, true));
    ASSERT_TRUE(fillers.back().valid());
    (void)::connect(fillers.back().get(), reinterpret_cast<const sockaddr*>(&target),
                    sizeof(target));
    (void)wait_writable(fillers.back().get(), 200);
  }
  // The probe must meet a queue that really is full; a network stack that answers anyway
  // cannot show the time-out.
  Fd control(open_socket(AF_INET, true));
  ASSERT_TRUE(control.valid());
  if (::connect(control.get(), reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0)
    GTEST_SKIP() << "this network stack accepts past a full backlog";
  // Zero means that 300 ms passed without an answer, which is the state the probe needs. Anything
  // else, an error included, means that the stack did respond.
  if (wait_writable(control.get(), 300) != 0)
    GTEST_SKIP() << "this network stack answers a full backlog";

  // Uses a short limit instead of ENOUGH, because this is the one probe here that is meant to run
  // until its time is up.
  EXPECT_FALSE(can_connect("127.0.0.1", listener->port, 300ms));
}

TEST(FirstCandidate, LiteralAddressIsTheOnlyCandidateAndCarriesThePort) {
  struct Case {
    const char* host;
    int family;
    const char* address;
  };
  // Nothing is connected here, so addresses from the documentation ranges will do. The expected
  // text has no brackets, as they belong to the host's spelling and not to the address.
  for (const Case& c :
       {Case{"127.0.0.1", AF_INET, "127.0.0.1"}, Case{"192.0.2.7", AF_INET, "192.0.2.7"},
        Case{"::1", AF_INET6, "::1"}, Case{"[::1]", AF_INET6, "::1"},
        Case{"[2001:db8::5]", AF_INET6, "2001:db8::5"}}) {
    const auto candidate = first_candidate(c.host, 443);
    ASSERT_TRUE(candidate) << c.host;
    EXPECT_EQ(candidate->family(), c.family) << c.host;
    EXPECT_EQ(address_text(*candidate), c.address) << c.host;
    EXPECT_EQ(address_port(*candidate), 443) << c.host;
  }
}

// A resolver's answer list, built by hand so that its order and families are known.
class Answers {
 public:
  // The entries carry port 9, so finding 443 in the result proves that the requested port replaced
  // the resolver's.
  void add_ipv4(const char* text) { add(AF_INET, ipv4(text, 9), sizeof(sockaddr_in)); }
  void add_ipv6(const char* text) { add(AF_INET6, ipv6(text, 9), sizeof(sockaddr_in6)); }
  void add_other() { add(AF_UNIX, sockaddr_storage{}, sizeof(sockaddr_storage)); }
  // The address is stored whole but its stated length is four bytes short, so an entry has to be
  // judged by ai_addrlen and not by its family alone.
  void add_short_ipv6() { add(AF_INET6, ipv6("::2", 9), sizeof(sockaddr_in6) - 4); }

  // Links the entries only now, because growing either vector may move its elements and leave
  // earlier pointers dangling. The list is valid until the next add or the end of this object;
  // with no entries it is null.
  const addrinfo* list() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      entries_[i].ai_addr = reinterpret_cast<sockaddr*>(&addresses_[i]);
      entries_[i].ai_next = i + 1 < entries_.size() ? &entries_[i + 1] : nullptr;
    }
    return entries_.empty() ? nullptr : entries_.data();
  }

 private:
  template <class Address>
  void add(int family, const Address& address, socklen_t length) {
    addrinfo entry{};
    entry.ai_family = family;
    entry.ai_socktype = SOCK_STREAM;
    entry.ai_addrlen = length;
    entries_.push_back(entry);
    sockaddr_storage storage{};
    // Copies the full address whatever length is claimed, so a short entry differs from a good one
    // only in ai_addrlen.
    std::memcpy(&storage, &address, sizeof(Address));
    addresses_.push_back(storage);
  }

  std::vector<addrinfo> entries_;
  std::vector<sockaddr_storage> addresses_;
};

TEST(FirstCandidate, TakesTheFirstIpv4OrIpv6AnswerInTheResolversOrder) {
  Answers ipv6_first;
  // An unusable entry stands first in both lists, so the answer must come from passing over it and
  // not from taking the head of the list.
  ipv6_first.add_other();
  ipv6_first.add_ipv6("2001:db8::1");
  ipv6_first.add_ipv4("192.0.2.1");
  auto candidate = first_candidate(ipv6_first.list(), 443);
  ASSERT_TRUE(candidate);
  EXPECT_EQ(address_text(*candidate), "2001:db8::1");
  EXPECT_EQ(address_port(*candidate), 443);

  Answers ipv4_first;
  ipv4_first.add_short_ipv6();
  ipv4_first.add_ipv4("192.0.2.1");
  ipv4_first.add_ipv6("2001:db8::1");
  candidate = first_candidate(ipv4_first.list(), 443);
  ASSERT_TRUE(candidate);
  EXPECT_EQ(address_text(*candidate), "192.0.2.1");
  EXPECT_EQ(address_port(*candidate), 443);

  Answers none;
  none.add_other();
  // A list without a usable entry and no list at all both give no candidate.
  EXPECT_FALSE(first_candidate(none.list(), 443));
  EXPECT_FALSE(first_candidate(static_cast<const addrinfo*>(nullptr), 443));
}

}  // namespace
}  // namespace orvane
