#pragma once
// The SQL that scripts may run and how its failures read.
//
// Script SQL (the text of a statement) is prepared "restricted": statements that would
// bypass the connection's own operations are refused while they are prepared, with a
// detail of their own (PRAGMA, ANALYZE, ATTACH and DETACH, VACUUM in every form, CREATE
// VIRTUAL TABLE, transaction and savepoint control). On every handle the layer opens,
// whatever prepares the SQL, the functions that hand out or install code pointers or
// load code (fts3_tokenizer, load_extension) are denied, and file names are never read
// as URIs, so no name picks another file layer or open mode.
//
// Every SQLite error message maps to a detail: a numbered id, the message in the
// layer's wording and the names or numbers that were filled into it. Column affinities
// follow the declared type with the script language's own types beside SQLite's.

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace storage {

struct SqlErrorDetail {
    int32_t detailId = -1;
    std::string message;
    std::vector<std::string> arguments;
};

// Turns URI file names off for the whole library when it has not started yet.
void configureSqlLibrary();
// The name SQLite opens for a database path: one that would read as a URI ("file:...")
// is made relative to the current directory ("./file:..."), the same file either way.
std::string sqlPlainFileName(const std::string& path);

// Installs the authorizer every handle of the layer keeps between restricted prepares,
// and the storage conversions the rewritten script SQL calls (SqlConversions.h).
void installSqlBaseAuthorizer(sqlite3* database);

// Prepares the first statement of script SQL, rewritten for the dialect (SqlRewriter.h)
// under the connection's format version. `*kind` receives the first authorizer action
// code of the statement (-1 when none was seen). A refused statement gets no program: the
// result is SQLITE_ERROR and `*refusal` holds its detail. Any other failure is SQLite's
// own result (denied functions report SQLITE_ERROR too).
int prepareRestricted16(sqlite3* database, const std::u16string& text, sqlite3_stmt** statement, int* kind,
                        SqlErrorDetail* refusal, int32_t formatVersion = 2800000);

// The detail for SQLite's message of a failure; id -1 and the message unchanged when
// the message is not one the layer numbers.
SqlErrorDetail sqlErrorDetailForMessage(const std::string& message);

// The column affinity codes: 'a' TEXT, 'b' NONE, 'c' NUMERIC, 'd' INTEGER, 'e' REAL,
// 'f' DATE, 'g' BOOLEAN, 'h' OBJECT, 'i' BYTEARRAY, 'A' XML, 'B' XMLLIST.
char declaredTypeAffinity(const char* declaredType);
// The affinity of the table column a result column comes from; 'b' without one.
char columnAffinity(sqlite3_stmt* statement, int column);

// The script error id of an SQLite result code, -1 for codes that have none.
int32_t sqlErrorIdForResultCode(uint32_t resultCode);

// Dates as Julian day numbers, on the proleptic Gregorian calendar without a time zone.
struct SqlDateFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int milliseconds = 0;
};
double julianDayFromFields(const SqlDateFields& fields);
SqlDateFields julianDayToFields(double julianDay);
// "YYYY-MM-DD HH:MM:SS.mmm", or "YYYY-MM-DD" for midnight exactly.
std::string julianDayText(double julianDay);

}  // namespace storage
