// Bytes from outside as the text of script SQL (UTF-16 code units, two bytes each,
// little-endian; an odd last byte is dropped), prepared as script SQL on a scratch
// database and stepped a bounded number of times. Whatever the text, the statements the
// connection keeps to itself never run: nothing gets attached, no transaction or
// savepoint is left open, no pragma changes the database's user version, no database
// file is opened (a VACUUM INTO or an ATTACH would open one), and the functions that hand
// out or load code are never called.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sqlite3.h>

#include "storage/sql/SqlDialect.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

constexpr int kUserVersion = 7;

// The default file system with its opens watched: once the scratch database is made, a
// script statement may open temporary files but never a database file.
sqlite3_vfs* fuzzWatchedFiles = nullptr;
sqlite3_vfs fuzzWatchingFiles;
bool fuzzWatching = false;

int fuzzWatchedOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    check(!fuzzWatching || !(flags & SQLITE_OPEN_MAIN_DB));
    return fuzzWatchedFiles->xOpen(fuzzWatchedFiles, name, file, flags, outFlags);
}

void watchFileOpens() {
    fuzzWatchedFiles = sqlite3_vfs_find(nullptr);
    fuzzWatchingFiles = *fuzzWatchedFiles;
    fuzzWatchingFiles.zName = "fuzz-watching";
    fuzzWatchingFiles.xOpen = &fuzzWatchedOpen;
    check(sqlite3_vfs_register(&fuzzWatchingFiles, 1) == SQLITE_OK);
}

int64_t firstInteger(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

sqlite3* scratchDatabase() {
    static sqlite3* db = [] {
        storage::configureSqlLibrary();
        watchFileOpens();
        sqlite3* made = nullptr;
        check(sqlite3_open(":memory:", &made) == SQLITE_OK);
        storage::installSqlBaseAuthorizer(made);
        sqlite3_limit(made, SQLITE_LIMIT_LENGTH, 100000);
        sqlite3_limit(made, SQLITE_LIMIT_SQL_LENGTH, 100000);
        // Long-running statements end after a bounded amount of work.
        sqlite3_progress_handler(
            made, 10000, [](void*) { return 1; }, nullptr);
        check(sqlite3_exec(made,
                           "create table t(a INTEGER PRIMARY KEY, b Date, c Boolean, d ByteArray);"
                           "insert into t values (1, 2455318.5, 1, x'0102'), (2, 'x', 0, null);"
                           "create view v as select a, b from t; pragma user_version = 7;",
                           nullptr, nullptr, nullptr) == SQLITE_OK);
        return made;
    }();
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sqlite3* db = scratchDatabase();
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | data[i + 1] << 8));
    fuzzWatching = true;
    sqlite3_stmt* statement = nullptr;
    int kind = -1;
    storage::SqlErrorDetail refusal;
    const int rc = storage::prepareRestricted16(db, text, &statement, &kind, &refusal);
    check(refusal.detailId == -1 || (rc == SQLITE_ERROR && statement == nullptr));
    if (statement) {
        for (int steps = 0; steps < 64 && sqlite3_step(statement) == SQLITE_ROW; ++steps) {
        }
        sqlite3_finalize(statement);
    }
    fuzzWatching = false;
    // What script SQL may not do did not happen.
    check(firstInteger(db, "select count(*) from pragma_database_list where name not in ('main', 'temp')") ==
          0);
    check(sqlite3_get_autocommit(db) != 0);
    check(firstInteger(db, "pragma user_version") == kUserVersion);
    // Tables the script made or changed go, so each input starts from the same state.
    sqlite3_exec(db, "delete from t where a > 2", nullptr, nullptr, nullptr);
    return 0;
}
