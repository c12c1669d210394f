#include "tools/gen/DeclError.h"

namespace abcgen::decl {

namespace {

std::string formatted(const SourcePos& pos, const std::string& message) {
    if (pos.line == 0) return (pos.file.empty() ? std::string() : pos.file + ": ") + message;
    return pos.file + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column) + ": " + message;
}

}  // namespace

DeclError::DeclError(SourcePos pos, const std::string& message)
    : std::runtime_error(formatted(pos, message)), m_pos(std::move(pos)), m_message(message) {}

std::string DeclError::located() const {
    return std::to_string(m_pos.line) + ":" + std::to_string(m_pos.column) + ": " + m_message;
}

}  // namespace abcgen::decl
