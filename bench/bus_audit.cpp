// The main window against the tester double over a pseudo-terminal, paced at 9600 bit/s, with
// autosend on as the window orders it, in the cases where the bus must tell one answer from
// another: lost and garbled answers, a tester slower than the request time-out, answer times that
// change from one answer to the next. Prints the frames on the wire with their times, the request
// each frame of the PC belongs to (R<n>), which frame each answer answers and which request took
// it, and the waits.
//
//   bench_bus_audit [--own-pace] [case[:runs] ...]
//
//   cases: lang-lost start-lost start-lost2 start-700 ident-900 ident-1000 start-900 start-1000
//          lang-slows lang-random lang-335 connect-335 connect-300 reconnect-335 lang-300-700
//          start-300-700 lang-garbled-600 lang-garbled-answer start-3-lost connect-600 wire-same
//
//   --own-pace  the tester's autosend keeps its own pace: an autosend order sets what it sends,
//               and no frames follow at once (the double's script answers each order with a burst
//               of frames, which lets a frame queued behind the order go out soon)
//
// A request is what the bench sees of it: the frames the bus is handed while a request waits,
// from one question to the next; the caller's repeat of the same question, with no answer taken
// in between, counts as the same request. BUS_AUDIT_FRAMES=<file> writes the PC's frames of the
// last run to a file, one a line, to compare two builds.
#include "app/MainForm.h"
#include "app/NetzspgWarnWin.h"
#include "platform/event_pump.h"
#include "tester/TesterMessages.h"
#include "tester/TesterSettings.h"
#include "tests/support/tester_script.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The answer time of each answer, made afresh for each run (the seed of a random run).
using Times = std::function<std::function<int(const TProtok& request)>(uint32_t seed)>;
// What the tester does besides answering, after each frame it received.
using FrameHook = std::function<void(TesterDouble& tester, const TProtok& frame, int request)>;

struct Audit {
    std::string name;
    int answerMs = 0;    // 0: at once
    int laterMs = -1;    // the answer time after connecting, -1: the same
    uint8_t loseSub = 0; // lose answers to frames of this code ...
    int loseFrom = 0;    // ... from its n-th frame after connecting (1 = the first)
    int loseCount = 0;   // ... this many in a row
    std::function<std::string(TForm1&)> act;
    // The answer times, losses and hook apply from the start, and the action connects.
    bool atConnect = false;
    Times times{};
    std::vector<std::string> languages{"de", "en", "fr"};
    int language = 0;
    std::function<FrameHook()> hook{};
    bool garble = false; // the answers chosen by loseSub, loseFrom and loseCount come garbled, not lost
    // Runs before the action.
    std::function<void(TesterScript&)> prepare{};
    std::string expected{}; // the outcome a user should see; empty: not judged
    int autosendPeriodMs = 200;
    bool autosendOwnPace = false; // --own-pace
    int runs = 1;
};

std::string hex(uint8_t b) {
    char s[4];
    std::snprintf(s, sizeof s, "%02X", b);
    return s;
}

std::string content(const TProtok& f) {
    return std::string(f.begin() + 3, f.begin() + 12);
}

// What the bench sees of the bus: the frames handed to it and sent, grouped into requests, and
// the frames received with the request that took each.
class Tracker {
public:
    struct Frame {
        TProtok frame;
        int request; // 0: none (autosend orders)
        int64_t handedAt;
        int64_t sentAt;
    };
    struct Received {
        int64_t at;
        bool taken = false;
        bool bad = false;
        int taker = 0; // the request that waited for a frame of this code, 0: none
        TProtok frame{};
    };

    explicit Tracker(TSynchroBus& bus) : bus_(bus) {
        const auto stacked = bus.OnStackMsg;
        bus.OnStackMsg = [this, stacked](TSynchroBus& b, const TProtok& m) {
            settle();
            handed.push_back({m, requestOf(m), nowMs(), -1});
            if (stacked)
                stacked(b, m);
        };
        const auto unstacked = bus.OnUnstackMsg;
        bus.OnUnstackMsg = [this, unstacked](TSynchroBus& b, const TProtok& m) {
            unstacking_ = true;
            if (unstacked)
                unstacked(b, m);
        };
        const auto sending = bus.OnSendMsg;
        bus.OnSendMsg = [this, sending](TSynchroBus& b, const TProtok& m) {
            settle();
            const int64_t now = nowMs();
            Frame f{m, 0, now, now};
            const auto queued = std::find_if(handed.rbegin(), handed.rend(),
                                             [&](const Frame& h) { return content(h.frame) == content(m); });
            if (unstacking_ && queued != handed.rend()) {
                f.request = queued->request;
                f.handedAt = queued->handedAt;
            } else {
                f.request = requestOf(m);
                handed.push_back(f);
            }
            unstacking_ = false;
            sent.push_back(f);
            if (sending)
                sending(b, m);
        };
        const auto unhandled = bus.OnMsgUnhandled;
        bus.OnMsgUnhandled = [this, unhandled](TSynchroBus& b, const TProtok& m) {
            unhandled_ = true;
            if (unhandled)
                unhandled(b, m);
        };
        const auto receivedMsg = bus.OnMsgReceived;
        bus.OnMsgReceived = [this, receivedMsg](TSynchroBus& b, const TProtok& m) {
            if (pending_ >= 0) {
                received[static_cast<size_t>(pending_)].frame = m;
                received[static_cast<size_t>(pending_)].taker = waitingRequest(m[3]);
            }
            if (receivedMsg)
                receivedMsg(b, m);
        };
        const auto badMsg = bus.OnBadMsg;
        bus.OnBadMsg = [this, badMsg](TSynchroBus& b, const TProtok& m) {
            bad_ = true;
            if (pending_ >= 0)
                received[static_cast<size_t>(pending_)].frame = m;
            if (badMsg)
                badMsg(b, m);
        };
        // A complete frame is counted when its last byte comes; whether the bus took it is known
        // once it has been handled, before anything else is handed to the bus or received.
        const auto onChar = bus.OnCharReceived;
        bus.OnCharReceived = [this, onChar](TSynchroBus& b, uint8_t c, bool complete) {
            if (onChar)
                onChar(b, c, complete);
            if (!complete)
                return;
            settle();
            unhandled_ = bad_ = false;
            received.push_back(Received{nowMs()});
            pending_ = static_cast<int>(received.size()) - 1;
        };
    }

    // A request takes an answer of its code only once it has handed the bus a frame of that
    // code (a frame the tester sends by itself excepted): the one that did last.
    int waitingRequest(uint8_t sub) const {
        if (!bus_.RequestPending())
            return 0;
        for (auto it = handed.rbegin(); it != handed.rend(); ++it)
            if (it->request != 0 && it->frame[3] == sub)
                return it->request;
        return 0;
    }

    void settle() {
        if (pending_ < 0)
            return;
        Received& r = received[static_cast<size_t>(pending_)];
        r.bad = bad_;
        r.taken = !unhandled_ && !bad_;
        takes_ += r.taken;
        pending_ = -1;
    }

    std::vector<Frame> handed;
    std::vector<Frame> sent; // in the order sent: the tester's frame numbers
    std::vector<Received> received;
    std::map<int, TProtok> questionOf; // of each request

private:
    // A frame handed while a request waits belongs to it: a new question, or the same one after an
    // answer was taken, is a new request.
    int requestOf(const TProtok& m) {
        if (m[3] == MsgSetAutosend || !bus_.RequestPending())
            return 0;
        if (requests_ == 0 || content(m) != lastQuestion_ || takes_ != takesAtLast_) {
            ++requests_;
            questionOf[requests_] = m;
        }
        lastQuestion_ = content(m);
        takesAtLast_ = takes_;
        return requests_;
    }

    TSynchroBus& bus_;
    bool unstacking_ = false;
    bool unhandled_ = false;
    bool bad_ = false;
    int pending_ = -1;
    int takes_ = 0;
    int requests_ = 0;
    int takesAtLast_ = 0;
    std::string lastQuestion_;
};

struct Result {
    std::string outcome;
    int64_t actionMs = 0;
    int wrong = 0;        // answers taken by a request that asked another question
    int sameQuestion = 0; // answers taken by a later request of the same question
    std::string language; // the tester's afterwards
    std::string readList; // the entries of the $15 answers taken, in order
    int setLanguageFrames = 0, setLanguageRequests = 0, setLanguageTaken = 0;
    std::string setLanguageIndex;
    int languageRounds = 0; // language queries after the first: one a round of the language setting
    int64_t longestQueueWait = 0;
    std::string longestQueued;
    int64_t startAt = -1; // the start command at the tester, from the action's begin
    int starts = 0;
    int settleFrames = 0;
    int pcFrames = 0;
    std::vector<std::string> frames; // the PC's frames, one a line
    std::string trace;
};

__attribute__((format(printf, 2, 3))) void appendf(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

void runFor(int ms) {
    platform::delayMs(ms);
}

bool isSettle(const Tracker& tr, const Tracker::Frame& f) {
    // A question of its own without data whose answer no request took: the settle question.
    const uint8_t sub = f.frame[3];
    if (sub != MsgGetProgramVersion && sub != MsgQuerySerialNumber && sub != MsgQueryLimits1)
        return false;
    if (std::any_of(f.frame.begin() + 4, f.frame.begin() + 12, [](uint8_t b) { return b != 0; }))
        return false;
    const auto next = std::find_if(tr.sent.begin(), tr.sent.end(),
                                   [&](const Tracker::Frame& s) { return s.request > f.request; });
    return next != tr.sent.end() && next->frame[3] != sub &&
           std::none_of(tr.received.begin(), tr.received.end(),
                        [&](const Tracker::Received& r) { return r.taken && r.taker == f.request; });
}

Result run(const Audit& a, uint32_t seed) {
    Result res;
    TesterDouble tester;
    TesterScript script(tester, a.autosendPeriodMs);
    script.setLanguages(a.languages, a.language);
    tester.withState([](TesterDouble::State& s) {
        s.settings[2] = 1;
        s.settings[1] = 4;
    });
    if (a.autosendOwnPace)
        tester.setHandler(MsgSetAutosend, [](TesterDouble::State& s, const TProtok& r) {
            s.autosendMask = static_cast<uint16_t>(r[4] | (r[5] << 8));
            return std::optional<std::vector<uint8_t>>();
        });
    if (!tester.start()) {
        std::perror("tester double");
        return res;
    }
    tester.setPacing(true);
    if (a.answerMs > 0)
        tester.misbehave(TesterDouble::Misbehaviour::Slow, a.answerMs);
    qputenv("GERAETETESTER_COM1", tester.slavePath().c_str());
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("geraetetester.INI"));
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly))
        return res;
    f.write("[Interface]\r\nPort=1\r\n");
    f.close();

    NetzspgWarnWin = new TNetzspgWarnWin;
    auto form = std::make_unique<TForm1>(ini);
    Form1 = form.get();
    Tracker tr(*form->SynchroBus1);
    // Losses, answer times and the hook count from here on.
    std::map<uint8_t, int> seen;
    const auto model = [&] {
        const auto chosen = [&seen, a](const TProtok& r) {
            if (r[3] != a.loseSub)
                return false;
            const int n = ++seen[r[3]];
            return n >= a.loseFrom && n < a.loseFrom + a.loseCount;
        };
        if (a.garble)
            tester.setAnswerGarble(chosen);
        else
            tester.setAnswerLoss(chosen);
        if (a.times)
            tester.setAnswerTime(a.times(seed));
        if (a.hook) {
            FrameHook hook = a.hook();
            tester.setOnFrame([&tester, hook](const TProtok& frame, int n) { hook(tester, frame, n); });
        }
    };
    form->show();
    if (a.atConnect) {
        model();
    } else {
        form->ToolButton10->click();
        runFor(1500);
        tr.settle();
        if (a.laterMs >= 0)
            tester.misbehave(a.laterMs > 0 ? TesterDouble::Misbehaviour::Slow
                                           : TesterDouble::Misbehaviour::None,
                             a.laterMs);
        model();
    }
    if (a.prepare)
        a.prepare(script);
    const size_t wireFrom = tester.wire().size();
    const size_t sentFrom = tr.sent.size();
    const int64_t t0 = nowMs();
    res.outcome = a.act(*form);
    const int64_t t1 = nowMs();
    res.actionMs = t1 - t0;
    runFor(1500);
    tr.settle();
    res.language = script.currentLanguage();

    const auto wire = tester.wire();
    // The frames the tester wrote reach the program in the order written, but a loaded program
    // may drop one (its bytes handled too far apart): each is matched to the next few frames the
    // program received.
    std::vector<int> receivedAs(wire.size(), -1);
    for (size_t i = 0, r = 0; i < wire.size(); ++i) {
        if (wire[i].fromPc || wire[i].lost)
            continue;
        for (size_t j = r; j < std::min(r + 3, tr.received.size()); ++j)
            if (std::equal(wire[i].frame.begin(), wire[i].frame.begin() + 12, tr.received[j].frame.begin())) {
                receivedAs[i] = static_cast<int>(j);
                r = j + 1;
                break;
            }
    }
    // Likewise the frames the program sent to those the tester received: the last frame before the
    // port closes may never arrive.
    std::map<int, const Tracker::Frame*> sentAs; // by the tester's frame number
    for (size_t i = 0, r = 0; i < wire.size(); ++i) {
        if (!wire[i].fromPc)
            continue;
        for (size_t j = r; j < std::min(r + 3, tr.sent.size()); ++j)
            if (std::equal(wire[i].frame.begin(), wire[i].frame.begin() + 12, tr.sent[j].frame.begin())) {
                sentAs[wire[i].request] = &tr.sent[j];
                r = j + 1;
                break;
            }
    }
    const auto sentOf = [&](int n) {
        const auto it = sentAs.find(n);
        return it == sentAs.end() ? nullptr : it->second;
    };
    appendf(res.trace, "== %s%s (tester %d ms%s%s)\n", a.name.c_str(),
            a.runs > 1 ? (" seed " + std::to_string(seed)).c_str() : "", a.answerMs,
            a.laterMs >= 0 ? (" then " + std::to_string(a.laterMs) + " ms").c_str() : "",
            a.times ? ", answer times per answer" : "");
    int64_t lastPc = -1;
    int64_t longestGap = 0;
    const auto takerText = [&](int taker) { return "R" + std::to_string(taker); };
    // The port hands the program a burst of frames once the line is quiet: where the program
    // handled a frame well after it crossed the wire, say when.
    const auto late = [&](const Tracker::Received& got, long long t) {
        return got.at - t0 > t + 40 ? " [handled at " + std::to_string(got.at - t0) + "]" : std::string();
    };
    for (size_t i = wireFrom; i < wire.size(); ++i) {
        const auto& e = wire[i];
        const long long t = e.atMs - t0;
        const uint8_t sub = e.frame[3];
        if (e.fromPc) {
            const Tracker::Frame* s = sentOf(e.request);
            const bool settle = s && isSettle(tr, *s);
            res.settleFrames += settle;
            ++res.pcFrames;
            char line[96];
            std::snprintf(line, sizeof line, "$%02X %02X %02X %02X %02X %02X %02X %02X %02X", sub, e.frame[4],
                          e.frame[5], e.frame[6], e.frame[7], e.frame[8], e.frame[9], e.frame[10],
                          e.frame[11]);
            res.frames.push_back(line);
            if (sub != MsgSetAutosend) {
                if (lastPc >= 0)
                    longestGap = std::max(longestGap, e.atMs - lastPc);
                lastPc = e.atMs;
            }
            if (sub == MsgSetLanguage) {
                ++res.setLanguageFrames;
                res.setLanguageIndex +=
                    (res.setLanguageIndex.empty() ? "" : ",") + std::to_string(e.frame[4]);
            }
            if (sub == MsgSetSettings && e.frame[11] == KeyStart) {
                ++res.starts;
                if (res.startAt < 0)
                    res.startAt = e.atMs - t0;
            }
            const int64_t queued = s ? s->sentAt - s->handedAt : 0;
            if (queued > res.longestQueueWait) {
                res.longestQueueWait = queued;
                res.longestQueued = "$" + hex(sub);
            }
            appendf(res.trace, "%6lld  PC  #%d %-4s $%s d0=%02X d7=%02X%s%s\n", t, e.request,
                    s && s->request ? ("R" + std::to_string(s->request)).c_str() : "", hex(sub).c_str(),
                    e.frame[4], e.frame[11], settle ? " settle question" : "",
                    queued > 5 ? (" (queued " + std::to_string(queued) + " ms)").c_str() : "");
            continue;
        }
        if (e.lost) {
            appendf(res.trace, "%6lld  T   answer to #%d $%s lost\n", t, e.request, hex(sub).c_str());
            continue;
        }
        const bool arrived = receivedAs[i] >= 0;
        const Tracker::Received got =
            arrived ? tr.received[static_cast<size_t>(receivedAs[i])] : Tracker::Received{};
        std::string verdict;
        if (!arrived) {
            verdict = "not received whole by the program";
        } else if (got.taken && e.request >= 0) {
            const Tracker::Frame* s = sentOf(e.request);
            const int owner = s ? s->request : -1;
            verdict = "taken by " + takerText(got.taker);
            if (owner != got.taker) {
                const auto q = tr.questionOf.find(got.taker);
                const bool same = q != tr.questionOf.end() && s && content(q->second) == content(s->frame);
                (same ? res.sameQuestion : res.wrong)++;
                verdict += same ? "  <- ANOTHER REQUEST'S ANSWER (same question)"
                                : "  <- ANOTHER REQUEST'S ANSWER (R" + std::to_string(owner) + ")";
            }
            if (sub == MsgQueryLanguageEntry)
                res.readList +=
                    std::string(res.readList.empty() ? "" : ",") +
                    (e.frame[5] ? std::string{static_cast<char>(e.frame[6]), static_cast<char>(e.frame[7])}
                                : std::string());
        } else if (got.taken) {
            verdict = "taken by " + takerText(got.taker) + " (sent by itself)";
        } else {
            verdict = e.garbled || got.bad ? "garbled, dropped" : "unhandled";
        }
        if (e.request >= 0) {
            const Tracker::Frame* s = sentOf(e.request);
            const int owner = s ? s->request : 0;
            appendf(res.trace, "%6lld  T   answers #%d (R%d) $%s%s: %s%s\n", t, e.request, owner,
                    hex(sub).c_str(), e.garbled ? " garbled" : "", verdict.c_str(), late(got, t).c_str());
        } else if (got.taken || e.garbled || (!arrived && t >= 0 && t < res.actionMs)) {
            appendf(res.trace, "%6lld  T   own $%s%s: %s%s\n", t, hex(sub).c_str(),
                    e.garbled ? " garbled" : "", verdict.c_str(), late(got, t).c_str());
        }
    }
    // Requests of the language setting and their answers.
    std::map<int, bool> setLanguage, queries;
    for (size_t i = sentFrom; i < tr.sent.size(); ++i) {
        const auto& s = tr.sent[i];
        if (s.request && s.frame[3] == MsgSetLanguage)
            setLanguage[s.request] = false;
        if (s.request && s.frame[3] == MsgQueryLanguage)
            queries[s.request] = false;
    }
    for (const auto& g : tr.received)
        if (g.taken && setLanguage.count(g.taker))
            setLanguage[g.taker] = true;
    res.setLanguageRequests = static_cast<int>(setLanguage.size());
    res.setLanguageTaken = static_cast<int>(
        std::count_if(setLanguage.begin(), setLanguage.end(), [](auto& p) { return p.second; }));
    res.languageRounds = std::max(0, static_cast<int>(queries.size()) - 1);
    {
        appendf(
            res.trace,
            "outcome: %s; the action took %lld ms; longest silence of the PC between its frames %lld ms\n",
            res.outcome.c_str(), static_cast<long long>(res.actionMs), static_cast<long long>(longestGap));
        appendf(res.trace,
                "answers taken by another request: %d (another question), %d (the same question); "
                "settle questions %d; PC frames %d\n",
                res.wrong, res.sameQuestion, res.settleFrames, res.pcFrames);
        if (res.setLanguageFrames > 0 || a.atConnect)
            appendf(res.trace,
                    "language: $15 answers taken read as \"%s\"; $69 frames %d (index %s), requests %d, "
                    "answered %d; language rounds %d; tester's language now \"%s\"\n",
                    res.readList.c_str(), res.setLanguageFrames, res.setLanguageIndex.c_str(),
                    res.setLanguageRequests, res.setLanguageTaken, res.languageRounds, res.language.c_str());
        if (res.longestQueueWait > 5)
            appendf(res.trace, "longest wait in the queue: %lld ms (%s)\n",
                    static_cast<long long>(res.longestQueueWait), res.longestQueued.c_str());
        if (res.starts > 0)
            appendf(res.trace, "start command at the tester %lld ms after the click, %d start frame(s)\n",
                    static_cast<long long>(res.startAt), res.starts);
        appendf(res.trace, "\n");
    }
    if (const auto n = std::count_if(wire.begin(), wire.end(), [](auto& e) { return e.fromPc; });
        static_cast<size_t>(n) != sentAs.size())
        appendf(res.trace, "(note: %zu of the %zd frames the tester received not found among those sent)\n",
                static_cast<size_t>(n) - sentAs.size(), n);
    if (const QByteArray out = qgetenv("BUS_AUDIT_FRAMES"); !out.isEmpty())
        if (FILE* file = std::fopen(out.constData(), "w")) {
            for (const std::string& l : res.frames)
                std::fprintf(file, "%s\n", l.c_str());
            std::fclose(file);
        }
    form.reset();
    // Its hooks refer to this run.
    tester.stop();
    Form1 = nullptr;
    delete NetzspgWarnWin;
    NetzspgWarnWin = nullptr;
    qunsetenv("GERAETETESTER_COM1");
    return res;
}

void runAudit(const Audit& a) {
    if (a.runs <= 1) {
        std::fputs(run(a, 1).trace.c_str(), stdout);
        return;
    }
    std::map<std::string, int> outcomes;
    std::vector<int64_t> times;
    int wrongRuns = 0, faulty = 0, traced = 0;
    for (int i = 1; i <= a.runs; ++i) {
        const uint32_t seed = static_cast<uint32_t>(i);
        const Result res = run(a, seed);
        ++outcomes[res.outcome];
        times.push_back(res.actionMs);
        wrongRuns += res.wrong + res.sameQuestion > 0;
        const bool bad =
            (!a.expected.empty() && res.outcome != a.expected) || res.wrong + res.sameQuestion > 0;
        faulty += bad;
        std::printf("%s seed %u: %s; %lld ms; taken by another request %d+%d; settle %d; $69 %d/%d answered, "
                    "rounds %d, queue %lld ms (%s); tester \"%s\"\n",
                    a.name.c_str(), seed, res.outcome.c_str(), static_cast<long long>(res.actionMs),
                    res.wrong, res.sameQuestion, res.settleFrames, res.setLanguageTaken,
                    res.setLanguageRequests, res.languageRounds, static_cast<long long>(res.longestQueueWait),
                    res.longestQueued.c_str(), res.language.c_str());
        // The first run, and the first two that went wrong, with their traces.
        if (seed == 1 || (bad && traced < 2)) {
            traced += bad;
            std::fputs(res.trace.c_str(), stdout);
        }
        std::fflush(stdout);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "== %s summary: %d runs, %d not as expected (\"%s\"), %d with an answer taken by another request; "
        "action ms min %lld median %lld max %lld\n",
        a.name.c_str(), a.runs, faulty, a.expected.c_str(), wrongRuns, static_cast<long long>(times.front()),
        static_cast<long long>(times[times.size() / 2]), static_cast<long long>(times.back()));
    for (const auto& [o, n] : outcomes)
        std::printf("   %3d x %s\n", n, o.c_str());
    std::printf("\n");
}

std::string languages(TForm1& f) {
    int current = -1;
    QString list;
    f.GetTesterLanguageList(current, list);
    return "list " + list.toStdString();
}

std::string identified(TForm1& f) {
    return (f.StatusBar1->PanelText(2) + QStringLiteral(" / ") + f.StatusBar1->PanelText(3) +
            QStringLiteral(" / language ") + f.StatusBar1->PanelText(4))
        .toStdString();
}

// The n-th answer to a frame of this code after the given times, the last of them from then on;
// every other answer at once.
Times answersOf(uint8_t sub, std::vector<int> ms) {
    return [sub, ms](uint32_t) {
        auto n = std::make_shared<size_t>(0);
        return [sub, ms, n](const TProtok& r) {
            if (r[3] != sub)
                return 0;
            return ms[std::min((*n)++, ms.size() - 1)];
        };
    };
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<Audit> audits;
    const auto start = [](TForm1& f) {
        f.BitBtn1Click();
        return std::string("start clicked");
    };
    const auto connect = [](TForm1& f) {
        f.ToolButton10->click();
        return identified(f);
    };
    audits.push_back({"lang-lost", 0, -1, MsgQueryLanguageEntry, 1, 1, languages});
    audits.push_back({"start-lost", 0, -1, MsgSetSettings, 1, 1, start});
    audits.push_back({"start-lost2", 0, -1, MsgSetSettings, 1, 2, start});
    audits.push_back({"start-700", 700, -1, MsgSetSettings, 1, 1, start});
    // Identification happens at connect: these act on a reconnect.
    const auto reconnect = [](TForm1& f) {
        f.ToolButton10->click();
        f.ToolButton10->click();
        return identified(f);
    };
    audits.push_back({"ident-900", 900, -1, 0, 0, 0, reconnect});
    audits.push_back({"ident-1000", 1000, -1, 0, 0, 0, reconnect});
    audits.push_back({"start-900", 900, -1, 0, 0, 0, start});
    audits.push_back({"start-1000", 1000, -1, 0, 0, 0, start});
    audits.push_back({"lang-slows", 0, 650, MsgQueryLanguageEntry, 1, 1, languages});

    // Each answer 10 to 700 ms after its frame, from the connect on; the language list after it.
    {
        Audit a{"lang-random", 0, -1, 0, 0, 0, [](TForm1& f) {
                    f.ToolButton10->click();
                    runFor(1500);
                    return languages(f);
                }};
        a.atConnect = true;
        a.times = [](uint32_t seed) {
            auto rng = std::make_shared<std::mt19937>(seed);
            return [rng](const TProtok&) { return std::uniform_int_distribution<int>(10, 700)(*rng); };
        };
        a.expected = "list de,en,fr";
        a.runs = 49;
        audits.push_back(a);
    }
    const std::vector<int> times335{335, 588, 339, 452};
    {
        Audit a{"lang-335", 0, -1, 0, 0, 0, languages};
        a.times = answersOf(MsgQueryLanguageEntry, times335);
        a.expected = "list de,en,fr";
        audits.push_back(a);
    }
    {
        // The tester reads "en, fr, de" in its own language "en": at connect it is set to "de".
        Audit a{"connect-335", 0, -1, 0, 0, 0, connect};
        a.atConnect = true;
        a.times = answersOf(MsgQueryLanguageEntry, times335);
        a.languages = {"en", "fr", "de"};
        a.language = 0;
        a.expected = "SerNo. 1234567890 / PgmVers. 2.00.00 00 / language de";
        audits.push_back(a);
        // The first answer a little faster: the bus measures the tester's time near 300 ms and
        // retries the next entry before its answer, after 588 ms, comes.
        a.name = "connect-300";
        a.times = answersOf(MsgQueryLanguageEntry, {300, 588, 339, 452});
        audits.push_back(a);
    }
    {
        // The same on a reconnect: the bus has measured the answers to $15 at the first connect.
        Audit a{"reconnect-335", 0, -1, 0, 0, 0, [](TForm1& f) {
                    f.ToolButton10->click();
                    f.ToolButton10->click();
                    return identified(f);
                }};
        a.times = answersOf(MsgQueryLanguageEntry, times335);
        a.languages = {"en", "fr", "de"};
        a.prepare = [](TesterScript& s) { s.setLanguages({"en", "fr", "de"}, 0); };
        a.expected = "SerNo. 1234567890 / PgmVers. 2.00.00 00 / language de";
        audits.push_back(a);
    }
    {
        Audit a{"lang-300-700", 300, 700, 0, 0, 0, languages};
        a.expected = "list de,en,fr";
        a.runs = 3;
        audits.push_back(a);
        Audit b{"start-300-700", 300, 700, 0, 0, 0, start};
        b.runs = 3;
        audits.push_back(b);
    }
    {
        // The tester answers at once at connect, then after 600 ms; right after the first retry
        // reaches it, it sends a garbled frame of another code.
        Audit a{"lang-garbled-600", 0, 600, 0, 0, 0, languages};
        a.expected = "list de,en,fr";
        a.hook = [] {
            auto last = std::make_shared<std::map<uint8_t, std::string>>();
            auto done = std::make_shared<bool>(false);
            return [last, done](TesterDouble& t, const TProtok& f, int) {
                if (f[3] == MsgSetAutosend)
                    return;
                const std::string c = content(f);
                const bool retry = last->count(f[3]) && (*last)[f[3]] == c;
                (*last)[f[3]] = c;
                if (retry && !*done) {
                    *done = true;
                    t.sendFrame(MsgQueryLanguage, {0, 'd', 'e'}, true);
                }
            };
        };
        audits.push_back(a);
    }
    {
        // A 300 ms tester garbles its answer to the first entry: the retry's answer comes 300 ms
        // after it.
        Audit a{"lang-garbled-answer", 300, -1, MsgQueryLanguageEntry, 1, 1, languages};
        a.garble = true;
        a.expected = "list de,en,fr";
        audits.push_back(a);
    }
    {
        // The answers to the first three settings writes of the click are lost: the first key
        // command fails, and the writer asks again.
        Audit a{"start-3-lost", 0, -1, MsgSetSettings, 1, 3, start};
        audits.push_back(a);
    }
    {
        // The tester is "en": at connect it is set to "de".
        Audit a{"connect-600", 600, -1, 0, 0, 0, connect};
        a.atConnect = true;
        a.language = 1;
        a.expected = "SerNo. 1234567890 / PgmVers. 2.00.00 00 / language de";
        a.runs = 4;
        audits.push_back(a);
    }
    {
        // No loss, a tester answering at once: connect, the language list, "Prüfung Start".
        const auto all = [start](TForm1& f) {
            f.ToolButton10->click();
            runFor(1500);
            const std::string list = languages(f);
            runFor(500);
            start(f);
            return list;
        };
        Audit a{"wire-same", 0, -1, 0, 0, 0, all};
        a.atConnect = true;
        a.language = 1;
        a.expected = "list de,en,fr";
        audits.push_back(a);
    }
    // "case:n" runs a case n times.
    std::map<std::string, int> wanted;
    bool ownPace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--own-pace") {
            ownPace = true;
            continue;
        }
        const size_t colon = arg.find(':');
        wanted[arg.substr(0, colon)] =
            colon == std::string::npos ? 0 : std::max(1, std::atoi(arg.c_str() + colon + 1));
    }
    for (Audit a : audits) {
        const auto w = wanted.find(a.name);
        if (!wanted.empty() && w == wanted.end())
            continue;
        if (w != wanted.end() && w->second > 0)
            a.runs = w->second;
        a.autosendOwnPace = ownPace;
        runAudit(a);
    }
    return 0;
}
