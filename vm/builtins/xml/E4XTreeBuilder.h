#pragma once
// Turns XML text into an E4X node tree under the XML settings. With a default namespace
// the nodes of the text are the children of a wrapper element named "parent" that
// declares that namespace with the empty prefix; without one (the application shell's
// descriptor) the first node is the root and top-level nodes after the root element's
// end tag join the root element.
//
// The builder reads tokens in a loop and keeps no recursion of its own. Elements nest
// at most kMaxNestingDepth deep, so every recursive walk of a parsed tree (writing,
// copying, comparing) stays bounded; deeper text raises the stack-overflow error. Every
// failure is a script error raised through the toplevel; the partial tree is garbage.

#include <cstdint>

#include "vm/builtins/xml/E4XNode.h"

namespace Quenvar {

class AvmCore;
class Namespace;
class String;
class Toplevel;

class E4XTreeBuilder {
public:
    static constexpr uint32_t kMaxNestingDepth = 1024;

    // The root of the tree of `text` (the wrapper when `defaultNamespace` is given);
    // null for a null text, or for a text without nodes when there is no wrapper.
    // Nodes without a namespace record are in `publicNamespace`.
    static E4XNode* build(AvmCore* core, Toplevel* toplevel, String* text, Namespace* defaultNamespace,
                          const E4XSettings& settings, Namespace* publicNamespace);

    // The one node a string converts to as XML: a text node with the empty string for a
    // text without nodes, the only node, or the only element among whitespace text,
    // CDATA, comments and processing instructions (TypeError 1088 otherwise). The node
    // is detached.
    static E4XNode* buildSingleNode(AvmCore* core, Toplevel* toplevel, String* text,
                                    Namespace* defaultNamespace, const E4XSettings& settings,
                                    Namespace* publicNamespace);

    // The nodes a string converts to as an XML list, as the children of the returned
    // wrapper: each detached and, when an element, declaring the default namespace.
    // A text enclosed in "<>" and "</>" is parsed without those markers.
    static E4XNode* buildListWrapper(AvmCore* core, Toplevel* toplevel, String* text,
                                     Namespace* defaultNamespace, const E4XSettings& settings,
                                     Namespace* publicNamespace);
};

}  // namespace Quenvar
