/*
 * Runs real SQLite databases through a file layer that encrypts pages, then checks both the raw
 * bytes on disk and what SQL reads back. A test registers a key for a path, opens that path
 * through the layer and prepares the database with its page size before running any SQL. Keys are
 * held by path and not by connection, so they outlast a close and have to be forgotten at the end.
 * The pageformat helpers decode and encode the same pages outside the layer, and a plain in-memory
 * database filled by the same SQL supplies the expected sum.
 */
#include "storage/sql/CodecVfs.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "storage/sql/PageCodec.h"
#include "tests/storage/PageFormatModel.h"

namespace {

using pageformat::Bytes;

// Has to agree with the page_size in kFill. With the 32 reserved bytes taken off, 992 bytes of a
// page are left for SQLite's content.
constexpr uint32_t kPageSize = 1024;
constexpr uint32_t kReserve = 32;
// Each of the 300 rows carries "plain-marker", so a search of the raw file shows whether row text
// got there unencrypted.
constexpr char kFill[] =
    "PRAGMA page_size=1024;"
    "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
    " INSERT INTO t SELECT i, 'plain-marker ' || i || ' of the rows kept here' FROM n;";
// Packs row count and text length into one number: 300 rows with 11292 characters give 30011292.
// The lengths stay under 100000, so they cannot pass for another row.
constexpr char kSumOfRows[] = "SELECT count(*) * 100000 + sum(length(body)) FROM t";

Bytes keyOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The 16-byte form of a key, which the format model works with: a short key is repeated, so
// "abcde" becomes "abcdeabcdeabcdea".
Bytes filled(const Bytes& key) {
    Bytes out(16);
    storage::fillCodecKeyBytes(key.data(), key.size(), out.data());
    return out;
}

// A file that does not exist reads as empty and so holds no text; a check that some text is absent
// needs another one showing that the file has content.
Bytes contentsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool holds(const Bytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The first failure of opening `path` with `key` and summing its rows, or the sum.
struct Outcome {
    int rc;
    sqlite3_int64 sum;
};

class CodecVfsTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/codec-vfs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = std::filesystem::canonical(pattern).string();
        database = base + "/data.db";
        // SQLite takes a null layer name as its default layer, and the keyed tests would then
        // write plain files.
        ASSERT_NE(storage::codecVfsName(), nullptr);
    }
    void TearDown() override {
        // Has to come before the directory is removed, since the paths are taken from the files in
        // it. The main path is forgotten separately because a test may not have created that file.
        for (const auto& entry : std::filesystem::directory_iterator(base))
            storage::forgetDatabaseFileKey(entry.path().c_str());
        storage::forgetDatabaseFileKey(database.c_str());
        std::filesystem::remove_all(base);
    }

    // Opens through the codec layer with the file keyed; a null key opens a plain file
    // through SQLite's own layer.
    int open(const std::string& path, const Bytes* key, sqlite3** db) {
        *db = nullptr;
        const char* vfs = nullptr;
        if (key) {
            // Registered before the open, because the key is tied to the path and there is no
            // connection yet. On failure *db stays null, which sqlite3_close accepts.
            if (int rc = storage::setDatabaseFileKey(path.c_str(), key->data(), key->size())) return rc;
            vfs = storage::codecVfsName();
        }
        int rc = sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs);
        // Comes before any SQL, for new and existing files alike. If it fails the handle stays
        // open, and the caller has to close it.
        if (rc == SQLITE_OK && key) rc = storage::prepareEncryptedDatabase(*db, "main", kPageSize);
        return rc;
    }

    // A failed assertion here leaves just this helper, not the test that called it; the caller's
    // own checks then fail. Closing the connection matters too, since the tests read the file's
    // bytes next.
    void create(const std::string& path, const Bytes& key) {
        sqlite3* db = nullptr;
        ASSERT_EQ(open(path, &key, &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, kFill, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    static Outcome query(sqlite3* db, const char* sql) {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        sqlite3_int64 value = 0;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                value = sqlite3_column_int64(statement, 0);
                // A row is success for the callers, so it is turned into SQLITE_OK; a statement
                // that yields no row keeps its other code.
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(statement);
        // The extended code is reported, so a test that expects plain SQLITE_CORRUPT from a query
        // also requires that no extended bits are set.
        return {rc == SQLITE_OK ? SQLITE_OK : sqlite3_extended_errcode(db), value};
    }

    Outcome sumOfRows(const std::string& path, const Bytes* key) {
        sqlite3* db = nullptr;
        Outcome outcome{open(path, key, &db), 0};
        // SQLite reads little or nothing of a file at open, so a wrong key or damage may show up
        // while preparing or not until this query. Either way it ends in the same rc, with the sum
        // left at 0.
        if (outcome.rc == SQLITE_OK) outcome = query(db, kSumOfRows);
        sqlite3_close(db);
        return outcome;
    }

    std::string base, database;
};

// Worked out from kFill without files or keys, so changing the rows there needs no new constant
// here.
sqlite3_int64 expectedSum() {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, kFill, nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, kSumOfRows, -1, &statement, nullptr);
    sqlite3_step(statement);
    const sqlite3_int64 sum = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return sum;
}

TEST_F(CodecVfsTest, AKeyedDatabaseIsStoredInEncryptedPagesAndReadsBack) {
    const Bytes key = keyOf("0123456789abcdef");
    create(database, key);
    const Bytes file = contentsOf(database);
    ASSERT_GE(file.size(), 4 * kPageSize);
    EXPECT_EQ(file.size() % kPageSize, 0u);
    // Bytes 16 and 17 are the page size in SQLite's header, high byte first: 0x0400 is 1024. Byte
    // 20 is the reserve. These stay readable in the encrypted file.
    EXPECT_EQ(file[16], 0x04);
    EXPECT_EQ(file[17], 0x00);
    EXPECT_EQ(file[20], kReserve);
    // A plain database begins with this text, so its absence shows that page 1 is encrypted as
    // well as the row pages.
    EXPECT_FALSE(holds(file, "SQLite format 3"));
    EXPECT_FALSE(holds(file, "plain-marker"));

    const Outcome reopened = sumOfRows(database, &key);
    EXPECT_EQ(reopened.rc, SQLITE_OK);
    EXPECT_EQ(reopened.sum, expectedSum());
}

TEST_F(CodecVfsTest, PagesSpilledByAFirstLargeTransactionAreEncrypted) {
    // A small cache spills pages of the first transaction before its commit: page 1 must
    // have named the layout by then, or the pages are refused, never written in the clear.
    constexpr char kLargeFirstTransaction[] =
        "PRAGMA cache_size=5; PRAGMA synchronous=OFF; BEGIN;"
        "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
        " INSERT INTO t SELECT i, 'plain-marker ' || i || ' of the rows kept here' FROM n; COMMIT;";
    const Bytes key = keyOf("0123456789abcdef");
    sqlite3* db = nullptr;
    ASSERT_EQ(open(database, &key, &db), SQLITE_OK);
    // About 116 KB of row text passes through a cache of 5 pages, so most of it has to leave the
    // cache before the COMMIT.
    EXPECT_EQ(sqlite3_exec(db, kLargeFirstTransaction, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    EXPECT_EQ(query(db, "SELECT count(*) FROM t").sum, 3000);
    sqlite3_close(db);
    EXPECT_FALSE(holds(contentsOf(database), "plain-marker"));

    const std::string unprepared = base + "/unprepared.db";
    // Repeats the steps of open() by hand but leaves out prepareEncryptedDatabase, so the reserve
    // is set while page 1 has not been written.
    ASSERT_EQ(storage::setDatabaseFileKey(unprepared.c_str(), key.data(), key.size()), SQLITE_OK);
    ASSERT_EQ(sqlite3_open_v2(unprepared.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              storage::codecVfsName()),
              SQLITE_OK);
    // SQLite takes a pointer to an int here and writes the earlier reserve back through it, so a
    // constant cannot be passed.
    int reserve = int(storage::kCodecReserveBytes);
    ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve), SQLITE_OK);
    // The low byte is the primary code, so the check holds for plain SQLITE_IOERR and for its
    // extended forms: 778 & 0xFF is 10.
    EXPECT_EQ(sqlite3_exec(db, kLargeFirstTransaction, nullptr, nullptr, nullptr) & 0xFF, SQLITE_IOERR);
    sqlite3_close(db);
    EXPECT_FALSE(holds(contentsOf(unprepared), "plain-marker"));
}

TEST_F(CodecVfsTest, TheFormatModelReadsItsFilesAndItsFilesOpenHere) {
    // Written here, read by the model: every page authenticates and the plain pages make a
    // database SQLite opens by itself.
    const Bytes key = keyOf("model key bytes!");
    create(database, key);
    Bytes file = contentsOf(database);
    for (uint32_t page = 0; page < file.size() / kPageSize; ++page) {
        Bytes bytes(file.begin() + page * kPageSize, file.begin() + (page + 1) * kPageSize);
        // Pages are numbered from 1 while the loop counts from 0. The call turns the bytes into
        // the plain page in place and returns whether it authenticated. This key is already 16
        // bytes long, so it needs no filling.
        ASSERT_TRUE(pageformat::plainPage(key, bytes, page + 1, kReserve)) << "page " << page + 1;
        std::copy(bytes.begin(), bytes.end(), file.begin() + page * kPageSize);
    }
    const std::string plain = base + "/plain.db";
    writeFile(plain, file);
    // The null key sends the file through SQLite's own layer, so nothing but the model has
    // decrypted it.
    const Outcome read = sumOfRows(plain, nullptr);
    EXPECT_EQ(read.rc, SQLITE_OK);
    EXPECT_EQ(read.sum, expectedSum());

    // Encrypted by the model from a plain database with the reserve: opens here.
    Bytes stored = file;
    Bytes nonce(16);
    for (uint32_t page = 0; page < stored.size() / kPageSize; ++page) {
        // Gives each page its own repeatable nonce: page 0 uses 0 to 15, page 1 uses 31 to 46,
        // with values wrapping at 256.
        for (int i = 0; i < 16; ++i) nonce[i] = uint8_t(page * 31 + i);
        const Bytes bytes(stored.begin() + page * kPageSize, stored.begin() + (page + 1) * kPageSize);
        // The model gets the filled key "otherotherothero", while the opening below passes just
        // the five bytes, so both have to come to the same key.
        const Bytes encrypted =
            pageformat::storedPage(filled(keyOf("other")), bytes, page + 1, kReserve, nonce);
        std::copy(encrypted.begin(), encrypted.end(), stored.begin() + page * kPageSize);
    }
    const std::string modelMade = base + "/model.db";
    writeFile(modelMade, stored);
    const Bytes shortKey = keyOf("other");
    const Outcome opened = sumOfRows(modelMade, &shortKey);
    EXPECT_EQ(opened.rc, SQLITE_OK);
    EXPECT_EQ(opened.sum, expectedSum());
}

TEST_F(CodecVfsTest, KeysOpenAsTheirSixteenByteRepetition) {
    struct Case {
        std::string writtenWith, openedWith;
        int rc;
    };
    // Covers a short key against its repetition, a 20-byte key of which the first 16 bytes count,
    // and keys that differ in one character, which must be refused.
    for (const Case& key :
         {Case{"abcde", "abcdeabcdeabcdea", SQLITE_OK}, Case{"abcde", "abcde", SQLITE_OK},
          Case{"abcde", "abcdf", SQLITE_NOTADB}, Case{"0123456789abcdefGHIJ", "0123456789abcdef", SQLITE_OK},
          Case{"0123456789abcdef", "0123456789abcdeF", SQLITE_NOTADB}}) {
        // Both keys are in the name, so every case gets a new file and no key registered by an
        // earlier one.
        const std::string path = base + "/" + key.writtenWith + "-" + key.openedWith + ".db";
        create(path, keyOf(key.writtenWith));
        const Bytes opening = keyOf(key.openedWith);
        // Registers the opening key for a path that create() has already keyed. It must replace
        // the first one, or the wrong keys would open the file.
        const Outcome outcome = sumOfRows(path, &opening);
        EXPECT_EQ(outcome.rc, key.rc) << key.writtenWith << " opened with " << key.openedWith;
        if (key.rc == SQLITE_OK) {
            EXPECT_EQ(outcome.sum, expectedSum());
        }
    }
}

TEST_F(CodecVfsTest, AnAttachedFileIsKeyedByItsOwnPath) {
    // The main database is plain; the attached one is keyed with 5 bytes and reopens on
    // its own with them and with their 16-byte repetition.
    sqlite3* db = nullptr;
    // Uses the codec layer without registering a key for the main path, which leaves that file
    // plain. An attached file goes through the layer of the connection, so the main database has
    // to be opened this way.
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              storage::codecVfsName()),
              SQLITE_OK);
    const std::string attached = base + "/attached.db";
    const Bytes key = keyOf("fives");
    // The key must be in place before ATTACH opens the file; preparing comes after it, because
    // that needs the schema name "other".
    ASSERT_EQ(storage::setDatabaseFileKey(attached.c_str(), key.data(), key.size()), SQLITE_OK);
    const std::string attach = "CREATE TABLE main_only(x); ATTACH '" + attached + "' AS other;";
    ASSERT_EQ(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    ASSERT_EQ(storage::prepareEncryptedDatabase(db, "other", kPageSize), SQLITE_OK);
    std::string fill = kFill;
    // 14, 16 and 13 are the lengths of the phrases searched for. If kFill no longer contains one
    // of them, find returns npos and replace throws.
    fill.replace(fill.find("CREATE TABLE t"), 14, "CREATE TABLE other.t");
    fill.replace(fill.find("PRAGMA page_size"), 16, "PRAGMA other.page_size");
    fill.replace(fill.find("INSERT INTO t"), 13, "INSERT INTO other.t");
    ASSERT_EQ(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    EXPECT_TRUE(holds(contentsOf(database), "main_only"));
    EXPECT_FALSE(holds(contentsOf(attached), "plain-marker"));
    // The five bytes of "fives" repeated to 16 end in a single "f", and both forms must open the
    // file.
    for (const Bytes& opening : {key, keyOf("fivesfivesfivesf")}) {
        const Outcome outcome = sumOfRows(attached, &opening);
        EXPECT_EQ(outcome.rc, SQLITE_OK);
        EXPECT_EQ(outcome.sum, expectedSum());
    }
}

TEST_F(CodecVfsTest, AFailedPageIsReportedNeverReadAsZeros) {
    // Page 1 holds the schema; the rows sit on later pages. Its clear page size (16) and
    // reserve (20) fields, damaged, name another layout or none.
    const Bytes key = keyOf("0123456789abcdef");
    create(database, key);
    const Bytes original = contentsOf(database);
    struct Case {
        uint32_t page, offset;
        int rc;
    };
    // Page 1 is hit in its first bytes, its body, its clear fields and its reserve; pages 3 and 4
    // in body and reserve. A bad page 1 means the file is no database, a bad later page that it is
    // corrupt.
    for (const Case& flip : {Case{1, 0, SQLITE_NOTADB}, Case{1, 200, SQLITE_NOTADB},
                             Case{1, 16, SQLITE_NOTADB}, Case{1, 20, SQLITE_NOTADB},
                             Case{1, kPageSize - kReserve, SQLITE_NOTADB}, Case{3, 10, SQLITE_CORRUPT},
                             Case{3, kPageSize - 16, SQLITE_CORRUPT}, Case{4, 500, SQLITE_CORRUPT}}) {
        Bytes damaged = original;
        // Flips one bit: page 3, offset 10 is byte 2058 of the file. In the clear fields it turns
        // the page size 0x0400 into 0x2400, no power of two, and the reserve 32 into 0.
        damaged[(flip.page - 1) * kPageSize + flip.offset] ^= 0x20;
        const std::string path = base + "/damaged.db";
        writeFile(path, damaged);
        EXPECT_EQ(sumOfRows(path, &key).rc, flip.rc) << "page " << flip.page << " offset " << flip.offset;
        // The next case writes its own damage to the same path, so the key is dropped in between.
        storage::forgetDatabaseFileKey(path.c_str());
    }
    const Bytes wrong = keyOf("0123456789abcdeX");
    EXPECT_EQ(sumOfRows(database, &wrong).rc, SQLITE_NOTADB);
}

TEST_F(CodecVfsTest, TheJournalHoldsEncryptedPagesThatPlayBack) {
    const Bytes key = keyOf("journal key 0123");
    create(database, key);
    sqlite3* db = nullptr;
    ASSERT_EQ(open(database, &key, &db), SQLITE_OK);
    // A small cache spills changed pages into the file before the commit, so the journal
    // is synced and the file half changed while the transaction is open.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA cache_size=2; BEGIN; UPDATE t SET body = 'changed ' || upper(body);"
                           " INSERT INTO t SELECT id + 1000, body FROM t;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    // Read while the transaction is open, because SQLite deletes the journal when it ends. The
    // size check below makes sure that it holds saved pages and not just a header.
    const Bytes journal = contentsOf(database + "-journal");
    ASSERT_GT(journal.size(), 2 * kPageSize);
    EXPECT_FALSE(holds(journal, "plain-marker"));
    const std::string copy = base + "/copy.db";
    std::filesystem::copy_file(database, copy);
    // SQLite looks for a journal under the database's name plus "-journal", so the copy needs its
    // journal renamed to match.
    std::filesystem::copy_file(database + "-journal", copy + "-journal");
    EXPECT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    // The same data is recovered in two ways: here by the connection that made the changes,
    // further down by a new one that finds the journal.
    EXPECT_EQ(query(db, kSumOfRows).sum, expectedSum());
    sqlite3_close(db);

    // The copy is a crash in the middle of the transaction: its hot journal plays back.
    const Outcome recovered = sumOfRows(copy, &key);
    EXPECT_EQ(recovered.rc, SQLITE_OK);
    EXPECT_EQ(recovered.sum, expectedSum());
    // SQLite removes a journal once it has been played back, so its absence shows that recovery
    // ran to the end.
    EXPECT_FALSE(std::filesystem::exists(copy + "-journal"));
}

TEST_F(CodecVfsTest, AKeyedDatabaseGetsNoWriteAheadLog) {
    // Log frames would hold plain pages: the log is not offered, and under exclusive
    // locking, where SQLite needs no shared memory for it, the log file cannot be opened.
    const Bytes key = keyOf("0123456789abcdef");
    create(database, key);
    sqlite3* db = nullptr;
    ASSERT_EQ(open(database, &key, &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "delete");
    sqlite3_finalize(statement);

    ASSERT_EQ(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(db, "INSERT INTO t(body) VALUES ('plain-marker in a log')", nullptr, nullptr, nullptr),
        SQLITE_CANTOPEN);
    sqlite3_close(db);
    // The failed insert must leave no log file behind and no row text in the database.
    EXPECT_FALSE(std::filesystem::exists(database + "-wal"));
    EXPECT_FALSE(holds(contentsOf(database), "plain-marker"));
}

}  // namespace
