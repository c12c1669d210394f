// The core's throw path: exception records, the debugger and telemetry on the way out,
// the caught-or-not verdict, handler search and stack traces.

#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/TelemetryConnection.h"
#include "vm/debugger/VMDebugger.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/CallStackNode.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/ErrorObject.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ExceptionHandlerTable.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/StackTrace.h"

namespace Quenvar {

namespace {

// The type's name after its namespace URI and "::", the URI left out when it is empty.
void writeQualifiedTypeName(PrintWriter& writer, Traits* type) {
    if (!type) return;
    if (Namespace* ns = type->ns(); ns && ns->getURI() && ns->getURI()->length() > 0)
        writer.writeString(ns->getURI()).writeCString("::");
    writer.writeString(type->name());
}

}  // namespace

// Constructs an instance of the error class with the formatted message and the id,
// and throws it.
Atom AvmCore::newErrorV(ScriptObject* errorClass, int32_t errorId, String* a1, String* a2, String* a3) {
    String* message = formatErrorMessageV(errorId, a1, a2, a3);
    Atom arguments[3] = {kNullObjectAtom, stringToAtom(message), intToAtom(errorId)};
    return errorClass->construct(2, arguments);
}

void AvmCore::throwErrorV(ScriptObject* errorClass, int32_t errorId, String* a1, String* a2, String* a3) {
    throwAtom(newErrorV(errorClass, errorId, a1, a2, a3));
}

void AvmCore::throwAtom(Atom atom) {
    throwException(Exception::create(this, atom));
}

// An Error's own trace; a new one of the running code for any other value.
StackTrace* AvmCore::stackTraceOf(Atom atom) {
    if (ErrorObject* error = ErrorObject::fromAtom(atom)) return error->getStackTraceObject();
    return newStackTrace();
}

// The one way a script error leaves: the debugger sees it once (if it will not be
// caught, or when it sees every exception), telemetry records its type and the running
// methods unless the exception opts out, and the C++ throw unwinds to the innermost
// exception frame, which finds the exception in `currentException`.
void AvmCore::throwException(Exception* exception) {
    if (debugger && !(exception->flags & Exception::kSeenByDebugger)) {
        exception->flags |= Exception::kSeenByDebugger;
        const bool willBeCaught = willExceptionBeCaught(exception);
        if (passAllExceptionsToDebugger || !willBeCaught) {
            if (!debugger->onException(exception, willBeCaught))
                exception->flags &= ~Exception::kSeenByDebugger;
        } else {
            exception->flags &= ~Exception::kSeenByDebugger;
        }
    }
    if (!(exception->flags & Exception::kNoTelemetry) && telemetry && telemetry->isActive()) {
        StringBuffer text(this);
        const Atom atom = exception->atom;
        if (isObjectAtom(atom))
            writeQualifiedTypeName(text, atomObject(atom)->traits());
        else
            text.writeString(convertToString(atom));
        text.writeChar('\n');
        writeMethodFrameNames(text);
        telemetry->writeStringMetric(
            ".as.exception",
            newStringUTF8(reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.length())));
    }
    currentException = exception;
    throw ScriptThrow{exceptionFrame};
}

void AvmCore::writeMethodFrameNames(PrintWriter& writer) {
    for (MethodFrame* frame = currentMethodFrame; frame; frame = frame->next) {
        MethodEnv* env = frame->env();
        if (!env || !env->method()) continue;
        writer.writeString(env->method()->getMethodName()).writeChar('\n');
    }
}

// Walks the exception frames outward: a catch-all frame catches, a catch-none frame
// does not, and a frame that searches handlers catches when a method on the call stack
// is compiled ahead of time or has a handler for the exception at its position.
bool AvmCore::willExceptionBeCaught(Exception* exception) {
    for (ExceptionFrame* frame = exceptionFrame; frame; frame = frame->outer()) {
        switch (frame->catchKind) {
            case ExceptionFrame::kCatchAll:
            case ExceptionFrame::kCatchAllToo:
                return true;
            case ExceptionFrame::kCatchNone:
                return false;
            case ExceptionFrame::kSearchHandlers:
                for (CallStackNode* node = callStack; node; node = node->next()) {
                    MethodInfo* method = node->info();
                    if (!method || node->codePosition < 0) continue;
                    if (method->isCompiledAheadOfTime()) return true;
                    int32_t index = -1;
                    if (!method->isNative() && method->exceptions() &&
                        findExceptionHandler(method, node->codePosition, exception, &index))
                        return true;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

// The first handler of the method whose range holds `position` and whose type the
// exception's value has; none for an uncatchable exception.
const ExceptionHandler* AvmCore::findExceptionHandler(MethodInfo* method, int32_t position,
                                                      Exception* exception, int32_t* handlerIndex) {
    ExceptionHandlerTable* table = method->exceptions();
    if (!(exception->flags & Exception::kUncatchable) && table) {
        for (uint32_t i = 0; i < table->count(); ++i) {
            const ExceptionHandler& handler = table->handler(i);
            if (handler.from > position || handler.to <= position || !istype(exception->atom, handler.type))
                continue;
            if (verboseFlags) {
                console.writeCString("enter ").writeString(method->getMethodName()).writeCString(" catch ");
                if (handler.type)
                    handler.type->print(console);
                else
                    console.writeChar('*');
                console.writeChar('\n');
            }
            *handlerIndex = int32_t(i);
            return &handler;
        }
    }
    *handlerIndex = -1;
    return nullptr;
}

const ExceptionHandler* AvmCore::findExceptionHandlerOrRethrow(MethodInfo* method, int32_t position,
                                                               Exception* exception, int32_t* handlerIndex) {
    if (const ExceptionHandler* handler = findExceptionHandler(method, position, exception, handlerIndex))
        return handler;
    throwException(exception);
}

// From the debugger's call stack when there is one, with fake frames and positions;
// otherwise, when content asks for stack traces, from the method frames.
StackTrace* AvmCore::newStackTrace() {
    if (!callStack) {
        CompatibilityFlags* flags = currentCompatibilityFlags();
        if (!flags || !flags->has(CompatibilityFlags::kStackTraces)) return nullptr;
        uint32_t depth = 0;
        for (MethodFrame* frame = currentMethodFrame; frame; frame = frame->next)
            if (frame->env()) ++depth;
        StackTrace* trace = StackTrace::create(gc, depth);
        uint32_t index = 0;
        for (MethodFrame* frame = currentMethodFrame; frame; frame = frame->next)
            if (MethodEnv* env = frame->env()) trace->element(index++).method = env->method();
        return trace;
    }
    StackTrace* trace = StackTrace::create(gc, callStack->depth());
    uint32_t index = 0;
    for (CallStackNode* node = callStack; node && index < trace->depth(); node = node->next()) {
        StackTrace::Element& element = trace->element(index++);
        if (node->fakeName()) {
            element.fakeName = node->fakeName();
        } else {
            element.method = node->info();
            element.fileName = node->fileName();
        }
        element.lineNumber = uint32_t(node->lineNumber());
    }
    return trace;
}

}  // namespace Quenvar
