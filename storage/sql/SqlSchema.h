#pragma once
// The schema objects of one database of a connection, read from its schema table:
// tables, views, indices and triggers with the SQL that made them, and for tables and
// views their columns (declared type, key, nullability, auto increment, collation).
// SQLite's own objects (names "sqlite" plus one character and more) are left out. The
// query names the database as a quoted identifier and the wanted names as quoted
// literals, never spliced in as given. A load that finds nothing fails with result 1
// and a detail saying what was looked for.

#include <cstdint>
#include <string>
#include <vector>

namespace storage {

struct SqlColumnRecord {
    std::string name;
    std::string dataType;  // the declared type
    bool hasDataType = false;
    std::string collation;  // "noCase" or "binary"
    bool primaryKey = false;
    bool allowNull = true;
    bool autoIncrement = false;
};

struct SqlSchemaEntry {
    std::string type;  // "table", "view", "index" or "trigger"
    std::string name;
    std::string sql;
    std::string tableName;
    bool includeColumns = false;
    std::vector<SqlColumnRecord> columns;  // tables and views with columns asked for
};

// The query a schema load runs, and the detail its failure reports when it finds nothing.
struct SqlSchemaQuery {
    std::string text;
    int32_t detailId = -1;
    std::string details;
    std::vector<std::string> detailArguments;
};
SqlSchemaQuery sqlSchemaQuery(const std::string& type, const std::string& name, const std::string& database);

}  // namespace storage
