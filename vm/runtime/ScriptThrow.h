#pragma once
// A script exception in flight. Throwing stores the exception record in the core
// (`AvmCore::currentException`, a word the collector scans) and unwinds with this
// object, which names the exception frame that must catch it: the core's innermost
// frame when the throw began. A frame that catches a throw meant for another frame
// passes it on, so the record always lands where it was sent.
//
// The record itself never travels in the C++ exception object: that memory is not
// scanned by the collector.

namespace Quenvar {

class ExceptionFrame;

struct ScriptThrow {
    ExceptionFrame* frame;
};

}  // namespace Quenvar
