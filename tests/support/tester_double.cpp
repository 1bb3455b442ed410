/*
 * Plays a tester on the master side of a pseudo-terminal. start opens the pair, holds the slave
 * side raw and runs serve on a thread of its own; serve polls the master and an eventfd, hands
 * each byte to receive, which assembles frames, and passes those with a matching checksum and the
 * PC's id to answer. answer calls the handler for the Sub code under mutex_, applies misbehaviour,
 * loss, garble and answer time, then writes through writeBytes or queues in delayed_, which
 * sendDueAnswers flushes after each poll. writeMutex_ keeps writes whole and guards closing
 * master_; stop wakes, joins and closes everything.
 */
#include "tests/support/tester_double.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// 10 bits a byte at 9600 bit/s.
constexpr long byteTimeNs = 1'041'667;

// Carries whole seconds out of tv_nsec: adding 1'041'667 to 999'000'000 leaves 41'667 and one more
// second.
void addNs(timespec& t, long ns) {
    t.tv_nsec += ns;
    while (t.tv_nsec >= 1'000'000'000) {
        t.tv_nsec -= 1'000'000'000;
        ++t.tv_sec;
    }
}

} // namespace

TesterDouble::TesterDouble(int dataBytes) : dataBytes_(dataBytes) {
    // The version is cut or padded with spaces to exactly seven bytes.
    handlers_[0x10] = [](State& s, const TProtok&) -> std::optional<std::vector<uint8_t>> {
        std::vector<uint8_t> d(s.programVersion.begin(), s.programVersion.end());
        d.resize(7, ' ');
        return d;
    };
    // Packs two digits a byte, the first in the low nibble: "1234567890" gives 0x21 0x43 0x65 0x87
    // 0x09; at most five bytes, an odd last digit is dropped.
    handlers_[0x11] = [](State& s, const TProtok&) -> std::optional<std::vector<uint8_t>> {
        std::vector<uint8_t> d;
        for (size_t i = 0; i + 1 < s.serialNumber.size() && d.size() < 5; i += 2) {
            const uint8_t lo = static_cast<uint8_t>(s.serialNumber[i] - '0') & 0x0F;
            const uint8_t hi = static_cast<uint8_t>(s.serialNumber[i + 1] - '0') & 0x0F;
            d.push_back(static_cast<uint8_t>(lo | (hi << 4)));
        }
        return d;
    };
    handlers_[0x34] = [](State& s, const TProtok&) -> std::optional<std::vector<uint8_t>> {
        return std::vector<uint8_t>(s.settings.begin(), s.settings.end());
    };
}

TesterDouble::~TesterDouble() {
    stop();
}

bool TesterDouble::start() {
    // O_NOCTTY keeps the pseudo-terminal from becoming the process's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return false;
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0)
        return false;
    slavePath_ = name;
    // Held open so that the line is raw from the start and the master never sees a
    // hang-up between two opens of the program.
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveHold_ < 0)
        return false;
    termios t{};
    ::tcgetattr(slaveHold_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slaveHold_, TCSANOW, &t);
    // wake_ makes serve's poll return so it rebuilds its poll set; stopFd_ cuts a pause short once
    // stopping.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0 || stopFd_ < 0)
        return false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void TesterDouble::stop() {
    // Set before the eventfds are written so the woken thread sees it. stopFd_ is never read, so
    // after this every pause returns at once.
    stopping_ = true;
    const uint64_t one = 1;
    for (int fd : {wake_, stopFd_})
        if (fd >= 0) [[maybe_unused]]
            ssize_t n = ::write(fd, &one, sizeof one);
    // Joined before any descriptor closes, so the serving thread never uses a closed one.
    if (thread_.joinable())
        thread_.join();
    closeMaster();
    if (slaveHold_ >= 0) {
        ::close(slaveHold_);
        slaveHold_ = -1;
    }
    for (int* fd : {&wake_, &stopFd_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void TesterDouble::closeMaster() {
    // Taking writeMutex_ lets a write in progress finish first; afterwards writeBytes sees -1 and
    // writes nothing.
    std::lock_guard lock(writeMutex_);
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

void TesterDouble::setHandler(uint8_t sub, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[sub] = std::move(handler);
}

void TesterDouble::misbehave(Misbehaviour m, int delayMs) {
    std::lock_guard lock(mutex_);
    misbehaviour_ = m;
    delayMs_ = delayMs;
}

// The wake makes serve poll again with the new reading_ setting.
void TesterDouble::setReading(bool on) {
    reading_ = on;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
}

// The close itself happens on the serving thread at the top of its next round.
void TesterDouble::hangUp() {
    hangupRequested_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
}

TesterDouble::State TesterDouble::state() {
    std::lock_guard lock(mutex_);
    return state_;
}

// change runs under mutex_, so it must not call members that take that lock.
void TesterDouble::withState(const std::function<void(State&)>& change) {
    std::lock_guard lock(mutex_);
    change(state_);
}

std::vector<uint8_t> TesterDouble::receivedBytes() {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<TProtok> TesterDouble::receivedFrames() {
    std::lock_guard lock(mutex_);
    return frames_;
}

// False when the time runs out first; serve notifies changed_ after each read.
bool TesterDouble::waitForBytes(size_t n, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return received_.size() >= n; });
}

bool TesterDouble::waitForFrames(size_t n, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return frames_.size() >= n; });
}

int TesterDouble::answersSent() {
    std::lock_guard lock(mutex_);
    return answers_;
}

std::vector<uint8_t> TesterDouble::frame(uint8_t id, uint8_t sub, const std::vector<uint8_t>& data,
                                         bool badChecksum) const {
    // 'S', id, checksum, Sub, then dataBytes_ data bytes, zero padded, extra data dropped. The
    // checksum is the low byte of Sub plus the data: Sub 0x34 with 0x01 0xFF sums to 0x134, so
    // 0x34; badChecksum adds one.
    std::vector<uint8_t> f(static_cast<size_t>(dataBytes_ + 4), 0);
    f[0] = 'S';
    f[1] = id;
    f[3] = sub;
    unsigned sum = sub;
    for (size_t i = 0; i < data.size() && i < static_cast<size_t>(dataBytes_); ++i) {
        f[4 + i] = data[i];
        sum += data[i];
    }
    f[2] = static_cast<uint8_t>(sum + (badChecksum ? 1 : 0));
    return f;
}

void TesterDouble::sendFrame(uint8_t sub, const std::vector<uint8_t>& data, bool badChecksum) {
    // Logged with request -1, as the tester's own frame.
    const std::vector<uint8_t> f = frame(IdTester, sub, data, badChecksum);
    writeBytes(f, -1, 0, -1);
}

void TesterDouble::setAnswerLoss(std::function<bool(const TProtok& request)> lose) {
    std::lock_guard lock(mutex_);
    loseAnswer_ = std::move(lose);
}

void TesterDouble::setAnswerGarble(std::function<bool(const TProtok& request)> garble) {
    std::lock_guard lock(mutex_);
    garbleAnswer_ = std::move(garble);
}

void TesterDouble::setAnswerTime(std::function<int(const TProtok& request)> ms) {
    std::lock_guard lock(mutex_);
    answerTime_ = std::move(ms);
}

void TesterDouble::setOnFrame(std::function<void(const TProtok& frame, int request)> hook) {
    std::lock_guard lock(mutex_);
    onFrame_ = std::move(hook);
}

std::vector<TesterDouble::WireEvent> TesterDouble::wire() {
    std::lock_guard lock(mutex_);
    return wire_;
}

// garbled is worked out from the bytes, so any wrong checksum shows, not only one asked for.
void TesterDouble::logWritten(const std::vector<uint8_t>& bytes, int request, bool lost) {
    WireEvent e{nowMs(), false, request, lost, {}};
    std::copy_n(bytes.begin(), std::min(bytes.size(), e.frame.size()), e.frame.begin());
    unsigned sum = e.frame[3];
    for (int i = 0; i < dataBytes_; ++i)
        sum += e.frame[4 + static_cast<size_t>(i)];
    e.garbled = static_cast<uint8_t>(sum) != e.frame[2];
    std::lock_guard lock(mutex_);
    wire_.push_back(e);
}

void TesterDouble::sendRaw(const std::vector<uint8_t>& bytes) {
    // Left out of wire() by the Unlogged default.
    writeBytes(bytes);
}

// left is recomputed each round, so an early return of poll does not shorten the pause.
bool TesterDouble::pause(int ms) {
    pollfd p{stopFd_, POLLIN, 0};
    const int64_t end = nowMs() + ms;
    for (int64_t left = ms; left > 0 && !stopping_; left = end - nowMs())
        ::poll(&p, 1, static_cast<int>(left));
    return !stopping_;
}

void TesterDouble::writeBytes(const std::vector<uint8_t>& bytes, int splitAfter, int pauseMs, int request) {
    // Held through the whole write, pauses included, so frames from a test thread and the serving
    // thread never interleave.
    std::lock_guard lock(writeMutex_);
    if (master_ < 0)
        return;
    // Logged in the order the frames go on the line.
    if (request != Unlogged)
        logWritten(bytes, request);
    // Each paced byte waits for an absolute deadline that then moves one byte time on, so a late
    // byte does not push back the later ones.
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    int64_t lastWriteNs = -1, longestGapNs = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // After the split pause the byte grid restarts from now.
        if (static_cast<int>(i) == splitAfter && pauseMs > 0) {
            if (!pause(pauseMs))
                return;
            ::clock_gettime(CLOCK_MONOTONIC, &next);
        }
        if (pacing_) {
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            addNs(next, byteTimeNs);
            if (::write(master_, &bytes[i], 1) != 1)
                return;
            timespec written{};
            ::clock_gettime(CLOCK_MONOTONIC, &written);
            const int64_t ns = int64_t{written.tv_sec} * 1000000000 + written.tv_nsec;
            if (lastWriteNs >= 0)
                longestGapNs = std::max(longestGapNs, ns - lastWriteNs);
            lastWriteNs = ns;
            longestPacedGapUs_ = longestGapNs / 1000;
            continue;
        }
        // Unpaced: the rest at once, up to a split point.
        const size_t end =
            splitAfter > static_cast<int>(i) && pauseMs > 0 ? static_cast<size_t>(splitAfter) : bytes.size();
        size_t done = i;
        while (done < end) {
            const ssize_t n = ::write(master_, bytes.data() + done, end - done);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                return;
            }
            done += static_cast<size_t>(n);
        }
        i = end - 1;
    }
}

void TesterDouble::serve() {
    uint8_t buf[4096];
    while (!stopping_) {
        if (hangupRequested_) {
            closeMaster();
            hangupRequested_ = false;
        }
        // With reading_ off the master is polled for nothing; with it closed only wake_ is polled.
        pollfd p[2] = {{wake_, POLLIN, 0}, {master_, static_cast<short>(reading_ ? POLLIN : 0), 0}};
        // Sleeps until the front of delayed_ is due, or indefinitely when nothing is queued.
        const int timeout =
            delayed_.empty() ? -1 : static_cast<int>(std::max<int64_t>(0, delayed_.front().at - nowMs()));
        const int n = master_ >= 0 ? ::poll(p, 2, timeout) : ::poll(p, 1, timeout);
        // Runs after every poll, whether it timed out, was woken or has input.
        sendDueAnswers();
        if (n == 0)
            continue;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake is drained and the loop restarts so the new poll set takes effect; waiting
        // input is read next round.
        if (p[0].revents) {
            uint64_t v;
            [[maybe_unused]] ssize_t r = ::read(wake_, &v, sizeof v);
            continue;
        }
        if (master_ < 0 || !(p[1].revents & POLLIN))
            continue;
        const ssize_t got = ::read(master_, buf, sizeof buf);
        if (got <= 0)
            continue;
        {
            // Raw bytes are kept even when they never make a frame, for waitForBytes.
            std::lock_guard lock(mutex_);
            received_.insert(received_.end(), buf, buf + got);
        }
        changed_.notify_all();
        for (ssize_t i = 0; i < got; ++i)
            receive(buf[i]);
    }
}

void TesterDouble::sendDueAnswers() {
    // Sends in queue order, stopping at the first entry not yet due.
    while (!delayed_.empty() && delayed_.front().at <= nowMs()) {
        writeBytes(delayed_.front().bytes, -1, 0, delayed_.front().request);
        delayed_.pop_front();
        std::lock_guard lock(mutex_);
        ++answers_;
    }
}

void TesterDouble::receive(uint8_t b) {
    const int64_t now = nowMs();
    // A gap longer than charTimeOutMs_ (100 ms by default) throws away a partial frame.
    if (rxIndex_ > 0 && now - lastByteMs_ > charTimeOutMs_)
        rxIndex_ = 0;
    lastByteMs_ = now;
    if (rxIndex_ == 0 && b != 'S')
        return;
    // rxStart_ lets a paced answer wait until the whole request would have crossed the wire.
    if (rxIndex_ == 0)
        ::clock_gettime(CLOCK_MONOTONIC, &rxStart_);
    rx_[static_cast<size_t>(rxIndex_++)] = b;
    if (rxIndex_ < dataBytes_ + 4)
        return;
    rxIndex_ = 0;
    const TProtok request = rx_;
    {
        std::lock_guard lock(mutex_);
        frames_.push_back(request);
        wire_.push_back(WireEvent{nowMs(), true, static_cast<int>(frames_.size()) - 1, false, request});
    }
    changed_.notify_all();
    unsigned sum = request[3];
    for (int i = 0; i < dataBytes_; ++i)
        sum += request[4 + static_cast<size_t>(i)];
    // Every frame is recorded and handed to the hook, but only one with a matching checksum and
    // the PC's id is answered.
    if (static_cast<uint8_t>(sum) == request[2] && request[1] == IdPc)
        answer(request);
    // Copied under the lock and called outside it, so the hook may call sendFrame and the setters.
    std::function<void(const TProtok&, int)> hook;
    int index;
    {
        std::lock_guard lock(mutex_);
        hook = onFrame_;
        index = static_cast<int>(frames_.size()) - 1;
    }
    if (hook)
        hook(request, index);
}

void TesterDouble::answer(const TProtok& request) {
    std::optional<std::vector<uint8_t>> data;
    Misbehaviour m;
    int delay;
    int index;
    bool lost;
    bool garbled;
    std::optional<int> answerMs;
    {
        std::lock_guard lock(mutex_);
        m = misbehaviour_;
        delay = delayMs_;
        index = static_cast<int>(frames_.size()) - 1;
        auto it = handlers_.find(request[3]);
        // No handler, or Silent: nothing written, logged or counted.
        if (it == handlers_.end() || m == Misbehaviour::Silent)
            return;
        // The handler runs under mutex_ and may change state_; an empty result means silence.
        data = it->second(state_, request);
        lost = data && loseAnswer_ && loseAnswer_(request);
        garbled = data && !lost && garbleAnswer_ && garbleAnswer_(request);
        if (data && answerTime_ && (m == Misbehaviour::None || m == Misbehaviour::Slow))
            answerMs = std::max(0, answerTime_(request));
    }
    if (!data)
        return;
    // A lost answer without an answer time is only logged as lost; answers_ stays unchanged.
    if (lost && !answerMs) {
        logWritten(frame(IdTester, request[3], *data), index, true);
        return;
    }
    if (pacing_) {
        // On the wire the request has fully arrived only after its last byte's time.
        timespec arrived = rxStart_;
        // A 12-byte request takes about 12.5 ms on the wire from its first byte.
        addNs(arrived, byteTimeNs * (dataBytes_ + 4));
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &arrived, nullptr);
    }
    if (answerMs) {
        // A lost answer keeps its place in the order: the next one comes no earlier.
        lastAnswerAt_ = std::max(lastAnswerAt_, nowMs() + *answerMs);
        const std::vector<uint8_t> f = frame(IdTester, request[3], *data, garbled);
        if (lost)
            logWritten(f, index, true);
        else
            delayed_.push_back({lastAnswerAt_, f, index});
        return;
    }
    switch (m) {
    case Misbehaviour::HangUp:
        closeMaster();
        return;
    case Misbehaviour::Late:
        // Blocks the serving thread, so nothing is read meanwhile.
        if (!pause(delay))
            return;
        break;
    case Misbehaviour::Garbage:
        // Not a frame: written unlogged and not counted as an answer.
        writeBytes({0x00, 0xFF, 0x13, 0x37, 0xEC, 0x10, 0x7F, 0x80, 0x01, 0x02});
        return;
    default:
        break;
    }
    const std::vector<uint8_t> f =
        frame(IdTester, request[3], *data, m == Misbehaviour::WrongChecksum || garbled);
    if (m == Misbehaviour::Slow) {
        // Counted by sendDueAnswers when it goes out.
        delayed_.push_back({nowMs() + delay, f, index});
        return;
    }
    // The pause falls after half the frame: 6 of 12 bytes.
    if (m == Misbehaviour::SplitFrame)
        writeBytes(f, static_cast<int>(f.size() / 2), delay, index);
    else
        writeBytes(f, -1, 0, index);
    std::lock_guard lock(mutex_);
    ++answers_;
}
