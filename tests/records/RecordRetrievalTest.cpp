/*
 * Tests TRecordRetrieval::Run against a fake tester link, a fake staging sink and a fake view. The
 * tester and the staging sink write into one shared event list, so the order of tester requests
 * and table calls can be compared as a whole. Each test puts encoded records on the fake tester,
 * makes chosen steps fail, runs a retrieval, and then checks the events, the rows that reached the
 * table, the messages, the progress positions, the button updates and LastOutcome. Staging rows
 * reach the table only through Commit. TearDown also checks that the program log holds each shown
 * message exactly once.
 */
#include "records/RecordRetrieval.h"
#include "platform/error_report.h"
#include "platform/log_sink.h"
#include "tests/support/FakeTesterLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Timeouts each request is expected to carry: RamMs for the count query and "T", ReadEepromMs for
// the five part reads and "S", and WriteEepromMs for "C". RequestsCarryTheirDataAndTimeouts checks
// these.
constexpr uint32_t RamMs = 300;
constexpr uint32_t ReadEepromMs = 800;
constexpr uint32_t WriteEepromMs = 1200;

// Passed to every Run, and to DecodeStoredRecord when the expected rows are built, so both sides
// use the same stamp.
const TRecordStamp Stamp{QDate(2024, 6, 1), QStringLiteral("1234567890"), QStringLiteral("Schulz")};

using Events = std::vector<std::string>;

// Appended rows wait in held; Commit moves them to table, and EndRun drops whatever is still held.
// So table shows only committed rows.
class FakeStaging : public IStagingSink {
public:
    FakeStaging(Events& events) : events_(events) {}

    // Maps a barcode to its PrueflingNr. A barcode that is not in the map yields 0, not nullopt.
    std::map<QString, int32_t> devices;
    bool lookupFails = false;
    int refuseAppendAt = 0; // LfdNr whose append is refused
    bool throwOnAppend = false;
    // When false, Commit fills Reason and fails, and the held rows never reach table.
    bool commitResult = true;
    // Every barcode that was asked for, in order. EmptyBarcodeIsNotLookedUp uses it to prove a
    // lookup never happened.
    std::vector<QString> lookedUp;

    std::vector<TStagingRow> held;
    std::vector<TStagingRow> table;

    void BeginRun() override { events_.push_back("BeginRun"); }
    std::optional<int32_t> FindPrueflingNr(const QString& Barcode) override {
        lookedUp.push_back(Barcode);
        // nullopt comes only from lookupFails; an unknown barcode is an ordinary answer of 0.
        if (lookupFails)
            return std::nullopt;
        auto it = devices.find(Barcode);
        return it == devices.end() ? 0 : it->second;
    }
    bool Append(const TStagingRow& Row) override {
        events_.push_back("Append " + std::to_string(Row.LfdNr));
        // The throw comes before the refusal check, so throwOnAppend wins over refuseAppendAt.
        if (throwOnAppend)
            throw std::runtime_error("disk full");
        // A refused row is never pushed into held, so no later Commit can store it.
        if (Row.LfdNr == refuseAppendAt)
            return false;
        held.push_back(Row);
        return true;
    }
    bool Commit(QString& Reason) override {
        events_.push_back("Commit");
        if (!commitResult) {
            Reason = QStringLiteral("Der Datenträger ist voll.");
            return false;
        }
        table.insert(table.end(), held.begin(), held.end());
        held.clear();
        return true;
    }
    void EndRun() override {
        events_.push_back("EndRun");
        // The throw skips held.clear(), so in this case the held rows stay in the list.
        if (!endRunFailure.isEmpty())
            throw platform::EUserError(endRunFailure);
        held.clear();
    }
    QString endRunFailure; // what EndRun throws, as a list closed for lack of reading says

private:
    Events& events_;
};

class FakeView : public IRetrievalView {
public:
    // -1 means SetProgressMax was never called.
    int progressMax = -1;
    std::vector<int> positions;
    std::vector<QString> messages;
    int buttonRules = 0;

    void SetProgressMax(int Max) override { progressMax = Max; }
    void SetProgressPosition(int Position) override { positions.push_back(Position); }
    void ShowMessage(const QString& Text) override { messages.push_back(Text); }
    // Counts UpdateButtons calls. The tests expect one call per outer Run, including runs that end
    // early.
    void UpdateButtons() override { ++buttonRules; }
};

// Builds a record whose barcode is the decimal 1000+n, so Record(2) carries "1002". Its values
// differ per n, and GrwSchnellabschaltung is negative, so the signed decoding is checked too.
StoredTestRecord Record(int n) {
    TStoredTestValues v;
    v.Barcode = std::to_string(1000 + n);
    v.Klasse = 1;
    v.Messablauf = 0x40;
    v.Schutzleiterwid = static_cast<int16_t>(100 + n);
    v.GrwSchnellabschaltung = static_cast<int16_t>(-n);
    return EncodeStoredRecord(v);
}

class RecordRetrievalTest : public ::testing::Test {
protected:
    // Every message a run shows tells of a failure, and the program log keeps it as one line.
    void TearDown() override {
        // Puts the previous log sink back before the check, so no later test logs into this
        // fixture's vector.
        platform::setLogSink(logBefore);
        for (const QString& m : view.messages) {
            // Newlines become spaces, so a two-line message such as the failed-commit text has to
            // appear as one log line with the "Fehlermeldung: " prefix.
            const std::string line =
                "Fehlermeldung: " + QString(m).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString();
            // Exactly one match: a message that was logged twice or not at all fails the test.
            EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
        }
    }

    std::vector<std::string> log;
    // Installs the capturing sink when the fixture is built and keeps the sink it replaces. log is
    // declared first, so it exists before anything can be logged.
    platform::LogSink logBefore =
        platform::setLogSink([this](const std::string& text) { log.push_back(text); });
    // A tester with stored records; what it is asked and what the table is given, in one order.
    FakeTesterLink tester;
    // An alias for the tester's list, so tester requests and staging calls land in one sequence.
    // It must be declared after tester and before staging, which takes it.
    Events& events = tester.events;
    FakeStaging staging{events};
    FakeView view;
    TExchangeGate& gate = tester.gate; // the link's, as in the program
    // Declared last because it holds references to tester, staging and view.
    TRecordRetrieval retrieval{tester, staging, view};

    // Pushes Record(1) to Record(n), so record i is expected to become the row with LfdNr i.
    void Store(int n) {
        for (int i = 1; i <= n; ++i)
            tester.records.push_back(Record(i).Part);
    }
    size_t Count(const std::string& name) const { return std::count(events.begin(), events.end(), name); }
};

// The events for one fully read record: the five part requests, the Append with its LfdNr, then
// "S". The acknowledgement follows the append.
Events RecordEvents(int lfdNr) {
    return {"$20", "$21", "$22", "$23", "$24", "Append " + std::to_string(lfdNr), "S"};
}

TEST_F(RecordRetrievalTest, FullRunStoresEveryRecordAndClearsTheTesterAfterTheCommit) {
    Store(3);
    staging.devices[QStringLiteral("1002")] = 17;

    retrieval.Run(Stamp);

    // Expected order: count query, "T", BeginRun, 3×7 record events, then Commit, "C" and EndRun.
    // The tester is cleared only after the commit succeeded.
    Events want{"$33", "T", "BeginRun"};
    for (int i = 1; i <= 3; ++i) {
        Events r = RecordEvents(i);
        want.insert(want.end(), r.begin(), r.end());
    }
    want.insert(want.end(), {"Commit", "C", "EndRun"});
    EXPECT_EQ(events, want);

    ASSERT_EQ(staging.table.size(), 3u);
    for (int i = 1; i <= 3; ++i) {
        TStagingRow expected = DecodeStoredRecord(Record(i), i, Stamp);
        // Only "1002" is known, so record 2 gets 17 and records 1 and 3 get the 0 of an unknown
        // barcode.
        expected.PrueflingNr = i == 2 ? 17 : 0;
        EXPECT_EQ(staging.table[static_cast<size_t>(i - 1)], expected) << i;
    }
    EXPECT_TRUE(tester.records.empty());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.progressMax, 3);
    // One position after each record, then 0 when the run ends.
    EXPECT_EQ(view.positions, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(view.buttonRules, 1);
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roDone);
    EXPECT_FALSE(retrieval.Running());
}

TEST_F(RecordRetrievalTest, RequestsCarryTheirDataAndTimeouts) {
    Store(1);
    retrieval.Run(Stamp);
    // One record takes nine requests: count, "T", five part reads, "S" and "C".
    ASSERT_EQ(tester.requests.size(), 9u);
    auto check = [&](size_t i, uint8_t sub, const TMsgData& data, uint32_t timeout) {
        EXPECT_EQ(tester.requests[i].sub, sub) << i;
        EXPECT_EQ(tester.requests[i].data, FakeTesterLink::Bytes(data.begin(), data.end())) << i;
        EXPECT_EQ(tester.requests[i].timeout, timeout) << i;
        EXPECT_EQ(tester.requests[i].once, data == "S") << i << ": only \"S\" is never repeated";
    };
    check(0, MsgQueryRecordCount, "", RamMs);
    check(1, MsgEepromFunction, "T", RamMs);
    for (size_t k = 0; k < 5; ++k)
        check(2 + k, static_cast<uint8_t>(MsgReadRecordPart1 + k), "", ReadEepromMs);
    check(7, MsgEepromFunction, "S", ReadEepromMs);
    check(8, MsgEepromFunction, "C", WriteEepromMs);
}

TEST_F(RecordRetrievalTest, CountIsUnsignedLittleEndian) {
    // 0x102 is 258 records, a count that does not fit in one byte. i % 7 repeats barcodes,
    // including Record(0) with "1000"; the last LfdNr equal to 258 shows the rows are numbered
    // 1..count.
    for (int i = 0; i < 0x102; ++i)
        tester.records.push_back(Record(i % 7).Part);
    retrieval.Run(Stamp);
    EXPECT_EQ(view.progressMax, 0x102);
    ASSERT_EQ(staging.table.size(), 0x102u);
    EXPECT_EQ(staging.table.back().LfdNr, 0x102);
}

TEST_F(RecordRetrievalTest, NothingHappensWithoutRecordsOrPort) {
    retrieval.Run(Stamp);
    // With no records only the count is asked: no BeginRun, and progress is never set up.
    EXPECT_EQ(events, Events{"$33"});
    EXPECT_EQ(view.progressMax, -1);
    EXPECT_TRUE(view.positions.empty());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.buttonRules, 1);
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roNoRecords);

    events.clear();
    Store(2);
    // With the port closed nothing is asked at all, yet the buttons are still updated once more.
    tester.connected = false;
    retrieval.Run(Stamp);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.buttonRules, 2);
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roNotConnected);
    EXPECT_EQ(tester.records.size(), 2u);
}

// A tester switched off while the port stays open: the count or "T" gets no answer.
TEST_F(RecordRetrievalTest, ASilentTesterAtTheStartIsToldAndEndsTheConnection) {
    Store(2);
    tester.fails = [](const std::string& name) { return name == "$33"; };
    retrieval.Run(Stamp);
    EXPECT_EQ(events, (Events{"$33", "lost"}));
    EXPECT_TRUE(view.positions.empty());
    EXPECT_EQ(view.messages, std::vector<QString>{ConnectionBrokenText()});
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roBroken);

    events.clear();
    view.messages.clear();
    // Cleared between the two runs so TearDown matches only the second message against the second
    // run's log.
    log.clear();
    tester.fails = [](const std::string& name) { return name == "T"; };
    retrieval.Run(Stamp);
    EXPECT_EQ(events, (Events{"$33", "T", "lost"}));
    EXPECT_EQ(view.messages, std::vector<QString>{ConnectionBrokenText()});
    // When "T" fails, the progress is reset to 0 although no record was read. The outcome differs
    // from a failed count: roStartFailed instead of roBroken.
    EXPECT_EQ(view.positions, std::vector<int>{0});
    EXPECT_EQ(tester.records.size(), 2u);
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roStartFailed);
}

TEST_F(RecordRetrievalTest, SilenceWithinARecordKeepsNoRowAndClearsNothing) {
    Store(10);
    // Record 5 of 10 (index 4) stops answering after its second part.
    tester.fails = [this](const std::string& name) { return tester.currentRecord == 4 && name == "$22"; };
    retrieval.Run(Stamp);

    EXPECT_EQ(view.messages, std::vector<QString>{ConnectionBrokenText()});
    EXPECT_TRUE(staging.table.empty());
    EXPECT_TRUE(staging.held.empty());
    EXPECT_EQ(Count("Commit"), 0u);
    EXPECT_EQ(Count("C"), 0u);
    // Records 1 to 4 were acknowledged with "S" before the fifth went silent, and their rows were
    // still only held.
    EXPECT_EQ(Count("S"), 4u);
    EXPECT_EQ(Count("Append 5"), 0u);
    // Nothing asked after the silence; the connection ends once the cache is dropped.
    EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()), (Events{"$22", "EndRun", "lost"}));
    EXPECT_EQ(tester.records.size(), 10u);
    EXPECT_EQ(view.positions.back(), 0);
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roBroken);
}

TEST_F(RecordRetrievalTest, FailedStepBeforeTheLastRecordEndsTheRun) {
    Store(5);
    // currentRecord is zero-based, so the "S" of the third of five records fails.
    tester.fails = [this](const std::string& name) { return tester.currentRecord == 2 && name == "S"; };
    retrieval.Run(Stamp);

    EXPECT_EQ(view.messages, std::vector<QString>{ConnectionBrokenText()});
    EXPECT_TRUE(staging.table.empty());
    EXPECT_EQ(Count("C"), 0u);
    EXPECT_EQ(Count("Commit"), 0u);
    EXPECT_EQ(Count("$20"), 3u); // record 4 is never read as if it were record 3
    EXPECT_EQ(tester.records.size(), 5u);
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roBroken);

    // A new run fetches all five.
    tester.fails = nullptr;
    view.messages.clear();
    retrieval.Run(Stamp);
    ASSERT_EQ(staging.table.size(), 5u);
    // Nothing was cleared, so the second run reads records 1 to 5 again, with record 4 in its own
    // place.
    EXPECT_EQ(staging.table[3].Barcode, "1004");
    EXPECT_TRUE(tester.records.empty());
}

TEST_F(RecordRetrievalTest, LostStepAfterTheLastRecordIsHarmless) {
    Store(3);
    // Here the "S" of the last record (index 2 of 3) fails. Unlike the previous test, the run
    // still commits and clears, and shows no message.
    tester.fails = [this](const std::string& name) { return tester.currentRecord == 2 && name == "S"; };
    retrieval.Run(Stamp);

    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(staging.table.size(), 3u);
    EXPECT_EQ(Count("C"), 1u);
    EXPECT_EQ(Count("lost"), 0u);
    EXPECT_TRUE(tester.records.empty());
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roDone);
}

TEST_F(RecordRetrievalTest, FailedClearKeepsTheRowsAndSaysSo) {
    Store(4);
    // Rows are already committed when "C" fails, so they stay in the table and the tester keeps
    // its records.
    tester.fails = [](const std::string& name) { return name == "C"; };
    retrieval.Run(Stamp);

    EXPECT_EQ(view.messages, std::vector<QString>{"Die Verbindung zum Gerätetester ist unterbrochen, die "
                                                  "empfangenen Daten wurden nicht gelöscht."});
    EXPECT_EQ(events.back(), "lost");
    EXPECT_EQ(staging.table.size(), 4u);
    EXPECT_EQ(tester.records.size(), 4u);
    EXPECT_EQ(view.positions.back(), 0);
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roNotCleared);
}

TEST_F(RecordRetrievalTest, FailedCommitNeverClearsTheTester) {
    Store(3);
    staging.commitResult = false;
    retrieval.Run(Stamp);

    EXPECT_EQ(Count("Commit"), 1u);
    EXPECT_EQ(Count("C"), 0u);
    EXPECT_TRUE(staging.table.empty());
    // The failure message embeds the Reason that FakeStaging::Commit returns, after the colon.
    EXPECT_EQ(view.messages,
              std::vector<QString>{"Die Datensätze konnten nicht gespeichert werden: Der Datenträger "
                                   "ist voll.\nEs wurde nichts gespeichert; die Datensätze bleiben "
                                   "im Gerätetester."});
    EXPECT_EQ(tester.records.size(), 3u);
    EXPECT_EQ(events.back(), "EndRun"); // the tester answered: the connection stays
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roStoreFailed);
}

// Rows the list could not drop (it closed instead) are told of after what ended the run, in the
// same message.
TEST_F(RecordRetrievalTest, AListThatCouldNotDropTheRowsIsToldOfLast) {
    const QString closed = QStringLiteral("Die Liste bleibt leer.");
    // Makes EndRun throw EUserError with this text. The text is expected after a newline, behind
    // the message of whatever ended the run.
    staging.endRunFailure = closed;
    Store(3);
    staging.commitResult = false;
    retrieval.Run(Stamp);
    EXPECT_EQ(view.messages,
              std::vector<QString>{"Die Datensätze konnten nicht gespeichert werden: Der Datenträger "
                                   "ist voll.\nEs wurde nichts gespeichert; die Datensätze bleiben "
                                   "im Gerätetester.\n" +
                                   closed});

    // In the second run, the first part request of the second record fails, which joins the
    // broken-connection text with the same closing text.
    tester.fails = [this](const std::string& name) { return tester.currentRecord == 1 && name == "$20"; };
    retrieval.Run(Stamp);
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[1], ConnectionBrokenText() + QLatin1Char('\n') + closed);
}

TEST_F(RecordRetrievalTest, RefusedRowEndsTheRunQuietly) {
    Store(3);
    staging.refuseAppendAt = 2;
    retrieval.Run(Stamp);

    const Events tail{"Append 2", "EndRun"};
    ASSERT_GE(events.size(), 2u);
    // No "S" follows the refused Append 2. Row 1 was only held and is dropped, with no message and
    // outcome roStoreFailed.
    EXPECT_EQ(Events(events.end() - 2, events.end()), tail);
    EXPECT_TRUE(staging.table.empty());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(tester.records.size(), 3u);
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roStoreFailed);
}

TEST_F(RecordRetrievalTest, ErrorOfTheTableDoesNotEscapeTheRun) {
    Store(2);
    staging.throwOnAppend = true;
    // The runtime_error thrown by Append must be caught inside Run; the run still reaches EndRun
    // and resets progress and Running.
    EXPECT_NO_THROW(retrieval.Run(Stamp));
    EXPECT_EQ(events.back(), "EndRun");
    EXPECT_EQ(Count("C"), 0u);
    EXPECT_EQ(view.positions.back(), 0);
    EXPECT_EQ(view.buttonRules, 1);
    EXPECT_FALSE(retrieval.Running());
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roStoreFailed);
}

TEST_F(RecordRetrievalTest, EmptyBarcodeIsNotLookedUp) {
    TStoredTestValues empty;
    // A default TStoredTestValues encodes an empty barcode.
    tester.records.push_back(EncodeStoredRecord(empty).Part);
    tester.records.push_back(Record(1).Part);
    // This entry would yield 99 if the empty barcode were looked up, so a PrueflingNr of 0 for row
    // 1 proves no lookup was made.
    staging.devices[QString()] = 99; // a device without barcode must not be found
    staging.devices[QStringLiteral("1001")] = 5;
    retrieval.Run(Stamp);

    EXPECT_EQ(staging.lookedUp, std::vector<QString>{"1001"});
    ASSERT_EQ(staging.table.size(), 2u);
    EXPECT_EQ(staging.table[0].PrueflingNr, 0);
    EXPECT_EQ(staging.table[1].PrueflingNr, 5);
}

TEST_F(RecordRetrievalTest, FailedLookupEndsTheRunLikeAFailedRow) {
    Store(2);
    staging.lookupFails = true;
    retrieval.Run(Stamp);
    // A nullopt lookup stops the run before the first Append.
    EXPECT_EQ(Count("Append 1"), 0u);
    EXPECT_EQ(Count("C"), 0u);
    EXPECT_TRUE(staging.table.empty());
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roStoreFailed);
}

TEST_F(RecordRetrievalTest, SecondClickDuringARunDoesNothing) {
    Store(2);
    bool sawRunning = false;
    // Fires while the first request waits. It clears itself, so exactly one nested Run is tried,
    // and that call must return without asking anything or updating the buttons.
    tester.whileWaiting = [&](const FakeTesterLink::Request&) {
        sawRunning = sawRunning || retrieval.Running();
        tester.whileWaiting = nullptr;
        retrieval.Run(Stamp);
    };
    retrieval.Run(Stamp);
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(Count("$33"), 1u);
    EXPECT_EQ(staging.table.size(), 2u);
    EXPECT_EQ(view.buttonRules, 1);
}

TEST_F(RecordRetrievalTest, OtherExchangeHoldsTheLine) {
    Store(2);
    // Holds the gate for the whole test, so Run must return roBusy without a single request.
    TExchangeGate::TScope other(gate);
    retrieval.Run(Stamp);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(retrieval.LastOutcome(), TRetrievalOutcome::roBusy);
    EXPECT_EQ(view.buttonRules, 1);
}

TEST_F(RecordRetrievalTest, RunHoldsTheExchangeGate) {
    Store(1);
    bool busy = true;
    // Checked on every request; afterwards the gate must be free again.
    tester.whileWaiting = [&](const FakeTesterLink::Request&) { busy = busy && gate.Busy(); };
    retrieval.Run(Stamp);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(gate.Busy());
}

} // namespace
