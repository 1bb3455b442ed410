/*
 * Lets only one synchronous exchange with the tester run at a time, and passes the link's calls on
 * to the bus and the window. A TScope marks the gate busy. Its release goes back to the waiting
 * user actions, through the scheduler or directly. RunWaiting's loop then works through the queue
 * until an action leaves the gate busy. TTesterLink adds the tester's frame filters and the
 * configured time-outs to bus calls, and reaches the window only through its optional callbacks.
 */
#include "tester/TesterLink.h"

#include "tester/Globals.h"

bool TExchangeGate::Perform(int key, TAction action) {
    // This is read before the action is queued, so it is true only when the gate is free, no
    // action runs and nothing waits.
    const bool now = !busy_ && !running_ && waiting_.empty();
    Enqueue(key, std::move(action));
    RunWaiting();
    return now;
}

void TExchangeGate::Post(int key, TAction action) {
    Enqueue(key, std::move(action));
    // A running exchange or action takes it up when it ends.
    if (!busy_ && !running_)
        Schedule();
}

void TExchangeGate::Enqueue(int key, TAction action) {
    // Key 0 never replaces anything. Under a nonzero key, asking twice leaves one entry, placed at
    // the end.
    if (key != 0)
        std::erase_if(waiting_, [key](const auto& w) { return w.first == key; });
    waiting_.emplace_back(key, std::move(action));
}

void TExchangeGate::Schedule() {
    if (scheduler_)
        scheduler_([this] { RunWaiting(); });
    else
        RunWaiting();
}

void TExchangeGate::Release() {
    busy_ = false;
    // A running action's own loop takes the next one.
    if (waiting_.empty() || running_)
        return;
    Schedule();
}

void TExchangeGate::RunWaiting() {
    // A Perform called from inside a running action returns here. The outer loop below picks up
    // the new entry.
    if (running_)
        return;
    struct TRunning {
        bool& flag;
        explicit TRunning(bool& f) : flag(f) { flag = true; }
        ~TRunning() { flag = false; }
    } running(running_);
    while (!busy_ && !waiting_.empty()) {
        // The action is moved out and popped before it is called, because it may queue further
        // actions and change the deque.
        TAction action = std::move(waiting_.front().second);
        waiting_.pop_front();
        action();
    }
}

TTesterLink::TTesterLink(TSynchroBus& bus, TExchangeGate& gate, TWindow window)
    : bus_(bus), gate_(gate), window_(std::move(window)) {
    ApplyTesterBusRules(bus_);
}

bool TTesterLink::Connected() const {
    // An empty callback counts as not connected.
    return window_.Connected && window_.Connected();
}

int TTesterLink::FirmwareLevel() const {
    return Globals::FirmwareLevel;
}

QString TTesterLink::TesterSerialNumber() const {
    return Connected() ? Globals::TesterSerialNumber : QString();
}

uint32_t TTesterLink::AnswerTimeout(TTimeoutClass c) const {
    switch (c) {
    case TTimeoutClass::tcReadEeprom:
        return Globals::AnswerTimeoutReadEEPROM();
    case TTimeoutClass::tcWriteEeprom:
        return Globals::AnswerTimeoutWriteEEPROM();
    case TTimeoutClass::tcRam:
        break;
    }
    return Globals::AnswerTimeoutRAM();
}

bool TTesterLink::RequestMsg(uint8_t Sub, const TMsgData& Data, uint32_t TimeoutMs, TProtok& Answer) {
    return RequestTesterMsg(bus_, Sub, Data, TimeoutMs, Answer);
}

bool TTesterLink::RequestOnce(uint8_t Sub, const TMsgData& Data, uint32_t TimeoutMs, TProtok& Answer) {
    return bus_.RequestOnce(MsgIdPc, Sub, Data, ByteSet({MsgIdTester}), ByteSet({Sub}), TimeoutMs, Answer);
}

bool TTesterLink::SendMsg(uint8_t Sub, const TMsgData& Data) {
    return bus_.SendMsg(MsgIdPc, Sub, Data);
}

bool TTesterLink::SendMsgNow(uint8_t Sub, const TMsgData& Data) {
    return bus_.CateSendMsg(MsgIdPc, Sub, Data);
}

void TTesterLink::PauseRefresh() {
    if (window_.PauseRefresh)
        window_.PauseRefresh();
}

void TTesterLink::ResumeRefresh() {
    if (window_.ResumeRefresh)
        window_.ResumeRefresh();
}

void TTesterLink::ConnectionLost() {
    if (window_.ConnectionLost)
        window_.ConnectionLost();
}
