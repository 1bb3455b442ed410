#include "serial/AnswerLedger.h"

#include <algorithm>
#include <cassert>

namespace {

// Leeway around an answer time: the tester's own jitter and the computer's.
int64_t margin(int64_t answerTime) {
    return 50 + answerTime / 4;
}

TByteSet only(uint8_t value) {
    TByteSet set;
    set.set(value);
    return set;
}

} // namespace

// When the answer to a frame sent then should have come.
int64_t TAnswerLedger::DueBy(int64_t sentAt) const {
    return sentAt + answerTime_ + margin(answerTime_);
}

// When the next frame of a request may follow one sent then: its answer is not on its way, and
// the bus would send at once.
int64_t TAnswerLedger::OverdueAt(int64_t sentAt) const {
    return std::max(DueBy(sentAt), sentAt + busDeadline_ + 1);
}

bool TAnswerLedger::Foreign(const TAttempt& a) const {
    return a.Chain != chain_ && (a.Ids & question_.Ids).any() && (a.Subs & question_.Subs).any();
}

// The settle frame's answer settles what went before it only if it is booked to the settle
// frame itself: no older attempt of its code may be open, and the peer never sends it unasked.
// -1: none.
int TAnswerLedger::SettleSub() const {
    for (uint8_t sub : settleSubs_)
        if (!question_.Subs.test(sub) && !unsolicited_.test(sub) &&
            std::none_of(open_.begin(), open_.end(), [&](const TAttempt& a) { return a.Subs.test(sub); }))
            return sub;
    return -1;
}

void TAnswerLedger::Expire(int64_t now) {
    std::erase_if(open_, [&](const TAttempt& a) { return now - a.SentAt > owedWait_; });
}

void TAnswerLedger::Check() const {
#ifndef NDEBUG
    for (size_t i = 1; i < open_.size(); ++i)
        assert(open_[i - 1].SentAt <= open_[i].SentAt);
    assert(made_ <= attempts_ && sent_ <= made_);
    for (const TAttempt& a : open_)
        assert(a.Chain != chain_ || sent_ > 0 || continues_ || !waiting_);
#endif
}

void TAnswerLedger::Begin(const TQuestion& question, int64_t timeout, int attempts, int64_t now) {
    Expire(now);
    continues_ = chain_ != 0 && question == question_;
    if (!continues_) {
        chain_ = ++chains_;
        lastSentAt_ = 0;
    }
    question_ = question;
    waiting_ = true;
    begin_ = now;
    timeout_ = std::max<int64_t>(0, timeout);
    attempts_ = std::max(1, attempts);
    made_ = sent_ = 0;
    madeAt_ = firstSentAt_ = 0;
    settleAt_ = Never;
    Check();
}

TAnswerLedger::TNext TAnswerLedger::FirstAttempt() const {
    if (continues_) {
        // The attempt before this request may still be answered: wait for it as a retry would.
        const bool open =
            std::any_of(open_.begin(), open_.end(), [&](const TAttempt& a) { return a.Chain == chain_; });
        return {TFrame::Attempt, open ? std::max(begin_, OverdueAt(lastSentAt_)) : begin_};
    }
    // An answer on its way to them settles them: the request waits until they are due, then asks
    // a settle frame, whose answer settles them too; where that one's is overdue, another, as a
    // retry would. Where the wait would outlast one time-out of the request, the first settle
    // frame goes at once, and the request's own frame right after it: the bus sends it once the
    // settle frame's answer has come, or its deadline has passed.
    bool foreign = false;
    int64_t due = begin_;
    for (const TAttempt& a : open_)
        if (Foreign(a)) {
            foreign = true;
            due = std::max(due, DueBy(a.SentAt));
        }
    if (!foreign)
        return {TFrame::Attempt, begin_};
    const bool asked = settleAt_ != Never;
    if (asked)
        due = OverdueAt(settleAt_);
    const int64_t holdEnd = begin_ + timeout_;
    const int sub = SettleSub();
    if (sub >= 0 && due < holdEnd)
        return {TFrame::Settle, due, static_cast<uint8_t>(sub)};
    if (sub >= 0 && !asked)
        return {TFrame::Settle, begin_, static_cast<uint8_t>(sub)};
    return {TFrame::Attempt, begin_};
}

TAnswerLedger::TNext TAnswerLedger::Next() const {
    if (!waiting_)
        return {TFrame::Attempt, Never};
    if (made_ == 0)
        return FirstAttempt();
    if (made_ >= attempts_ || sent_ == 0)
        return {TFrame::Attempt, Never};
    const int64_t at = std::max(firstSentAt_ + made_ * timeout_, OverdueAt(lastSentAt_));
    // A retry whose answer cannot come before the request gives up would only be owed.
    const int64_t end = End();
    if (at >= end || at + answerTime_ > end)
        return {TFrame::Attempt, Never};
    return {TFrame::Attempt, at};
}

int64_t TAnswerLedger::End() const {
    if (made_ == 0)
        return Never;
    // An attempt waiting in the queue goes out with the next frame or tick.
    if (sent_ == 0)
        return madeAt_ + owedWait_ + attempts_ * timeout_;
    return firstSentAt_ + attempts_ * timeout_;
}

void TAnswerLedger::Made(TFrame frame, int64_t now) {
    assert(waiting_ && frame != TFrame::Plain);
    if (frame == TFrame::Settle) {
        settleAt_ = now;
        return;
    }
    if (made_ == 0)
        madeAt_ = now;
    ++made_;
    Check();
}

void TAnswerLedger::Sent(TFrame frame, uint8_t sub, int64_t now, bool onLine) {
    Expire(now);
    switch (frame) {
    case TFrame::Attempt:
        assert(waiting_ && sent_ < made_);
        if (sent_++ == 0)
            firstSentAt_ = now;
        lastSentAt_ = now;
        if (onLine)
            open_.push_back({chain_, question_.Ids, question_.Subs, now});
        break;
    case TFrame::Settle:
        if (onLine)
            open_.push_back({++chains_, TByteSet().set(), only(sub), now});
        break;
    case TFrame::Plain:
        if (onLine && !unsolicited_.test(sub))
            open_.push_back({0, TByteSet().set(), only(sub), now});
        break;
    }
    Check();
}

TAnswerLedger::TOwner TAnswerLedger::Received(uint8_t id, uint8_t sub, int64_t now) {
    Expire(now);
    const auto answers = [&](const TAttempt& a) { return a.Answers(id, sub); };
    const auto another = [&](const TAttempt& a) { return a.Answers(id, sub) && a.Chain != chain_; };
    const bool asks = waiting_ && question_.Ids.test(id) && question_.Subs.test(sub);
    if (unsolicited_.test(sub))
        return asks && std::none_of(open_.begin(), open_.end(), another) ? TOwner::Waiting : TOwner::Nobody;
    const auto booked = std::find_if(open_.begin(), open_.end(), answers);
    if (booked == open_.end())
        return TOwner::Nobody;
    // The arrival answers the booked attempt or a newer one: the answer time lies between the
    // times since the newest and since the booked one. Of the two, the one nearer the time so far
    // is taken (a lost answer, or a slow tester); with none so far, the shorter.
    const auto newest = std::find_if(open_.rbegin(), open_.rend(), answers);
    const int64_t least = now - newest->SentAt, most = now - booked->SentAt;
    answerTime_ = std::max<int64_t>(1, 2 * answerTime_ <= least + most ? least : most);
    const bool mine = asks && booked->Chain == chain_ && std::none_of(booked + 1, open_.end(), another);
    assert(!mine || booked->Chain == chain_);
    open_.erase(open_.begin(), booked + 1);
    Check();
    return mine ? TOwner::Waiting : TOwner::Nobody;
}

void TAnswerLedger::Finish(int64_t now) {
    waiting_ = false;
    Expire(now);
    Check();
}
