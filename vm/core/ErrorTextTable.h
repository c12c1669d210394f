#pragma once
// The lookup form of a table of error texts, built at compile time from its rows: the
// rows are sorted by id with no id twice, so a lookup is a binary search over the
// entries; entry i pairs row i's id with i, and text i is row i's text.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Quenvar {

struct ErrorTextEntry {
    int32_t id;
    int32_t textIndex;
};

struct ErrorTextRow {
    int32_t id;
    const char* text;
};

template <size_t RowCount>
struct ErrorTextTable {
    std::array<ErrorTextEntry, RowCount> entries{};
    std::array<const char*, RowCount> texts{};
};

template <size_t RowCount>
constexpr bool idsStrictlyIncrease(const ErrorTextRow (&rows)[RowCount]) {
    for (size_t row = 1; row < RowCount; ++row)
        if (rows[row].id <= rows[row - 1].id) return false;
    return true;
}

template <size_t RowCount>
constexpr ErrorTextTable<RowCount> makeErrorTextTable(const ErrorTextRow (&rows)[RowCount]) {
    ErrorTextTable<RowCount> table;
    for (size_t row = 0; row < RowCount; ++row) {
        table.entries[row] = {rows[row].id, int32_t(row)};
        table.texts[row] = rows[row].text;
    }
    return table;
}

}  // namespace Quenvar
