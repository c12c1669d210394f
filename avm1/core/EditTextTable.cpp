/*
 * Keeps one chain of fields per path, newest first, in two maps: m_heads finds a path's head and
 * m_nextField the field behind another, with no entry for the last one, so a failed lookup ends a
 * walk.
 */
#include "avm1/core/EditTextTable.h"

namespace avm1 {

// A field has one link whatever its path, so it must be off its old chain before it is added.
void EditTextTable::add(const std::string& path, textclassic::RichEdit* field) {
    if (!field) return;
    auto [head, inserted] = m_heads.try_emplace(path, field);
    if (!inserted) {
        m_nextField[field] = head->second;
        head->second = field;
    } else {
        m_nextField.erase(field);
    }
}

void EditTextTable::remove(const std::string& path, textclassic::RichEdit* field) {
    auto head = m_heads.find(path);
    if (head == m_heads.end() || !field) return;
    auto successorOf = [&](textclassic::RichEdit* at) {
        auto link = m_nextField.find(at);
        return link == m_nextField.end() ? nullptr : link->second;
    };
    if (head->second == field) {
        if (textclassic::RichEdit* successor = successorOf(field))
            head->second = successor;
        else
            m_heads.erase(head);
        m_nextField.erase(field);
        return;
    }
    // Looks for the predecessor: taking B out of C, B, A links C to A, and taking A out of C, A
    // drops C's link.
    for (textclassic::RichEdit* at = head->second; at; at = successorOf(at)) {
        if (successorOf(at) != field) continue;
        if (textclassic::RichEdit* after = successorOf(field))
            m_nextField[at] = after;
        else
            m_nextField.erase(at);
        m_nextField.erase(field);
        return;
    }
}

textclassic::RichEdit* EditTextTable::first(const std::string& path) const {
    auto head = m_heads.find(path);
    return head == m_heads.end() ? nullptr : head->second;
}

textclassic::RichEdit* EditTextTable::next(textclassic::RichEdit* field) const {
    auto link = m_nextField.find(field);
    return link == m_nextField.end() ? nullptr : link->second;
}

}  // namespace avm1
