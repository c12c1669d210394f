#pragma once
// The strict storage conversions as SQL functions every handle of the layer carries.
//
// `__store_<code>(value)` converts a value about to be written into a column of the
// affinity <code> ('a' TEXT, 'c' NUMERIC, 'd' INTEGER, 'e' REAL, 'f' DATE, 'g' BOOLEAN,
// 'i' BYTEARRAY) or fails the statement with SQLITE_MISMATCH and the conversion's
// message (details 2300, 2301, 2302, 2414). `__store_a(value, index)` turns a value
// bound to parameter `index` with the date mark into the date text. `__cast_i(blob)`
// adds the ByteArray header as a cast to a ByteArray type does. NULL is never converted.
//
// The functions may be called only from the statement itself (never from a view,
// trigger or other schema text), so no stored schema depends on them.
//
// Which parameters carry the date mark is known to the execution that bound them; it
// holds an SqlDateMarkScope on its thread while it steps (steps of one connection never
// run on two threads at once; a nested execution sets its own and restores the outer).

#include <string>
#include <vector>

struct sqlite3;

namespace storage {

// True for the affinities whose values are converted when stored.
bool sqlAffinityConvertsOnStore(char affinity);
// "__store_d" for 'd'; the functions exist for the affinities above.
std::string sqlStoreFunctionName(char affinity);
inline constexpr const char* kSqlByteArrayCastFunction = "__cast_i";

// Registers the functions on a handle.
void installSqlConversions(sqlite3* database);

class SqlDateMarkScope {
public:
    // `markedParameters`: indexes (from 1) of the parameters bound as dates; it must
    // outlive the scope.
    explicit SqlDateMarkScope(const std::vector<int>& markedParameters);
    ~SqlDateMarkScope();
    SqlDateMarkScope(const SqlDateMarkScope&) = delete;
    SqlDateMarkScope& operator=(const SqlDateMarkScope&) = delete;

private:
    const std::vector<int>* m_outer;
};

// The ByteArray header (marker 0x0C and the length's variable-length integer) in front
// of `bytes`; false when the length does not fit the header.
bool sqlByteArrayWithHeader(const unsigned char* bytes, size_t length, std::vector<unsigned char>& out);
// True when `bytes` already are one header followed by exactly the length it gives.
bool sqlHasByteArrayHeader(const unsigned char* bytes, size_t length);

}  // namespace storage
