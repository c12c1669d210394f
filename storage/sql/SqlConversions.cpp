/*
 * Converts values as SQL writes them: one function per affinity letter, plus a cast that wraps a
 * blob in the ByteArray header. `installSqlConversions` registers them on a database handle, and
 * SQLite then calls them while a statement steps. Each answers through its context with the
 * converted value, the value unchanged, or an error that fails the statement. The text conversion
 * also depends on a thread-local list of marked parameters, so a `SqlDateMarkScope` has to be
 * alive on the stepping thread for it to act.
 */
#include "storage/sql/SqlConversions.h"

#include <algorithm>
#include <cmath>

#include <sqlite3.h>

#include "storage/sql/SqlDialect.h"

namespace storage {

namespace {

constexpr unsigned char kByteArrayMarker = 0x0C;
// The header's length field holds (length x 2 + 1) in 29 bits.
constexpr size_t kByteArrayLengthLimit = (size_t(1) << 28) - 1;

constexpr const char* kNotNumeric = "could not convert text value to numeric value.";
constexpr const char* kNotDate = "could not convert string value to date";
constexpr const char* kNotInteger = "could not convert floating point value to integer without loss of data.";
constexpr const char* kByteArrayTooLong = "could not convert blob value to ByteArray without loss of data.";

// Null while no `SqlDateMarkScope` is alive on this thread; real values then pass through the text
// conversion unchanged.
thread_local const std::vector<int>* tDateMarkedParameters = nullptr;

// The code must be set after the message, because `sqlite3_result_error` resets it to
// SQLITE_ERROR.
void sqlConversionFails(sqlite3_context* context, const char* message) {
    sqlite3_result_error(context, message, -1);
    sqlite3_result_error_code(context, SQLITE_MISMATCH);
}

// A real as stored under a numeric affinity: an integral value within 64 bits (and zero,
// negative zero too) is held as an integer.
void sqlStoreReal(sqlite3_context* context, double real, bool integerOnly) {
    if (real == 0) {
        sqlite3_result_int64(context, 0);
    } else if (std::trunc(real) == real && real > -9223372036854775808.0 && real < 9223372036854775808.0) {
        // The range test comes first because casting a double outside the 64-bit range is
        // undefined. 3.0 is stored as 3, while 1e19 falls through to the branches below.
        sqlite3_result_int64(context, sqlite3_int64(real));
    } else if (integerOnly && std::isfinite(real)) {
        // With `integerOnly`, 3.5 fails here, and so does a whole number too large for 64 bits. An
        // infinity isn't finite, so it stays a real.
        sqlConversionFails(context, kNotInteger);
    } else {
        sqlite3_result_double(context, real);
    }
}

// Callers must handle NULL first: here it would reach the default case and fail as not numeric.
// Text "12" gives 12, " 1.5 " gives 1.5, and "12abc" or an empty text fails.
void sqlStoreNumber(sqlite3_context* context, sqlite3_value* value, bool integerOnly) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            sqlite3_result_int64(context, sqlite3_value_int64(value));
            return;
        case SQLITE_FLOAT:
            sqlStoreReal(context, sqlite3_value_double(value), integerOnly);
            return;
        case SQLITE_TEXT: {
            // SQLite's own reading of the text as a number, which accepts only a number
            // in full (surrounding spaces allowed). Integer texts keep every digit.
            sqlite3_value* copy = sqlite3_value_dup(value);
            // The numeric reading converts the value in place, so it works on a copy and leaves
            // the function's argument alone. A null copy means memory ran out.
            if (!copy) {
                sqlite3_result_error_nomem(context);
                return;
            }
            const int type = sqlite3_value_numeric_type(copy);
            if (type == SQLITE_INTEGER) {
                sqlite3_result_int64(context, sqlite3_value_int64(copy));
            } else if (type == SQLITE_FLOAT) {
                sqlStoreReal(context, sqlite3_value_double(copy), integerOnly);
            } else {
                sqlConversionFails(context, kNotNumeric);
            }
            sqlite3_value_free(copy);
            return;
        }
        default:  // a blob
            sqlConversionFails(context, kNotNumeric);
            return;
    }
}

// The Julian day SQLite's date functions read in the text; 0 when they read none.
double sqlJulianDayOfText(sqlite3* database, sqlite3_value* text) {
    sqlite3_stmt* statement = nullptr;
    double day = 0;
    // Binding the text rather than splicing it in keeps quotes harmless. "2000-01-01 12:00" gives
    // 2451545.0; unreadable text makes julianday return NULL, which reads as 0. The statement is
    // finalized on every path, and finalizing a null one does nothing.
    if (sqlite3_prepare_v2(database, "select julianday(?1)", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_bind_value(statement, 1, text) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        day = sqlite3_column_double(statement, 0);
    sqlite3_finalize(statement);
    return day;
}

// The two-argument form carries a parameter index as its second argument. Only a real whose index
// is in the marked list becomes date text; everything else is stored as it came, numbers included.
void sqlStoreText(sqlite3_context* context, int count, sqlite3_value** values) {
    sqlite3_value* value = values[0];
    if (count == 2 && sqlite3_value_type(value) == SQLITE_FLOAT && tDateMarkedParameters) {
        const int index = sqlite3_value_int(values[1]);
        const std::vector<int>& marked = *tDateMarkedParameters;
        if (std::find(marked.begin(), marked.end(), index) != marked.end()) {
            const std::string text = julianDayText(sqlite3_value_double(value));
            sqlite3_result_text(context, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
            return;
        }
    }
    sqlite3_result_value(context, value);
}

void sqlStoreNumeric(sqlite3_context* context, int, sqlite3_value** values) {
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    sqlStoreNumber(context, values[0], false);
}

void sqlStoreInteger(sqlite3_context* context, int, sqlite3_value** values) {
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    sqlStoreNumber(context, values[0], true);
}

// Only text is converted. Numbers, blobs and NULL are stored untouched, so a real that is already
// a Julian day passes straight through.
void sqlStoreDate(sqlite3_context* context, int, sqlite3_value** values) {
    sqlite3_value* value = values[0];
    if (sqlite3_value_type(value) != SQLITE_TEXT) return sqlite3_result_value(context, value);
    const double day = sqlJulianDayOfText(sqlite3_context_db_handle(context), value);
    if (day == 0) return sqlConversionFails(context, kNotDate);
    sqlite3_result_double(context, day);
}

// Text counts as true when it isn't empty, so "0" and "false" both store 1. Integers are compared
// at 64 bits, since 4294967296 cut to 32 bits would become 0. NULL and blobs pass through.
void sqlStoreBoolean(sqlite3_context* context, int, sqlite3_value** values) {
    sqlite3_value* value = values[0];
    switch (sqlite3_value_type(value)) {
        case SQLITE_TEXT:
            return sqlite3_result_int(context, sqlite3_value_bytes(value) > 0 ? 1 : 0);
        case SQLITE_INTEGER:
            return sqlite3_result_int(context, sqlite3_value_int64(value) != 0 ? 1 : 0);
        case SQLITE_FLOAT:
            return sqlite3_result_int(context, sqlite3_value_double(value) != 0.0 ? 1 : 0);
        default:
            return sqlite3_result_value(context, value);
    }
}

// A blob gets the ByteArray header, unless it already carries one (a ByteArray
// parameter's encoding, or a value read back from a ByteArray column): one header only.
void sqlByteArrayOfBlob(sqlite3_context* context, sqlite3_value* value, bool keepHeaded) {
    if (sqlite3_value_type(value) != SQLITE_BLOB) return sqlite3_result_value(context, value);
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(value));
    const auto length = size_t(sqlite3_value_bytes(value));
    if (keepHeaded && sqlHasByteArrayHeader(bytes, length)) return sqlite3_result_value(context, value);
    std::vector<unsigned char> headed;
    if (!sqlByteArrayWithHeader(bytes, length, headed)) return sqlConversionFails(context, kByteArrayTooLong);
    // SQLITE_TRANSIENT makes SQLite copy the bytes before `headed` is destroyed.
    sqlite3_result_blob64(context, headed.data(), headed.size(), SQLITE_TRANSIENT);
}

void sqlStoreByteArray(sqlite3_context* context, int, sqlite3_value** values) {
    sqlByteArrayOfBlob(context, values[0], true);
}

// Unlike the store function, this adds a header even to a blob that already has one, treating its
// bytes as plain content.
void sqlCastByteArray(sqlite3_context* context, int, sqlite3_value** values) {
    sqlByteArrayOfBlob(context, values[0], false);
}

using SqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

struct SqlStoreFunction {
    char affinity;
    SqlFunction function;
};

// Both the registration and `sqlAffinityConvertsOnStore` read this table, so a new entry is
// registered and recognized together.
constexpr SqlStoreFunction kSqlStoreFunctions[] = {
    {'a', &sqlStoreText}, {'c', &sqlStoreNumeric}, {'d', &sqlStoreInteger},   {'e', &sqlStoreNumeric},
    {'f', &sqlStoreDate}, {'g', &sqlStoreBoolean}, {'i', &sqlStoreByteArray},
};

}  // namespace

bool sqlAffinityConvertsOnStore(char affinity) {
    return std::any_of(std::begin(kSqlStoreFunctions), std::end(kSqlStoreFunctions),
                       [&](const SqlStoreFunction& entry) { return entry.affinity == affinity; });
}

// Builds a name for any letter, 'c' giving "__store_c", but a function exists only for letters
// `sqlAffinityConvertsOnStore` accepts.
std::string sqlStoreFunctionName(char affinity) {
    return std::string("__store_") + affinity;
}

void installSqlConversions(sqlite3* database) {
    if (!database) return;
    // Direct-only functions can't be called from triggers, views or other schema expressions. They
    // aren't declared deterministic, which suits the text conversion: its result also depends on
    // the thread's marked list.
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    for (const SqlStoreFunction& entry : kSqlStoreFunctions) {
        const std::string name = sqlStoreFunctionName(entry.affinity);
        sqlite3_create_function_v2(database, name.c_str(), 1, kFlags, nullptr, entry.function, nullptr,
                                   nullptr, nullptr);
        // SQLite tells functions apart by argument count as well as name, so the text conversion
        // needs a second registration for the form with an index.
        if (entry.affinity == 'a')
            sqlite3_create_function_v2(database, name.c_str(), 2, kFlags, nullptr, entry.function, nullptr,
                                       nullptr, nullptr);
    }
    sqlite3_create_function_v2(database, kSqlByteArrayCastFunction, 1, kFlags, nullptr, &sqlCastByteArray,
                               nullptr, nullptr, nullptr);
}

// Keeps a pointer, not a copy: the vector must outlive the scope. Saving the outer list lets
// scopes nest, provided they end in reverse order on the same thread.
SqlDateMarkScope::SqlDateMarkScope(const std::vector<int>& markedParameters)
    : m_outer(tDateMarkedParameters) {
    tDateMarkedParameters = &markedParameters;
}

SqlDateMarkScope::~SqlDateMarkScope() {
    tDateMarkedParameters = m_outer;
}

// The length field takes one to four bytes, high bits first, with 0x80 marking that another byte
// follows. 5 bytes give field 11 and the header 0C 0B; 100 bytes give field 201 and 0C 81 49. When
// the length is too large, `out` is left as it was.
bool sqlByteArrayWithHeader(const unsigned char* bytes, size_t length, std::vector<unsigned char>& out) {
    if (length > kByteArrayLengthLimit) return false;
    const auto field = uint32_t(length * 2 + 1);
    out.clear();
    out.reserve(length + 5);
    out.push_back(kByteArrayMarker);
    if (field < 0x80) {
        out.push_back(uint8_t(field));
    } else if (field < 0x4000) {
        out.push_back(uint8_t(field >> 7 | 0x80));
        out.push_back(uint8_t(field & 0x7f));
    } else if (field < 0x200000) {
        out.push_back(uint8_t(field >> 14 | 0x80));
        out.push_back(uint8_t((field >> 7 & 0x7f) | 0x80));
        out.push_back(uint8_t(field & 0x7f));
    } else {
        // The fourth byte has no continuation bit and carries 8 bits, hence shifts of 22, 15 and
        // 8: 7 + 7 + 7 + 8 makes the 29 bits.
        out.push_back(uint8_t(field >> 22 | 0x80));
        out.push_back(uint8_t((field >> 15 & 0x7f) | 0x80));
        out.push_back(uint8_t((field >> 8 & 0x7f) | 0x80));
        out.push_back(uint8_t(field & 0xff));
    }
    // An empty blob may come with a null pointer, so nothing is read from it; its result is just
    // 0C 01.
    if (length) out.insert(out.end(), bytes, bytes + length);
    return true;
}

bool sqlHasByteArrayHeader(const unsigned char* bytes, size_t length) {
    // The length is tested before the first read, as `bytes` may be null for an empty blob.
    if (length < 2 || bytes[0] != kByteArrayMarker) return false;
    uint32_t field = 0;
    size_t at = 1;
    for (int i = 0; i < 4; ++i, ++at) {
        if (at >= length) return false;
        const unsigned char b = bytes[at];
        // Mirrors the writer: a fourth byte is taken whole and ends the field whatever its top
        // bit. Each way out of the loop leaves `at` on the first content byte.
        if (i == 3) {
            field = field << 8 | b;
            ++at;
            break;
        }
        field = field << 7 | (b & 0x7f);
        if (!(b & 0x80)) {
            ++at;
            break;
        }
    }
    // An odd field is an inline length; the rest of the bytes are exactly that many.
    return (field & 1) && size_t(field >> 1) == length - at;
}

}  // namespace storage
