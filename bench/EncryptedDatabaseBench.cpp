// An encrypted database against a plain one in the same run: 10,000 inserts in one
// transaction, then, on a fresh connection (so every page is read from the file and
// decrypted), a full scan that sums the rows. The encrypted file goes through the codec
// file layer with 1024-byte pages and a 32-byte reserve; the plain one through SQLite's
// own layer with the same page size. Both run with synchronous=OFF so the ratio shows
// the page work, not the disk's flushes. Before timing, the bench checks that both
// scans give the expected sum and that the encrypted file holds no row text.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/RatioReporter.h"
#include "storage/sql/CodecVfs.h"

namespace {

constexpr int kRows = 10000;
constexpr char kKey[] = "bench key 012345";

std::string scratchDirectory() {
    static const std::string directory = [] {
        char pattern[] = "/tmp/bench-sql-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        return std::string(pattern);
    }();
    return directory;
}

sqlite3* openDatabase(const std::string& path, bool encrypted) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   encrypted ? storage::codecVfsName() : nullptr);
    if (rc != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA page_size=1024;", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        (encrypted && storage::prepareEncryptedDatabase(db, "main", 1024) != SQLITE_OK))
        std::abort();
    return db;
}

void insertRows(sqlite3* db) {
    sqlite3_exec(db, "BEGIN; CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, score REAL);", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(name, score) VALUES (?, ?)", -1, &insert, nullptr);
    char name[48];
    for (int i = 0; i < kRows; ++i) {
        std::snprintf(name, sizeof name, "player row %d of the score table", i);
        sqlite3_bind_text(insert, 1, name, -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 2, i * 0.5);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

double scanRows(sqlite3* db) {
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(db, "SELECT score, length(name) FROM t", -1, &scan, nullptr);
    double sum = 0;
    while (sqlite3_step(scan) == SQLITE_ROW)
        sum += sqlite3_column_double(scan, 0) + sqlite3_column_int(scan, 1);
    sqlite3_finalize(scan);
    return sum;
}

double insertThenScan(bool encrypted) {
    const std::string path = scratchDirectory() + (encrypted ? "/encrypted.db" : "/plain.db");
    std::filesystem::remove(path);
    if (encrypted) storage::setDatabaseFileKey(path.c_str(), reinterpret_cast<const uint8_t*>(kKey), 16);
    sqlite3* db = openDatabase(path, encrypted);
    insertRows(db);
    sqlite3_close(db);
    db = openDatabase(path, encrypted);
    const double sum = scanRows(db);
    sqlite3_close(db);
    return sum;
}

double expectedSum() {
    double sum = 0;
    char name[48];
    for (int i = 0; i < kRows; ++i)
        sum += i * 0.5 + std::snprintf(name, sizeof name, "player row %d of the score table", i);
    return sum;
}

void checkBothAgree() {
    const double expected = expectedSum();
    const double plain = insertThenScan(false), encrypted = insertThenScan(true);
    std::ifstream file(scratchDirectory() + "/encrypted.db", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    const bool hidden = bytes.find("player row") == std::string::npos;
    std::printf(
        "checked: plain scan %.1f, encrypted scan %.1f, expected %.1f; row text hidden in the file: %s\n",
        plain, encrypted, expected, hidden ? "yes" : "no");
    std::fflush(stdout);
    if (plain != expected || encrypted != expected || !hidden) std::abort();
}

void BM_EncryptedInsertAndScan(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(insertThenScan(true));
}
BENCHMARK(BM_EncryptedInsertAndScan)->Unit(benchmark::kMillisecond);

void BM_PlainInsertAndScan(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(insertThenScan(false));
}
BENCHMARK(BM_PlainInsertAndScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    checkBothAgree();
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
    reporter.addPair("10,000 inserts and a full scan, encrypted over plain", "BM_EncryptedInsertAndScan",
                     "BM_PlainInsertAndScan");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(scratchDirectory());
    return 0;
}
