#pragma once

#include <bitset>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// A set of byte values (Id or Sub) that an awaited answer may carry.
using TByteSet = std::bitset<256>;

// Which frame on the line answers which request, and when the waiting request sends. No I/O:
// the bus tells it what went out and what came in, with the time, and asks it what to do next.
//
// The peer answers the frames it receives one after the other, each at most once, in the order
// they came; an answer may be lost, and comes within the owed wait or never. From that order
// alone, never from a time, follows whose answer a frame is:
// - An arrival is booked to the oldest open attempt that its Id and Sub may answer. The k-th
//   answer of a code answers the k-th or a later frame of that code, so the booked attempt is
//   the one answered or an earlier one.
// - While a request waits, nothing later of its kind has been asked: an arrival booked to its
//   own attempt, with none of another's after it, is its own answer. One booked to another's
//   attempt is nobody's.
// - An answer settles the booked attempt and every frame sent before it: their answers have come
//   or are lost. An attempt also settles once the owed wait has passed since it went out.
// - A garbled frame is nobody's answer and settles nothing.
// - Codes the peer may send by itself at any time (unsolicited) answer nothing for sure: the
//   waiting request of that code takes one while no attempt of another request of that code is
//   open, and they settle nothing. Frames of those codes outside any request are not tracked.
//
// Time decides only when something goes out and when an attempt expires:
// - A retry goes out once the attempt before it is overdue (after the bus deadline and after
//   the tester's answer time, as measured, plus a margin) and at the request's own pace; never
//   where its answer could not come before the request ends. The answer time is measured from
//   the attempts an arrival may answer: exact where only one was open. The caller's immediate
//   repeat of the same question continues the attempts before it, and its first send waits as
//   a retry would.
// - A request whose answers could be booked to another request's open attempt would, if that
//   attempt's answer was lost, see its own answer booked there. So it first lets such attempts
//   settle: by their answers, or once they are overdue by the answer to a harmless question of
//   another code (the settle frame). This hold is bounded by one time-out of the request.
// - The request ends its attempts' time-outs after its first attempt went out.
//
// Invariants, asserted after every change:
// - the open attempts are in the order they went out;
// - an open attempt of the waiting request's chain went out (no queued attempt is open);
// - the waiting request never made more attempts than it may, nor sent more than it made;
// - the waiting request only ever takes an arrival booked to its own chain (Received).
class TAnswerLedger {
public:
    static constexpr int64_t Never = std::numeric_limits<int64_t>::max();

    // What a request asks: the accepted answer sets, and the frame's code and data bytes.
    struct TQuestion {
        TByteSet Ids;
        TByteSet Subs;
        std::string Frame;
        bool operator==(const TQuestion&) const = default;
    };

    // A frame that goes out: the waiting request's attempt, its settle frame, or any other.
    enum class TFrame { Attempt, Settle, Plain };
    enum class TOwner { Waiting, Nobody };

    // What the waiting request does next, and from when.
    struct TNext {
        TFrame Frame;
        int64_t At;
        uint8_t Sub = 0; // of a settle frame
    };

    // The bus deadline after a send: no attempt is overdue before it has passed.
    void SetBusDeadline(int64_t ms) { busDeadline_ = ms < 0 ? 0 : ms; }
    // How long after an attempt its answer may still come.
    void SetOwedWait(int64_t ms) { owedWait_ = ms < 0 ? 0 : ms; }
    int64_t OwedWait() const { return owedWait_; }
    void SetUnsolicited(const TByteSet& subs) { unsolicited_ = subs; }
    // The codes of harmless questions that settle earlier attempts, the first that can be used.
    void SetSettleSubs(std::vector<uint8_t> subs) { settleSubs_ = std::move(subs); }

    // A request begins: up to attempts sends, each given timeout ms.
    void Begin(const TQuestion& question, int64_t timeout, int attempts, int64_t now);
    // The next frame of the waiting request and when it is due; At is Never when none is left.
    TNext Next() const;
    // The waiting request gives up once the clock is past this.
    int64_t End() const;
    // The waiting request handed a frame to the bus (it went out, or waits in the queue).
    void Made(TFrame frame, int64_t now);
    // A frame goes out on the line (onLine), or finds no port: a request's time counts from here.
    void Sent(TFrame frame, uint8_t sub, int64_t now, bool onLine);
    // A good frame with this Id and Sub arrived.
    TOwner Received(uint8_t id, uint8_t sub, int64_t now);
    // The waiting request ended.
    void Finish(int64_t now);

    // The tester's answer time as measured; 0 = none yet.
    int64_t AnswerTime() const { return answerTime_; }

private:
    struct TAttempt {
        uint64_t Chain; // the request with the repeats that continue it; 0 for a plain frame
        TByteSet Ids;
        TByteSet Subs;
        int64_t SentAt;
        bool Answers(uint8_t id, uint8_t sub) const { return Ids.test(id) && Subs.test(sub); }
    };

    int64_t DueBy(int64_t sentAt) const;
    int64_t OverdueAt(int64_t sentAt) const;
    bool Foreign(const TAttempt& a) const;
    int SettleSub() const;
    TNext FirstAttempt() const;
    void Expire(int64_t now);
    void Check() const;

    int64_t busDeadline_ = 200;
    int64_t owedWait_ = 1500;
    TByteSet unsolicited_;
    std::vector<uint8_t> settleSubs_;
    int64_t answerTime_ = 0;
    std::vector<TAttempt> open_; // in the order they went out

    // The waiting request, or the last one.
    TQuestion question_;
    bool waiting_ = false;
    bool continues_ = false; // repeats the request before it
    uint64_t chain_ = 0;
    uint64_t chains_ = 0;
    int64_t begin_ = 0;
    int64_t timeout_ = 0;
    int attempts_ = 1;
    int made_ = 0;
    int sent_ = 0;
    int64_t madeAt_ = 0;       // its first attempt handed to the bus
    int64_t firstSentAt_ = 0;  // its first attempt gone out
    int64_t lastSentAt_ = 0;   // the chain's newest attempt gone out
    int64_t settleAt_ = Never; // its newest settle frame made
};
