#include "storage/sql/SqlSchema.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <sqlite3.h>

#include "base/jobs/AsyncJobThread.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "storage/sql/SqlConnection.h"
#include "storage/sql/SqlRewriter.h"
#include "storage/sql/SqlWorker.h"

namespace storage {

namespace {

constexpr uint32_t kSqlSchemaAborted = SQLITE_ABORT;
constexpr size_t kSqlSchemaBatchBytes = 5200;
constexpr int32_t kSchemaObjectOfTypeNotFound = 1007;
constexpr int32_t kSchemaObjectNotFound = 1008;
constexpr int32_t kSchemaTypeNotFound = 1009;
constexpr int32_t kSchemaEmpty = 1010;

// SQLite's own objects: "sqlite" and one more character somewhere in the name.
std::string sqlSchemaNotInternal(const char* column) {
    return std::string(column) + " not like '%sqlite_%'";
}

std::string sqlSchemaFormat(const char* format, const std::string& a, const std::string& b = {},
                            const std::string& c = {}) {
    const int length = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str(), c.c_str());
    std::string out(size_t(length > 0 ? length : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, format, a.c_str(), b.c_str(), c.c_str());
    return out;
}

std::string sqlSchemaText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

int64_t sqlSchemaPragmaValue(sqlite3* database, const char* pragma) {
    int64_t value = 0;
    sqlite3_exec(
        database, pragma,
        [](void* out, int columns, char** values, char**) {
            if (columns > 0 && values[0]) *static_cast<int64_t*>(out) = std::strtoll(values[0], nullptr, 10);
            return 1;
        },
        &value, nullptr);
    return value;
}

// The columns of a table or view, by a select of all its columns.
void sqlSchemaLoadColumns(sqlite3* database, const std::string& databaseName, SqlSchemaEntry& entry) {
    const bool view = entry.type == "view";
    if (!view && entry.type != "table") return;
    // Long names ("t.x") would reach the records: plain names while the columns are read.
    const bool fullNames = sqlSchemaPragmaValue(database, "PRAGMA full_column_names") == 1;
    if (fullNames) {
        sqlite3_exec(database, "PRAGMA short_column_names = 1", nullptr, nullptr, nullptr);
        sqlite3_exec(database, "PRAGMA full_column_names = 0", nullptr, nullptr, nullptr);
    }
    // Qualified, so an attached database's table is not read from the main one.
    const std::string text =
        "select * from " + sqlIdentifier(databaseName) + "." + sqlIdentifier(entry.tableName) + ";";
    const auto rowIdTypes = sqlDeclaredRowIdTypes(entry.sql);
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(database, text.c_str(), -1, &select, nullptr) == SQLITE_OK && select) {
        const int count = sqlite3_column_count(select);
        for (int column = 0; column < count; ++column) {
            const char* name = sqlite3_column_name(select, column);
            if (!name) continue;
            SqlColumnRecord record;
            record.name = name;
            record.collation = "binary";
            if (!view) {
                const char* dataType = nullptr;
                const char* collation = nullptr;
                int notNull = 0;
                int primaryKey = 0;
                int autoIncrement = 0;
                if (sqlite3_table_column_metadata(database, databaseName.c_str(), entry.tableName.c_str(),
                                                  name, &dataType, &collation, &notNull, &primaryKey,
                                                  &autoIncrement) != SQLITE_OK)
                    continue;
                record.hasDataType = dataType != nullptr;
                if (dataType) record.dataType = sqlDeclaredTypeAsWritten(dataType);
                // A row id alias the script declared INT or UINT is INTEGER to SQLite.
                for (const auto& [column, written] : rowIdTypes) {
                    if (sqlite3_stricmp(column.c_str(), name) == 0) record.dataType = written;
                }
                // Collation names compare without case: "collate nocase" is NOCASE too.
                if (collation && sqlite3_stricmp(collation, "NOCASE") == 0) record.collation = "noCase";
                record.primaryKey = primaryKey != 0;
                record.allowNull = notNull == 0;
                record.autoIncrement = autoIncrement != 0;
            }
            entry.columns.push_back(std::move(record));
        }
    }
    sqlite3_finalize(select);
    if (fullNames) {
        sqlite3_exec(database, "PRAGMA short_column_names = 0", nullptr, nullptr, nullptr);
        sqlite3_exec(database, "PRAGMA full_column_names = 1", nullptr, nullptr, nullptr);
    }
}

size_t sqlSchemaEntryBytes(const SqlSchemaEntry& entry) {
    return 4 * 12 + entry.name.size() + entry.sql.size() + entry.tableName.size() + entry.type.size();
}

}  // namespace

SqlSchemaQuery sqlSchemaQuery(const std::string& type, const std::string& name, const std::string& database) {
    SqlSchemaQuery query;
    const std::string source =
        database == "temp" ? std::string("sqlite_temp_master") : sqlIdentifier(database) + ".sqlite_master";
    std::string filter;
    if (!type.empty() && !name.empty()) {
        filter = "(name = " + sqlStringLiteral(name) + " or (tbl_name = " + sqlStringLiteral(name) + " and " +
                 sqlSchemaNotInternal("tbl_name") + ")) and type = " + sqlStringLiteral(type);
        query.detailId = kSchemaObjectOfTypeNotFound;
        query.details =
            sqlSchemaFormat("The schema object with name '%s' of type '%s' in database '%s' was not found.",
                            name, type, database);
        query.detailArguments = {name, type, database};
    } else if (!name.empty()) {
        filter = "(name = " + sqlStringLiteral(name) + " or tbl_name = " + sqlStringLiteral(name) + ") and " +
                 sqlSchemaNotInternal("tbl_name") + " and " + sqlSchemaNotInternal("name");
        query.detailId = kSchemaObjectNotFound;
        query.details = sqlSchemaFormat("The schema object with name '%s' in database '%s' was not found.",
                                        name, database);
        query.detailArguments = {name, database};
    } else if (!type.empty()) {
        filter = "type = " + sqlStringLiteral(type) + " and " + sqlSchemaNotInternal("tbl_name") + " and " +
                 sqlSchemaNotInternal("name");
        query.detailId = kSchemaTypeNotFound;
        query.details =
            sqlSchemaFormat("No schema objects with type '%s' in database '%s' were found.", type, database);
        query.detailArguments = {type, database};
    } else {
        filter = sqlSchemaNotInternal("tbl_name") + " and " + sqlSchemaNotInternal("name");
        query.detailId = kSchemaEmpty;
        query.details = sqlSchemaFormat("No schema objects in database '%s' were found.", database);
        query.detailArguments = {database};
    }
    query.text = "select name, sql, tbl_name, type from " + source + " where " + filter + ";";
    return query;
}

// Reads the schema table where the operation runs; an asynchronous run sends the objects
// to the player's thread in batches, ahead of its completion.
class SqlSchemaOperation final : public SqlOperation {
public:
    SqlSchemaOperation(SqlConnection& connection, const std::string& type, const std::string& name,
                       std::string database, bool includeColumns)
        : SqlOperation(connection),
          m_query(sqlSchemaQuery(type, name, database)),
          m_database(std::move(database)),
          m_includeColumns(includeColumns) {
        m_detailId = m_query.detailId;
        m_details = m_query.details;
        m_detailArguments = m_query.detailArguments;
    }

protected:
    void execute(sqlite3* database) override;
    void report(SqlConnection& connection) override {
        if (m_resultCode == SQLITE_DONE) {
            connection.listener().sqlSucceeded("SCHEMA");
        } else {
            connection.listener().sqlFailed(failure("SCHEMA"));
        }
    }

private:
    class RowsMessage;

    bool isCancelled() {
        if (!m_cancelled) m_cancelled = workerCancelPending();
        return m_cancelled;
    }
    void post(bool last);

    SqlSchemaQuery m_query;
    std::string m_database;
    bool m_includeColumns;
    bool m_cancelled = false;
    std::vector<SqlSchemaEntry> m_batch;
    size_t m_batchBytes = 0;
};

class SqlSchemaOperation::RowsMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    RowsMessage(std::string database, std::vector<SqlSchemaEntry> entries, bool last)
        : m_database(std::move(database)), m_entries(std::move(entries)), m_last(last) {}
    void handle(Zunder::NetworkASync* worker) override {
        if (SqlConnection* connection = static_cast<SqlWorker*>(worker)->connection())
            connection->listener().sqlSchemaRows(m_database, m_entries, m_last);
    }

private:
    std::string m_database;
    std::vector<SqlSchemaEntry> m_entries;
    bool m_last;
};

void SqlSchemaOperation::execute(sqlite3* database) {
    if (!requireDatabase(database)) return;
    sqlite3_stmt* query = nullptr;
    const int prepared = sqlite3_prepare_v2(database, m_query.text.c_str(), -1, &query, nullptr);
    if (prepared != SQLITE_OK || !query) {
        sqlite3_finalize(query);
        m_resultCode = uint32_t(prepared == SQLITE_OK ? SQLITE_ERROR : prepared);
        return;
    }
    size_t found = 0;
    while (!isCancelled()) {
        m_resultCode = uint32_t(sqlite3_step(query));
        if (m_resultCode != SQLITE_ROW) break;
        SqlSchemaEntry entry;
        entry.name = sqlSchemaText(query, 0);
        entry.sql = sqlSchemaText(query, 1);
        entry.tableName = sqlSchemaText(query, 2);
        entry.type = sqlSchemaText(query, 3);
        entry.includeColumns = m_includeColumns;
        if (m_includeColumns) sqlSchemaLoadColumns(database, m_database, entry);
        // The columns have read the layer's marks; the script gets its own text.
        entry.sql = sqlSchemaTextAsWritten(entry.sql);
        ++found;
        if (synchronousRun()) {
            std::vector<SqlSchemaEntry> one;
            one.push_back(std::move(entry));
            if (SqlConnection* owner = connection()) owner->listener().sqlSchemaRows(m_database, one, false);
            continue;
        }
        m_batchBytes += sqlSchemaEntryBytes(entry);
        for (const SqlColumnRecord& column : entry.columns) m_batchBytes += 12 + column.name.size();
        m_batch.push_back(std::move(entry));
        if (m_batchBytes >= kSqlSchemaBatchBytes) post(false);
    }
    sqlite3_finalize(query);
    if (isCancelled()) {
        m_resultCode = kSqlSchemaAborted;
        m_collectDetails = false;
        m_details.clear();
        m_detailId = -1;
        m_detailArguments.clear();
        m_batch.clear();
        return;
    }
    if (found == 0) {
        m_resultCode = SQLITE_ERROR;
        m_batch.clear();
        return;
    }
    m_details.clear();
    m_detailId = -1;
    m_detailArguments.clear();
    if (!synchronousRun()) post(true);
}

void SqlSchemaOperation::post(bool last) {
    if (m_jobThread) m_jobThread->postMessage(new RowsMessage(m_database, std::move(m_batch), last));
    m_batch.clear();
    m_batchBytes = 0;
}

void SqlConnection::loadSchema(const std::string& type, const std::string& name, const std::string& database,
                               bool includeColumns) {
    submit(new SqlSchemaOperation(*this, type, name, database, includeColumns));
}

}  // namespace storage
