#pragma once
// Which metrics a session sends: a tree of dotted name patterns. The root is the
// pattern "*"; each node holds one dot-separated piece of a pattern and a flag. A name
// takes the flag of the deepest pattern node it runs through, so disabling ".gc" turns
// off ".gc.Mark" but not ".gcx" or ".rend", and enabling ".gc.Mark" afterwards turns on
// just that one.
//
// Every edit that changes something raises `generation`; cached answers carry the
// generation they were computed at and are recomputed once it has moved. While the
// generation is 0 the filter was never changed and everything is enabled.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace coreplayer {

class MetricNameFilter {
public:
    MetricNameFilter();

    bool isEnabled(std::string_view name) const;
    bool isEnabledCached(std::string_view name);
    // Answers whether anything changed.
    bool setEnabled(std::string_view pattern, bool enabled);
    uint32_t generation() const { return m_generation; }
    size_t memoryUsed() const;

private:
    struct Node {
        std::string segment;
        bool enabled = true;
        std::vector<std::unique_ptr<Node>> children;
    };
    enum class Match { None, Exact, Prefix };
    struct Edit {
        bool handled = false;
        bool changed = false;
        bool collapse = false;
    };

    static Match match(const Node& node, std::string_view name);
    static std::string_view rest(const Node& node, std::string_view name);
    static std::unique_ptr<Node> chain(std::string_view text, bool leaf, bool inner);
    static const bool* lookup(const std::vector<std::unique_ptr<Node>>& siblings, std::string_view name);
    Edit edit(std::vector<std::unique_ptr<Node>>& siblings, std::string_view name, bool enabled);
    static bool collapse(Node& node);
    static size_t treeSize(const Node& node);

    std::vector<std::unique_ptr<Node>> m_root;
    std::unordered_map<std::string, std::pair<bool, uint32_t>> m_cache;
    uint32_t m_generation = 0;
};

}  // namespace coreplayer
