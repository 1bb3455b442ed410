// The port component over a pseudo-terminal, with its real threads, against the tester double.
#include "serial/Cate32.h"
#include "tests/serial/PortTestSupport.h"
#include "tests/support/tester_double.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <numeric>
#include <unistd.h>

namespace {

// The fixture maps COM1 to the double's slave end and keeps the port log in a temporary directory.
// SetUp leaves the port closed, and open() sets the log options and then opens it.
class CatePty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tester.start());
        devices.paths[1] = tester.slavePath();
        devices.applyTo(cate);
        // logPath is derived from the directory, so the directory must exist first.
        ASSERT_TRUE(dir.isValid());
        logPath = dir.filePath("port.log").toStdString();
        // A read ends after a pause longer than this 10 ms.
        cate.SetReadInterval(10);
        cate.Loaded();
    }

    void open(bool ticks = false) {
        // Tick logging is set before the log file name, because it takes effect only when the log
        // is opened.
        cate.SetLogTicks(ticks);
        cate.SetLogfileName(logPath);
        cate.SetPort(TPort::Com1);
        ASSERT_EQ(cate.Port(), TPort::Com1);
    }

    TesterDouble tester;
    QTemporaryDir dir;
    std::string logPath;
    PortDevices devices;
    TCate cate;
};

TEST_F(CatePty, OpenAndCloseWriteTheirSequenceToThePortLog) {
    // The run with time stamps and the run without must yield the same texts, so the old log is
    // removed on each pass.
    for (bool ticks : {false, true}) {
        SCOPED_TRACE(ticks);
        ::unlink(logPath.c_str());
        int connects = 0, disconnects = 0;
        cate.OnConnect = [&](TCate&) { ++connects; };
        cate.OnDisconnect = [&](TCate&) { ++disconnects; };
        open(ticks);
        EXPECT_EQ(connects, 1);
        // Closing also clears the log file name, so the log is complete before it is read.
        cate.SetPort(TPort::NoPort);
        EXPECT_EQ(disconnects, 1);
        EXPECT_EQ(cate.LogfileName(), "");

        const auto lines = logTexts(logPath, ticks);
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], "--- Logfile-Start ---");
        EXPECT_EQ(lines[2], "Schnittstelle auf COM1 wird geöffnet");
        EXPECT_EQ(lines[3], "Read Thread wurde erzeugt");
        EXPECT_EQ(lines[4], "Write Thread wurde erzeugt");
        EXPECT_EQ(lines[5], "Schnittstelle wird geschlossen");
        EXPECT_EQ(lines[6], "Read Thread wird geschlossen");
        EXPECT_EQ(lines.back(), "--- Logfile-Ende ---");
        // The two threads end in no fixed order relative to each other. The test only requires
        // that the read thread ends after it is told to close, and that the write thread is closed
        // after the read thread ends.
        const long readEnd = indexOf(lines, "Read Thread wird beendet");
        const long writeClose = indexOf(lines, "Write Thread wird geschlossen");
        EXPECT_GT(readEnd, 6);
        EXPECT_GT(writeClose, readEnd);
        EXPECT_GT(indexOf(lines, "Write Thread wird beendet"), 6);
    }
}

TEST_F(CatePty, DataGoesBothWays) {
    std::vector<uint8_t> got;
    cate.SetOnReceiveBData([&](const uint8_t* b, uint16_t n) { got.insert(got.end(), b, b + n); });
    open();
    // The log writes each byte as two upper-case hex digits, separated by spaces.
    const std::vector<uint8_t> out = {0x53, 0x61, 0x7E, 0x7E, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(cate.SendData(out.data(), static_cast<uint16_t>(out.size())));
    ASSERT_TRUE(tester.waitForBytes(out.size(), 2000));
    EXPECT_EQ(tester.receivedBytes(), out);

    // The 0x00 and 0x0A show that bytes pass through unaltered.
    tester.sendRaw({0x00, 0x53, 0xFF, 0x0A});
    ASSERT_TRUE(waitFor([&] { return got.size() >= 4; }, 2000));
    EXPECT_EQ(got, (std::vector<uint8_t>{0x00, 0x53, 0xFF, 0x0A}));
    // The port is closed first so that the log holds everything.
    cate.SetPort(TPort::NoPort);
    const auto lines = logTexts(logPath, false);
    EXPECT_TRUE(contains(lines, "Daten werden gesendet: 53 61 7E 7E 00 00 00 00 00 00 00 00"));
    EXPECT_TRUE(contains(lines, "Daten wurden empfangen: 00 53 FF 0A"));
}

TEST_F(CatePty, ABurstBeyondTheReadBufferArrivesWholeAndInOrder) {
    std::vector<uint8_t> got;
    std::vector<size_t> blocks;
    cate.SetOnReceiveBData([&](const uint8_t* b, uint16_t n) {
        got.insert(got.end(), b, b + n);
        blocks.push_back(n);
    });
    open();
    // 5000 bytes exceed the default read buffer of 4096 bytes.
    std::vector<uint8_t> burst(5000);
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<uint8_t>(i * 7 + i / 256);
    tester.sendRaw(burst);
    ASSERT_TRUE(waitFor([&] { return got.size() >= burst.size(); }, 5000));
    EXPECT_EQ(got, burst);
    for (size_t n : blocks)
        EXPECT_LE(n, 2048u);
}

TEST_F(CatePty, APacedFrameComesAsOneBlock) {
    std::vector<size_t> blocks;
    cate.SetOnReceiveBData([&](const uint8_t*, uint16_t n) { blocks.push_back(n); });
    open();
    tester.setPacing(true);
    // Eight data bytes give a 12-byte frame, the same length as the frame sent in
    // DataGoesBothWays.
    tester.sendFrame(0x37, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(waitFor([&] { return !blocks.empty(); }, 2000));
    // The pause lets any second block arrive before the blocks are counted.
    platform::delayMs(50);
    // A read ends only after a pause longer than the read interval (10 ms); where the loaded
    // machine held the double back that long between two bytes, a second block is right.
    if (tester.longestPacedGapUs() < 9000) {
        EXPECT_EQ(blocks, std::vector<size_t>{12});
    } else {
        EXPECT_EQ(std::accumulate(blocks.begin(), blocks.end(), size_t{0}), 12u);
    }
}

// A second component on the same device must fail while the first holds it. Without exceptions it
// just stays at NoPort; with them it throws.
TEST_F(CatePty, APortHeldElsewhereFailsToOpenAndIsFreeAfterTheClose) {
    open();
    TCate second;
    devices.applyTo(second);
    second.Loaded();
    second.SetPort(TPort::Com1);
    EXPECT_EQ(second.Port(), TPort::NoPort);
    second.SetCreateExceptions(true);
    try {
        second.SetPort(TPort::Com1);
        FAIL() << "no exception";
    } catch (const ECommsError& e) {
        EXPECT_STREQ(e.what(), "Fehler beim Öffnen der Schnittstelle");
    }
    EXPECT_EQ(second.Port(), TPort::NoPort);
    // Another program cannot take it either.
    platform::CommOpenStatus status;
    // The device is held exclusively: a direct platform open is refused as Busy, and the second
    // component's OpenStatus records the same reason and the device.
    EXPECT_EQ(platform::openCommPath(tester.slavePath(), status), nullptr);
    EXPECT_EQ(status.why, platform::CommOpenError::Busy);
    EXPECT_EQ(second.OpenStatus().why, platform::CommOpenError::Busy);
    EXPECT_EQ(second.OpenStatus().device, tester.slavePath());

    cate.SetPort(TPort::NoPort);
    // After the first component closes, the device is free again.
    second.SetPort(TPort::Com1);
    EXPECT_EQ(second.Port(), TPort::Com1);
}

TEST_F(CatePty, APathThatIsNoTerminalIsNoCommHandle) {
    const std::string file = dir.filePath("plain").toStdString();
    { std::ofstream(file) << "x"; }
    devices.paths[2] = file;
    cate.SetCreateExceptions(true);
    try {
        cate.SetPort(TPort::Com2);
        FAIL() << "no exception";
    } catch (const ECommsError& e) {
        EXPECT_STREQ(e.what(), "File Handle ist kein Comm Handle.");
    }
    EXPECT_EQ(cate.Port(), TPort::NoPort);
}

TEST_F(CatePty, TheNameIsResolvedAtEveryOpen) {
    // The path is looked up at each open, so changing it between attempts changes the outcome.
    devices.paths[1] = "/nonexistent/tty";
    cate.SetPort(TPort::Com1);
    EXPECT_EQ(cate.Port(), TPort::NoPort);
    devices.paths[1] = tester.slavePath();
    cate.SetPort(TPort::Com1);
    EXPECT_EQ(cate.Port(), TPort::Com1);
    // Port number 3 maps to ttyS2, one below it.
    EXPECT_EQ(platform::commDevicePath(3), "/dev/ttyS2");
}

TEST_F(CatePty, APeerHangingUpIsReportedOnceAndTheCloseStillWorks) {
    int hangups = 0;
    cate.OnRequestHangup = [&](TCate&) { ++hangups; };
    open();
    // The read thread and the write thread both find the line gone, yet only one hangup is
    // reported. The port stays at COM1 until it is closed explicitly.
    tester.hangUp();
    ASSERT_TRUE(waitFor([&] { return hangups > 0; }, 3000));
    const uint8_t b[3] = {1, 2, 3};
    cate.SendData(b, 3); // the write thread finds the line gone too
    platform::delayMs(200);
    EXPECT_EQ(hangups, 1);
    EXPECT_EQ(cate.Port(), TPort::Com1);
    // The explicit close after a hangup reports nothing further, and the read thread ends only
    // once.
    cate.SetPort(TPort::NoPort);
    EXPECT_EQ(hangups, 1);
    const auto lines = logTexts(logPath, false);
    EXPECT_TRUE(contains(lines, "ERROR_INVALID_HANDLE, Port wurde vom Provider geschlossen"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Read Thread wird beendet"), 1);
}

TEST_F(CatePty, ADeliberateCloseReportsNoHangup) {
    int hangups = 0;
    cate.OnRequestHangup = [&](TCate&) { ++hangups; };
    open();
    cate.SetPort(TPort::NoPort);
    // The pause gives a late hangup callback time to appear.
    platform::delayMs(50);
    EXPECT_EQ(hangups, 0);
}

TEST_F(CatePty, ClosingWhileAWriteIsBlockedEndsPromptly) {
    open();
    // With the double not reading, the pseudo-terminal fills up and the write thread blocks on the
    // queued 240000 bytes.
    tester.setReading(false);
    std::vector<uint8_t> big(60000, 0x55);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(cate.SendData(big.data(), static_cast<uint16_t>(big.size())));
    platform::delayMs(100);
    const auto t0 = std::chrono::steady_clock::now();
    // The close must not wait for the blocked write. The log shows the write failing before the
    // write thread ends.
    cate.SetPort(TPort::NoPort);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::seconds(3));
    const auto lines = logTexts(logPath, false);
    const long failed = indexOf(lines, "Fehler beim Senden im Write Thread");
    EXPECT_GE(failed, 0);
    EXPECT_GT(indexOf(lines, "Write Thread wird beendet"), failed);
}

TEST_F(CatePty, TheLastMessageBeforeACloseIsStillWritten) {
    open();
    const std::vector<uint8_t> stop = {0x53, 0x61, 0x67, 0x67, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(cate.SendData(stop.data(), static_cast<uint16_t>(stop.size())));
    // The close comes right after SendData, and the queued message still reaches the double.
    cate.SetPort(TPort::NoPort);
    ASSERT_TRUE(tester.waitForBytes(stop.size(), 1000));
    EXPECT_EQ(tester.receivedBytes(), stop);
}

TEST_F(CatePty, SendDataWhileClosedFailsAndSaysSo) {
    // The log can be opened while the port is closed, so it records why SendData failed.
    cate.SetLogfileName(logPath);
    const uint8_t b[2] = {1, 2};
    EXPECT_FALSE(cate.SendData(b, 2));
    cate.SetLogfileName("");
    EXPECT_TRUE(contains(logTexts(logPath, false), "Write Thread wurde nicht eingerichtet!"));
}

TEST_F(CatePty, SettingThePortThatIsOpenReopensWithoutDisconnect) {
    int connects = 0, disconnects = 0;
    cate.OnConnect = [&](TCate&) { ++connects; };
    cate.OnDisconnect = [&](TCate&) { ++disconnects; };
    open();
    // Setting the open port again reopens it: a second connect is reported, but no disconnect.
    cate.SetPort(TPort::Com1);
    EXPECT_EQ(cate.Port(), TPort::Com1);
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(disconnects, 0);
    // And a closed port closed again does nothing.
    cate.SetPort(TPort::NoPort);
    cate.SetPort(TPort::NoPort);
    EXPECT_EQ(disconnects, 1);
}

TEST_F(CatePty, PropertiesKeepTheirRules) {
    // fresh is not loaded, so SetPort only stores the port and SendData fails until Loaded opens
    // it.
    TCate fresh;
    devices.applyTo(fresh);
    EXPECT_EQ(fresh.Version(), "1.024");
    // The version is read-only, so setting it changes nothing.
    fresh.SetVersion("9");
    EXPECT_EQ(fresh.Version(), "1.024");
    EXPECT_EQ(fresh.ReadBufferSize(), 4096u);
    fresh.SetReadInterval(0);
    // A read interval of 0 reads back as 4294967295, the largest 32-bit unsigned value.
    EXPECT_EQ(fresh.ReadInterval(), 4294967295u);
    EXPECT_FALSE(fresh.CtsState());
    EXPECT_FALSE(fresh.DsrState());
    // Before the end of loading the port is only stored.
    fresh.SetPort(TPort::Com1);
    EXPECT_EQ(fresh.Port(), TPort::Com1);
    EXPECT_EQ(fresh.SendData(reinterpret_cast<const uint8_t*>("x"), 1), false);
    fresh.SetRtsMode(TMode::Enable);
    fresh.SetDtrMode(TMode::Enable);
    fresh.Loaded();
    EXPECT_EQ(fresh.Port(), TPort::Com1);
    EXPECT_FALSE(fresh.CtsState()); // a pseudo-terminal has no modem lines
    fresh.SetPort(TPort::NoPort);
    // Closing resets the RTS and DTR modes to Disable.
    EXPECT_EQ(fresh.RtsMode(), TMode::Disable);
    EXPECT_EQ(fresh.DtrMode(), TMode::Disable);
}

TEST_F(CatePty, OnlyTheByteEventGetsDataWhenBothAreBound) {
    int b = 0;
    std::string s;
    // While the byte event is bound, the string event gets nothing.
    cate.SetOnReceiveBData([&](const uint8_t*, uint16_t) { ++b; });
    cate.OnReceiveSData = [&](TCate&, const std::string& d) { s = d; };
    open();
    tester.sendRaw({'a', 0, 'b'});
    ASSERT_TRUE(waitFor([&] { return b > 0; }, 2000));
    EXPECT_EQ(s, "");
    // Unbinding the byte event routes data to the string event, which keeps the embedded zero
    // byte, giving length 3.
    cate.SetOnReceiveBData(nullptr);
    tester.sendRaw({'a', 0, 'b'});
    ASSERT_TRUE(waitFor([&] { return !s.empty(); }, 2000));
    EXPECT_EQ(s, std::string("a\0b", 3));
}

TEST_F(CatePty, ALogThatCannotBeOpenedIsSwitchedOff) {
    // A log path inside a missing directory cannot be opened, so the name is cleared.
    cate.SetLogfileName(dir.filePath("missing/dir/port.log").toStdString());
    EXPECT_EQ(cate.LogfileName(), "");
}

TEST_F(CatePty, LogTicksTakesEffectAtTheNextOpenOfTheLog) {
    cate.SetLogfileName(logPath);
    // The log is already open, so switching tick logging on now leaves its lines without stamps
    // until the next open.
    cate.SetLogTicks(true);
    const uint8_t b[1] = {1};
    cate.SendData(b, 1);
    cate.SetLogfileName("");
    for (const auto& l : logTexts(logPath, false))
        EXPECT_NE(l.rfind("<bad stamp>", 0), 0u) << l;
}

} // namespace
