// Bytes from outside as an encrypted database file, opened with its key through the codec
// file layer. The first byte's bit 0 picks what the rest is:
// - clear: the whole file;
// - set: edits of a small encrypted database made at start-up (three rows, an index, a
//   second page of rows), each a 16-bit offset (big-endian, modulo the file's size) and
//   a byte xored in there, so that the header fields, MACs and nonces are reached.
// Whatever the file holds, opening, checking, reading and changing it ends with an
// SQLite result, never a crash, an overread or a hang; and an unchanged reference file
// must read back whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "storage/sql/CodecVfs.h"

namespace {

constexpr uint8_t kKey[] = "fuzzing key 0123";

void check(bool holds) {
    if (!holds) __builtin_trap();
}

const std::string& databasePath() {
    static const std::string path = "/tmp/fuzz-encrypted-database-" + std::to_string(getpid()) + ".db";
    return path;
}

void writeFile(const std::vector<uint8_t>& bytes) {
    unlink(databasePath().c_str());
    unlink((databasePath() + "-journal").c_str());
    std::ofstream(databasePath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int openKeyed(sqlite3** db) {
    const int rc = sqlite3_open_v2(databasePath().c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   storage::codecVfsName());
    return rc == SQLITE_OK ? storage::prepareEncryptedDatabase(*db, "main", 512) : rc;
}

const std::vector<uint8_t>& referenceFile() {
    static const std::vector<uint8_t> bytes = [] {
        writeFile({});
        sqlite3* db = nullptr;
        check(openKeyed(&db) == SQLITE_OK);
        check(sqlite3_exec(
                  db,
                  "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, blob BLOB);"
                  "CREATE INDEX t_name ON t(name);"
                  "INSERT INTO t VALUES (1, 'one', x'00ff'), (2, 'two', NULL), (3, 'three', zeroblob(600));",
                  nullptr, nullptr, nullptr) == SQLITE_OK);
        sqlite3_close(db);
        std::ifstream file(databasePath(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
    }();
    return bytes;
}

// Runs the statements one after another; the first failure ends the run.
int exercise(sqlite3* db) {
    static const char* const statements[] = {"PRAGMA integrity_check",
                                             "SELECT count(*), sum(length(name)), sum(length(blob)) FROM t",
                                             "SELECT name FROM t WHERE name > 'o' ORDER BY name",
                                             "BEGIN",
                                             "UPDATE t SET name = name || 'x'",
                                             "ROLLBACK",
                                             "INSERT INTO t(name, blob) VALUES ('four', zeroblob(900))"};
    int rows = 0;
    for (const char* sql : statements) {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) ++rows;
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE && rc != SQLITE_OK) return rc;
    }
    return rows > 0 ? SQLITE_OK : SQLITE_ERROR;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    check(storage::codecVfsName() != nullptr);
    check(storage::setDatabaseFileKey(databasePath().c_str(), kKey, 16) == SQLITE_OK);
    check(!referenceFile().empty());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> file;
    const bool edits = data[0] & 1;
    if (edits) {
        file = referenceFile();
        for (size_t at = 1; at + 3 <= size; at += 3)
            file[(size_t(data[at]) << 8 | data[at + 1]) % file.size()] ^= data[at + 2];
    } else {
        file.assign(data + 1, data + size);
    }
    writeFile(file);
    sqlite3* db = nullptr;
    int rc = openKeyed(&db);
    if (rc == SQLITE_OK) rc = exercise(db);
    sqlite3_close(db);
    if (edits && file == referenceFile()) check(rc == SQLITE_OK);
    return 0;
}
