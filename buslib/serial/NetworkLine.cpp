#include "NetworkLine.h"

#include "NetworkAddress.h"

#include <libtelnet.h>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace korven::buslib {

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The wall clock, on which the kernel stamps the arrival of received bytes.
nanoseconds WallNow() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return std::chrono::seconds(t.tv_sec) + nanoseconds(t.tv_nsec);
}

constexpr unsigned char kComPortOption = 44;
constexpr unsigned char kSetBaudrate = 1;
constexpr unsigned char kServerOffset = 100;  // a server's answer carries the client's code plus 100

const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {kComPortOption, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

std::string SchemeText(NetworkLine::Mode mode) { return mode == NetworkLine::Mode::Rfc2217 ? "rfc2217" : "tcp"; }

// The last reason each network port name failed, for the callers that ask why after the line said no.
class Failures {
public:
    static Failures& instance() {
        static Failures failures;
        return failures;
    }
    void set(const std::string& name, std::string reason) {
        const std::lock_guard lock(mutex_);
        reasons_[name] = std::move(reason);
    }
    void clear(const std::string& name) {
        const std::lock_guard lock(mutex_);
        reasons_.erase(name);
    }
    std::string get(const std::string& name) {
        const std::lock_guard lock(mutex_);
        const auto found = reasons_.find(name);
        return found == reasons_.end() ? std::string{} : found->second;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> reasons_;
};

int MillisecondsUntil(Line::Clock::time_point deadline) {
    const auto left = duration_cast<milliseconds>(deadline - Line::Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
}

bool WaitFor(int fd, short events, Line::Clock::time_point deadline, short& revents) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, MillisecondsUntil(deadline));
        if (n > 0) {
            revents = p.revents;
            return true;
        }
        if (n == 0 && Line::Clock::now() >= deadline) return false;
        if (n < 0 && errno != EINTR) {
            revents = POLLERR;
            return true;
        }
    }
}

std::string ErrorText(int error) {
    switch (error) {
    case ECONNREFUSED: return "connection refused (nothing serves that port)";
    case EHOSTUNREACH:
    case ENETUNREACH: return "host unreachable";
    case ECONNRESET:
    case EPIPE: return "the server closed the connection";
    case ETIMEDOUT: return "no answer (connection timed out)";
    default: return std::strerror(error);
    }
}

// What a server said in words before it closed (such as that the port is in use by another client), as
// ": \"...\""; nothing when the bytes are no text.
std::string ServerWords(const std::vector<std::uint8_t>& bytes) {
    std::string words;
    for (const std::uint8_t b : bytes) {
        if (b == '\r' || b == '\n') {
            if (!words.empty() && words.back() != ' ') words += ' ';
        } else if (b >= 0x20 && b < 0x7F) {
            words += static_cast<char>(b);
        } else {
            return {};
        }
    }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    return words.empty() ? std::string{} : ": \"" + words + "\"";
}

void TelnetEvent(telnet_t*, telnet_event_t* event, void* user) {
    static_cast<NetworkLine*>(user)->onTelnetEvent(event);
}

// Connects to the first of the host's addresses that takes the connection before the deadline; the
// descriptor is non-blocking with Nagle's delay off (a request is one small write).
PortFd Connect(const NetworkAddress& address, std::string& failure, microseconds& roundTrip) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    const int lookup = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found);
    if (lookup != 0) {
        failure = "cannot resolve the host name (" + std::string(::gai_strerror(lookup)) + ")";
        return {};
    }
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, ::freeaddrinfo);
    const auto deadline = Line::Clock::now() + NetworkLine::kConnectTimeout;
    for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
        PortFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!fd.valid()) {
            failure = std::strerror(errno);
            continue;
        }
        const auto start = Line::Clock::now();
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            failure = ErrorText(errno);
            continue;
        }
        short revents = 0;
        if (!WaitFor(fd.get(), POLLOUT, deadline, revents)) {
            failure = "no answer within " + std::to_string(NetworkLine::kConnectTimeout.count() / 1000) + " s";
            return {};
        }
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            failure = ErrorText(error);
            continue;
        }
        roundTrip = duration_cast<microseconds>(Line::Clock::now() - start);
        const int on = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(fd.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);  // arrival times of replies
        return fd;
    }
    return {};
}

}  // namespace

NetworkLine::NetworkLine(Mode mode, std::string name, PortFd fd)
    : mode_(mode), name_(std::move(name)), fd_(std::move(fd)), telnet_(nullptr, telnet_free) {}

NetworkLine::~NetworkLine() = default;

std::unique_ptr<Line> NetworkLine::openRfc2217(const std::string& address, std::uint32_t baudrate) {
    return open(Mode::Rfc2217, address, baudrate);
}

std::unique_ptr<Line> NetworkLine::openTcp(const std::string& address, std::uint32_t baudrate) {
    return open(Mode::Raw, address, baudrate);
}

std::string NetworkLine::rfc2217Failure(const std::string& address) {
    return Failures::instance().get("rfc2217://" + address);
}

std::string NetworkLine::tcpFailure(const std::string& address) { return Failures::instance().get("tcp://" + address); }

std::unique_ptr<Line> NetworkLine::open(Mode mode, const std::string& address, std::uint32_t baudrate) {
    const std::string scheme = SchemeText(mode);
    const std::string name = scheme + "://" + address;
    const auto parsed = ParseNetworkAddress(address);
    if (!parsed) {
        Failures::instance().set(name, MalformedNetworkAddressText(scheme, address));
        return nullptr;
    }
    std::string failure;
    microseconds roundTrip{0};
    PortFd fd = Connect(*parsed, failure, roundTrip);
    if (!fd.valid()) {
        Failures::instance().set(name, failure);
        return nullptr;
    }
    std::unique_ptr<NetworkLine> line(new NetworkLine(mode, name, std::move(fd)));
    if (mode == Mode::Raw) {
        // The handshake is the kernel's alone; the transactions' replies add the server's own time.
        line->noteRoundTrip(roundTrip);
        line->baudrate_ = baudrate;  // the server's setting; the stated rate is taken as it
    } else {
        line->telnet_.reset(telnet_init(kOptions, TelnetEvent, 0, line.get()));
        if (!line->telnet_) {
            Failures::instance().set(name, "out of memory");
            return nullptr;
        }
        telnet_negotiate(line->telnet_.get(), TELNET_WILL, kComPortOption);
        telnet_negotiate(line->telnet_.get(), TELNET_WILL, TELNET_TELOPT_BINARY);
        telnet_negotiate(line->telnet_.get(), TELNET_DO, TELNET_TELOPT_BINARY);
        if (!line->SetBaudrate(baudrate)) {
            // A server that closes before it confirms the first rate serves its port to another client.
            if (!line->healthy_)
                Failures::instance().set(name, Failures::instance().get(name) +
                                                   " before it confirmed the rate (another client may hold its port)");
            else if (Failures::instance().get(name).empty())
                Failures::instance().set(name, "the server refused the rate " + std::to_string(baudrate) + " bit/s");
            return nullptr;
        }
        // A server drops bus bytes that reach it while it still settles the options it offered (its first
        // answers cross ours on the way). A second confirmation, asked after every answer of ours, comes
        // once the server has taken them all; it is also the server's round trip without the opening of the
        // device (a confirmed change of the rate includes the server's work on the device, so it is none).
        if (!line->SetBaudrate(baudrate)) {
            if (Failures::instance().get(name).empty())
                Failures::instance().set(name, "the server refused the rate " + std::to_string(baudrate) + " bit/s");
            return nullptr;
        }
        line->noteRoundTrip(line->lastConfirm_);
    }
    Failures::instance().clear(name);
    return line;
}

void NetworkLine::noteRoundTrip(microseconds sample) {
    samples_[nextSample_++ % samples_.size()] = sample;
    updateLatency();
}

void NetworkLine::expectReply(nanoseconds ownShare) { awaited_ = AwaitedReply{lastSend_, ownShare}; }

void NetworkLine::noteArrival(nanoseconds arrival) {
    // Bytes that were on their way before the request left answer an earlier one.
    if (!awaited_ || awaited_->sampled || arrival < awaited_->sent) return;
    awaited_->sampled = true;
    const auto beyond = duration_cast<microseconds>(arrival - awaited_->sent - awaited_->ownShare);
    replyExcess_[nextExcess_++ % replyExcess_.size()] =
        std::clamp<microseconds>(beyond, microseconds{0}, duration_cast<microseconds>(kConfirmTimeout));
    updateLatency();
}

void NetworkLine::updateLatency() {
    // Measured apart from the transactions: the smallest of the recent samples, since a sample that waited
    // behind the server's other work (its first negotiation, opening the device) says more about the
    // server than about the network.
    const auto samples = samples_.begin();
    const std::size_t count = std::min<std::size_t>(nextSample_, samples_.size());
    const microseconds measured =
        count == 0 ? microseconds{0} : *std::min_element(samples, samples + static_cast<std::ptrdiff_t>(count));
    // From the replies: the second largest of the recent ones, so that one stray delay (the machine busy
    // for a moment) does not widen every window after it, while a network that is slow throughout does.
    const std::size_t replies = std::min<std::size_t>(nextExcess_, replyExcess_.size());
    microseconds largest{0};
    microseconds second{0};
    for (std::size_t i = 0; i < replies; ++i) {
        const microseconds e = replyExcess_[i];
        if (e > largest) {
            second = largest;
            largest = e;
        } else if (e > second) {
            second = e;
        }
    }
    const microseconds needed = replies >= 2 ? second : largest;
    latency_ = std::max(measured, needed);
}

void NetworkLine::lost(const std::string& what) {
    healthy_ = false;
    fault_ = what;
    Failures::instance().set(name_, what);
}

void NetworkLine::onTelnetEvent(const void* raw) {
    const auto* event = static_cast<const telnet_event_t*>(raw);
    switch (event->type) {
    case TELNET_EV_DATA:
        received_.insert(received_.end(), reinterpret_cast<const std::uint8_t*>(event->data.buffer),
                         reinterpret_cast<const std::uint8_t*>(event->data.buffer) + event->data.size);
        break;
    case TELNET_EV_SEND:
        outgoing_.insert(outgoing_.end(), reinterpret_cast<const std::uint8_t*>(event->data.buffer),
                         reinterpret_cast<const std::uint8_t*>(event->data.buffer) + event->data.size);
        break;
    case TELNET_EV_SUBNEGOTIATION:
        if (event->sub.telopt == kComPortOption && event->sub.size == 5 &&
            static_cast<unsigned char>(event->sub.buffer[0]) == kSetBaudrate + kServerOffset) {
            std::uint32_t rate = 0;
            for (int i = 1; i < 5; ++i) rate = rate << 8 | static_cast<unsigned char>(event->sub.buffer[i]);
            confirmed_ = rate;
        }
        break;
    case TELNET_EV_ERROR: protocolError_ = true; break;
    default: break;
    }
}

bool NetworkLine::sendRaw(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            lost(ErrorText(errno));
            return false;
        }
        short revents = 0;
        if (!WaitFor(fd_.get(), POLLOUT, deadline, revents)) return false;
        if ((revents & (POLLERR | POLLHUP)) != 0 && (revents & POLLOUT) == 0) {
            lost("the server closed the connection");
            return false;
        }
    }
    return true;
}

bool NetworkLine::flushOutgoing(Clock::time_point deadline) {
    if (outgoing_.empty()) return true;
    const bool ok = sendRaw(outgoing_, deadline);
    outgoing_.clear();
    return ok;
}

bool NetworkLine::receive(Clock::time_point deadline) {
    if (!healthy_) return false;
    short revents = 0;
    if (!WaitFor(fd_.get(), POLLIN, deadline, revents)) return false;
    std::uint8_t buffer[4096];
    iovec io{buffer, sizeof buffer};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd_.get(), &message, 0);
    // Acknowledged at once, not after the kernel's delayed-acknowledgement pause: a server that holds its
    // next small write until the last one is acknowledged (Nagle's rule) then sends it without waiting.
    // The kernel falls back to delaying, so it is asked again after every receive.
    const int quick = 1;
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof quick);
    if (n == 0) {
        lost("the server closed the connection" + ServerWords(received_));
        return false;
    }
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
        lost(ErrorText(errno));
        return false;
    }
    nanoseconds arrival = WallNow();
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec t{};
            std::memcpy(&t, CMSG_DATA(c), sizeof t);
            arrival = std::chrono::seconds(t.tv_sec) + nanoseconds(t.tv_nsec);
        }
    const std::size_t before = received_.size();
    if (mode_ == Mode::Raw) {
        received_.insert(received_.end(), buffer, buffer + n);
        noteArrival(arrival);
        return true;
    }
    telnet_recv(telnet_.get(), reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    if (received_.size() > before) noteArrival(arrival);  // bus bytes, not only the server's negotiation
    if (protocolError_) {
        lost("the server broke the Telnet protocol");
        return false;
    }
    return flushOutgoing(Clock::now() + kConfirmTimeout);  // answers to the server's negotiation
}

bool NetworkLine::SetBaudrate(std::uint32_t baudrate) {
    if (!healthy_) return false;
    if (mode_ == Mode::Raw) return baudrate == baudrate_;  // the rate is fixed at the server
    const unsigned char request[5] = {kSetBaudrate, static_cast<unsigned char>(baudrate >> 24),
                                      static_cast<unsigned char>(baudrate >> 16),
                                      static_cast<unsigned char>(baudrate >> 8), static_cast<unsigned char>(baudrate)};
    confirmed_.reset();
    const auto start = Clock::now();
    const auto deadline = start + kConfirmTimeout;
    telnet_subnegotiation(telnet_.get(), kComPortOption, reinterpret_cast<const char*>(request), sizeof request);
    if (!flushOutgoing(deadline)) return false;
    while (!confirmed_) {
        if (!receive(deadline)) {
            if (healthy_)
                Failures::instance().set(name_, "the server did not confirm the rate within " +
                                                    std::to_string(kConfirmTimeout.count() / 1000) + " s");
            return false;
        }
    }
    // The answer may come before or with data bytes; what the bus sent stays in received_.
    lastConfirm_ = duration_cast<microseconds>(Clock::now() - start);
    if (baudrate != 0 && *confirmed_ != baudrate) return false;  // 0 asks for the server's rate
    baudrate_ = *confirmed_;
    return true;
}

void NetworkLine::discardInput() {
    received_.clear();
    receivedAt_ = 0;
    // What the socket holds already is stale too: take it in without waiting.
    while (healthy_) {
        pollfd p{fd_.get(), POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
        if (!receive(Clock::now())) break;
        received_.clear();
    }
    receivedAt_ = 0;
}

bool NetworkLine::writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
    if (!healthy_) return false;
    awaited_.reset();
    bool sent = false;
    if (mode_ == Mode::Raw) {
        sent = sendRaw(bytes, deadline);
    } else {
        telnet_send(telnet_.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
        sent = flushOutgoing(deadline);
    }
    lastSend_ = WallNow();
    return sent;
}

Line::ReadResult NetworkLine::readSome(std::span<std::uint8_t> buffer, Clock::time_point deadline) {
    while (receivedAt_ >= received_.size()) {
        received_.clear();
        receivedAt_ = 0;
        if (!receive(deadline)) return {healthy_ ? ReadStatus::Timeout : ReadStatus::Error, 0};
    }
    const std::size_t count = std::min(buffer.size(), received_.size() - receivedAt_);
    std::copy_n(received_.begin() + static_cast<std::ptrdiff_t>(receivedAt_), count, buffer.begin());
    receivedAt_ += count;
    return {ReadStatus::Data, count};
}

}  // namespace korven::buslib
