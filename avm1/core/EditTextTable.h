#pragma once
// The text fields bound to script variables, by the canonical path of the variable
// (CorePlayer::canonicalVariablePath): each path leads to the field bound last, and
// from each field a next-field link leads to the one bound before it on the same path.
// The table keeps its own copy of every path; fields are the callers', which remove
// them before they go.

#include <string>
#include <unordered_map>

namespace textclassic {
class RichEdit;
}

namespace avm1 {

class EditTextTable {
public:
    // The field becomes the head of the path's chain, the previous head its successor.
    void add(const std::string& path, textclassic::RichEdit* field);
    // Unlinks the field from the path's chain; the path goes with its last field. A path
    // without an entry, or a field not on it, changes nothing.
    void remove(const std::string& path, textclassic::RichEdit* field);
    // The field bound last to the path, or null.
    textclassic::RichEdit* first(const std::string& path) const;
    // The field bound to the same path before `field`, or null.
    textclassic::RichEdit* next(textclassic::RichEdit* field) const;
    bool empty() const { return m_heads.empty(); }

private:
    std::unordered_map<std::string, textclassic::RichEdit*> m_heads;
    std::unordered_map<textclassic::RichEdit*, textclassic::RichEdit*> m_nextField;
};

}  // namespace avm1
