/*
 * Exercises the staging-table helpers on a fresh SQLite file per test: rows go in through
 * TStagingQuerySink, which holds them in its query until Commit writes them to "Uebernah.db", and
 * the Find and Taken helpers look devices up in "Prueflng.db". Other helpers then act on the
 * staged rows: walking and rematching barcodes, assigning a device by hand, and taking assigned
 * rows over into "Pruefung.db". Program gives a second connection, list and test query on the same
 * file. The last tests use it to check that stale lists and mixed orders of actions neither double
 * nor lose a test.
 */
#include "records/StagingTable.h"

#include "platform/database.h"
#include "platform/query.h"
#include "records/ProgramDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>

using platform::Database;
using platform::TQuery;

namespace {

class StagingTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<Database>(dir.filePath(QStringLiteral("Pruefdaten.sqlite")),
                                        ProgramDatabaseSchema());
        Database::SetCurrent(db.get());
    }
    void TearDown() override {
        Database::SetCurrent(nullptr);
        db.reset();
    }

    // Reads the first row's column named N, so every query passed in aliases its value as N.
    int32_t scalar(const QString& sql) {
        TQuery q(nullptr, db.get());
        q.SQLAdd(sql);
        q.Open();
        return q.FieldByName(QStringLiteral("N")).AsInteger();
    }
    // Appends a device through a live query. It returns the PrueflingNr the database assigned on
    // Post.
    int32_t addDevice(int32_t kunde, const QString& barcode) {
        TQuery q(nullptr, db.get());
        q.SQLAdd(QStringLiteral("select * from \"Prueflng.db\""));
        q.SetRequestLive(true);
        q.Open();
        q.Append();
        q.FieldByName(QStringLiteral("KundenNr")).SetAsInteger(kunde);
        q.FieldByName(QStringLiteral("Barcode")).SetAsString(barcode);
        q.Post();
        return q.FieldByName(QStringLiteral("PrueflingNr")).AsInteger();
    }
    // Every field is filled. Datum, Schutzleiterwid and Notiz depend on lfdNr, so a row can be
    // traced after it is moved. With lfdNr 1 the day is 11 and Schutzleiterwid is 101.
    TStagingRow row(int lfdNr, const QString& barcode, int32_t prueflingNr = 0) {
        TStagingRow r;
        r.LfdNr = lfdNr;
        r.Barcode = barcode;
        r.PrueflingNr = prueflingNr;
        r.Datum = QDate(2024, 3, 10 + lfdNr);
        r.GTSeriennummer = QStringLiteral("1234567890");
        r.Grenzwertflags = 0x05;
        r.Menueflags = 0x46;
        r.Schutzklasse = 2;
        r.Sichtpruef = 1;
        r.Messablauf = 0x40;
        r.Schutzleiterwid = 100 + lfdNr;
        r.Isolationswid = 2500;
        r.Ableitstrom = 31;
        r.SchutzlStromL1N = 40;
        r.SchutzlStromNL1 = -1;
        r.BeruehrungsstromL1N = 5;
        r.BeruehrungsstromNL1 = 6;
        r.GrwSchutzleiterwid = 300;
        r.GrwIsolationswid = 1000;
        r.GrwAbleitstrom = 350;
        r.GrwSchutzleiterstrom = 50;
        r.GrwBeruehrungsstrom = 25;
        r.GrwSchnellabschaltung = 1000;
        r.Pruefungsergebnis = true;
        r.Notiz = QStringLiteral("Notiz %1").arg(lfdNr);
        r.Pruefer = QStringLiteral("Meier");
        return r;
    }
    // Stages rows through the sink as a fetch does.
    void stage(const std::vector<TStagingRow>& rows) {
        TQuery q(nullptr, db.get());
        DefineStagingQuery(q);
        q.Open();
        TStagingQuerySink sink(q);
        sink.BeginRun();
        for (const TStagingRow& r : rows)
            ASSERT_TRUE(sink.Append(r));
        QString reason;
        ASSERT_TRUE(sink.Commit(reason)) << reason.toStdString();
        sink.EndRun();
    }

    QTemporaryDir dir;
    std::unique_ptr<Database> db;
};

TEST_F(StagingTableTest, FindPrueflingNrBindsTheBarcodeAndNeverMatchesAnEmptyOne) {
    // A device with an empty barcode exists, so the last check shows that an empty barcode is
    // never matched even when one is stored.
    addDevice(1, QString());
    const int32_t a = addDevice(1, QStringLiteral("4711"));
    const int32_t quote = addDevice(1, QStringLiteral("12\"3' or 1=1"));
    EXPECT_EQ(FindPrueflingNr(*db, QStringLiteral("4711")), a);
    // The barcode with quotes is found exactly, and a string shaped like a condition matches
    // nothing. Both show that the barcode is passed as a value, not pasted into the SQL.
    EXPECT_EQ(FindPrueflingNr(*db, QStringLiteral("12\"3' or 1=1")), quote);
    EXPECT_EQ(FindPrueflingNr(*db, QStringLiteral("\" or \"\"=\"")), 0);
    EXPECT_EQ(FindPrueflingNr(*db, QStringLiteral("0815")), 0);
    EXPECT_EQ(FindPrueflingNr(*db, QString()), 0);
}

TEST_F(StagingTableTest, BarcodeTakenOnlyForANonEmptyBarcodeOfAnotherDevice) {
    addDevice(1, QString());
    addDevice(1, QStringLiteral("4711"));
    EXPECT_TRUE(PrueflingBarcodeTaken(*db, QStringLiteral("4711")));
    EXPECT_FALSE(PrueflingBarcodeTaken(*db, QStringLiteral("47111")));
    EXPECT_FALSE(PrueflingBarcodeTaken(*db, QString()));
    EXPECT_FALSE(PrueflingBarcodeTaken(*db, QStringLiteral("\" or 1=1 or \"")));
}

TEST_F(StagingTableTest, SinkHoldsRowsBackUntilCommit) {
    TQuery q(nullptr, db.get());
    DefineStagingQuery(q);
    q.Open();
    TStagingQuerySink sink(q);
    sink.BeginRun();
    ASSERT_TRUE(sink.Append(row(1, QStringLiteral("1"))));
    ASSERT_TRUE(sink.Append(row(2, QStringLiteral("2"))));
    // The appended rows are visible in the query while the file still has none.
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) as N from \"Uebernah.db\"")), 0);
    // Ending the run without Commit drops the held-back rows from the query, and the file stays
    // empty.
    sink.EndRun();
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) as N from \"Uebernah.db\"")), 0);
}

TEST_F(StagingTableTest, CommittedRowsHoldEveryField) {
    const int32_t device = addDevice(3, QStringLiteral("77"));
    stage({row(1, QStringLiteral("77"), device), row(2, QStringLiteral("0123456789ABCDEF"))});
    TQuery q(nullptr, db.get());
    DefineStagingQuery(q);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("PrueflingNr")).AsInteger(), device);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Datum")).AsDate(), QDate(2024, 3, 11));
    EXPECT_EQ(q.FieldByName(QStringLiteral("GT-Seriennummer")).AsString(), "1234567890");
    EXPECT_EQ(q.FieldByName(QStringLiteral("SchutzlStromNL1")).AsInteger(), -1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Menueflags")).AsInteger(), 0x46);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("Pruefungsergebnis")).AsBoolean());
    EXPECT_EQ(q.FieldByName(QStringLiteral("Pruefer")).AsString(), "Meier");
    q.Next();
    // The 16-character barcode comes back cut to its first 15 characters. It matches no device, so
    // its PrueflingNr stays 0.
    EXPECT_EQ(q.FieldByName(QStringLiteral("Barcode")).AsString(), "0123456789ABCDE");
    EXPECT_EQ(q.FieldByName(QStringLiteral("PrueflingNr")).AsInteger(), 0);
}

TEST_F(StagingTableTest, WalkRematchesBarcodesAndKeepsRowsWithoutOne) {
    // Row 1 has barcode 77 but no device yet, row 2 has no barcode but device 9 set by hand, and
    // row 3 has barcode 88 with device 5. The device with barcode 77 is added only after staging.
    stage({row(1, QStringLiteral("77")), row(2, QString(), 9), row(3, QStringLiteral("88"), 5)});
    const int32_t device = addDevice(3, QStringLiteral("77"));
    TQuery q(nullptr, db.get());
    DefineStagingQuery(q);
    // Rematches each row as the cursor lands on it, which is how WalkStagingRows reaches every
    // row.
    q.AfterScroll = [](TQuery& s) { RematchStagingRow(s); };
    q.Open();
    q.Last();
    WalkStagingRows(q);
    EXPECT_EQ(q.FieldByName(QStringLiteral("LfdNr")).AsInteger(), 3); // back on the row it stood on
    auto nr = [&](int lfd) {
        return scalar(
            QStringLiteral("select PrueflingNr as N from \"Uebernah.db\" where LfdNr = %1").arg(lfd));
    };
    EXPECT_EQ(nr(1), device);
    EXPECT_EQ(nr(2), 9);
    EXPECT_EQ(nr(3), 0); // no device carries 88 any more
}

TEST_F(StagingTableTest, TakeOverMovesAssignedRowsWithTheirFields) {
    // Only rows 1, 3 and 5 carry a device (4, 5 and 6), so three rows move and rows 2 and 4 stay
    // with PrueflingNr 0.
    stage({row(1, QStringLiteral("1"), 4), row(2, QStringLiteral("2")), row(3, QStringLiteral("3"), 5),
           row(4, QStringLiteral("4")), row(5, QStringLiteral("5"), 6)});
    // A test number is never reused, even after the test is gone.
    db->Execute(QStringLiteral("insert into \"Pruefung.db\" (PrueflingNr) values (1)"));
    db->Execute(QStringLiteral("delete from \"Pruefung.db\""));
    TQuery staging(nullptr, db.get()), test(nullptr, db.get());
    DefineStagingQuery(staging);
    DefineTestQuery(test);
    staging.Open();
    test.Open();
    EXPECT_EQ(TakeOverAssignedRows(*db, staging, test).Moved, 3);
    EXPECT_EQ(staging.RecordCount(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) as N from \"Uebernah.db\" where PrueflingNr = 0")), 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) as N from \"Uebernah.db\"")), 2);

    TQuery t(nullptr, db.get());
    t.SQLAdd(QStringLiteral("select * from \"Pruefung.db\" order by PruefungsNr"));
    t.Open();
    ASSERT_EQ(t.RecordCount(), 3);
    const int expectedDevice[] = {4, 5, 6};
    const int lfd[] = {1, 3, 5};
    int32_t lastNr = 1;
    for (int i = 0; i < 3; ++i, t.Next()) {
        SCOPED_TRACE(i);
        // Each new PruefungsNr must exceed 1 and the one before it, so none reuses the number
        // taken by the deleted row.
        EXPECT_GT(t.FieldByName(QStringLiteral("PruefungsNr")).AsInteger(), lastNr);
        lastNr = t.FieldByName(QStringLiteral("PruefungsNr")).AsInteger();
        EXPECT_EQ(t.FieldByName(QStringLiteral("PrueflingNr")).AsInteger(), expectedDevice[i]);
        EXPECT_EQ(t.FieldByName(QStringLiteral("Datum")).AsDate(), QDate(2024, 3, 10 + lfd[i]));
        EXPECT_EQ(t.FieldByName(QStringLiteral("Notiz")).AsString(), QStringLiteral("Notiz %1").arg(lfd[i]));
        EXPECT_EQ(t.FieldByName(QStringLiteral("Pruefer")).AsString(), "Meier");
        EXPECT_EQ(t.FieldByName(QStringLiteral("GT-Seriennummer")).AsString(), "1234567890");
        EXPECT_EQ(t.FieldByName(QStringLiteral("Schutzleiterwid")).AsInteger(), 100 + lfd[i]);
        EXPECT_EQ(t.FieldByName(QStringLiteral("SchutzlStromNL1")).AsInteger(), -1);
        EXPECT_EQ(t.FieldByName(QStringLiteral("GrwSchnellabschaltung")).AsInteger(), 1000);
        EXPECT_EQ(t.FieldByName(QStringLiteral("Sichtpruef")).AsInteger(), 1);
        EXPECT_EQ(t.FieldByName(QStringLiteral("Messablauf")).AsInteger(), 0x40);
        EXPECT_EQ(t.FieldByName(QStringLiteral("Grenzwertflags")).AsInteger(), 0x05);
        EXPECT_TRUE(t.FieldByName(QStringLiteral("Pruefungsergebnis")).AsBoolean());
    }
}

TEST_F(StagingTableTest, TakeOverOfNothingAssignedChangesNothing) {
    stage({row(1, QStringLiteral("1")), row(2, QStringLiteral("2"))});
    TQuery staging(nullptr, db.get()), test(nullptr, db.get());
    DefineStagingQuery(staging);
    DefineTestQuery(test);
    staging.Open();
    test.Open();
    // With every PrueflingNr 0, nothing moves and both tables stay as they were.
    EXPECT_EQ(TakeOverAssignedRows(*db, staging, test).Moved, 0);
    EXPECT_EQ(staging.RecordCount(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) as N from \"Pruefung.db\"")), 0);
}

TEST_F(StagingTableTest, ARowWhoseRemovalFailsIsNeitherDoubledNorLost) {
    stage({row(1, QStringLiteral("1"), 4), row(2, QStringLiteral("2"), 5), row(3, QStringLiteral("3"), 6)});
    // The trigger refuses to delete staged row 2, so its move must be undone.
    db->Execute(QStringLiteral("create trigger keep_two before delete on \"Uebernah.db\" when old.LfdNr = 2 "
                               "begin select raise(abort, 'gesperrt'); end"));
    TQuery staging(nullptr, db.get()), test(nullptr, db.get());
    DefineStagingQuery(staging);
    DefineTestQuery(test);
    staging.Open();
    test.Open();
    // Rows 1 and 3 move. Row 2's test row must not stay behind, so no test carries device 5 and
    // only LfdNr 2 is left in the staging table.
    EXPECT_EQ(TakeOverAssignedRows(*db, staging, test).Moved, 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) as N from \"Pruefung.db\"")), 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) as N from \"Pruefung.db\" where PrueflingNr = 5")), 0);
    EXPECT_EQ(scalar(QStringLiteral("select LfdNr as N from \"Uebernah.db\"")), 2);
    EXPECT_EQ(staging.RecordCount(), 1);
    EXPECT_EQ(test.RecordCount(), 2); // the test query holds no row the file lacks
    // A second take-over, once the lock is gone, moves it exactly once.
    db->Execute(QStringLiteral("drop trigger keep_two"));
    // Without the trigger the remaining row moves, and device 5 then appears exactly once.
    EXPECT_EQ(TakeOverAssignedRows(*db, staging, test).Moved, 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) as N from \"Pruefung.db\" where PrueflingNr = 5")), 1);
}

// A second copy of the program on the same file: its own connection, list and test query.
struct Program {
    // With own given, the Program borrows that connection and opens none. Otherwise it opens its
    // own database on path. db is declared before file, so file can bind to the new object.
    Program(const QString& path, Database* own = nullptr)
        : db(own ? nullptr : std::make_unique<Database>(path, ProgramDatabaseSchema())),
          file(own ? *own : *db) {
        DefineStagingQuery(staging);
        DefineTestQuery(test);
        staging.AfterScroll = [](TQuery& q) { RematchStagingRow(q); };
        staging.Open();
    }
    // The test query is open only around the take-over, and the staging list is reopened
    // afterwards so that it shows the file's current rows.
    TTakeOver takeOver() {
        test.Open();
        const TTakeOver result = TakeOverAssignedRows(file, staging, test);
        test.Close();
        // As the dialog does: the list shows the file again.
        staging.Close();
        staging.Open();
        return result;
    }
    std::unique_ptr<Database> db;
    Database& file;
    TQuery staging{nullptr, &file}, test{nullptr, &file};
};

// "alles löschen" in the first program, which then fetches new rows: they get the rowids of the
// rows gone, where the second program's list still shows the old ones.
TEST_F(StagingTableTest, AStaleListNeitherStoresNorTouchesTheRowsThatTookItsPlaces) {
    // Rows 1 and 2 carry devices 4 and 5, and row 3 has none. Both programs open their lists on
    // these three rows.
    stage({row(1, QString(), 4), row(2, QString(), 5), row(3, QString())});
    Program first(dir.filePath(QStringLiteral("Pruefdaten.sqlite")), db.get());
    Program second(dir.filePath(QStringLiteral("Pruefdaten.sqlite")));
    while (first.staging.RecordCount() > 0)
        first.staging.Delete();
    TStagingRow fresh = row(1, QString(), 6);
    fresh.Notiz = QStringLiteral("neu");
    // The fresh rows take the rowids of the deleted ones, with devices 6, 0 and 7, and the first
    // row is marked neu.
    stage({fresh, row(2, QString()), row(3, QString(), 7)});

    second.staging.Last();
    // The second list still shows its old last row, so assigning it is refused with
    // EDatabaseError.
    EXPECT_THROW(AssignStagingRow(second.staging, 8, QString()), platform::EDatabaseError);
    // The second list's two assigned rows are gone from the file, so it moves nothing and reports
    // 2 gone. The fresh rows keep their devices: 6 plus 0 plus 7 gives the sum 13.
    const TTakeOver b = second.takeOver();
    EXPECT_EQ(b.Moved, 0);
    EXPECT_EQ(b.Gone, 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) as N from \"Pruefung.db\"")), 0);
    EXPECT_EQ(scalar(QStringLiteral("select PrueflingNr as N from \"Uebernah.db\" where Notiz = 'neu'")), 6);
    EXPECT_EQ(scalar(QStringLiteral("select sum(PrueflingNr) as N from \"Uebernah.db\"")), 13);
    EXPECT_EQ(second.staging.RecordCount(), 3);
}

// Two programs on one file doing what users do, in any order: every fetched test is once in the
// test table, once in the staging table, or deleted by a user.
TEST_F(StagingTableTest, TwoProgramsInAnyOrderNeitherDoubleNorLoseATest) {
    const QString path = dir.filePath(QStringLiteral("Pruefdaten.sqlite"));
    const int32_t device = addDevice(1, QStringLiteral("77"));
    // Each fetched test carries its own number in Schutzleiterwid.
    const auto holdings = [&] {
        TQuery q(nullptr, db.get());
        q.SQLAdd(
            QStringLiteral("select Schutzleiterwid as Id, count(*) as N from (select Schutzleiterwid from "
                           "\"Pruefung.db\" union all select Schutzleiterwid from \"Uebernah.db\") "
                           "group by Schutzleiterwid"));
        q.Open();
        std::map<int, int> held;
        for (; !q.Eof(); q.Next())
            held[q.FieldByName(QStringLiteral("Id")).AsInteger()] =
                q.FieldByName(QStringLiteral("N")).AsInteger();
        return held;
    };
    // Each seed resets both tables and plays 60 random steps on two programs. Actions 1 to 3 do
    // nothing when their condition on the list does not hold.
    for (unsigned seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        db->Execute(QStringLiteral("delete from \"Uebernah.db\"; delete from \"Pruefung.db\""));
        Program a(path, db.get()), b(path);
        Program* programs[] = {&a, &b};
        std::mt19937 rng(seed);
        // Returns a uniform value from 0 to n-1.
        const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        int nextId = 1;
        std::set<int> deleted;
        // A test counts as deleted only if this delete removed a row. Deleting a row the other
        // program already removed or moved then adds nothing.
        const auto deleteCurrent = [&](TQuery& q) {
            const int id = q.FieldByName(QStringLiteral("Schutzleiterwid")).AsInteger();
            q.Delete();
            if (q.RowsAffected() == 1)
                deleted.insert(id);
        };
        for (int step = 0; step < 60; ++step) {
            Program& p = *programs[pick(2)];
            TQuery& q = p.staging;
            const int action = pick(6);
            if (action == 0) {
                q.Close();
                q.Open();
            } else if (action == 1 && q.RecordCount() == 0) {
                TStagingQuerySink sink(q);
                sink.BeginRun();
                for (int i = 1, n = 1 + pick(6); i <= n; ++i) {
                    const int kind = pick(3); // unassigned, matched by its barcode, assigned by hand
                    TStagingRow r = row(i, kind == 1 ? QStringLiteral("77") : QString(),
                                        kind == 1   ? device
                                        : kind == 2 ? 9
                                                    : 0);
                    r.Schutzleiterwid = nextId++;
                    ASSERT_TRUE(sink.Append(r));
                }
                QString reason;
                ASSERT_TRUE(sink.Commit(reason)) << reason.toStdString();
                sink.EndRun();
            } else if (action == 2 && q.RecordCount() > 0) {
                q.First();
                q.MoveBy(pick(q.RecordCount()));
                try {
                    AssignStagingRow(q, pick(2) ? device : 9, pick(2) ? QStringLiteral("77") : QString());
                } catch (const platform::EDatabaseError&) {
                    // the other program changed or removed the row meanwhile
                }
            } else if (action == 3 && q.RecordCount() > 0) {
                q.First();
                q.MoveBy(pick(q.RecordCount()));
                deleteCurrent(q);
            } else if (action == 4) {
                q.First();
                // Delete leaves the cursor on a following row, so deleting repeatedly empties the
                // whole list.
                while (q.RecordCount() > 0)
                    deleteCurrent(q);
            } else if (action == 5) {
                p.takeOver();
            }
            const std::map<int, int> held = holdings();
            for (int id = 1; id < nextId; ++id) {
                const auto it = held.find(id);
                // Each test number must be either held exactly once or deleted once, never both
                // and never neither.
                ASSERT_EQ((it == held.end() ? 0 : it->second) + int(deleted.count(id)), 1)
                    << "test " << id << " after step " << step << ", action " << action;
            }
        }
    }
}

TEST_F(StagingTableTest, AssignByHandSetsDeviceAndItsBarcode) {
    stage({row(1, QStringLiteral("1"))});
    TQuery q(nullptr, db.get());
    DefineStagingQuery(q);
    q.Open();
    // Passing an empty barcode clears the stored "1". coalesce makes a null barcode count as
    // length 0 too.
    AssignStagingRow(q, 12, QString());
    EXPECT_EQ(scalar(QStringLiteral("select PrueflingNr as N from \"Uebernah.db\"")), 12);
    EXPECT_EQ(scalar(QStringLiteral("select length(coalesce(Barcode, '')) as N from \"Uebernah.db\"")), 0);
}

} // namespace
