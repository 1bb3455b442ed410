// The answer ledger over random timelines of the tester it may assume: it answers the frames it
// receives in order, each at most once, within the owed wait, at answer times that may change
// from one answer to the next; frames and answers may be lost and answers garbled; by itself it
// sends only its autosend codes. Each answer carries the tag of the frame it answers, so the test
// knows whose answer every request took.
#include "serial/AnswerLedger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint8_t Tester = 0xEC;
constexpr uint8_t Serial = 0x11, Flags = 0x34, Measured = 0x37, Version = 0x10, Entry = 0x15, Settings = 0x66,
                  Record = 0x20, Step = 0x70, Autosend = 0x67, Limits1 = 0x31;
constexpr int64_t BusDeadline = 500, OwedWait = 1500;
using Frame = TAnswerLedger::TFrame;
using Owner = TAnswerLedger::TOwner;

TAnswerLedger::TQuestion question(uint8_t sub, char data) {
    TByteSet ids, subs;
    ids.set(Tester);
    subs.set(sub);
    return {ids, subs, std::string{static_cast<char>(sub), data}};
}

struct Ask {
    uint8_t sub;
    char data;
    int64_t timeout;
    int attempts;
};

// The caller's repeat asks the same: the same code and data, whatever its time-out.
bool SameQuestion(const Ask& a, const Ask& b) {
    return a.sub == b.sub && a.data == b.data;
}

// How the timeline goes: answer times, losses, autosend, and the frames without a request.
struct Profile {
    std::function<int64_t(int answer)> answerTime;
    double frameLoss = 0, answerLoss = 0, garble = 0;
    std::set<int> lostAnswers; // by frame number
    bool autosend = false;
    int64_t autosendPhase = 0;
    bool plainFrames = false;
    int64_t steadyMs = -1; // the one answer time throughout, if any
};

struct Sent {
    int tag; // the request, 0 a frame of none, -1 a settle frame
    uint8_t sub;
    int64_t at;
    std::string fate;
};

class Timeline {
public:
    explicit Timeline(Profile p, uint32_t seed) : p_(std::move(p)), rng_(seed) {
        ledger.SetBusDeadline(BusDeadline);
        ledger.SetOwedWait(OwedWait);
        TByteSet own;
        own.set(Flags);
        own.set(Measured);
        ledger.SetUnsolicited(own);
        ledger.SetSettleSubs({Version, Serial, Limits1});
        nextOwn_ = p_.autosend ? p_.autosendPhase : TAnswerLedger::Never;
    }

    // One request, as the bus runs it; true when answered.
    bool Request(const Ask& a) {
        const int tag = static_cast<int>(asked.size());
        asked.push_back({a, now, 0, -1, 0, false, ledger.AnswerTime()});
        ledger.Begin(question(a.sub, a.data), a.timeout, a.attempts, now);
        waiting_ = tag;
        answered_ = false;
        for (;;) {
            if (answered_ || now > ledger.End())
                break;
            const TAnswerLedger::TNext next = ledger.Next();
            if (next.At <= now) {
                ledger.Made(next.Frame, now);
                if (next.Frame == Frame::Settle) {
                    Send(-1, next.Sub, Frame::Settle);
                } else {
                    if (asked[tag].firstSent < 0)
                        asked[tag].firstSent = now;
                    ++asked[tag].frames;
                    Send(tag, a.sub, Frame::Attempt);
                }
                continue;
            }
            const int64_t end = ledger.End();
            RunUntil(std::min(next.At, end == TAnswerLedger::Never ? end : end + 1), true);
        }
        ledger.Finish(now);
        waiting_ = 0;
        asked[tag].ended = now;
        asked[tag].answered = answered_;
        return answered_;
    }

    // Time passes with no request waiting.
    void Idle(int64_t ms) { RunUntil(now + ms, false); }
    // A frame of no request, as the main window sends its autosend order or a poll. One of a
    // code that requests ask makes their answers uncertain, as a loss would.
    void Plain(uint8_t sub) {
        if (sub == Record)
            ++losses;
        Send(0, sub, Frame::Plain);
    }

    std::string Trace() const {
        std::ostringstream s;
        for (size_t i = 0; i < sent.size(); ++i)
            s << "#" << i << " tag " << sent[i].tag << " $" << std::hex << int(sent[i].sub) << std::dec
              << " at " << sent[i].at << " " << sent[i].fate << "\n";
        for (size_t r = 1; r < asked.size(); ++r)
            s << "request " << r << " $" << std::hex << int(asked[r].ask.sub) << std::dec << " d"
              << int(asked[r].ask.data) << " " << asked[r].began << ".." << asked[r].ended << " frames "
              << asked[r].frames << (asked[r].answered ? " answered" : " failed") << "\n";
        return s.str();
    }

    struct Asked {
        Ask ask;
        int64_t began, ended;
        int64_t firstSent;
        int frames;
        bool answered;
        int64_t answerTime; // as the ledger knew it when the request began
    };

    const Profile& profile() const { return p_; }

    TAnswerLedger ledger;
    int64_t now = 0;
    std::vector<Asked> asked{Asked{}};
    std::vector<Sent> sent;
    std::vector<std::string> faults;
    int losses = 0, settles = 0;

private:
    struct Arrival {
        uint8_t sub;
        int frame; // -1: the tester's own
        bool garbled;
    };

    bool Chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    void Send(int tag, uint8_t sub, Frame kind) {
        settles += kind == Frame::Settle;
        ledger.Sent(kind, sub, now, true);
        const int n = static_cast<int>(sent.size());
        sent.push_back({tag, sub, now, ""});
        if (Chance(p_.frameLoss)) {
            ++losses;
            sent.back().fate = "frame lost";
            return;
        }
        if (sub == Autosend)
            return;
        const int64_t t = std::clamp<int64_t>(p_.answerTime(answers_++), 0, OwedWait);
        lastAnswer_ = std::max(lastAnswer_, now + t);
        if (Chance(p_.answerLoss) || p_.lostAnswers.count(n)) {
            ++losses;
            sent.back().fate = "answer lost";
            return;
        }
        const bool garbled = Chance(p_.garble);
        losses += garbled;
        sent.back().fate = (garbled ? "garbled at " : "answered at ") + std::to_string(lastAnswer_);
        due_.emplace(lastAnswer_, Arrival{sub, n, garbled});
    }

    // Delivers what falls due up to until; with stopEarly, returns after the first delivery so
    // that the request looks again.
    void RunUntil(int64_t until, bool stopEarly) {
        for (;;) {
            const int64_t arrival = due_.empty() ? TAnswerLedger::Never : due_.begin()->first;
            const int64_t at = std::min(arrival, nextOwn_);
            if (at > until) {
                now = std::max(now, until);
                return;
            }
            now = std::max(now, at);
            if (at == nextOwn_) {
                nextOwn_ += 200;
                Deliver({ownToggle_ ? Flags : Measured, -1, false});
                ownToggle_ = !ownToggle_;
            } else {
                const Arrival a = due_.begin()->second;
                due_.erase(due_.begin());
                Deliver(a);
            }
            // Frames of no request: the autosend order, polls, also one of a code that requests ask.
            if (p_.plainFrames && Chance(0.05))
                Plain(std::array<uint8_t, 4>{Autosend, Limits1, Flags, Record}[rng_() % 4]);
            if (stopEarly)
                return;
        }
    }

    void Deliver(const Arrival& a) {
        if (a.garbled)
            return;
        const Owner owner = ledger.Received(Tester, a.sub, now);
        if (a.frame >= 0)
            sent[static_cast<size_t>(a.frame)].fate += " t=" + std::to_string(ledger.AnswerTime());
        if (owner != Owner::Waiting)
            return;
        if (waiting_ == 0 || answered_) {
            faults.push_back("an answer was taken while no request waited, at " + std::to_string(now));
            return;
        }
        answered_ = true;
        const int sender = a.frame < 0 ? 0 : sent[static_cast<size_t>(a.frame)].tag;
        // The tester's own frame, or the answer to a poll of such a code, which a request of its
        // code may take.
        if (sender == 0 && (a.sub == Flags || a.sub == Measured))
            return;
        if (!MayTake(waiting_, sender))
            faults.push_back("request " + std::to_string(waiting_) + " took the answer to frame #" +
                             std::to_string(a.frame) + " of " + std::to_string(sender));
    }

    // Its own answer, or one to the request it repeats with nothing asked in between.
    bool MayTake(int r, int s) const {
        if (s <= 0 || s > r)
            return false;
        for (int i = s; i < r; ++i)
            if (!SameQuestion(asked[static_cast<size_t>(i)].ask, asked[static_cast<size_t>(i + 1)].ask))
                return false;
        return true;
    }

    Profile p_;
    std::mt19937 rng_;
    std::multimap<int64_t, Arrival> due_;
    int64_t lastAnswer_ = 0;
    int answers_ = 0;
    int64_t nextOwn_;
    bool ownToggle_ = false;
    int waiting_ = 0;
    bool answered_ = false;
};

// The questions of the program: language entries, settings read and written, a record read,
// the step to the next record, the version.
Ask RandomAsk(std::mt19937& rng, char& entry) {
    switch (std::uniform_int_distribution<int>(0, 6)(rng)) {
    case 0:
    case 1:
        return {Entry, entry++, 300, 3};
    case 2:
        return {Flags, 0, 300, 3};
    case 3:
        return {Settings, static_cast<char>(rng() % 3), rng() % 2 ? 300 : 800, 3};
    case 4:
        return {Record, 0, 800, 3};
    case 5:
        return {Step, 'S', 800, 1};
    default:
        return {Version, 0, 300, 3};
    }
}

Profile RandomProfile(std::mt19937& rng, bool fast, bool lossy) {
    Profile p;
    const int64_t top = fast ? BusDeadline - 1 : OwedWait;
    auto draw = [&rng](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    };
    const int kind = static_cast<int>(draw(0, 4));
    const int64_t a = draw(0, top), b = draw(0, top);
    const int every = static_cast<int>(draw(1, 12));
    const uint32_t jitterSeed = static_cast<uint32_t>(rng());
    switch (kind) {
    case 0: // steady
        p.answerTime = [a](int) { return a; };
        p.steadyMs = a;
        break;
    case 1: // jitter between two bounds
        p.answerTime = [lo = std::min(a, b), hi = std::max(a, b), jitterSeed](int n) {
            std::mt19937 r(jitterSeed + static_cast<uint32_t>(n));
            return std::uniform_int_distribution<int64_t>(lo, hi)(r);
        };
        break;
    case 2: // steps between two times
        p.answerTime = [a, b, every](int n) { return (n / every) % 2 ? b : a; };
        break;
    default: // rising or falling
        p.answerTime = [a, b](int n) { return a + (b - a) * std::min(n, 40) / 40; };
        break;
    }
    if (lossy) {
        p.frameLoss = draw(0, 1) ? 0.03 : 0;
        p.answerLoss = 0.05;
        p.garble = draw(0, 1) ? 0.03 : 0;
    }
    p.autosend = draw(0, 1);
    p.autosendPhase = draw(0, 199);
    p.plainFrames = draw(0, 1);
    return p;
}

// One timeline of requests, the caller's repeats and idle gaps among them.
void RunTimeline(Timeline& line, std::mt19937& rng, int requests) {
    // The program connects first: serial number and program version.
    line.Request({Serial, 0, 300, 3});
    line.Request({Version, 0, 300, 3});
    char entry = 0;
    Ask last{};
    bool failed = false;
    for (int i = 0; i < requests; ++i) {
        // A failed request is often asked again at once, as the callers' rounds do.
        const Ask a = failed && rng() % 2 ? last : RandomAsk(rng, entry);
        failed = !line.Request(a);
        last = a;
        if (rng() % 4 == 0)
            line.Idle(static_cast<int64_t>(rng() % 400));
    }
    line.Idle(OwedWait + 1);
}

void CheckTiming(const Timeline& line, std::vector<std::string>& faults) {
    for (size_t r = 1; r < line.asked.size(); ++r) {
        const auto& a = line.asked[r];
        const bool repeat = SameQuestion(a.ask, line.asked[r - 1].ask);
        // A hold before the first attempt lasts at most one time-out of the request.
        if (!repeat && a.firstSent - a.began > a.ask.timeout)
            faults.push_back("request " + std::to_string(r) + " held " +
                             std::to_string(a.firstSent - a.began));
        // It ends its attempts' time-outs after the first one went out.
        if (a.firstSent >= 0 && a.ended > a.firstSent + a.ask.attempts * a.ask.timeout + 1)
            faults.push_back("request " + std::to_string(r) + " ended late");
    }
}

// The faults of the timeline a seed makes; a fast tester answers within the bus deadline.
std::vector<std::string> TimelineFaults(uint32_t seed, std::string& trace) {
    std::mt19937 rng(seed);
    const bool fast = seed % 2 == 0, lossy = seed % 3 != 0;
    Timeline line(RandomProfile(rng, fast, lossy), seed);
    RunTimeline(line, rng, 12);
    std::vector<std::string> faults = line.faults;
    CheckTiming(line, faults);
    const int64_t steady = line.profile().steadyMs;
    // A steady tester answering within every request's time, without loss.
    const bool clean = line.losses == 0 && steady >= 0 && steady < 800;
    int extra = 0, failed = 0;
    for (size_t r = 1; r < line.asked.size(); ++r) {
        const auto& a = line.asked[r];
        extra += std::max(0, a.frames - 1);
        failed += !a.answered;
        // Once its answer time is known, it gets no retry.
        if (clean && a.answerTime >= steady && a.frames > 1)
            faults.push_back("request " + std::to_string(r) + " sent " + std::to_string(a.frames) +
                             " frames to a steady tester");
    }
    if (clean && line.settles > 0)
        faults.push_back("a settle frame went to a steady tester without loss");
    const std::string cost = std::to_string(line.losses) + " losses cost " + std::to_string(extra) +
                             " retries, " + std::to_string(line.settles) + " settle frames, " +
                             std::to_string(failed) + " failed requests";
    if (fast && line.losses == 0 && (extra != 0 || line.settles != 0 || failed != 0))
        faults.push_back("no loss, yet " + cost);
    if (fast && (extra + line.settles > 2 * line.losses || failed > line.losses))
        faults.push_back(cost);
    trace = "seed " + std::to_string(seed) + (fast ? " fast" : " slow") + (lossy ? " lossy" : "") + "\n" +
            line.Trace();
    return faults;
}

} // namespace

// Properties over 100,000 random timelines, and the ones that once failed:
// 1. no request takes the answer to another request's frame;
// 2. with a tester answering within the bus deadline, a loss costs at most a retry and a settle
//    frame, and no more than one request fails for it;
// 3. with no loss, from such a tester, every request sends one frame and no settle frame goes
//    out; from a steady tester answering within every request's time, no retry goes out once
//    its time is known, and no settle frame either;
// 5. a request holds at most one time-out before its first attempt, and ends its attempts'
//    time-outs after that attempt went out.
TEST(AnswerLedgerTimelines, NoRequestTakesAnothersAnswerAndALossCostsOneRetry) {
    std::vector<uint32_t> seeds{47475,    565854,   7832426,  7848603,  7864329,   7870852,   7873173,
                                20261664, 20261958, 20262572, 20360606, 123467261, 123540759, 123548107};
    for (uint32_t n = 0; n < 100000; ++n)
        seeds.push_back(20261212 + n);
    int shown = 0, failing = 0;
    for (const uint32_t seed : seeds) {
        std::string trace;
        const std::vector<std::string> faults = TimelineFaults(seed, trace);
        failing += !faults.empty();
        if (!faults.empty() && shown++ < 3) {
            std::ostringstream s;
            for (const auto& f : faults)
                s << f << "\n";
            ADD_FAILURE() << s.str() << trace;
        }
    }
    EXPECT_EQ(failing, 0) << "timelines with faults";
}

namespace {

Profile Steady(int64_t ms) {
    Profile p;
    p.answerTime = [ms](int) { return ms; };
    p.steadyMs = ms;
    return p;
}

// Frames that reached the tester for one request.
int FramesOf(const Timeline& line, int request) {
    return static_cast<int>(std::count_if(line.sent.begin(), line.sent.end(),
                                          [request](const Sent& s) { return s.tag == request; }));
}

} // namespace

// A slow tester's answer on its way settles the attempt it answers: the next request of that
// code waits for it, and no settle frame goes out.
TEST(AnswerLedgerCases, AnAnswerOnItsWayIsAwaitedNotSettled) {
    Timeline line(Steady(900), 1);
    ASSERT_TRUE(line.Request({Version, 0, 1200, 3}));
    EXPECT_FALSE(line.Request({Step, 'S', 800, 1})) << "slower than its one attempt";
    EXPECT_TRUE(line.Request({Step, 'C', 1200, 1})) << line.Trace();
    EXPECT_EQ(line.settles, 0) << line.Trace();
    EXPECT_EQ(line.asked[3].firstSent, 900 + 900) << "it goes out when the owed answer comes";
}

// Once the tester's answer time is known, a retry waits for it as well as for the request's
// time-out: a command is not sent again while its answer is on the way.
TEST(AnswerLedgerCases, ARetryWaitsForTheAnswerTimeAndTheTimeOut) {
    Timeline slow(Steady(1000), 1);
    ASSERT_TRUE(slow.Request({Version, 0, 1200, 3}));
    ASSERT_TRUE(slow.Request({Settings, 1, 800, 3}));
    EXPECT_EQ(FramesOf(slow, 2), 1) << slow.Trace();

    Profile silent = Steady(10);
    silent.answerLoss = 1;
    Timeline none(silent, 1);
    EXPECT_FALSE(none.Request({Record, 0, 800, 3}));
    ASSERT_EQ(none.sent.size(), 3u);
    EXPECT_EQ(none.sent[1].at - none.sent[0].at, 800);
    EXPECT_EQ(none.sent[2].at - none.sent[1].at, 800);
}

// After a first contact whose retry went out before the answer, the answer to that retry
// measures the tester: a command of class R that follows is sent once.
TEST(AnswerLedgerCases, AnAnswerAmongTwoAttemptsMeasuresTheTesterNoFaster) {
    Timeline line(Steady(700), 1);
    ASSERT_TRUE(line.Request({Serial, 0, 300, 3}));
    EXPECT_EQ(FramesOf(line, 1), 2);
    EXPECT_TRUE(line.Request({Settings, 1, 300, 3}));
    EXPECT_EQ(FramesOf(line, 2), 1) << line.Trace();
    EXPECT_EQ(line.ledger.AnswerTime(), 700);
}

// The caller's repeat of a request whose answer is on the way waits for it as a retry would,
// and takes it: the command reaches the tester once.
TEST(AnswerLedgerCases, TheCallersRepeatTakesTheAnswerOnItsWay) {
    Timeline line(Steady(1000), 1);
    ASSERT_TRUE(line.Request({Version, 0, 1200, 3}));
    EXPECT_FALSE(line.Request({Settings, 1, 300, 3}));
    EXPECT_TRUE(line.Request({Settings, 1, 300, 3})) << line.Trace();
    EXPECT_EQ(FramesOf(line, 2) + FramesOf(line, 3), 1) << line.Trace();
}

// A lost answer leaves an attempt that a later answer may be booked to. The next request of that
// code has a settle frame answered first, and then gets its own answer at its first attempt;
// without a settle question, it goes out at once and costs a retry.
TEST(AnswerLedgerCases, ALostAnswerIsSettledBeforeTheNextRequestOfItsCode) {
    for (const bool settle : {true, false}) {
        SCOPED_TRACE(settle);
        Profile p = Steady(20);
        p.lostAnswers = {2};
        Timeline line(p, 1);
        if (!settle)
            line.ledger.SetSettleSubs({});
        ASSERT_TRUE(line.Request({Version, 0, 300, 3}));
        ASSERT_TRUE(line.Request({Entry, 0, 300, 3}));
        ASSERT_TRUE(line.Request({Entry, 1, 300, 3}));
        EXPECT_EQ(FramesOf(line, 3), 2) << "the lost answer costs a retry";
        ASSERT_TRUE(line.Request({Entry, 2, 300, 3}));
        EXPECT_EQ(line.settles, settle ? 1 : 0) << line.Trace();
        EXPECT_EQ(FramesOf(line, 4), settle ? 1 : 2) << line.Trace();
        EXPECT_LE(line.asked[4].ended - line.asked[4].began, settle ? 200 : 900) << line.Trace();
        if (!settle) {
            EXPECT_EQ(line.asked[4].firstSent, line.asked[4].began) << "nothing to wait for";
        }
    }
}

// Two answers lost at the first contact, then one after 10 ms: the tester is fast, and the next
// request's lost answer is asked again at the bus deadline, not after a second.
TEST(AnswerLedgerCases, LostAnswersDoNotMakeAFastTesterLookSlow) {
    Profile p = Steady(10);
    p.lostAnswers = {0, 1, 3};
    Timeline line(p, 1);
    ASSERT_FALSE(line.Request({Serial, 0, 300, 3}));
    ASSERT_TRUE(line.Request({Serial, 0, 300, 3})) << "the caller asks again";
    ASSERT_TRUE(line.Request({Version, 0, 300, 3})) << line.Trace();
    ASSERT_EQ(FramesOf(line, 3), 2);
    EXPECT_EQ(line.sent[4].at - line.sent[3].at, BusDeadline + 1) << line.Trace();
}

// An attempt of the first settle question is itself still open: its answer would be booked to
// that one, not to a new settle frame. The settle frame asks the next question instead, once.
TEST(AnswerLedgerCases, ASettleQuestionWithAnOpenAttemptIsPassedOver) {
    Profile p = Steady(20);
    p.lostAnswers = {1, 3, 4};
    Timeline line(p, 1);
    ASSERT_TRUE(line.Request({Serial, 0, 300, 3}));
    ASSERT_TRUE(line.Request({Version, 0, 300, 3})) << "its retry's answer, booked to the first";
    EXPECT_FALSE(line.Request({Entry, 0, 300, 3}));
    EXPECT_TRUE(line.Request({Entry, 1, 300, 3})) << line.Trace();
    EXPECT_EQ(line.settles, 1) << line.Trace();
    EXPECT_EQ(line.sent[5].sub, Serial) << line.Trace();
}
