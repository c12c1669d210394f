/*
 * Answers whether a metric name is enabled and edits the pattern tree behind that answer. Lookup
 * and edit descend alike: match tests a node, rest strips the piece it consumed, and the remainder
 * goes to the children. An edit sets an existing node or grows a chain of new ones, and a changed
 * flag can fold redundant nodes on the way back up. Cached answers rely on setEnabled moving the
 * generation.
 */
#include "devtools/telemetry/MetricNameFilter.h"

namespace coreplayer {

MetricNameFilter::MetricNameFilter() {
    auto root = std::make_unique<Node>();
    root->segment = "*";
    m_root.push_back(std::move(root));
}

MetricNameFilter::Match MetricNameFilter::match(const Node& node, std::string_view name) {
    // A trailing "*" and then a trailing "." are ignored, so "gc.*" (4 characters, effective
    // length 2) is Exact for the node "gc", while "gc.Mark" is Prefix because a dot follows the
    // piece.
    size_t effective = name.size();
    if (effective > 0 && name[effective - 1] == '*') --effective;
    if (effective > 0 && name[effective - 1] == '.') --effective;
    if (!node.segment.empty() && node.segment[0] == '*')
        return !name.empty() && name[0] == '*' ? Match::Exact : Match::Prefix;
    const size_t length = node.segment.size();
    if (effective < length || name.compare(0, length, node.segment) != 0) return Match::None;
    if (effective == length) return Match::Exact;
    return name[length] == '.' ? Match::Prefix : Match::None;
}

// Needs a Prefix match first, which guarantees the dot that the + 1 skips. A "*" node consumes
// nothing.
std::string_view MetricNameFilter::rest(const Node& node, std::string_view name) {
    if (!node.segment.empty() && node.segment[0] == '*') return name;
    return name.substr(node.segment.size() + 1);
}

// The last piece gets `leaf`, those before it `inner`. A leading dot makes a node with an empty
// segment: ".gc.Mark" becomes "", "gc", "Mark".
std::unique_ptr<MetricNameFilter::Node> MetricNameFilter::chain(std::string_view text, bool leaf,
                                                                bool inner) {
    auto node = std::make_unique<Node>();
    const size_t dot = text.find('.');
    if (dot != std::string_view::npos && dot + 1 < text.size() && text[dot + 1] != '*') {
        node->segment = std::string(text.substr(0, dot));
        node->enabled = inner;
        node->children.push_back(chain(text.substr(dot + 1), leaf, inner));
    } else {
        node->segment = std::string(text.substr(0, dot));
        node->enabled = leaf;
    }
    return node;
}

// Null means that no node matched, which a plain bool could not tell from disabled.
const bool* MetricNameFilter::lookup(const std::vector<std::unique_ptr<Node>>& siblings,
                                     std::string_view name) {
    for (const auto& node : siblings) {
        const Match found = match(*node, name);
        if (found == Match::Exact) return &node->enabled;
        if (found == Match::Prefix) {
            if (node->children.empty()) return &node->enabled;
            if (const bool* deeper = lookup(node->children, rest(*node, name))) return deeper;
            return &node->enabled;
        }
    }
    return nullptr;
}

bool MetricNameFilter::isEnabled(std::string_view name) const {
    const bool* found = lookup(m_root, name);
    return found ? *found : true;
}

bool MetricNameFilter::isEnabledCached(std::string_view name) {
    auto cached = m_cache.find(std::string(name));
    if (cached != m_cache.end() && cached->second.second == m_generation) return cached->second.first;
    const bool enabled = isEnabled(name);
    // Overwrites a stale entry in place; edits leave the cache itself alone.
    m_cache[std::string(name)] = {enabled, m_generation};
    return enabled;
}

// Children may go only when all are leaves with the parent's flag, since names then get the same
// answer without them.
bool MetricNameFilter::collapse(Node& node) {
    for (const auto& child : node.children)
        if (child->enabled != node.enabled || !child->children.empty()) return false;
    node.children.clear();
    return true;
}

MetricNameFilter::Edit MetricNameFilter::edit(std::vector<std::unique_ptr<Node>>& siblings,
                                              std::string_view name, bool enabled) {
    for (auto& node : siblings) {
        const Match found = match(*node, name);
        if (found == Match::Exact) {
            const bool hadChildren = !node->children.empty();
            node->children.clear();
            // Dropping the children changes answers too, even when the flag stays: the
            // edit counts as a change so that no cached answer outlives it.
            const bool changed = node->enabled != enabled || hadChildren;
            node->enabled = enabled;
            return {true, changed, changed};
        }
        if (found == Match::Prefix) {
            const std::string_view remaining = rest(*node, name);
            Edit deeper = edit(node->children, remaining, enabled);
            if (!deeper.handled) {
                // Inner pieces inherit this node's flag, so disabling ".gc.Mark" in a new tree
                // leaves ".gc.Sweep" enabled.
                node->children.insert(node->children.begin(), chain(remaining, enabled, node->enabled));
                return {true, true, false};
            }
            // If only ".gc.Mark" was disabled, enabling it again empties "gc", then "", then "*".
            // The first level that cannot collapse ends the folding.
            deeper.collapse = deeper.collapse && collapse(*node);
            return deeper;
        }
    }
    return {};
}

bool MetricNameFilter::setEnabled(std::string_view pattern, bool enabled) {
    const Edit result = edit(m_root, pattern, enabled);
    if (result.changed) ++m_generation;
    return result.changed;
}

size_t MetricNameFilter::treeSize(const Node& node) {
    size_t size = node.segment.size() + sizeof(Node);
    for (const auto& child : node.children) size += treeSize(*child);
    return size;
}

size_t MetricNameFilter::memoryUsed() const {
    // The root matches every name, so edit never adds a sibling beside it and m_root[0] is the
    // whole tree.
    return treeSize(*m_root[0]) + 8 * m_cache.size() + sizeof(*this);
}

}  // namespace coreplayer
