// The compiled bodies of printing on a platform without printers: a job keeps the names
// a script gives it in its stub properties, answers every query with an empty value and
// refuses every printing operation; the job options check the print method they keep.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.printing.h"
#include "ApiCode.h"
#include "api/system/PrintJobObjects.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace PrintJob = vantor_printing_PrintJob;
namespace PrintJobOptions = vantor_printing_PrintJobOptions;

namespace {

String* stubName(MethodEnv* env, const char* name) {
    return env->core()->internStringLatin1(name);
}

// A kept name read back as a String; null stays null.
String* stubText(PrintJobObject* self, const char* name, MethodEnv* env) {
    const Atom value =
        vantor_printing_PrintJob_instance_private_getStubProperty(self, stubName(env, name), env);
    return isNullOrUndefinedAtom(value) ? nullptr : env->core()->coerceToString(value);
}

Atom keepStubText(PrintJobObject* self, const char* name, String* value, MethodEnv* env) {
    return vantor_printing_PrintJob_instance_private_setStubProperty(
        self, stubName(env, name), value ? value->toAtom() : kNullObjectAtom, env);
}

}  // namespace

// ----- PrintJob

Atom vantor_printing_PrintJob_iinit(PrintJobObject* self, MethodEnv* env) {
    PrintJob::instance::set_private_stubProperties(self, kNullObjectAtom);
    PrintJob::constructBase(self, nullptr, env);
    vantor_printing_PrintJob_instance_private_initStubProperties(self, env);
    for (const char* name : {"orientation", "printer", "jobName"}) keepStubText(self, name, nullptr, env);
    return kUndefinedAtom;
}

Atom vantor_printing_PrintJob_instance_private_initStubProperties(PrintJobObject* self, MethodEnv* env) {
    PrintJob::instance::set_private_stubProperties(
        self, static_cast<ObjectClass*>(env->toplevel()->objectClass())->construct()->toAtom());
    return kUndefinedAtom;
}

Atom vantor_printing_PrintJob_instance_private_setStubProperty(PrintJobObject* self, String* p_name,
                                                               Atom p_value, MethodEnv* /*env*/) {
    atomObject(PrintJob::instance::get_private_stubProperties(self))
        ->setAtomProperty(p_name->toAtom(), p_value);
    return kUndefinedAtom;
}

Atom vantor_printing_PrintJob_instance_private_getStubProperty(PrintJobObject* self, String* p_name,
                                                               MethodEnv* /*env*/) {
    return atomObject(PrintJob::instance::get_private_stubProperties(self))
        ->getAtomProperty(p_name->toAtom());
}

bool vantor_printing_PrintJob_statics_get_isSupported(PrintJobClass*, MethodEnv*) {
    return false;
}

bool vantor_printing_PrintJob_statics_get_active(PrintJobClass*, MethodEnv*) {
    return false;
}

bool vantor_printing_PrintJob_statics_get_supportsPageSetupDialog(PrintJobClass*, MethodEnv*) {
    return false;
}

ScriptObject* vantor_printing_PrintJob_statics_get_printers(PrintJobClass*, MethodEnv*) {
    return nullptr;
}

String* vantor_printing_PrintJob_instance_get_orientation(PrintJobObject* self, MethodEnv* env) {
    return stubText(self, "orientation", env);
}

Atom vantor_printing_PrintJob_instance_set_orientation(PrintJobObject* self, String* p_value,
                                                       MethodEnv* env) {
    return keepStubText(self, "orientation", p_value, env);
}

String* vantor_printing_PrintJob_instance_get_printer(PrintJobObject* self, MethodEnv* env) {
    return stubText(self, "printer", env);
}

Atom vantor_printing_PrintJob_instance_set_printer(PrintJobObject* self, String* p_value, MethodEnv* env) {
    return keepStubText(self, "printer", p_value, env);
}

String* vantor_printing_PrintJob_instance_get_jobName(PrintJobObject* self, MethodEnv* env) {
    return stubText(self, "jobName", env);
}

Atom vantor_printing_PrintJob_instance_set_jobName(PrintJobObject* self, String* p_value, MethodEnv* env) {
    return keepStubText(self, "jobName", p_value, env);
}

int32_t vantor_printing_PrintJob_instance_get_copies(PrintJobObject*, MethodEnv*) {
    return 0;
}

Atom vantor_printing_PrintJob_instance_set_copies(PrintJobObject*, int32_t, MethodEnv*) {
    return kUndefinedAtom;
}

int32_t vantor_printing_PrintJob_instance_get_firstPage(PrintJobObject*, MethodEnv*) {
    return 0;
}

int32_t vantor_printing_PrintJob_instance_get_lastPage(PrintJobObject*, MethodEnv*) {
    return 0;
}

int32_t vantor_printing_PrintJob_instance_get_pageWidth(PrintJobObject*, MethodEnv*) {
    return 0;
}

int32_t vantor_printing_PrintJob_instance_get_pageHeight(PrintJobObject*, MethodEnv*) {
    return 0;
}

int32_t vantor_printing_PrintJob_instance_get_paperWidth(PrintJobObject*, MethodEnv*) {
    return 0;
}

int32_t vantor_printing_PrintJob_instance_get_paperHeight(PrintJobObject*, MethodEnv*) {
    return 0;
}

double vantor_printing_PrintJob_instance_get_maxPixelsPerInch(PrintJobObject*, MethodEnv*) {
    return 0;
}

bool vantor_printing_PrintJob_instance_get_isColor(PrintJobObject*, MethodEnv*) {
    return false;
}

ScriptObject* vantor_printing_PrintJob_instance_get_paperArea(PrintJobObject*, MethodEnv*) {
    return nullptr;
}

ScriptObject* vantor_printing_PrintJob_instance_get_printableArea(PrintJobObject*, MethodEnv*) {
    return nullptr;
}

Atom vantor_printing_PrintJob_instance_selectPaperSize(PrintJobObject*, String*, MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_printing_PrintJob_instance_terminate(PrintJobObject*, MethodEnv*) {
    return kUndefinedAtom;
}

bool vantor_printing_PrintJob_instance_start(PrintJobObject*, MethodEnv* env) {
    env->toplevel()->throwIOError(coreplayer::PlayerErrorId::PrintJobNotStarted);
}

bool vantor_printing_PrintJob_instance_start2(PrintJobObject*, ScriptObject*, bool, MethodEnv* env) {
    env->toplevel()->throwIOError(coreplayer::PlayerErrorId::PrintJobNotStarted);
}

Atom vantor_printing_PrintJob_instance_send(PrintJobObject*, MethodEnv* env) {
    env->toplevel()->throwIOError(coreplayer::PlayerErrorId::PrintJobNotSent);
}

Atom vantor_printing_PrintJob_instance_addPage(PrintJobObject*, ScriptObject*, ScriptObject*, ScriptObject*,
                                               int32_t, MethodEnv* env) {
    env->toplevel()->throwIOError(coreplayer::PlayerErrorId::PrintPageNotAdded);
}

bool vantor_printing_PrintJob_instance_showPageSetupDialog(PrintJobObject*, MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::CallsOutOfSequence);
}

// ----- PrintJobOptions

Atom vantor_printing_PrintJobOptions_iinit(ScriptObject* self, bool p_printAsBitmap, MethodEnv* env) {
    PrintJobOptions::instance::storeSlotDefaults(self, env);
    PrintJobOptions::constructBase(self, env);
    PrintJobOptions::instance::set_printAsBitmap(self, p_printAsBitmap);
    return kUndefinedAtom;
}

String* vantor_printing_PrintJobOptions_instance_get_printMethod(ScriptObject* self, MethodEnv*) {
    return PrintJobOptions::instance::get_private_printMethod_(self);
}

// The value is kept before it is checked, so a refused one still reads back.
Atom vantor_printing_PrintJobOptions_instance_set_printMethod(ScriptObject* self, String* p_value,
                                                              MethodEnv* env) {
    PrintJobOptions::instance::set_private_printMethod_(self, p_value);
    if (p_value)
        for (const char* accepted : {"auto", "bitmap", "vector"})
            if (p_value->equalsLatin1(accepted)) return kUndefinedAtom;
    env->toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration,
                                        env->core()->newStringLatin1("printMethod"));
}

}  // namespace abcblock::Api::code
