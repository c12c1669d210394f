// Changing the key of an encrypted database: atomic whatever write fails on the way.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "storage/sql/CodecVfs.h"

namespace {

// A file layer over the codec's that fails one chosen write: the next write after
// `rekeyWritesLeft` more have passed.
int rekeyWritesLeft = -1;
// Set when the planted failure is handed out, so that a test can tell it from another error of the
// key change.
bool rekeyWriteFailed = false;

// SQLite allocates the wrapper and the codec's own file object as one block: base comes first so
// that the sqlite3_file pointer can be cast back to the wrapper, and the real file begins directly
// behind it. szOsFile must therefore cover both.
struct RekeyFailingFile {
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* rekeyReal(sqlite3_file* file) {
    return reinterpret_cast<RekeyFailingFile*>(file)->real();
}

int rekeyClose(sqlite3_file* f) {
    const int rc = rekeyReal(f)->pMethods->xClose(rekeyReal(f));
    return rc;
}
int rekeyRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return rekeyReal(f)->pMethods->xRead(rekeyReal(f), b, n, o);
}
// With the counter at 2, two writes pass and the third fails. A negative counter lets everything
// through. The counter is shared by the files opened through this layer, so journal writes count
// as well as database writes.
int rekeyWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    if (rekeyWritesLeft == 0) {
        // Disarmed before the error goes back, so that the writes of the rollback which follows
        // can succeed.
        rekeyWritesLeft = -1;
        rekeyWriteFailed = true;
        return SQLITE_IOERR_WRITE;
    }
    if (rekeyWritesLeft > 0) --rekeyWritesLeft;
    return rekeyReal(f)->pMethods->xWrite(rekeyReal(f), b, n, o);
}
int rekeyTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return rekeyReal(f)->pMethods->xTruncate(rekeyReal(f), size);
}
int rekeySync(sqlite3_file* f, int flags) {
    return rekeyReal(f)->pMethods->xSync(rekeyReal(f), flags);
}
int rekeyFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return rekeyReal(f)->pMethods->xFileSize(rekeyReal(f), size);
}
int rekeyLock(sqlite3_file* f, int level) {
    return rekeyReal(f)->pMethods->xLock(rekeyReal(f), level);
}
int rekeyUnlock(sqlite3_file* f, int level) {
    return rekeyReal(f)->pMethods->xUnlock(rekeyReal(f), level);
}
int rekeyCheckReserved(sqlite3_file* f, int* out) {
    return rekeyReal(f)->pMethods->xCheckReservedLock(rekeyReal(f), out);
}
int rekeyFileControl(sqlite3_file* f, int op, void* arg) {
    return rekeyReal(f)->pMethods->xFileControl(rekeyReal(f), op, arg);
}
int rekeySectorSize(sqlite3_file* f) {
    return rekeyReal(f)->pMethods->xSectorSize(rekeyReal(f));
}
int rekeyDeviceCharacteristics(sqlite3_file* f) {
    return rekeyReal(f)->pMethods->xDeviceCharacteristics(rekeyReal(f));
}

// Version 1 tells SQLite that there are no shared-memory or fetch methods, so the six nulls at the
// end are not called.
const sqlite3_io_methods kRekeyFileMethods = {1,
                                              rekeyClose,
                                              rekeyRead,
                                              rekeyWrite,
                                              rekeyTruncate,
                                              rekeySync,
                                              rekeyFileSize,
                                              rekeyLock,
                                              rekeyUnlock,
                                              rekeyCheckReserved,
                                              rekeyFileControl,
                                              rekeySectorSize,
                                              rekeyDeviceCharacteristics,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr};

int rekeyOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* parent = static_cast<sqlite3_vfs*>(vfs->pAppData);
    auto* wrapped = new (file) RekeyFailingFile{{nullptr}};
    const int rc = parent->xOpen(parent, name, wrapped->real(), flags, outFlags);
    if (rc != SQLITE_OK) {
        // A failed open may still leave methods set, and by SQLite's rule such a file needs
        // xClose. The wrapper's own pMethods is then cleared so that SQLite does not close it a
        // second time.
        if (wrapped->real()->pMethods) wrapped->real()->pMethods->xClose(wrapped->real());
        file->pMethods = nullptr;
        return rc;
    }
    file->pMethods = &kRekeyFileMethods;
    return SQLITE_OK;
}

// Registers the layer once per process, not as the default, and returns its name for
// sqlite3_open_v2, or null when the registration failed.
const char* rekeyFailingVfs() {
    static sqlite3_vfs* made = [] {
        sqlite3_vfs* codec = sqlite3_vfs_find(storage::codecVfsName());
        auto* vfs = new sqlite3_vfs(*codec);
        // Later versions add methods whose copied pointers would be called with this layer's
        // sqlite3_vfs instead of the codec's; version 1 keeps SQLite from calling them.
        vfs->iVersion = 1;
        vfs->szOsFile = int(sizeof(RekeyFailingFile)) + codec->szOsFile;
        vfs->zName = "rekey-failing";
        // This is how rekeyOpen and the forwarding functions find the codec's layer; they pass
        // that pointer on because the codec's functions expect their own sqlite3_vfs.
        vfs->pAppData = codec;
        vfs->pNext = nullptr;
        vfs->xOpen = rekeyOpen;
        // The rest forward to the codec's layer with its own pointer.
        vfs->xDelete = [](sqlite3_vfs* v, const char* n, int s) {
            auto* p = static_cast<sqlite3_vfs*>(v->pAppData);
            return p->xDelete(p, n, s);
        };
        vfs->xAccess = [](sqlite3_vfs* v, const char* n, int f, int* r) {
            auto* p = static_cast<sqlite3_vfs*>(v->pAppData);
            return p->xAccess(p, n, f, r);
        };
        vfs->xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
            auto* p = static_cast<sqlite3_vfs*>(v->pAppData);
            return p->xFullPathname(p, n, size, out);
        };
        vfs->xDlOpen = nullptr;
        vfs->xDlError = nullptr;
        vfs->xDlSym = nullptr;
        vfs->xDlClose = nullptr;
        vfs->xRandomness = [](sqlite3_vfs* v, int n, char* out) {
            auto* p = static_cast<sqlite3_vfs*>(v->pAppData);
            return p->xRandomness(p, n, out);
        };
        vfs->xSleep = [](sqlite3_vfs* v, int us) {
            auto* p = static_cast<sqlite3_vfs*>(v->pAppData);
            return p->xSleep(p, us);
        };
        vfs->xCurrentTime = [](sqlite3_vfs* v, double* now) {
            auto* p = static_cast<sqlite3_vfs*>(v->pAppData);
            return p->xCurrentTime(p, now);
        };
        vfs->xGetLastError = [](sqlite3_vfs* v, int n, char* out) {
            auto* p = static_cast<sqlite3_vfs*>(v->pAppData);
            return p->xGetLastError(p, n, out);
        };
        return sqlite3_vfs_register(vfs, 0) == SQLITE_OK ? vfs : nullptr;
    }();
    return made ? made->zName : nullptr;
}

constexpr char kRekeyFill[] =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
    " INSERT INTO t SELECT i, 'row ' || i || ' of the rows kept here' FROM n;";
// Must equal the bound in the recursive query above. The row texts take about 5,700 bytes, so with
// 1024-byte pages a key change has several pages to write.
constexpr sqlite3_int64 kRekeyRows = 200;

class RekeyTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/rekey-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Keys are registered by path, so the directory's real location is used; a linked /tmp
        // would give the same file two names.
        base = std::filesystem::canonical(pattern).string();
        path = base + "/keyed.db";
        ASSERT_NE(rekeyFailingVfs(), nullptr);
    }
    void TearDown() override {
        // The counter and the registered key outlive the test, so both are reset for the next one.
        rekeyWritesLeft = -1;
        storage::forgetDatabaseFileKey(path.c_str());
        std::filesystem::remove_all(base);
    }

    // The key is registered by path before the file is opened, as neither the open nor the
    // preparation is handed the key. Returns null, with the handle closed, when either step fails;
    // otherwise the caller closes it. A new file gets 1024-byte pages, an existing one passes 0.
    sqlite3* open(const std::string& key, const char* vfs, bool fresh) {
        storage::setDatabaseFileKey(path.c_str(), reinterpret_cast<const uint8_t*>(key.data()), key.size());
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs) !=
                SQLITE_OK ||
            storage::prepareEncryptedDatabase(db, "main", fresh ? 1024 : 0) != SQLITE_OK) {
            sqlite3_close(db);
            return nullptr;
        }
        return db;
    }
    // The rows the file holds read with `key`, or -1 when it does not open with it.
    sqlite3_int64 rowsWith(const std::string& key) {
        // Opens through the codec's layer alone, so a check never uses up or meets the planted
        // failure.
        sqlite3* db = open(key, storage::codecVfsName(), false);
        sqlite3_int64 rows = -1;
        sqlite3_stmt* count = nullptr;
        if (db &&
            sqlite3_prepare_v2(db, "select count(*) from t where body like 'row %'", -1, &count, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        if (db && sqlite3_exec(db, "pragma integrity_check", nullptr, nullptr, nullptr) != SQLITE_OK)
            rows = -2;
        sqlite3_close(db);
        return rows;
    }

    std::string base, path;
};

// Each round plants the failure one write later, until the key change finishes before reaching it.
// If it needed 30 writes, rounds 0 to 29 would fail and round 30 succeed with the counter at 0.
TEST_F(RekeyTest, AFailureAtAnyWriteLeavesTheWholeDatabaseUnderExactlyOneKey) {
    const std::string oldKey = "old-key-16-bytes", newKey = "new-key-16-bytes";
    bool succeeded = false;
    int failedRuns = 0;
    for (int failAt = 0; failAt < 400 && !succeeded; ++failAt) {
        std::filesystem::remove(path);
        sqlite3* db = open(oldKey, storage::codecVfsName(), true);
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(sqlite3_exec(db, kRekeyFill, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        db = open(oldKey, rekeyFailingVfs(), false);
        ASSERT_NE(db, nullptr);
        rekeyWriteFailed = false;
        // Armed after the open, so write 0 is the first one that rekeyDatabase makes.
        rekeyWritesLeft = failAt;
        const int rc =
            storage::rekeyDatabase(db, reinterpret_cast<const uint8_t*>(newKey.data()), newKey.size());
        sqlite3_close(db);
        rekeyWritesLeft = -1;
        succeeded = rc == SQLITE_OK;
        if (!succeeded) {
            ++failedRuns;
            EXPECT_TRUE(rekeyWriteFailed) << failAt;
        }
        // One key must count 200 rows and the other must fail to open the file with -1; a mix of
        // pages under both keys would break one of the two.
        const sqlite3_int64 withOld = rowsWith(oldKey), withNew = rowsWith(newKey);
        EXPECT_EQ(withOld, succeeded ? -1 : kRekeyRows) << "failing write " << failAt << ", result " << rc;
        EXPECT_EQ(withNew, succeeded ? kRekeyRows : -1) << "failing write " << failAt << ", result " << rc;
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(failedRuns, 5);
}

TEST_F(RekeyTest, OnlyAnEncryptedDatabaseOutsideATransactionChangesItsKey) {
    const std::string key = "0123456789abcdef";
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open((base + "/plain.db").c_str(), &plain), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(plain, kRekeyFill, nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(storage::rekeyDatabase(plain, reinterpret_cast<const uint8_t*>(key.data()), key.size()),
              storage::kDatabaseNotEncrypted);
    sqlite3_close(plain);

    sqlite3* db = open(key, storage::codecVfsName(), true);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(sqlite3_exec(db, kRekeyFill, nullptr, nullptr, nullptr), SQLITE_OK);
    // The insert leaves a write transaction open, and that is enough for rekeyDatabase to return
    // SQLITE_BUSY without taking the new key.
    ASSERT_EQ(sqlite3_exec(db, "begin; insert into t(body) values ('x');", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(storage::rekeyDatabase(db, reinterpret_cast<const uint8_t*>("other"), 5), SQLITE_BUSY);
    ASSERT_EQ(sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The refused change left the file under its first key, and the rollback took out the added
    // row.
    EXPECT_EQ(rowsWith(key), kRekeyRows);
}

}  // namespace
