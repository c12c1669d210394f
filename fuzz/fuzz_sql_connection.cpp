// Bytes from outside as a database file opened by a synchronous connection, as a script
// opens a file it was handed: the open reads page 1 and the schema, then a schema load
// with columns and a query over the schema table run, and the connection closes. Every
// step ends with a report, success or a failure with its code; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/net/ASyncManager.h"
#include "storage/sql/SqlConnection.h"
#include "storage/sql/SqlSchema.h"
#include "storage/sql/SqlStatement.h"

namespace {

using namespace storage;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

class Reports final : public SqlConnectionListener, public SqlStatementListener {
public:
    void sqlSucceeded(const std::string&) override { ++count; }
    void sqlFailed(const SqlFailure& failure) override {
        check(failure.resultCode != 0);
        ++count;
    }
    void sqlRows(const std::vector<SqlColumn>&, const std::vector<SqlRow>&) override {}
    void sqlResult(const SqlResult&) override { ++count; }
    size_t count = 0;
};

const std::string& databasePath() {
    static const std::string path = "/tmp/fuzz-sql-connection-" + std::to_string(getpid()) + ".db";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = databasePath();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) unlink((path + suffix).c_str());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    Zunder::ASyncManager registry;
    Reports reports;
    {
        SqlConnection connection(registry, nullptr, reports);
        SqlOpenRequest request;
        request.path = path;
        request.fileExisted = true;
        request.openFlags = kSqlOpenReadWrite;
        connection.open(std::move(request), SqlConnection::Mode::kSynchronous);
        check(reports.count == 1);
        if (connection.connected()) {
            connection.loadSchema("", "", "main", true);
            SqlStatement query(reports);
            query.setConnection(&connection);
            query.setText(u"select type, name, tbl_name, rootpage, sql from sqlite_master");
            query.execute(-1);
            connection.close();
        }
    }
    return 0;
}
