#pragma once

// Every fault found in a declaration file is reported at the place it was
// found, as "file:line:column: message", and stops the generator: a block is
// either generated from sound declarations or not at all.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace abcgen::decl {

struct SourcePos {
    std::string file;
    uint32_t line = 0;    // 1-based; 0 when the fault has no place in a file
    uint32_t column = 0;  // 1-based
};

class DeclError : public std::runtime_error {
public:
    DeclError(SourcePos pos, const std::string& message);

    const SourcePos& pos() const { return m_pos; }
    const std::string& message() const { return m_message; }
    // "line:column: message", without the file.
    std::string located() const;

private:
    SourcePos m_pos;
    std::string m_message;
};

}  // namespace abcgen::decl
