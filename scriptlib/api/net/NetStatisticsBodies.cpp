// The compiled members of the statistics records: each constructor stores its values in
// order, each getter answers its own, and toString writes "name=value" pairs, one space
// apart, in the record's own order (a stream's buffer lengths in seconds before those in
// bytes, its round trip labelled "srtt").

#include <string>

#include "ApiCallsPackage.vantor.net.h"
#include "ApiCode.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace {

// "name=value" pairs, a space before each but the first; values in their script text.
class RecordText {
public:
    // Takes only the core out of env, which is dereferenced without a check and so must not be
    // null. The text starts as null rather than as an empty string, and add() relies on that to
    // recognise the first pair.
    explicit RecordText(MethodEnv* env) : m_core(env->core()) {}
    // The conversion happens before add() is entered, so add() handles only finished strings and
    // the four typed methods differ only in how they get one. A bool passed here by mistake would
    // still compile, because bool converts to double, and the pair would show a number instead of
    // true or false.
    void number(const char* name, double value) { add(name, m_core->doubleToString(value)); }
    // The flag is first turned into one of the two boolean atoms so that the core supplies the
    // wording. The parameter accepts more than bools: a string pointer would convert silently and
    // report only whether it was non-null, so text values must go through string().
    void boolean(const char* name, bool value) {
        add(name, m_core->coerceToString(value ? kTrueAtom : kFalseAtom));
    }
    // A null pointer is replaced by the word null, so the pair is still written and the number of
    // pairs stays fixed. For example, a null uri gives uri=null, which reads the same as a string
    // holding those four letters, while an empty string gives uri= with nothing after it.
    void string(const char* name, ::Quenvar::String* value) {
        add(name, value ? value : m_core->internStringLatin1("null"));
    }
    // An Atom can hold a script value of varying type, so the choice of text is left to the core.
    // Unlike string(), this method makes no null test of its own and relies on convertToString to
    // return something add() can append.
    void object(const char* name, Atom value) { add(name, m_core->convertToString(value)); }
    ::Quenvar::String* result() const { return m_text; }

private:
    // The shared last step of the four methods above. On an empty record, byteCount with 10 makes
    // the label byteCount= and the text byteCount=10; droppedFrames with 0 then makes a label that
    // starts with a space, and the text grows to byteCount=10 droppedFrames=0. Calls append
    // strictly in the order they are made.
    void add(const char* name, ::Quenvar::String* value) {
        // A null m_text means that no pair has been written yet. Putting the separator in front of
        // the later pairs, rather than behind each one, keeps the finished text free of a trailing
        // space without knowing which pair is last.
        std::string label = m_text ? " " : "";
        label += name;
        // The value follows the equals sign verbatim, with no quotes or escapes, so a uri that
        // contains a space or an equals sign appears in the text unchanged.
        label += '=';
        ::Quenvar::String* pair = m_core->concatStrings(m_core->internStringLatin1(label.c_str()), value);
        // The joined string comes back as a result, so it must be assigned or the new pair is
        // lost. The first pair becomes the text as it is; later ones go on the right, already
        // carrying their leading space.
        m_text = m_text ? m_core->concatStrings(m_text, pair) : pair;
    }

    // Borrowed from the MethodEnv and not released here. A RecordText is meant to live as a local
    // inside one toString call, while that environment is in use.
    AvmCore* m_core;
    ::Quenvar::String* m_text = nullptr;
};

}  // namespace

// ----- NetStreamInfo

Atom vantor_net_NetStreamInfo_iinit(
    ScriptObject* self, double p_currentBytesPerSecond, double p_byteCount, double p_maxBytesPerSecond,
    double p_audioBytesPerSecond, double p_audioByteCount, double p_videoBytesPerSecond,
    double p_videoByteCount, double p_dataBytesPerSecond, double p_dataByteCount,
    double p_playbackBytesPerSecond, double p_droppedFrames, double p_audioBufferByteLength,
    double p_videoBufferByteLength, double p_dataBufferByteLength, double p_audioBufferLength,
    double p_videoBufferLength, double p_dataBufferLength, double p_SRTT, double p_audioLossRate,
    double p_videoLossRate, ::Quenvar::Atom p_metaData, ::Quenvar::Atom p_xmpData, ::Quenvar::String* p_uri,
    ::Quenvar::String* p_resourceName, bool p_isLive, MethodEnv* env) {
    // Defaults go in before anything else. Run after the setters below, this step would put the
    // defaults back over the values the caller passed.
    vantor_net_NetStreamInfo::instance::storeSlotDefaults(self, env);
    // The base part is constructed before this record's own values are stored, so the setters
    // below have the last word on their slots.
    vantor_net_NetStreamInfo::constructBase(self, env);
    // From here each argument goes to the slot of the same name. The first twenty arguments are
    // all doubles, so two swapped in the signature or in a call compile without complaint and only
    // show up as wrong statistics. Nothing is range-checked or compared with another value here.
    vantor_net_NetStreamInfo::instance::set_private_m_currentBytesPerSecond(self, p_currentBytesPerSecond);
    // Counts are held as doubles like the rates. A double represents whole numbers exactly up to
    // 9007199254740992, so ordinary byte totals lose nothing.
    vantor_net_NetStreamInfo::instance::set_private_m_byteCount(self, p_byteCount);
    vantor_net_NetStreamInfo::instance::set_private_m_maxBytesPerSecond(self, p_maxBytesPerSecond);
    vantor_net_NetStreamInfo::instance::set_private_m_audioBytesPerSecond(self, p_audioBytesPerSecond);
    vantor_net_NetStreamInfo::instance::set_private_m_audioByteCount(self, p_audioByteCount);
    vantor_net_NetStreamInfo::instance::set_private_m_videoBytesPerSecond(self, p_videoBytesPerSecond);
    vantor_net_NetStreamInfo::instance::set_private_m_videoByteCount(self, p_videoByteCount);
    vantor_net_NetStreamInfo::instance::set_private_m_dataBytesPerSecond(self, p_dataBytesPerSecond);
    vantor_net_NetStreamInfo::instance::set_private_m_dataByteCount(self, p_dataByteCount);
    vantor_net_NetStreamInfo::instance::set_private_m_playbackBytesPerSecond(self, p_playbackBytesPerSecond);
    vantor_net_NetStreamInfo::instance::set_private_m_droppedFrames(self, p_droppedFrames);
    // The byte lengths arrive before the plain lengths in the parameter list, while toString
    // writes them the other way round. These six neighbouring doubles are the easiest to mix up,
    // so match them by name and not by position when editing either function.
    vantor_net_NetStreamInfo::instance::set_private_m_audioBufferByteLength(self, p_audioBufferByteLength);
    vantor_net_NetStreamInfo::instance::set_private_m_videoBufferByteLength(self, p_videoBufferByteLength);
    vantor_net_NetStreamInfo::instance::set_private_m_dataBufferByteLength(self, p_dataBufferByteLength);
    vantor_net_NetStreamInfo::instance::set_private_m_audioBufferLength(self, p_audioBufferLength);
    vantor_net_NetStreamInfo::instance::set_private_m_videoBufferLength(self, p_videoBufferLength);
    vantor_net_NetStreamInfo::instance::set_private_m_dataBufferLength(self, p_dataBufferLength);
    // One value under two spellings: the parameter and the getter use upper case, while the slot
    // and the label in toString use lower case. A search for only one of them misses half of its
    // uses.
    vantor_net_NetStreamInfo::instance::set_private_m_srtt(self, p_SRTT);
    vantor_net_NetStreamInfo::instance::set_private_m_audioLossRate(self, p_audioLossRate);
    vantor_net_NetStreamInfo::instance::set_private_m_videoLossRate(self, p_videoLossRate);
    // The two data values are handed over as atoms, with no type check or conversion here. Turning
    // them into text waits until toString asks for it.
    vantor_net_NetStreamInfo::instance::set_private_m_metaData(self, p_metaData);
    vantor_net_NetStreamInfo::instance::set_private_m_xmpData(self, p_xmpData);
    // Either string pointer may be null. It is stored without a test, and RecordText::string is
    // what copes with it later.
    vantor_net_NetStreamInfo::instance::set_private_m_uri(self, p_uri);
    vantor_net_NetStreamInfo::instance::set_private_m_resourceName(self, p_resourceName);
    vantor_net_NetStreamInfo::instance::set_private_m_isLive(self, p_isLive);
    // The constructed record is self, filled in place, so the return value carries no information
    // and is simply undefined.
    return kUndefinedAtom;
}

// This getter and the ones after it read a single slot and compute nothing. The environment
// parameter is left unnamed because a plain slot read needs no help from the core; toString does
// need it, for its conversions.
double vantor_net_NetStreamInfo_instance_get_currentBytesPerSecond(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_currentBytesPerSecond(self);
}

double vantor_net_NetStreamInfo_instance_get_byteCount(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_byteCount(self);
}

double vantor_net_NetStreamInfo_instance_get_maxBytesPerSecond(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_maxBytesPerSecond(self);
}

double vantor_net_NetStreamInfo_instance_get_audioBytesPerSecond(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_audioBytesPerSecond(self);
}

double vantor_net_NetStreamInfo_instance_get_audioByteCount(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_audioByteCount(self);
}

double vantor_net_NetStreamInfo_instance_get_videoBytesPerSecond(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_videoBytesPerSecond(self);
}

double vantor_net_NetStreamInfo_instance_get_videoByteCount(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_videoByteCount(self);
}

double vantor_net_NetStreamInfo_instance_get_dataBytesPerSecond(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_dataBytesPerSecond(self);
}

double vantor_net_NetStreamInfo_instance_get_dataByteCount(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_dataByteCount(self);
}

// A value supplied by whoever built the record, not worked out from the audio, video and data
// rates, so nothing here guarantees that it agrees with their sum.
double vantor_net_NetStreamInfo_instance_get_playbackBytesPerSecond(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_playbackBytesPerSecond(self);
}

double vantor_net_NetStreamInfo_instance_get_droppedFrames(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_droppedFrames(self);
}

// This and the next two getters differ from the three after them by one word in the name, and they
// return the same type. Reading the wrong slot would compile and yield a plausible number in the
// wrong unit.
double vantor_net_NetStreamInfo_instance_get_audioBufferByteLength(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_audioBufferByteLength(self);
}

double vantor_net_NetStreamInfo_instance_get_videoBufferByteLength(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_videoBufferByteLength(self);
}

double vantor_net_NetStreamInfo_instance_get_dataBufferByteLength(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_dataBufferByteLength(self);
}

double vantor_net_NetStreamInfo_instance_get_audioBufferLength(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_audioBufferLength(self);
}

double vantor_net_NetStreamInfo_instance_get_videoBufferLength(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_videoBufferLength(self);
}

double vantor_net_NetStreamInfo_instance_get_dataBufferLength(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_dataBufferLength(self);
}

// The upper-case property reads the lower-case m_srtt slot, the same one toString uses.
double vantor_net_NetStreamInfo_instance_get_SRTT(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_srtt(self);
}

double vantor_net_NetStreamInfo_instance_get_audioLossRate(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_audioLossRate(self);
}

double vantor_net_NetStreamInfo_instance_get_videoLossRate(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_videoLossRate(self);
}

::Quenvar::Atom vantor_net_NetStreamInfo_instance_get_metaData(ScriptObject* self, MethodEnv*) {
    // Hands back the atom held in the slot without converting it, so the caller has to find out
    // which type it holds.
    return vantor_net_NetStreamInfo::instance::get_private_m_metaData(self);
}

::Quenvar::Atom vantor_net_NetStreamInfo_instance_get_xmpData(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_xmpData(self);
}

::Quenvar::String* vantor_net_NetStreamInfo_instance_get_uri(ScriptObject* self, MethodEnv*) {
    // Can return null when the record was built with a null uri; the word null appears only in
    // toString. The same holds for resourceName below.
    return vantor_net_NetStreamInfo::instance::get_private_m_uri(self);
}

::Quenvar::String* vantor_net_NetStreamInfo_instance_get_resourceName(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_resourceName(self);
}

bool vantor_net_NetStreamInfo_instance_get_isLive(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamInfo::instance::get_private_m_isLive(self);
}

::Quenvar::String* vantor_net_NetStreamInfo_instance_toString(ScriptObject* self, MethodEnv* env) {
    namespace R = vantor_net_NetStreamInfo::instance;
    // A fresh builder is made for each call and nothing is cached, so the text reflects the slots
    // at the time of the call. The values are read straight from the slots rather than through the
    // getter functions above, so a change made inside a getter would not show up here.
    RecordText text(env);
    // The order of these calls is the order of the text. With 1500 and 30000 in the first two
    // slots the result begins currentBytesPerSecond=1500 byteCount=30000. Labels are plain
    // literals, not tied to the slot names by the compiler, so a renamed slot leaves its label as
    // it was.
    text.number("currentBytesPerSecond", R::get_private_m_currentBytesPerSecond(self));
    text.number("byteCount", R::get_private_m_byteCount(self));
    text.number("maxBytesPerSecond", R::get_private_m_maxBytesPerSecond(self));
    text.number("audioBytesPerSecond", R::get_private_m_audioBytesPerSecond(self));
    text.number("audioByteCount", R::get_private_m_audioByteCount(self));
    text.number("videoBytesPerSecond", R::get_private_m_videoBytesPerSecond(self));
    text.number("videoByteCount", R::get_private_m_videoByteCount(self));
    text.number("dataBytesPerSecond", R::get_private_m_dataBytesPerSecond(self));
    text.number("dataByteCount", R::get_private_m_dataByteCount(self));
    text.number("playbackBytesPerSecond", R::get_private_m_playbackBytesPerSecond(self));
    text.number("droppedFrames", R::get_private_m_droppedFrames(self));
    // The plain lengths are written ahead of the byte lengths, against the constructor's order.
    // When moving a line, keep its label and its slot read together, since a mismatched pair would
    // still compile.
    text.number("audioBufferLength", R::get_private_m_audioBufferLength(self));
    text.number("videoBufferLength", R::get_private_m_videoBufferLength(self));
    text.number("dataBufferLength", R::get_private_m_dataBufferLength(self));
    text.number("audioBufferByteLength", R::get_private_m_audioBufferByteLength(self));
    text.number("videoBufferByteLength", R::get_private_m_videoBufferByteLength(self));
    text.number("dataBufferByteLength", R::get_private_m_dataBufferByteLength(self));
    text.number("srtt", R::get_private_m_srtt(self));
    text.number("audioLossRate", R::get_private_m_audioLossRate(self));
    text.number("videoLossRate", R::get_private_m_videoLossRate(self));
    // The stored atoms become text only at this point. Whatever they turn into is placed after the
    // label as it stands, spaces included, so these two pairs may span several words.
    text.object("metaData", R::get_private_m_metaData(self));
    text.object("xmpData", R::get_private_m_xmpData(self));
    // Both go through string() for its null handling: a record with neither set contributes
    // uri=null resourceName=null rather than dropping the pairs.
    text.string("uri", R::get_private_m_uri(self));
    text.string("resourceName", R::get_private_m_resourceName(self));
    // Needs boolean() to read as a word; number() would accept the flag too and print it as a
    // number.
    text.boolean("isLive", R::get_private_m_isLive(self));
    // At least one pair has been added by now, so the builder's initial null is not what gets
    // returned. A full record holds 25 pairs with 24 spaces between them.
    return text.result();
}

// ----- NetStreamMulticastInfo

Atom vantor_net_NetStreamMulticastInfo_iinit(
    ScriptObject* self, double p_sendDataBytesPerSecond, double p_sendControlBytesPerSecond,
    double p_receiveDataBytesPerSecond, double p_receiveControlBytesPerSecond, double p_bytesPushedToPeers,
    double p_fragmentsPushedToPeers, double p_bytesRequestedByPeers, double p_fragmentsRequestedByPeers,
    double p_bytesPushedFromPeers, double p_fragmentsPushedFromPeers, double p_bytesRequestedFromPeers,
    double p_fragmentsRequestedFromPeers, double p_sendControlBytesPerSecondToServer,
    double p_receiveDataBytesPerSecondFromServer, double p_bytesReceivedFromServer,
    double p_fragmentsReceivedFromServer, double p_receiveDataBytesPerSecondFromIPMulticast,
    double p_bytesReceivedFromIPMulticast, double p_fragmentsReceivedFromIPMulticast, MethodEnv* env) {
    // The same order as in the stream record: defaults first, then the base, then the arguments,
    // so that no later step overwrites a passed value.
    vantor_net_NetStreamMulticastInfo::instance::storeSlotDefaults(self, env);
    vantor_net_NetStreamMulticastInfo::constructBase(self, env);
    // All nineteen statistics are doubles, so the compiler cannot notice two in the wrong place.
    // The totals for sending and receiving are stored as given and are not reconciled with the
    // peer, server and multicast figures that follow.
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_sendDataBytesPerSecond(
        self, p_sendDataBytesPerSecond);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_sendControlBytesPerSecond(
        self, p_sendControlBytesPerSecond);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_receiveDataBytesPerSecond(
        self, p_receiveDataBytesPerSecond);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_receiveControlBytesPerSecond(
        self, p_receiveControlBytesPerSecond);
    // The peer figures come in twos, bytes and then fragments, for each of four cases: pushed to,
    // requested by, pushed from and requested from. Names that differ only in To, By or From mean
    // different directions, so check that word first when changing a line.
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_bytesPushedToPeers(self, p_bytesPushedToPeers);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_fragmentsPushedToPeers(
        self, p_fragmentsPushedToPeers);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_bytesRequestedByPeers(self,
                                                                                     p_bytesRequestedByPeers);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_fragmentsRequestedByPeers(
        self, p_fragmentsRequestedByPeers);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_bytesPushedFromPeers(self,
                                                                                    p_bytesPushedFromPeers);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_fragmentsPushedFromPeers(
        self, p_fragmentsPushedFromPeers);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_bytesRequestedFromPeers(
        self, p_bytesRequestedFromPeers);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_fragmentsRequestedFromPeers(
        self, p_fragmentsRequestedFromPeers);
    // The server group breaks the pattern of twos: one control rate for sending, then a data rate,
    // a byte count and a fragment count for receiving.
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_sendControlBytesPerSecondToServer(
        self, p_sendControlBytesPerSecondToServer);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_receiveDataBytesPerSecondFromServer(
        self, p_receiveDataBytesPerSecondFromServer);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_bytesReceivedFromServer(
        self, p_bytesReceivedFromServer);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_fragmentsReceivedFromServer(
        self, p_fragmentsReceivedFromServer);
    // The IP multicast group has receiving figures only: a rate, a byte count and a fragment
    // count, with no sending counterpart in the record.
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_receiveDataBytesPerSecondFromIPMulticast(
        self, p_receiveDataBytesPerSecondFromIPMulticast);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_bytesReceivedFromIPMulticast(
        self, p_bytesReceivedFromIPMulticast);
    vantor_net_NetStreamMulticastInfo::instance::set_private_m_fragmentsReceivedFromIPMulticast(
        self, p_fragmentsReceivedFromIPMulticast);
    // As in the other constructors, the result is the filled self, not this value.
    return kUndefinedAtom;
}

// Plain slot reads again, in the order in which the constructor stores the values. None of them
// adds figures together, so a total over several sources is left to the caller.
double vantor_net_NetStreamMulticastInfo_instance_get_sendDataBytesPerSecond(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_sendDataBytesPerSecond(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_sendControlBytesPerSecond(ScriptObject* self,
                                                                                MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_sendControlBytesPerSecond(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_receiveDataBytesPerSecond(ScriptObject* self,
                                                                                MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_receiveDataBytesPerSecond(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_receiveControlBytesPerSecond(ScriptObject* self,
                                                                                   MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_receiveControlBytesPerSecond(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_bytesPushedToPeers(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_bytesPushedToPeers(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_fragmentsPushedToPeers(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_fragmentsPushedToPeers(self);
}

// Covers requests made by the peers; the similarly named getter ending in FromPeers covers
// requests in the other direction.
double vantor_net_NetStreamMulticastInfo_instance_get_bytesRequestedByPeers(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_bytesRequestedByPeers(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_fragmentsRequestedByPeers(ScriptObject* self,
                                                                                MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_fragmentsRequestedByPeers(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_bytesPushedFromPeers(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_bytesPushedFromPeers(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_fragmentsPushedFromPeers(ScriptObject* self,
                                                                               MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_fragmentsPushedFromPeers(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_bytesRequestedFromPeers(ScriptObject* self,
                                                                              MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_bytesRequestedFromPeers(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_fragmentsRequestedFromPeers(ScriptObject* self,
                                                                                  MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_fragmentsRequestedFromPeers(self);
}

// The only sending figure in the server group; the three server getters after it concern what was
// received.
double vantor_net_NetStreamMulticastInfo_instance_get_sendControlBytesPerSecondToServer(ScriptObject* self,
                                                                                        MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_sendControlBytesPerSecondToServer(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_receiveDataBytesPerSecondFromServer(ScriptObject* self,
                                                                                          MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_receiveDataBytesPerSecondFromServer(
        self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_bytesReceivedFromServer(ScriptObject* self,
                                                                              MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_bytesReceivedFromServer(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_fragmentsReceivedFromServer(ScriptObject* self,
                                                                                  MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_fragmentsReceivedFromServer(self);
}

// A rate, unlike the byte and fragment counts returned by the two getters after it, although all
// three are doubles.
double vantor_net_NetStreamMulticastInfo_instance_get_receiveDataBytesPerSecondFromIPMulticast(
    ScriptObject* self, MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::
        get_private_m_receiveDataBytesPerSecondFromIPMulticast(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_bytesReceivedFromIPMulticast(ScriptObject* self,
                                                                                   MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_bytesReceivedFromIPMulticast(self);
}

double vantor_net_NetStreamMulticastInfo_instance_get_fragmentsReceivedFromIPMulticast(ScriptObject* self,
                                                                                       MethodEnv*) {
    return vantor_net_NetStreamMulticastInfo::instance::get_private_m_fragmentsReceivedFromIPMulticast(self);
}

::Quenvar::String* vantor_net_NetStreamMulticastInfo_instance_toString(ScriptObject* self, MethodEnv* env) {
    namespace R = vantor_net_NetStreamMulticastInfo::instance;
    // The short name R is an alias local to this function and here stands for the multicast
    // record's slots. A line copied from another toString therefore looks up a slot of this record
    // and fails to compile if there is none of that name.
    RecordText text(env);
    // Here the text follows the constructor's order throughout, unlike the stream record. A new
    // statistic needs a slot, a constructor argument with its setter, a getter and a line here;
    // leaving out this line gives no error, only text that lacks the pair.
    text.number("sendDataBytesPerSecond", R::get_private_m_sendDataBytesPerSecond(self));
    text.number("sendControlBytesPerSecond", R::get_private_m_sendControlBytesPerSecond(self));
    text.number("receiveDataBytesPerSecond", R::get_private_m_receiveDataBytesPerSecond(self));
    text.number("receiveControlBytesPerSecond", R::get_private_m_receiveControlBytesPerSecond(self));
    text.number("bytesPushedToPeers", R::get_private_m_bytesPushedToPeers(self));
    text.number("fragmentsPushedToPeers", R::get_private_m_fragmentsPushedToPeers(self));
    text.number("bytesRequestedByPeers", R::get_private_m_bytesRequestedByPeers(self));
    text.number("fragmentsRequestedByPeers", R::get_private_m_fragmentsRequestedByPeers(self));
    text.number("bytesPushedFromPeers", R::get_private_m_bytesPushedFromPeers(self));
    text.number("fragmentsPushedFromPeers", R::get_private_m_fragmentsPushedFromPeers(self));
    text.number("bytesRequestedFromPeers", R::get_private_m_bytesRequestedFromPeers(self));
    text.number("fragmentsRequestedFromPeers", R::get_private_m_fragmentsRequestedFromPeers(self));
    // The label has to spell out ToServer, because sendControlBytesPerSecond already appears
    // earlier in the same text as a separate pair.
    text.number("sendControlBytesPerSecondToServer",
                R::get_private_m_sendControlBytesPerSecondToServer(self));
    text.number("receiveDataBytesPerSecondFromServer",
                R::get_private_m_receiveDataBytesPerSecondFromServer(self));
    text.number("bytesReceivedFromServer", R::get_private_m_bytesReceivedFromServer(self));
    text.number("fragmentsReceivedFromServer", R::get_private_m_fragmentsReceivedFromServer(self));
    // Its label begins with the whole of receiveDataBytesPerSecond, as the server rate's does, so
    // a reader looking for the overall rate has to match up to the equals sign.
    text.number("receiveDataBytesPerSecondFromIPMulticast",
                R::get_private_m_receiveDataBytesPerSecondFromIPMulticast(self));
    text.number("bytesReceivedFromIPMulticast", R::get_private_m_bytesReceivedFromIPMulticast(self));
    text.number("fragmentsReceivedFromIPMulticast", R::get_private_m_fragmentsReceivedFromIPMulticast(self));
    // Nineteen pairs joined by eighteen spaces. Zero figures are written like any others, so the
    // set of names does not depend on the values.
    return text.result();
}

// ----- NetGroupInfo

Atom vantor_net_NetGroupInfo_iinit(ScriptObject* self, double p_postingSendDataBytesPerSecond,
                                   double p_postingSendControlBytesPerSecond,
                                   double p_postingReceiveDataBytesPerSecond,
                                   double p_postingReceiveControlBytesPerSecond,
                                   double p_routingSendBytesPerSecond, double p_routingReceiveBytesPerSecond,
                                   double p_objectReplicationSendBytesPerSecond,
                                   double p_objectReplicationReceiveBytesPerSecond, MethodEnv* env) {
    // Defaults have to be in place before the eight setters run, because storing them afterwards
    // would wipe the arguments.
    vantor_net_NetGroupInfo::instance::storeSlotDefaults(self, env);
    vantor_net_NetGroupInfo::constructBase(self, env);
    // The four posting rates are stored as data and control for sending, then data and control for
    // receiving. Routing and object replication, further down, have one rate per direction with no
    // such split.
    vantor_net_NetGroupInfo::instance::set_private_m_postingSendDataBytesPerSecond(
        self, p_postingSendDataBytesPerSecond);
    vantor_net_NetGroupInfo::instance::set_private_m_postingSendControlBytesPerSecond(
        self, p_postingSendControlBytesPerSecond);
    vantor_net_NetGroupInfo::instance::set_private_m_postingReceiveDataBytesPerSecond(
        self, p_postingReceiveDataBytesPerSecond);
    vantor_net_NetGroupInfo::instance::set_private_m_postingReceiveControlBytesPerSecond(
        self, p_postingReceiveControlBytesPerSecond);
    vantor_net_NetGroupInfo::instance::set_private_m_routingSendBytesPerSecond(self,
                                                                               p_routingSendBytesPerSecond);
    vantor_net_NetGroupInfo::instance::set_private_m_routingReceiveBytesPerSecond(
        self, p_routingReceiveBytesPerSecond);
    vantor_net_NetGroupInfo::instance::set_private_m_objectReplicationSendBytesPerSecond(
        self, p_objectReplicationSendBytesPerSecond);
    vantor_net_NetGroupInfo::instance::set_private_m_objectReplicationReceiveBytesPerSecond(
        self, p_objectReplicationReceiveBytesPerSecond);
    // Undefined again, since the caller's object has been filled in place.
    return kUndefinedAtom;
}

// The group record holds rates only, no running totals, so its getters cannot tell how much was
// moved over the record's lifetime.
double vantor_net_NetGroupInfo_instance_get_postingSendDataBytesPerSecond(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetGroupInfo::instance::get_private_m_postingSendDataBytesPerSecond(self);
}

double vantor_net_NetGroupInfo_instance_get_postingSendControlBytesPerSecond(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetGroupInfo::instance::get_private_m_postingSendControlBytesPerSecond(self);
}

double vantor_net_NetGroupInfo_instance_get_postingReceiveDataBytesPerSecond(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetGroupInfo::instance::get_private_m_postingReceiveDataBytesPerSecond(self);
}

double vantor_net_NetGroupInfo_instance_get_postingReceiveControlBytesPerSecond(ScriptObject* self,
                                                                                MethodEnv*) {
    return vantor_net_NetGroupInfo::instance::get_private_m_postingReceiveControlBytesPerSecond(self);
}

double vantor_net_NetGroupInfo_instance_get_routingSendBytesPerSecond(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetGroupInfo::instance::get_private_m_routingSendBytesPerSecond(self);
}

double vantor_net_NetGroupInfo_instance_get_routingReceiveBytesPerSecond(ScriptObject* self, MethodEnv*) {
    return vantor_net_NetGroupInfo::instance::get_private_m_routingReceiveBytesPerSecond(self);
}

// Send and receive are separate slots for replication, as they are for routing; neither is derived
// from the other.
double vantor_net_NetGroupInfo_instance_get_objectReplicationSendBytesPerSecond(ScriptObject* self,
                                                                                MethodEnv*) {
    return vantor_net_NetGroupInfo::instance::get_private_m_objectReplicationSendBytesPerSecond(self);
}

double vantor_net_NetGroupInfo_instance_get_objectReplicationReceiveBytesPerSecond(ScriptObject* self,
                                                                                   MethodEnv*) {
    return vantor_net_NetGroupInfo::instance::get_private_m_objectReplicationReceiveBytesPerSecond(self);
}

::Quenvar::String* vantor_net_NetGroupInfo_instance_toString(ScriptObject* self, MethodEnv* env) {
    namespace R = vantor_net_NetGroupInfo::instance;
    // The builder belongs to this call alone, so pairs from an earlier toString cannot leak into
    // this text and the first pair again has no leading space.
    RecordText text(env);
    // With 200 and 50 in the first two slots the text begins postingSendDataBytesPerSecond=200
    // postingSendControlBytesPerSecond=50, and the remaining pairs follow in the constructor's
    // order.
    text.number("postingSendDataBytesPerSecond", R::get_private_m_postingSendDataBytesPerSecond(self));
    text.number("postingSendControlBytesPerSecond", R::get_private_m_postingSendControlBytesPerSecond(self));
    text.number("postingReceiveDataBytesPerSecond", R::get_private_m_postingReceiveDataBytesPerSecond(self));
    text.number("postingReceiveControlBytesPerSecond",
                R::get_private_m_postingReceiveControlBytesPerSecond(self));
    text.number("routingSendBytesPerSecond", R::get_private_m_routingSendBytesPerSecond(self));
    text.number("routingReceiveBytesPerSecond", R::get_private_m_routingReceiveBytesPerSecond(self));
    text.number("objectReplicationSendBytesPerSecond",
                R::get_private_m_objectReplicationSendBytesPerSecond(self));
    text.number("objectReplicationReceiveBytesPerSecond",
                R::get_private_m_objectReplicationReceiveBytesPerSecond(self));
    // Eight pairs and seven separating spaces. The record itself is only read, so repeated calls
    // on unchanged slots start from the same values.
    return text.result();
}

}  // namespace abcblock::Api::code
