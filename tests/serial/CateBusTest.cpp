// The bus's synchronous request over the real port against the tester double.
#include "serial/Cate32.h"
#include "serial/SyncBus.h"
#include "tests/serial/PortTestSupport.h"
#include "tests/support/tester_double.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Each test gets a fresh tester double on a pseudo-terminal. Device path 1 is pointed at its slave
// end, and COM1 is opened there under a synchronous bus. bad counts the frames the bus hands to
// OnBadMsg.
class CateBus : public ::testing::Test {
protected:
    void SetUp() override {
        // Nothing after this step means anything without the double, so a failed start ends the
        // test here.
        ASSERT_TRUE(tester.start());
        devices.paths[1] = tester.slavePath();
        devices.applyTo(cate);
        cate.SetReadBufferSize(64);
        cate.SetReadInterval(10);
        // Loading must end before SetPort; until then the port is only stored, not opened.
        cate.Loaded();
        cate.SetPort(TPort::Com1);
        // A failed open leaves the port at NoPort, so this check catches a device that could not
        // be opened.
        ASSERT_EQ(cate.Port(), TPort::Com1);
        bus.SetCate(&cate);
        bus.SetTickTime(10);
        bus.OnBadMsg = [this](TSynchroBus&, const TProtok&) { ++bad; };
    }

    // Sends from IdPc with the given sub and no data. It takes only an answer whose sender is
    // IdTester and whose sub matches. The default time-out is 200 ms.
    bool request(uint8_t sub, TProtok& answer, uint32_t timeout = 200) {
        return bus.RequestMsg(TesterDouble::IdPc, sub, "", ByteSet({TesterDouble::IdTester}), ByteSet({sub}),
                              timeout, answer);
    }

    TesterDouble tester;
    PortDevices devices;
    TCate cate;
    TSynchroBus bus;
    int bad = 0;
};

TEST_F(CateBus, ARequestIsAnsweredByTheTester) {
    TProtok answer{};
    ASSERT_TRUE(request(0x10, answer));
    EXPECT_EQ(answer[1], 0xEC);
    EXPECT_EQ(answer[3], 0x10);
    // Bytes 4 to 10 of the answer to sub 0x10 carry seven characters of text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&answer[4]), 7), "2000000");
    ASSERT_TRUE(request(0x11, answer));
    EXPECT_EQ(answer[4], 0x21);
    EXPECT_EQ(answer[8], 0x09);
    // Two requests and two frames show that each request was answered at its first attempt.
    const auto frames = tester.receivedFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0][1], 0x61);
    EXPECT_EQ(frames[0][3], 0x10);
}

// The wire time itself (25 ms) is bench_round_trip's; on a loaded machine the test only knows
// that the answer came to the first attempt, before a retry could go out.
TEST_F(CateBus, APacedAnswerComesToTheFirstAttempt) {
    tester.setPacing(true);
    // A bus time-out as long as the request's own leaves no room for a retry, so exactly one frame
    // is expected.
    bus.SetMsgTimeOut(2000);
    TProtok answer{};
    const int64_t t0 = platform::systemClock().nowMs();
    ASSERT_TRUE(request(0x34, answer, 2000));
    EXPECT_LT(platform::systemClock().nowMs() - t0, 2000);
    EXPECT_EQ(tester.receivedFrames().size(), 1u);
}

TEST_F(CateBus, ASilentTesterIsAskedMaxTryTimes) {
    tester.misbehave(TesterDouble::Misbehaviour::Silent);
    bus.SetMsgTimeOut(40);
    TProtok answer{};
    EXPECT_FALSE(request(0x10, answer, 50));
    // Later attempts can still be on the way when the request returns, so the test waits for up to
    // three before counting.
    tester.waitForFrames(3, 500);
    EXPECT_EQ(tester.receivedFrames().size(), 3u);
}

// Every attempt is answered with a wrong checksum: none is taken. Each bad answer still arrives,
// however late the loaded machine delivers it.
TEST_F(CateBus, AWrongChecksumIsNoAnswer) {
    tester.misbehave(TesterDouble::Misbehaviour::WrongChecksum);
    TProtok answer{};
    EXPECT_FALSE(request(0x11, answer, 80));
    const size_t frames = tester.receivedFrames().size();
    EXPECT_GE(frames, 1u);
    // waitUntil takes an absolute deadline, which is now plus 5000 ms.
    EXPECT_TRUE(platform::waitUntil([&] { return bad == static_cast<int>(frames); },
                                    platform::systemClock().nowMs() + 5000));
    EXPECT_EQ(bad, static_cast<int>(frames));
    // The double answered every frame it got, so each answer was sent and rejected rather than
    // lost.
    EXPECT_EQ(tester.answersSent(), static_cast<int>(frames));
}

TEST_F(CateBus, AFrameSplitByMoreThanTheCharTimeOutIsDropped) {
    bus.SetCharTimeOut(50);
    // The 120 ms gap inside the frame is longer than the 50 ms character time-out, so both halves
    // are discarded.
    tester.misbehave(TesterDouble::Misbehaviour::SplitFrame, 120);
    TProtok answer{};
    EXPECT_FALSE(request(0x10, answer, 300));
    tester.misbehave(TesterDouble::Misbehaviour::None);
    // Once the double behaves again, the next request succeeds, so the dropped halves do not spoil
    // later frames.
    EXPECT_TRUE(request(0x10, answer, 300));
}

TEST_F(CateBus, LateAnswersAndGarbageAreSurvived) {
    tester.misbehave(TesterDouble::Misbehaviour::Late, 120);
    TProtok answer{};
    // A 120 ms delay still falls inside the 300 ms request time-out.
    EXPECT_TRUE(request(0x10, answer, 300));
    tester.misbehave(TesterDouble::Misbehaviour::Garbage);
    EXPECT_FALSE(request(0x10, answer, 50));
    tester.misbehave(TesterDouble::Misbehaviour::None);
    // This pause comes before the clean request.
    platform::delayMs(150);
    EXPECT_TRUE(request(0x10, answer, 200));
}

TEST_F(CateBus, AFrameTheTesterSendsByItselfIsUnhandled) {
    std::vector<uint8_t> subs;
    // With no request pending, the frame the double sends by itself goes to OnMsgUnhandled; f[3]
    // is its sub.
    bus.OnMsgUnhandled = [&](TSynchroBus&, const TProtok& f) { subs.push_back(f[3]); };
    tester.sendFrame(0x37, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(waitFor([&] { return !subs.empty(); }, 2000));
    EXPECT_EQ(subs, std::vector<uint8_t>{0x37});
}

} // namespace
