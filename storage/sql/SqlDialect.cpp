#include "storage/sql/SqlDialect.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <sqlite3.h>

#include "storage/sql/SqlConversions.h"
#include "storage/sql/SqlRewriter.h"

namespace storage {

namespace {

// A null pointer equals nothing, not even another null, so callers can pass the optional strings
// of an authorizer callback straight in.
bool sqlDialectEqualsNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    // At least one string has ended here, so the characters are equal only when both have: "BEGIN"
    // against "BEGINS" compares the terminator with 'S' and fails.
    return *a == *b;
}

// A null text is accepted and never matches, but the prefix itself must not be null. A text
// shorter than the prefix fails at its terminator.
bool sqlDialectStartsNoCase(const char* text, const char* prefix) {
    if (!text) return false;
    for (; *prefix; ++text, ++prefix) {
        if (!*text || std::tolower(static_cast<unsigned char>(*text)) !=
                          std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

// Functions no SQL of the layer's handles may call: the one-argument fts3_tokenizer
// hands out a code pointer, the two-argument one installs one, load_extension loads code.
bool sqlDeniedFunction(const char* name) {
    // SQL function names ignore case, so the comparison must too; otherwise LOAD_EXTENSION would
    // pass.
    return sqlDialectEqualsNoCase(name, "fts3_tokenizer") || sqlDialectEqualsNoCase(name, "load_extension");
}

int sqlBaseAuthorize(void*, int action, const char*, const char* second, const char*, const char*) {
    // For SQLITE_FUNCTION the function's name arrives in the second string, not the first.
    if (action == SQLITE_FUNCTION && sqlDeniedFunction(second)) return SQLITE_DENY;
    return SQLITE_OK;
}

// One refused kind of statement as the caller will see it. The instances are constants with static
// storage, so a pointer to one can be kept while a prepare runs and read afterwards.
struct SqlRefusal {
    int32_t detailId;
    const char* message;
    const char* argument;  // null: none
};

constexpr SqlRefusal kSqlPragmaRefused{2005, "PRAGMA is not allowed in SQL.", nullptr};
constexpr SqlRefusal kSqlAnalyzeRefused{2051, "ANALYZE is not allowed in SQL.", nullptr};
constexpr SqlRefusal kSqlAttachRefused{2053, "ATTACH is not allowed from SQL.", nullptr};
constexpr SqlRefusal kSqlVacuumRefused{2037, "VACUUM is not allowed from SQL.", nullptr};
constexpr SqlRefusal kSqlVirtualTableRefused{2038, "CREATE VIRTUAL TABLE is not allowed in SQL.", nullptr};
constexpr SqlRefusal kSqlBeginRefused{2083, "BEGIN is not allowed in SQL.", nullptr};
constexpr SqlRefusal kSqlCommitRefused{2084, "COMMIT is not allowed in SQL.", nullptr};
constexpr SqlRefusal kSqlRollbackRefused{2085, "ROLLBACK is not allowed in SQL.", nullptr};
constexpr SqlRefusal kSqlSavepointRefused{2506, "SAVEPOINT is not allowed in SQL.", "SAVEPOINT"};
constexpr SqlRefusal kSqlReleaseRefused{2507, "RELEASE is not allowed in SQL.", "RELEASE"};
// Same id and message as the plain ROLLBACK refusal; the difference is the argument, which marks
// the savepoint form (ROLLBACK TO).
constexpr SqlRefusal kSqlRollbackToRefused{2085, "ROLLBACK is not allowed in SQL.", "ROLLBACK"};

// What the restricted authorizer needs and finds out during one prepare. SQLite holds a raw
// pointer to it, so it must live until another authorizer is installed.
struct SqlRestrictedPrepare {
    sqlite3* database = nullptr;
    // The first action code SQLite reports. It stays -1 when the authorizer is never asked, as for
    // text holding nothing but comments; no action code is negative.
    int kind = -1;
    // The first refusal met, null while there is none. A denied function does not set it.
    const SqlRefusal* refusal = nullptr;
};

// A read of a pragma table function, not of a table of the schema that happens to be
// named like one (the schema's tables are found by name, the functions are not).
bool sqlReadsPragmaFunction(sqlite3* database, const char* table, const char* schema) {
    if (!sqlDialectStartsNoCase(table, "pragma_")) return false;
    return sqlite3_table_column_metadata(database, schema, table, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr) != SQLITE_OK;
}

// Maps an authorizer action to its refusal; null means the action is allowed. A new kind of
// statement to refuse is added here, provided SQLite asks the authorizer about it.
const SqlRefusal* sqlRefusalFor(int action, const char* first) {
    switch (action) {
        case SQLITE_PRAGMA:
            return &kSqlPragmaRefused;
        case SQLITE_ANALYZE:
            return &kSqlAnalyzeRefused;
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
            return &kSqlAttachRefused;
        case SQLITE_CREATE_VTABLE:
            return &kSqlVirtualTableRefused;
        case SQLITE_TRANSACTION:
            // SQLite names the operation in the first string. END is reported as COMMIT, so it
            // needs no case of its own, and what is left is ROLLBACK.
            if (sqlDialectEqualsNoCase(first, "BEGIN")) return &kSqlBeginRefused;
            if (sqlDialectEqualsNoCase(first, "COMMIT")) return &kSqlCommitRefused;
            return &kSqlRollbackRefused;
        case SQLITE_SAVEPOINT:
            // For savepoints the operation called "BEGIN" is the SAVEPOINT statement itself;
            // "RELEASE" is RELEASE, and the remaining one is ROLLBACK TO.
            if (sqlDialectEqualsNoCase(first, "BEGIN")) return &kSqlSavepointRefused;
            if (sqlDialectEqualsNoCase(first, "RELEASE")) return &kSqlReleaseRefused;
            return &kSqlRollbackToRefused;
        default:
            return nullptr;
    }
}

int sqlRestrictedAuthorize(void* state, int action, const char* first, const char* second, const char* schema,
                           const char*) {
    auto& prepare = *static_cast<SqlRestrictedPrepare*>(state);
    // Recorded before any check, so a refused statement has its kind too. It is whatever SQLite
    // asks about first, which need not be the code named after the statement.
    if (prepare.kind == -1) prepare.kind = action;
    // Denied without a refusal on record: the prepare then fails with SQLite's own message, which
    // the rule for "not authorized to use function: %" turns into detail 2405.
    if (action == SQLITE_FUNCTION && sqlDeniedFunction(second)) return SQLITE_DENY;
    // The pragma table functions read what the pragmas would.
    if (action == SQLITE_READ && sqlReadsPragmaFunction(prepare.database, first, schema)) {
        // SQLite may ask about several actions in one prepare; the first refusal is kept, so the
        // error reported does not depend on what follows.
        if (!prepare.refusal) prepare.refusal = &kSqlPragmaRefused;
        return SQLITE_DENY;
    }
    if (const SqlRefusal* refusal = sqlRefusalFor(action, first)) {
        if (!prepare.refusal) prepare.refusal = refusal;
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

// VACUUM is prepared without asking the authorizer, so it is recognised by its first
// keyword, behind any EXPLAIN or EXPLAIN QUERY PLAN, comments, spaces, byte-order marks
// (white space to SQLite's tokenizer) and semicolons (SQLite skips the empty statements
// before the first one it compiles).
class SqlKeywordScanner {
public:
    explicit SqlKeywordScanner(const std::u16string& text) : m_text(text) {}

    std::string next() {
        skipSpaceAndComments();
        std::string word;
        // The test for values below 128 must come first: isalnum is defined only for the unsigned
        // char range and EOF, and a UTF-16 unit can be far larger.
        while (m_at < m_text.size() && m_text[m_at] < 128 &&
               (std::isalnum(int(m_text[m_at])) || m_text[m_at] == '_')) {
            word += char(std::toupper(int(m_text[m_at])));
            ++m_at;
        }
        return word;
    }

private:
    void skipSpaceAndComments() {
        while (m_at < m_text.size()) {
            const char16_t c = m_text[m_at];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';' ||
                c == u'\uFEFF') {
                ++m_at;
            } else if (c == '-' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '-') {
                while (m_at < m_text.size() && m_text[m_at] != '\n') ++m_at;
            } else if (c == '/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '*') {
                const size_t end = m_text.find(u"*/", m_at + 2);
                m_at = end == std::u16string::npos ? m_text.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // A reference, not a copy: the text must outlive the scanner.
    const std::u16string& m_text;
    size_t m_at = 0;
};

// Whole words are compared, so "vacuum_log" does not count. "explain query plan vacuum" is read as
// EXPLAIN, QUERY, PLAN, and then VACUUM decides.
bool sqlIsVacuum(const std::u16string& text) {
    SqlKeywordScanner scanner(text);
    std::string word = scanner.next();
    if (word == "EXPLAIN") {
        word = scanner.next();
        if (word == "QUERY") {
            // EXPLAIN QUERY without PLAN is no valid statement, so it is left for SQLite to report
            // as a syntax error.
            if (scanner.next() != "PLAN") return false;
            word = scanner.next();
        }
    }
    return word == "VACUUM";
}

// What the statement rewriter reads of the database, through the layer's own queries
// (never restricted), the table and schema names bound as parameters.
class SqlDatabaseRewriteSource final : public SqlRewriteSource {
public:
    // The handle is borrowed; it must stay open while the source is in use.
    explicit SqlDatabaseRewriteSource(sqlite3* database) : m_database(database) {}

    // Appends the table's ordinary columns, in the order SQLite lists them, with their affinities.
    // False means a view, an unknown table, a failed query or no ordinary column; `columns` may
    // then already hold some entries and should not be used.
    bool tableColumns(const std::u16string& schema, const std::u16string& table,
                      std::vector<SqlTableColumn>& columns) override {
        const std::string schemaName = utf8(schema);
        const std::string tableName = utf8(table);
        // Fails for a view as for a missing table.
        if (sqlite3_table_column_metadata(m_database, schema.empty() ? nullptr : schemaName.c_str(),
                                          tableName.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr) != SQLITE_OK)
            return false;
        // An empty schema means the name was unqualified. The one-argument form then leaves the
        // choice of database to SQLite's own name lookup, the same as in the metadata call above.
        const char* text = schema.empty() ? "select name, type, hidden from pragma_table_xinfo(?1)"
                                          : "select name, type, hidden from pragma_table_xinfo(?1, ?2)";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_database, text, -1, &statement, nullptr) != SQLITE_OK) return false;
        sqlite3_bind_text(statement, 1, tableName.c_str(), -1, SQLITE_TRANSIENT);
        if (!schema.empty()) sqlite3_bind_text(statement, 2, schemaName.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Hidden and generated columns take no value of the statement.
            if (sqlite3_column_int(statement, 2) != 0) continue;
            SqlTableColumn column;
            if (const void* name = sqlite3_column_text16(statement, 0))
                column.name = static_cast<const char16_t*>(name);
            // A column declared without a type gives an empty text here, which becomes 'b'. The
            // pointers from the row are valid only until the next step, so name and affinity are
            // taken now.
            column.affinity =
                declaredTypeAffinity(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
            columns.push_back(std::move(column));
        }
        // The loop ends on an error just as it does after the last row. sqlite3_reset repeats the
        // error of the last step, so a list cut short is not taken for a complete one.
        const bool read = sqlite3_reset(statement) == SQLITE_OK;
        sqlite3_finalize(statement);
        return read && !columns.empty();
    }

    // Returns how many columns the select yields, or -1 when it does not compile, is refused or is
    // empty. It leaves the base authorizer installed, so it must not be called while another
    // restricted prepare is under way on the connection.
    int resultColumnCount(const std::u16string& select) override {
        // Prepared under the restricted authorizer like the statement itself, never run.
        SqlRestrictedPrepare prepare;
        prepare.database = m_database;
        sqlite3_set_authorizer(m_database, &sqlRestrictedAuthorize, &prepare);
        sqlite3_stmt* statement = nullptr;
        const int code = sqlite3_prepare16_v2(m_database, select.c_str(),
                                              int(select.size() * sizeof(char16_t)), &statement, nullptr);
        // `prepare` is a local, so the slot must be given back before returning; later calls would
        // otherwise reach a dead stack frame.
        sqlite3_set_authorizer(m_database, &sqlBaseAuthorize, nullptr);
        const int count = code == SQLITE_OK && statement ? sqlite3_column_count(statement) : -1;
        // Finalizing a null statement does nothing, so the failed prepare needs no branch of its
        // own.
        sqlite3_finalize(statement);
        return count;
    }

private:
    // Names as UTF-8 by SQLite's own conversion.
    std::string utf8(const std::u16string& text) {
        // The text is bound as UTF-16 and read back as UTF-8, so names are converted exactly as
        // SQLite converts them elsewhere. The result is empty if any of the steps fails.
        std::string out;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_database, "select ?1", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_bind_text16(statement, 1, text.data(), int(text.size() * sizeof(char16_t)),
                                SQLITE_STATIC) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            // sqlite3_column_text has to come before sqlite3_column_bytes: it makes the
            // conversion, and the byte count is then that of the UTF-8 form.
            if (const unsigned char* bytes = sqlite3_column_text(statement, 0))
                out.assign(reinterpret_cast<const char*>(bytes), size_t(sqlite3_column_bytes(statement, 0)));
        }
        sqlite3_finalize(statement);
        return out;
    }

    sqlite3* m_database;
};

// The argument list stays empty for most refusals. The SAVEPOINT one gives id 2506, its message
// and the single argument "SAVEPOINT".
SqlErrorDetail sqlRefusalDetail(const SqlRefusal& refusal) {
    SqlErrorDetail detail{refusal.detailId, refusal.message, {}};
    if (refusal.argument) detail.arguments.push_back(refusal.argument);
    return detail;
}

// --- the error details ---------------------------------------------------------------

// How the captured parts of a message become the detail.
enum class SqlDetailShape : uint8_t {
    kPlain,          // every capture is an argument, filled into the layer's text in order
    kQualifiedName,  // one name, split at its dots: "<text>: 'a'", "<text>: 'a.b'", ...
    kUniqueColumns,  // "t.a, t.b": the column names without their table
    kOrdinalLimit,   // ordinal, clause word and limit; the word is not an argument
};

// One translation from an SQLite message to a detail. The shapes other than kPlain rely on how
// many "%" the pattern has: one for kQualifiedName and kUniqueColumns, three for kOrdinalLimit.
struct SqlDetailRule {
    const char* pattern;  // SQLite's message; "%" stands for one captured part
    int32_t detailId;
    const char* text;  // the layer's message; "%" is filled with the parts in order
    SqlDetailShape shape = SqlDetailShape::kPlain;
};

// Order matters, since the first match wins and "%" takes any characters. "too many terms in ORDER
// BY clause" must stand before "too many terms in % BY clause", which would capture ORDER and give
// 2027 instead of 2017. Likewise the three-part "access to %.%.% is prohibited" must precede the
// two-part one, which would split main.t.a into "main" and "t.a". Put a new specific pattern ahead
// of any general one that also fits.
constexpr SqlDetailRule kSqlDetailRules[] = {
    {"parser stack overflow", 2001, "parser stack overflow"},
    {"too many arguments on function %", 2002, "too many arguments on function '%'"},
    {"near \"%\": syntax error", 2003, "near '%': syntax error"},
    {"unrecognized token: \"%\"", 2209, "unrecognized token: '%'"},
    {"statement too long", 2102, "statement too long"},
    {"qualified table names are not allowed on INSERT, UPDATE, and DELETE statements within triggers", 2512,
     "qualified table names are not allowed on INSERT, UPDATE, and DELETE statements within triggers"},
    {"the INDEXED BY clause is not allowed on UPDATE or DELETE statements within triggers", 2513,
     "the INDEXED BY clause is not allowed on UPDATE or DELETE statements within triggers"},
    {"the NOT INDEXED clause is not allowed on UPDATE or DELETE statements within triggers", 2514,
     "the NOT INDEXED clause is not allowed on UPDATE or DELETE statements within triggers"},
    {"no such table: %", 2013, "no such table", SqlDetailShape::kQualifiedName},
    {"no such view: %", 2058, "no such view", SqlDetailShape::kQualifiedName},
    {"no such column: %", 2036, "no such column", SqlDetailShape::kQualifiedName},
    {"ambiguous column name: %", 2093, "ambiguous column name", SqlDetailShape::kQualifiedName},
    {"no such database: %", 2408, "no such database: '%'"},
    {"unknown database %", 2408, "no such database: '%'"},
    {"no such index: %", 2081, "no such index: '%'"},
    {"no such trigger: %", 2034, "no such trigger: '%'"},
    {"no such collation sequence: %", 2067, "no such collation sequence: '%'"},
    {"no such function: %", 2094, "no such function: '%'"},
    {"wrong number of arguments to function %()", 2095, "wrong number of arguments to function '%'"},
    {"misuse of aggregate function %()", 2406, "misuse of aggregate function '%'"},
    {"misuse of aggregate: %()", 2407, "misuse of aggregate: '%'"},
    {"misuse of aliased aggregate %", 2092, "misuse of aliased aggregate '%'"},
    {"not authorized to use function: %", 2405, "not authorized to use function '%'"},
    {"no such module: %", 2501, "no such module: %"},
    {"object name reserved for internal use: %", 2402, "object name reserved for internal use: '%'"},
    {"a NATURAL join may not have an ON or USING clause", 2009,
     "a NATURAL join may not have an ON or USING clause"},
    {"cannot have both ON and USING clauses in the same join", 2010,
     "cannot have both ON and USING clauses in the same join"},
    {"cannot join using column % - column not present in both tables", 2011,
     "cannot join using column '%' - column not present in both tables"},
    {"a JOIN clause is required before %", 2515, "a JOIN clause is required before %"},
    {"no tables specified", 2014, "no tables specified"},
    {"too many columns in result set", 2015, "too many columns in result set"},
    {"too many columns on %", 2015, "too many columns on '%'"},
    {"at most % tables in a join", 2044, "at most % tables in a join"},
    {"only a single result allowed for a SELECT that is part of an expression", 2012,
     "only a single result allowed for a SELECT that is part of an expression"},
    {"% % BY term out of range - should be between 1 and %", 2016,
     "% % BY term out of range - should be between 1 and %", SqlDetailShape::kOrdinalLimit},
    {"too many terms in ORDER BY clause", 2017, "too many terms in ORDER BY clause"},
    {"too many terms in % BY clause", 2027, "too many terms in % BY clause"},
    {"% ORDER BY term does not match any column in the result set", 2019,
     "% ORDER BY term does not match any column in the result set"},
    {"ORDER BY clause should come after % not before", 2020,
     "ORDER BY clause should come after '%' not before"},
    {"LIMIT clause should come after % not before", 2021, "LIMIT clause should come after '%' not before"},
    {"SELECTs to the left and right of % do not have the same number of result columns", 2022,
     "SELECTs to the left and right of '%' do not have the same number of result columns"},
    {"too many terms in compound SELECT", 2026, "too many terms in compound SELECT"},
    {"a GROUP BY clause is required before HAVING", 2023, "a GROUP BY clause is required before HAVING"},
    {"aggregate functions are not allowed in the GROUP BY clause", 2024,
     "aggregate functions are not allowed in the GROUP BY clause"},
    {"DISTINCT aggregates must have exactly one argument", 2025,
     "DISTINCT aggregates must have exactly one argument"},
    {"variable number must be between ?1 and ?%", 2090, "variable number must be between ?1 and ?%"},
    {"too many SQL variables", 2091, "too many SQL variables"},
    {"RAISE() may only be used within a trigger-program", 2099,
     "RAISE() may only be used within a trigger-program"},
    {"temporary table name must be unqualified", 2060, "temporary table name must be unqualified"},
    {"table % already exists", 2061, "table '%' already exists"},
    {"index % already exists", 2062, "index '%' already exists"},
    {"duplicate column name: %", 2064, "column '%' already exists"},
    {"table \"%\" has more than one primary key", 2065, "table '%' has more than one primary key"},
    {"AUTOINCREMENT is only allowed on an INTEGER PRIMARY KEY", 2066,
     "AUTOINCREMENT is only allowed on an INTEGER PRIMARY KEY"},
    {"default value of column [%] is not constant", 2404, "default value of column '%' is not constant"},
    {"parameters are not allowed in views", 2068, "parameters are not allowed in views"},
    {"view % is circularly defined", 2069, "view '%' is circularly defined"},
    {"table % may not be dropped", 2070, "table '%' may not be dropped"},
    {"use DROP VIEW to delete view %", 2071, "use DROP VIEW to delete view '%'"},
    {"use DROP TABLE to delete table %", 2072, "use DROP TABLE to delete table '%'"},
    {"number of columns in foreign key does not match the number of columns in the referenced table", 2074,
     "number of columns in foreign key does not match the number of columns in the referenced table"},
    {"unknown column \"%\" in foreign key definition", 2075, "unknown column '%' in foreign key definition"},
    {"table % may not be indexed", 2076, "table '%' may not be indexed"},
    {"views may not be indexed", 2077, "views may not be indexed"},
    {"virtual tables may not be indexed", 2078, "virtual tables may not be indexed"},
    {"conflicting ON CONFLICT clauses specified", 2080, "conflicting ON CONFLICT clauses specified"},
    {"index associated with UNIQUE or PRIMARY KEY constraint cannot be dropped", 2082,
     "index associated with UNIQUE or PRIMARY KEY constraint cannot be dropped"},
    {"unable to identify the object to be reindexed", 2087, "unable to identify the object to be reindexed"},
    {"subqueries prohibited in CHECK constraints", 2096, "subqueries prohibited in CHECK constraints"},
    {"parameters prohibited in CHECK constraints", 2097, "parameters prohibited in CHECK constraints"},
    {"table % may not be altered", 2045, "table '%' may not be altered"},
    {"virtual tables may not be altered", 2503, "virtual tables may not be altered"},
    {"Cannot add a PRIMARY KEY column", 2046, "Cannot add a PRIMARY KEY column"},
    {"Cannot add a UNIQUE column", 2047, "Cannot add a UNIQUE column"},
    {"Cannot add a NOT NULL column with default value NULL", 2048,
     "Cannot add a NOT NULL column with default value NULL"},
    {"Cannot add a column with non-constant default", 2049, "Cannot add a column with non-constant default"},
    {"Cannot add a column to a view", 2050, "Cannot add a column to a view"},
    {"temporary trigger may not have qualified name", 2028, "temporary trigger may not have qualified name"},
    {"cannot create triggers on virtual tables", 2029, "cannot create triggers on virtual tables"},
    {"trigger % already exists", 2030, "trigger '%' already exists"},
    {"cannot create trigger on system table", 2031, "cannot create trigger on system table"},
    {"cannot create % trigger on view: %", 2032, "cannot create % trigger on view: '%'"},
    {"cannot create INSTEAD OF trigger on table: %", 2033, "cannot create INSTEAD OF trigger on table: '%'"},
    {"vtable constructor failed: %", 2504, "vtable constructor failed: %"},
    {"vtable constructor did not declare schema: %", 2505, "vtable constructor did not declare schema: %"},
    {"table % may not be modified", 2088, "table '%' may not be modified"},
    {"cannot modify % because it is a view", 2089, "cannot modify '%' because it is a view"},
    {"table % has % columns but % values were supplied", 2100,
     "table '%' has % columns but % values were supplied"},
    {"% values for % columns", 2100, "% values for % columns"},
    {"table % has no column named %", 2409, "table '%' has no column named '%'"},
    {"NOT NULL constraint failed: %.%", 2411, "'%.%' may not be NULL"},
    {"UNIQUE constraint failed: %", 2206, "", SqlDetailShape::kUniqueColumns},
    {"string or blob too big", 2307, "string or blob too big"},
    {"could not convert text value to numeric value.", 2300,
     "could not convert text value to numeric value."},
    {"could not convert string value to date", 2301, "could not convert string value to date"},
    {"could not convert floating point value to integer without loss of data.", 2302,
     "could not convert floating point value to integer without loss of data."},
    {"could not convert blob value to ByteArray without loss of data.", 2414,
     "could not convert blob value to ByteArray without loss of data."},
    // A LIMIT, OFFSET or row id that does not hold an integer.
    {"datatype mismatch", 2300, "could not convert text value to numeric value."},
    {"access to %.%.% is prohibited", 2055, "access to '%.%.%' is prohibited"},
    {"access to %.% is prohibited", 2055, "access to '%.%' is prohibited"},
    {"not authorized", 2056, "not authorized"},
    {"database schema is locked: %", 2101, "database schema is locked: '%'"},
    {"database table is locked: %", 2305, "database table is locked: '%'"},
    {"unable to delete/modify collation sequence due to active statements", 2103,
     "unable to delete/modify collation sequence due to active statements"},
    {"database schema has changed", 2107, "database schema has changed"},
    {"out of memory", 2200, "out of memory"},
    {"unable to open a temporary database file for storing temporary tables", 2086,
     "unable to open a temporary database file for storing temporary tables"},
    {"malformed database schema (%)", 2207, "malformed database schema (%)"},
    {"unsupported file format", 2208, "unsupported file format"},
    {"too many attached databases - max %", 2104, "too many attached databases - max %"},
    {"cannot ATTACH database within transaction", 2105, "cannot ATTACH database within transaction"},
    {"database % is already in use", 2106, "database '%' is already in use"},
    {"attached databases must use the same text encoding as main database", 2108,
     "attached databases must use the same text encoding as main database"},
    {"Invalid key value", 2109, "Invalid key value"},
    {"unable to open database: %", 2201, "unable to open database"},
    {"unable to open database", 2201, "unable to open database"},
    {"cannot DETACH database within transaction", 2202, "cannot DETACH database within transaction"},
    {"cannot detach database %", 2203, "cannot detach database: '%'"},
    {"database % is locked", 2204, "database '%' is locked"},
    {"cannot rollback transaction - SQL statements in progress", 2303,
     "cannot rollback transaction - SQL statements in progress"},
    {"cannot commit transaction - SQL statements in progress", 2304,
     "cannot commit transaction - SQL statements in progress"},
    {"no such savepoint: %", 2508, "no such savepoint: '%'"},
    {"cannot start a transaction within a transaction", 2509,
     "cannot start a transaction within a transaction"},
    {"cannot rollback - no transaction is active", 2510, "cannot rollback - no transaction is active"},
    {"cannot commit - no transaction is active", 2511, "cannot commit - no transaction is active"},
};

// Matches `message` against `pattern`, each "%" taking the shortest non-empty run that
// lets the rest match.
bool sqlMatchMessage(const char* pattern, const char* message, std::vector<std::string>& parts) {
    // The whole message has to be used up, so a pattern never matches a mere beginning.
    if (!*pattern) return !*message;
    // At the end of the message the terminator differs from any pattern character, so the
    // recursion cannot step past it.
    if (*pattern != '%') return *pattern == *message && sqlMatchMessage(pattern + 1, message + 1, parts);
    const size_t length = std::strlen(message);
    // Starting at one character keeps a capture from being empty: "no such table: " with no name
    // matches no rule. For "%.%" against "t.a.b" the first part stops at "t", and the second grows
    // until it reaches the end, as "a.b".
    for (size_t take = 1; take <= length; ++take) {
        parts.emplace_back(message, take);
        if (sqlMatchMessage(pattern + 1, message + take, parts)) return true;
        parts.pop_back();  // a failing tail has dropped its own parts
    }
    return false;
}

// Puts the parts in place of the "%" signs from left to right: "'%.%' may not be NULL" with "t"
// and "a" gives "'t.a' may not be NULL". Inserted parts are not scanned again, so a "%" inside a
// name survives, and a "%" with no part left is copied as it stands.
std::string sqlFillDetailText(const char* text, const std::vector<std::string>& parts) {
    std::string out;
    size_t next = 0;
    for (const char* at = text; *at; ++at) {
        if (*at == '%' && next < parts.size()) {
            out += parts[next++];
        } else {
            out += *at;
        }
    }
    return out;
}

// Returns at least one piece, the whole text when the separator does not occur; neighbouring
// separators give empty pieces. The separator must not be empty, or the search would never
// advance.
std::vector<std::string> sqlSplit(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t found = text.find(separator, start);
        // When nothing is found the count is huge, and substr cuts it to the rest of the text.
        pieces.push_back(text.substr(start, found - start));
        if (found == std::string::npos) return pieces;
        start = found + separator.size();
    }
}

// Takes the parts by value, so the plain shape can move them into the detail instead of copying.
SqlErrorDetail sqlShapeDetail(const SqlDetailRule& rule, std::vector<std::string> parts) {
    SqlErrorDetail detail;
    detail.detailId = rule.detailId;
    switch (rule.shape) {
        case SqlDetailShape::kPlain:
            detail.message = sqlFillDetailText(rule.text, parts);
            // The message has to be filled first, because the move leaves `parts` without its
            // strings.
            detail.arguments = std::move(parts);
            break;
        case SqlDetailShape::kQualifiedName: {
            // "no such column: main.t.a" gives the arguments "main", "t" and "a" and the message
            // "no such column: 'main.t.a'". The name is split at each dot, including one that
            // belongs to a quoted name.
            detail.arguments = sqlSplit(parts.front(), ".");
            std::string joined;
            for (const std::string& piece : detail.arguments) joined += (joined.empty() ? "" : ".") + piece;
            detail.message = std::string(rule.text) + ": '" + joined + "'";
            break;
        }
        case SqlDetailShape::kUniqueColumns: {
            for (const std::string& qualified : sqlSplit(parts.front(), ", ")) {
                const size_t dot = qualified.rfind('.');
                // Cuts at the last dot, so just the column's name remains; a piece without a dot
                // is kept whole.
                detail.arguments.push_back(dot == std::string::npos ? qualified : qualified.substr(dot + 1));
            }
            std::string names;
            // The quotes between names are added here and the outer ones below: "t.a, t.b" becomes
            // "columns 'a', 'b' are not unique".
            for (const std::string& name : detail.arguments) names += (names.empty() ? "" : "', '") + name;
            detail.message = detail.arguments.size() > 1 ? "columns '" + names + "' are not unique"
                                                         : "column '" + names + "' is not unique";
            break;
        }
        case SqlDetailShape::kOrdinalLimit:
            detail.message = sqlFillDetailText(rule.text, parts);
            // For "1st ORDER BY term out of range - should be between 1 and 2" the parts are
            // "1st", "ORDER" and "2". The message uses all three, the arguments just "1st" and
            // "2".
            detail.arguments = {parts[0], parts[2]};
            break;
    }
    return detail;
}

// The rules that relate types: the scan over the declared type's text.
char sqlScanDeclaredType(const char* type) {
    // The result for a type in which no known word occurs, such as DECIMAL. It also serves as
    // "nothing found yet" in the tests below, so some words count only while it still holds.
    char affinity = 'c';
    uint32_t window = 0;  // the last four characters, lower case, oldest in the high byte
    auto is = [&](const char* four) {
        return window == (uint32_t(uint8_t(four[0])) << 24 | uint32_t(uint8_t(four[1])) << 16 |
                          uint32_t(uint8_t(four[2])) << 8 | uint32_t(uint8_t(four[3])));
    };
    // Masks off the oldest character, so a three-letter word is found behind anything, and also at
    // the very start, where that byte is still zero.
    auto endsWith3 = [&](const char* three) {
        return (window & 0xffffff) == (uint32_t(uint8_t(three[0])) << 16 | uint32_t(uint8_t(three[1])) << 8 |
                                       uint32_t(uint8_t(three[2])));
    };
    // The words are looked for after each character, so they match anywhere in the type, not just
    // as whole words. "VARCHAR(20)" becomes 'a' at the R and the rest changes nothing.
    for (const char* at = type; *at; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        // Bytes from 128 up are kept as they are, since tolower may treat them differently from
        // one locale to another.
        window = window << 8 | uint32_t(c < 128 ? std::tolower(c) : c);
        if (is("char") || is("clob") || is("text")) {
            // Set whatever was found before, so a text word overrides a weaker one: "DATETEXT" is
            // 'f' after four letters and ends as 'a'.
            affinity = 'a';
        } else if (is("blob")) {
            // Replaces only the default or a real type: "REALBLOB" ends as 'b', but "TEXTBLOB"
            // stays 'a'.
            if (affinity == 'c' || affinity == 'e') affinity = 'b';
        } else if (is("bool")) {
            // Boolean, date and real words give way to anything found earlier, so among them the
            // first one wins: "BOOL DATE" is 'g'. "DATETIME" is 'f'.
            if (affinity == 'c') affinity = 'g';
        } else if (is("date")) {
            if (affinity == 'c') affinity = 'f';
        } else if (is("doub") || is("floa") || is("real")) {
            if (affinity == 'c') affinity = 'e';
        } else if (endsWith3("xml")) {
            // A provisional answer: if the next letter is another L, the "xmll" test turns it into
            // 'B', so "XML" gives 'A' and "XMLLIST" gives 'B'.
            affinity = 'A';
        } else if (is("byte")) {
            affinity = 'i';
        } else if (is("none")) {
            affinity = 'b';
        } else if (is("obje")) {
            affinity = 'h';
        } else if (is("xmll")) {
            affinity = 'B';
        } else if (is("stri")) {
            affinity = 'a';
        } else if (endsWith3("int")) {
            // Ends the scan at once, so "int" beats any other word before or after it. It also
            // matches inside longer words: "POINT" and "INTERVAL" are both 'd'.
            return 'd';
        }
    }
    return affinity;
}

}  // namespace

// Switches off URI file names for the whole process. SQLite accepts the setting only before it is
// initialised, so this belongs ahead of the first open. sqlite3_config is not thread-safe, and
// call_once keeps concurrent callers from running it together.
void configureSqlLibrary() {
    static std::once_flag once;
    // Fails once the library has started; names are made plain on every open anyway.
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_URI, 0); });
}

// SQLite reads a leading "file:" as a URI where URIs are enabled. "file:a.db" becomes
// "./file:a.db", which names the same relative file but no longer has that beginning. Other paths
// are returned unchanged.
std::string sqlPlainFileName(const std::string& path) {
    return sqlDialectStartsNoCase(path.c_str(), "file:") ? "./" + path : path;
}

// Sets up a freshly opened handle, before any SQL is prepared on it. A null handle is ignored, so
// the result of a failed open may be passed in.
void installSqlBaseAuthorizer(sqlite3* database) {
    if (!database) return;
    // This switch governs loading through the C interface; the SQL function load_extension is
    // denied separately by the authorizer.
    sqlite3_db_config(database, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_set_authorizer(database, &sqlBaseAuthorize, nullptr);
    installSqlConversions(database);
}

// Compiles one statement under the restricted rules. `*refusal` is written only when the statement
// is refused, always together with SQLITE_ERROR; for other failures it is left untouched.
// SQLITE_OK can come with a null statement, when the text holds none. `statement`, `kind` and
// `refusal` must not be null.
int prepareRestricted16(sqlite3* database, const std::u16string& text, sqlite3_stmt** statement, int* kind,
                        SqlErrorDetail* refusal, int32_t formatVersion) {
    *statement = nullptr;
    *kind = -1;
    // Decided on the text before rewriting, and before the authorizer is touched, so `*kind`
    // remains -1 for a refused VACUUM.
    if (sqlIsVacuum(text)) {
        *refusal = sqlRefusalDetail(kSqlVacuumRefused);
        return SQLITE_ERROR;
    }
    SqlDatabaseRewriteSource source(database);
    const std::u16string rewritten = rewriteScriptSql(text, formatVersion, source);
    SqlRestrictedPrepare prepare;
    prepare.database = database;
    int code = sqlite3_set_authorizer(database, &sqlRestrictedAuthorize, &prepare);
    if (code == SQLITE_OK) {
        // The length is in bytes, hence the factor. No tail pointer is asked for, so whatever
        // follows the first statement is not compiled here.
        code = sqlite3_prepare16_v2(database, rewritten.c_str(), int(rewritten.size() * sizeof(char16_t)),
                                    statement, nullptr);
    }
    // Done on success and failure alike, as SQLite would otherwise keep a pointer to the local
    // `prepare`. It also means that a statement which SQLite recompiles during a later step, after
    // a schema change, is checked by the base callback.
    sqlite3_set_authorizer(database, &sqlBaseAuthorize, nullptr);
    *kind = prepare.kind;
    // Looked at before the result code, so the caller gets the layer's own detail rather than
    // SQLite's general "not authorized".
    if (prepare.refusal) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
        *refusal = sqlRefusalDetail(*prepare.refusal);
        return SQLITE_ERROR;
    }
    // A denied function fails the prepare with SQLite's "not authorized"; it counts as an
    // error of the statement.
    if (code == SQLITE_AUTH) code = SQLITE_ERROR;
    return code;
}

// Translates an SQLite message into the layer's detail: "no such table: main.t" gives id 2013, the
// message "no such table: 'main.t'" and the arguments "main" and "t". A message no rule fits comes
// back unchanged with id -1 and no arguments.
SqlErrorDetail sqlErrorDetailForMessage(const std::string& message) {
    std::vector<std::string> parts;
    for (const SqlDetailRule& rule : kSqlDetailRules) {
        parts.clear();
        if (sqlMatchMessage(rule.pattern, message.c_str(), parts))
            return sqlShapeDetail(rule, std::move(parts));
    }
    return SqlErrorDetail{-1, message, {}};
}

// A missing or empty type gives 'b', unlike a type that is present but not recognised, which gives
// 'c'.
char declaredTypeAffinity(const char* declaredType) {
    if (!declaredType || !*declaredType) return 'b';
    return sqlScanDeclaredType(declaredType);
}

// Follows a result column back to the table column it comes from, also through views and
// subqueries, and takes the affinity of that column's declared type. It needs an SQLite built with
// column metadata.
char columnAffinity(sqlite3_stmt* statement, int column) {
    const char* databaseName = sqlite3_column_database_name(statement, column);
    const char* tableName = sqlite3_column_table_name(statement, column);
    const char* columnName = sqlite3_column_origin_name(statement, column);
    // SQLite gives no origin for an expression or a literal, so "select a + 1" has no declared
    // type to look at and yields 'b'.
    if (!databaseName || !tableName || !columnName) return 'b';
    const char* declared = nullptr;
    // The lookup also knows the row id: for a table without a column of that name it reports the
    // type INTEGER, which gives 'd'.
    if (sqlite3_table_column_metadata(sqlite3_db_handle(statement), databaseName, tableName, columnName,
                                      &declared, nullptr, nullptr, nullptr, nullptr) != SQLITE_OK)
        return 'b';
    return declaredTypeAffinity(declared);
}

int32_t sqlErrorIdForResultCode(uint32_t resultCode) {
    // The low byte of an extended result code is its primary code. A failed UNIQUE constraint,
    // 2067, is 8 * 256 + 19, so it is treated as 19 and gives 3131.
    switch (resultCode & 0xff) {
        case 1:
            return 3115;
        case 2:
            return 3116;
        case 3:
            return 3117;
        case 4:
            return 3118;
        case 5:
            return 3119;
        case 6:
            return 3120;
        case 7:
            return 3121;
        case 8:
            return 3122;
        // The ids do not run in step with the codes: 8 gives 3122, 10 gives 3128 and 11 goes back
        // to 3123. The table therefore cannot be replaced by adding a fixed offset.
        case 10:
            return 3128;
        case 11:
            return 3123;
        case 13:
            return 3124;
        case 14:
            return 3125;
        case 15:
            return 3126;
        case 16:
            return 3127;
        case 17:
            return 3129;
        case 18:
            return 3130;
        case 19:
            return 3131;
        case 20:
            return 3132;
        case 21:
            return 3133;
        case 22:
            return 3134;
        case 23:
            return 3135;
        case 24:
            return 3136;
        case 25:
            return 3137;
        case 26:
            return 3138;
        case 102:
            return 3143;
        // Codes without an id of their own land here, among them 0 (success), 9 and 12.
        default:
            return -1;
    }
}

// Converts a Gregorian date and time to a Julian day, in whole milliseconds. The fields are not
// range-checked: hour 24 simply gives the next midnight. For 2000-01-01 12:00 the year becomes
// 1999 and the month 13, the terms are 2452653 + 428 + 1 - 13 - 1524.5 = 2451544.5, and the twelve
// hours bring it to 2451545.0.
double julianDayFromFields(const SqlDateFields& fields) {
    int year = fields.year;
    int month = fields.month;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year, where it cannot shift later months.
    if (month <= 2) {
        year--;
        month += 12;
    }
    const int centuries = year / 100;
    // Takes out the century years that are not leap years: 2024 has 20 centuries, so 2 - 20 + 5 =
    // -13. The Gregorian rule is applied to early dates as well.
    const int leapCorrection = 2 - centuries + (centuries / 4);
    // 36525 is the average Julian year of 365.25 days times 100, to stay in integers. The product
    // fits an int for four-digit years: 9999 gives 537465375.
    const int yearDays = 36525 * (year + 4716) / 100;
    // Days before the month, with the uneven month lengths produced by the truncation: March gives
    // 122 and April 153, a difference of 31.
    const int monthDays = 306001 * (month + 1) / 10000;
    // Julian days begin at noon, so a midnight always ends in .5, which is still a whole number of
    // milliseconds.
    int64_t milliseconds = int64_t((yearDays + monthDays + fields.day + leapCorrection - 1524.5) * 86400000);
    const double seconds = fields.seconds + fields.milliseconds / 1000.0;
    // The added 0.5 rounds to the nearest millisecond; plain truncation could turn 30.025 s into
    // 30024 ms when the double lies just below.
    milliseconds +=
        int64_t(fields.hours) * 3600000 + int64_t(fields.minutes) * 60000 + int64_t(seconds * 1000 + 0.5);
    return double(milliseconds) / 86400000.0;
}

// The reverse of julianDayFromFields, rounded to whole milliseconds first. For 2451545.0, z is
// 2451545, b is 2453082, c is 6715, d is 2452653 and e is 14, which gives day 1, month 1, year
// 2000.
SqlDateFields julianDayToFields(double julianDay) {
    const auto milliseconds = int64_t(julianDay * 86400000.0 + 0.5);
    SqlDateFields fields;
    // Half a day is added because Julian days change at noon and calendar days at midnight.
    const int z = int((milliseconds + 43200000) / 86400000);
    int a = int((z - 1867216.25) / 36524.25);
    // Puts back the leap days the Gregorian calendar leaves out, so the steps below can work with
    // plain years of 365.25 days.
    a = z + 1 + a - (a / 4);
    const int b = a + 1524;
    const int c = int((b - 122.1) / 365.25);
    // The mask keeps the product within an int: at most 36525 * 32767 = 1196814675.
    const int d = (36525 * (c & 32767)) / 100;
    const int e = int((b - d) / 30.6001);
    const int monthStart = int(30.6001 * e);
    fields.day = b - d - monthStart;
    // e runs from 4 for March to 13 for December, then 14 and 15 for January and February of the
    // next calendar year, which is why the year below differs by one for those two.
    fields.month = e < 14 ? e - 1 : e - 13;
    fields.year = fields.month > 2 ? c - 4716 : c - 4715;
    // Milliseconds since midnight, with the same half-day shift: 2451545.0 leaves 43200000, which
    // is 12:00.
    const int dayMilliseconds = int((milliseconds + 43200000) % 86400000);
    // Seconds and thousandths from the whole milliseconds: through a fraction in a double,
    // 30.025 s would truncate to 24 thousandths.
    const int minuteMilliseconds = dayMilliseconds % 60000;
    const int dayMinutes = dayMilliseconds / 60000;
    fields.minutes = dayMinutes % 60;
    fields.hours = dayMinutes / 60;
    fields.seconds = minuteMilliseconds / 1000;
    fields.milliseconds = minuteMilliseconds % 1000;
    return fields;
}

// Gives "2000-01-01" for 2451544.5 and "2000-01-01 12:00:00.000" for 2451545.0.
std::string julianDayText(double julianDay) {
    const SqlDateFields f = julianDayToFields(julianDay);
    char text[64];
    // Tested on the rounded fields rather than on the double, so a value less than half a
    // millisecond from midnight is still written as a date alone.
    if (f.hours == 0 && f.minutes == 0 && f.seconds == 0 && f.milliseconds == 0) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.year, f.month, f.day);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", f.year, f.month, f.day,
                      f.hours, f.minutes, f.seconds, f.milliseconds);
    }
    return text;
}

}  // namespace storage
