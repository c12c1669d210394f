// A debugger client on loopback looking into a halted script: the frame's variables and
// scope chain, an object's members of every kind (slots, a constant, a static, a private member
// under its qualified name, accessors, methods, dynamic properties), getters called and
// failing, ids it was never given, assignments, calls, operators and a watchpoint that
// stops the player when a script changes the watched member.

#include "tests/devtools/VMDebuggerClient.h"

namespace vmsession {

using debuggertest::textBytes;
using debuggertest::u16Bytes;
using debuggertest::u64Bytes;

namespace {

// A value record with everything the client reads of it.
struct FullRecord {
    uint64_t parent = 0;
    std::string name;
    uint16_t type = 0;
    // Compared as a whole in the tests, so an extra bit fails them as surely as a missing one.
    uint32_t flags = 0;
    // Stays 0 unless the record is an object or a namespace. It can be sent back as the parent of
    // a later request.
    uint64_t id = 0;
    bool isFunction = false;
    // The value as text whatever its type, and empty for types that carry none, such as null and
    // undefined.
    std::string value;
};

// The records have no count in front: they run to the end of the payload. A caller must first read
// whatever precedes them, such as the 8 bytes of a frame reply or the 4 of an operator's answer.
std::vector<FullRecord> readFullRecords(Reader& in) {
    std::vector<FullRecord> records;
    while (!in.done()) {
        FullRecord record;
        record.parent = in.number(8);
        record.name = in.text();
        record.type = uint16_t(in.number(2));
        record.flags = uint32_t(in.number(4));
        // Each type has its own length, so a case must take exactly the bytes of its type. One
        // byte too many or too few would shift every record after it.
        switch (record.type) {
            // Numbers travel as text, which is why the tests compare them with strings such as
            // "12".
            case 0:  // number
            case 2:  // string
                record.value = in.text();
                break;
            case 1:
                record.value = in.number(1) ? "true" : "false";
                break;
            case 3:   // object
            case 18:  // namespace
                // Two fields are read past without being kept: the 4 bytes after the id and the 2
                // after the function mark. They must still be consumed to reach the text.
                record.id = in.number(8);
                in.number(4);
                record.isFunction = in.number(2) != 0;
                in.number(2);
                record.value = in.text();
                break;
            // Null and undefined end after their flags, so nothing more is read.
            default:
                break;
        }
        records.push_back(record);
    }
    return records;
}

// Gives the first match, or null when there is none. The pointer goes into `records`, so the list
// must be kept in a variable for as long as the pointer is used.
const FullRecord* named(const std::vector<FullRecord>& records, const std::string& name) {
    for (const FullRecord& record : records)
        if (record.name == name) return &record;
    return nullptr;
}

// The first record whose name ends in "::" and `local`.
const FullRecord* qualified(const std::vector<FullRecord>& records, const std::string& local) {
    // The name must be longer than this ending, so a bare "::secret" with no qualifier in front
    // does not match.
    const std::string tail = "::" + local;
    for (const FullRecord& record : records)
        if (record.name.size() > tail.size() &&
            record.name.compare(record.name.size() - tail.size(), tail.size(), tail) == 0)
            return &record;
    return nullptr;
}

Bytes cstr(const std::string& value) {
    return textBytes(value.c_str());
}

constexpr uint16_t kNumber = 0, kBoolean = 1, kString = 2, kObject = 3, kNull = 5, kUndefined = 6;

}  // namespace

// Each test runs on two threads. The script handed to `connect` runs on the client's thread and
// asks its questions while the test's own thread is halted inside `look`. It finishes with a
// Continue request, since the call to `look` returns only once the player is let go. The helpers
// that take a `Client` belong to the client's thread.
class VMDebuggerMembersTest : public VMDebuggerSessionTest {
protected:
    // The records of `GetVariable` (parent, name, flags).
    static std::vector<FullRecord> variable(Client& c, uint64_t parent, const std::string& name,
                                            uint32_t flags) {
        // Parent 0 looks the name up in the halted frame, as for "this" or "x". Another parent is
        // the id of an object from an earlier record, and an empty name then means that object
        // itself.
        c.send(
            request(DebuggerRequest::GetVariable, concat({u64Bytes(parent), cstr(name), u32Bytes(flags)})));
        Message reply = c.until(PlayerMessage::VariableList);
        Reader in{reply.payload};
        return readFullRecords(in);
    }
    static std::vector<FullRecord> frame(Client& c, uint32_t depth) {
        c.send(request(DebuggerRequest::GetFrame, u32Bytes(depth)));
        Message reply = c.until(PlayerMessage::Frame);
        Reader in{reply.payload};
        // Eight bytes precede the frame's records and have to be taken off before the list is
        // read.
        in.number(8);
        return readFullRecords(in);
    }
    // Past the first stop to the breakpoint in `look`: its frame's records.
    static std::vector<FullRecord> stopInLook(Client& c) {
        // Waiting for the first stop also collects the script ids announced before it. `breakAt`
        // needs them, because `at` builds its location from the id of the file.
        c.stop();
        c.breakAt("inner.as", 40);
        c.resume(DebuggerRequest::Continue);
        EXPECT_EQ(c.stop().location, c.at("inner.as", 40));
        return frame(c, 0);
    }
    // done, old mask, old tag of a 64-bit watch request.
    static std::vector<uint64_t> watch(Client& c, DebuggerRequest how, uint64_t id, const std::string& name,
                                       uint16_t mask = 0, uint16_t tag = 0) {
        Bytes payload = concat({u64Bytes(id), cstr(name)});
        // A removal sends neither mask nor tag, yet its reply carries both fields. The default
        // zeros are what the checks below expect there.
        if (how == DebuggerRequest::AddWatch64) payload = concat({payload, u16Bytes(mask), u16Bytes(tag)});
        c.send(request(how, payload));
        Message reply = c.until(PlayerMessage::WatchResult64);
        Reader in{reply.payload};
        // A braced list is evaluated from left to right, so the three reads follow the order of
        // the stream. The rest of the reply repeats the request.
        std::vector<uint64_t> answer{in.number(2), in.number(2), in.number(2)};
        EXPECT_EQ(in.number(2), mask);
        EXPECT_EQ(in.number(2), tag);
        EXPECT_EQ(in.number(8), id);
        EXPECT_EQ(in.text(), name);
        return answer;
    }

    // Sets `extra` from outside the class, which makes it the dynamic property among the members.
    // The object's other values come from its class.
    Atom inspected() {
        loadBlock(D::record);
        const Atom object = construct(definition("Inspected", "test.debugged"));
        toplevel->setPublicProperty(object, core->internStringLatin1("extra"), Quenvar::intToAtom(11));
        return object;
    }
};

TEST_F(VMDebuggerMembersTest, TheClientReadsTheFrameAndTheMembersOfAnExposedObject) {
    connect([](Client& c) {
        const std::vector<FullRecord> records = stopInLook(c);
        const FullRecord* self = named(records, "this");
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(self->type, kObject);
        EXPECT_NE(self->value.find("Inspected"), std::string::npos) << self->value;
        ASSERT_NE(named(records, "x"), nullptr);
        // The 4 that the test's own thread passes to `look` further down.
        EXPECT_EQ(named(records, "x")->value, "4");
        ASSERT_NE(named(records, "$scopechain"), nullptr);
        // The method's scopes: the script's global object, then the classes from Object
        // down to the method's own.
        const char* scopes[][2] = {{"0", "global"}, {"1", "Object$"}, {"2", "Inspected$"}};
        // Scopes are named by their position, outermost first. The global object has no flags,
        // while both class scopes carry 0x4000000.
        for (const auto& [name, text] : scopes) {
            const FullRecord* scope = named(records, name);
            ASSERT_NE(scope, nullptr) << name;
            EXPECT_NE(scope->value.find(text), std::string::npos) << scope->value;
            EXPECT_EQ(scope->flags, name[0] == '0' ? 0u : 0x4000000u) << name;
        }
        const uint64_t thisId = self->id;

        // The members of "this", under the request's parent id.
        const std::vector<FullRecord> members = variable(c, 0, "this", 2);
        // Flag 2 asks for the members as well: the first record is the value itself, and its
        // members follow.
        ASSERT_FALSE(members.empty());
        EXPECT_EQ(members[0].name, "this");
        EXPECT_EQ(members[0].id, thisId);
        struct Expected {
            const char* name;
            uint16_t type;
            uint32_t flags;
            const char* value;
        };
        // A listing does not run accessors: `size` and `broken` appear as objects with their own
        // names as text, although reading `size` gives 9 and reading `broken` throws. The flags
        // tell the kinds apart, 0x20000 for the dynamic `extra` and 0x200000 for the static
        // `total`. Bit 0x4 marks members that cannot be assigned.
        const Expected expected[] = {
            {"count", kNumber, 0, "5"},         {"fixed", kNumber, 0x400004, "3"},
            {"extra", kNumber, 0x20000, "11"},  {"total", kNumber, 0x200000, "2"},
            {"size", kObject, 0x80004, "size"}, {"broken", kObject, 0x80004, "broken"},
        };
        for (const Expected& want : expected) {
            const FullRecord* got = named(members, want.name);
            ASSERT_NE(got, nullptr) << want.name;
            EXPECT_EQ(got->parent, 0u) << want.name;
            EXPECT_EQ(got->type, want.type) << want.name;
            EXPECT_EQ(got->flags, want.flags) << want.name;
            EXPECT_EQ(got->value, want.value) << want.name;
        }
        const FullRecord* look = named(members, "look");
        ASSERT_NE(look, nullptr);
        EXPECT_TRUE(look->isFunction);
        // A private member is listed under its namespace, so it is found by the end of its name.
        // The full name is kept for reading the member back below.
        const FullRecord* secret = qualified(members, "secret");
        ASSERT_NE(secret, nullptr);
        EXPECT_NE(secret->name.find('@'), std::string::npos) << secret->name;
        EXPECT_EQ(secret->flags, 0x800000u) << "a private member";
        EXPECT_EQ(secret->value, "hidden");
        EXPECT_EQ(named(variable(c, 0, "this", 2 | 4), "look"), nullptr) << "flag 4 leaves methods out";

        // Reading members by name: getters run only with flag 1; a getter that throws
        // gives the thrown text; the private member reads by its qualified name and by
        // its local name.
        const struct {
            std::string name;
            uint32_t flags;
            uint16_t type;
            uint32_t recordFlags;
            // Null leaves the text unchecked, as in the last row, where an empty name asks for the
            // object itself.
            const char* value;
        } reads[] = {
            {"size", 1, kNumber, 0, "9"},           {"size", 0, kUndefined, 0, ""},
            {"broken", 1, kString, 0x40000, "bad"}, {secret->name, 1, kString, 0, "hidden"},
            {"secret", 1, kString, 0, "hidden"},    {"", 0, kObject, 0, nullptr},
        };
        for (const auto& read : reads) {
            const std::vector<FullRecord> got = variable(c, thisId, read.name, read.flags);
            // Without flag 2 the reply holds the value and no members, hence exactly one record.
            ASSERT_EQ(got.size(), 1u) << read.name;
            EXPECT_EQ(got[0].parent, thisId);
            EXPECT_EQ(got[0].type, read.type) << read.name << " " << read.flags;
            EXPECT_EQ(got[0].flags, read.recordFlags) << read.name;
            if (read.value) {
                EXPECT_EQ(got[0].value, read.value) << read.name;
            }
        }

        // Ids the client was not given read as undefined.
        for (const uint64_t id : {thisId & ~uint64_t(7), thisId + 0x1000, uint64_t(0x12345679)}) {
            // The ids are a real one with its low three bits cleared, the same one moved by
            // 0x1000, and an unrelated number. Flag 2 is set, so an id wrongly accepted could
            // bring a list of members instead of the single undefined record.
            const std::vector<FullRecord> got = variable(c, id, "", 2);
            ASSERT_EQ(got.size(), 1u) << std::hex << id;
            EXPECT_EQ(got[0].type, kUndefined) << std::hex << id;
        }
        c.resume(DebuggerRequest::Continue);
    });
    const Atom object = inspected();
    // Blocks in `look` until the client continues, then returns the argument unchanged.
    EXPECT_EQ(Quenvar::atomInteger(call(object, "look", {Quenvar::intToAtom(4)})), 4);
    clientThread.join();
}

TEST_F(VMDebuggerMembersTest, TheClientAssignsCallsAndEvaluatesOperators) {
    connect([](Client& c) {
        const std::vector<FullRecord> records = stopInLook(c);
        ASSERT_NE(named(records, "this"), nullptr);
        ASSERT_NE(named(records, "2"), nullptr);
        const uint64_t thisId = named(records, "this")->id;
        // In assignments, calls and operators, an object is given as the type "Object" and its id
        // in decimal text.
        const std::string self = std::to_string(thisId);
        // Scope "2" is the class `Inspected$`, which serves as the right operand of the type
        // operators below.
        const std::string type = std::to_string(named(records, "2")->id);

        // No reply is awaited here. The read that follows travels on the same connection and is
        // handled after the assignment, so its answer shows the new value.
        c.send(request(DebuggerRequest::SetVariable,
                       concat({u64Bytes(thisId), cstr("count"), cstr("Number"), cstr("12")})));
        EXPECT_EQ(variable(c, thisId, "count", 1).at(0).value, "12");
        c.send(request(DebuggerRequest::SetVariable,
                       concat({u64Bytes(0), cstr("x"), cstr("Number"), cstr("7")})));
        EXPECT_EQ(variable(c, 0, "x", 0).at(0).value, "7") << "the argument register";

        // The argument count is followed by a type and a text for each argument. Here it is one,
        // the number 5, and `twice` gives 10.
        c.send(request(DebuggerRequest::CallFunction,
                       concat({u32Bytes(0), u32Bytes(0), cstr("Object"), cstr(self), cstr("twice"),
                               u32Bytes(1), cstr("Number"), cstr("5")})));
        Message called = c.until(PlayerMessage::CallFunctionResult);
        Reader callIn{called.payload};
        const std::vector<FullRecord> result = readFullRecords(callIn);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].parent, thisId);
        EXPECT_EQ(result[0].name, "twice");
        EXPECT_EQ(result[0].value, "10");

        // A count beyond the arguments present calls nothing.
        c.send(request(DebuggerRequest::CallFunction,
                       concat({u32Bytes(0), u32Bytes(0), cstr("Object"), cstr(self), cstr("twice"),
                               u32Bytes(1000000), cstr("Number"), cstr("5")})));
        // The client still gets its reply, with an empty payload, so it is not left waiting for a
        // result.
        EXPECT_TRUE(c.until(PlayerMessage::CallFunctionResult).payload.empty());

        const struct {
            // The codes differ in how they report a mismatch: for the number 3 and the class, code
            // 1 answers false and code 3 answers null. Code 9 gives undefined.
            uint8_t op;
            Bytes left, right;
            uint16_t type;
            const char* value;
        } operators[] = {
            {2, concat({cstr("String"), cstr("count")}), concat({cstr("Object"), cstr(self)}), kBoolean,
             "true"},
            {2, concat({cstr("String"), cstr("nothing")}), concat({cstr("Object"), cstr(self)}), kBoolean,
             "false"},
            {0, concat({cstr("Object"), cstr(self)}), concat({cstr("Object"), cstr(type)}), kBoolean, "true"},
            {3, concat({cstr("Number"), cstr("3")}), concat({cstr("Object"), cstr(type)}), kNull, ""},
            {1, concat({cstr("Number"), cstr("3")}), concat({cstr("Object"), cstr(type)}), kBoolean, "false"},
            {9, concat({cstr("Number"), cstr("3")}), concat({cstr("Number"), cstr("3")}), kUndefined, ""},
        };
        // Raised before each request, so the six operators send 71 to 76. The answer starts with
        // the same number, which ties it to its request.
        uint32_t echo = 70;
        for (const auto& op : operators) {
            c.send(request(DebuggerRequest::EvaluateOperator,
                           concat({u32Bytes(++echo), Bytes{op.op}, op.left, op.right})));
            Message answer = c.until(PlayerMessage::EvaluateOperatorResult);
            Reader in{answer.payload};
            EXPECT_EQ(in.number(4), echo);
            const std::vector<FullRecord> got = readFullRecords(in);
            ASSERT_EQ(got.size(), 1u) << int(op.op);
            EXPECT_EQ(got[0].type, op.type) << int(op.op);
            EXPECT_EQ(got[0].value, op.value) << int(op.op);
        }
        // `is` with a right operand that is no class: the error's text.
        c.send(request(DebuggerRequest::EvaluateOperator, concat({u32Bytes(1), Bytes{0}, cstr("Number"),
                                                                  cstr("3"), cstr("Object"), cstr(self)})));
        Message failed = c.until(PlayerMessage::EvaluateOperatorResult);
        Reader failedIn{failed.payload};
        failedIn.number(4);
        const std::vector<FullRecord> thrown = readFullRecords(failedIn);
        ASSERT_EQ(thrown.size(), 1u);
        // The same flag as for a getter that throws: the record holds the error's text and not a
        // result.
        EXPECT_EQ(thrown[0].flags, 0x40000u);
        // Looks for the error's number alone, so the wording around it does not matter.
        EXPECT_NE(thrown[0].value.find("1041"), std::string::npos) << thrown[0].value;
        c.resume(DebuggerRequest::Continue);
    });
    const Atom object = inspected();
    // `look` was called with 4 and returns 7, so the script went on with the value the client put
    // into its argument.
    EXPECT_EQ(Quenvar::atomInteger(call(object, "look", {Quenvar::intToAtom(4)})), 7) << "the client's x";
    clientThread.join();
    EXPECT_EQ(Quenvar::atomInteger(toplevel->getPublicProperty(object, core->internStringLatin1("count"))),
              12);
}

// An XML value is shown by its node name and lists its children, each under its node
// name (a text child under its kind) and read-only, instead of its index properties; an
// XML list lists its items the same way.
TEST_F(VMDebuggerMembersTest, AnXmlValueListsItsChildrenByNodeName) {
    connect([](Client& c) {
        const std::vector<FullRecord> records = stopInLook(c);
        ASSERT_NE(named(records, "this"), nullptr);
        const uint64_t thisId = named(records, "this")->id;
        for (const char* member : {"doc", "holes"}) {
            // Flags 1 and 2 together: the member is read and its own members are listed.
            const std::vector<FullRecord> listed = variable(c, thisId, member, 3);
            ASSERT_FALSE(listed.empty()) << member;
            EXPECT_EQ(listed[0].name, member);
            EXPECT_EQ(listed[0].type, kObject) << member;
            EXPECT_EQ(named(listed, "0"), nullptr) << member << ": no index properties";
            EXPECT_EQ(named(listed, "total"), nullptr) << member << ": no statics";
            // Both values lead to `hole` at the same depth: it is a child of the document's root
            // and the one item of the list.
            const FullRecord* hole = named(listed, "hole");
            ASSERT_NE(hole, nullptr) << member;
            EXPECT_EQ(hole->type, kObject);
            EXPECT_EQ(hole->flags, 0x4u);
            EXPECT_EQ(hole->value, "hole");
            // The id from the listing opens the child in turn. An empty name asks for the element
            // itself, and flag 2 for what it holds.
            const std::vector<FullRecord> inside = variable(c, hole->id, "", 2);
            const FullRecord* par = named(inside, "par");
            ASSERT_NE(par, nullptr) << member;
            EXPECT_EQ(par->flags, 0x4u);
            // These hold for the document alone, since the list has no root name and no text item.
            // The text child shows its kind, "text", and not its content, "note".
            if (std::string(member) == "doc") {
                EXPECT_EQ(listed[0].value, "scores");
                const FullRecord* note = named(listed, "text");
                ASSERT_NE(note, nullptr);
                EXPECT_EQ(note->flags, 0x4u);
                EXPECT_EQ(note->value, "text");
            }
        }
        c.resume(DebuggerRequest::Continue);
    });
    const Atom object = inspected();
    const Atom doc = construct(definition("XML"), {text("<scores><hole><par>3</par></hole>note</scores>")});
    // Added as dynamic properties before `look` runs, so the client finds them once the script is
    // halted.
    toplevel->setPublicProperty(object, core->internStringLatin1("doc"), doc);
    toplevel->setPublicProperty(object, core->internStringLatin1("holes"),
                                construct(definition("XMLList"), {text("<hole><par>4</par></hole>")}));
    call(object, "look", {Quenvar::intToAtom(4)});
    clientThread.join();
}

// Every script run for the client has a time limit of its own: reads the getter limit,
// assignments the setter limit and calls the player's (0), each begun and ended in pairs;
// the client sets the getter limit as an option and reads it back.
TEST_F(VMDebuggerMembersTest, ScriptsRunForTheClientHaveTheGetterSetterAndCallLimits) {
    connect([](Client& c) {
        const std::vector<FullRecord> records = stopInLook(c);
        ASSERT_NE(named(records, "this"), nullptr);
        const uint64_t thisId = named(records, "this")->id;
        // Flag 1 runs the getter, the first script to start under the getter limit of 1500.
        EXPECT_EQ(variable(c, thisId, "size", 1).at(0).value, "9");
        c.send(request(DebuggerRequest::SetVariable,
                       concat({u64Bytes(thisId), cstr("count"), cstr("Number"), cstr("12")})));
        c.send(request(DebuggerRequest::CallFunction,
                       concat({u32Bytes(0), u32Bytes(0), cstr("Object"), cstr(std::to_string(thisId)),
                               cstr("twice"), u32Bytes(1), cstr("Number"), cstr("5")})));
        EXPECT_EQ(c.until(PlayerMessage::CallFunctionResult).code,
                  uint32_t(PlayerMessage::CallFunctionResult));
        c.send(request(DebuggerRequest::SetOption, concat({cstr("getter_timeout"), cstr("250")})));
        // Setting an option is answered with its value. That reply has to be taken first, or the
        // read below would be checked against it.
        c.until(PlayerMessage::OptionValue);
        c.send(request(DebuggerRequest::GetOption, cstr("getter_timeout")));
        EXPECT_EQ(c.until(PlayerMessage::OptionValue).payload, concat({cstr("getter_timeout"), cstr("250")}));
        c.send(request(DebuggerRequest::GetOption, cstr("setter_timeout")));
        EXPECT_EQ(c.until(PlayerMessage::OptionValue).payload,
                  concat({cstr("setter_timeout"), cstr("5000")}));
        // Runs the getter once more, now under the 250 set above.
        EXPECT_EQ(variable(c, thisId, "size", 1).at(0).value, "9");
        c.resume(DebuggerRequest::Continue);
    });
    const Atom object = inspected();
    call(object, "look", {Quenvar::intToAtom(4)});
    clientThread.join();
    // Looked at after `look` has returned and the client has finished, when no more limits are
    // being added.
    const std::vector<uint32_t>& limits = host.clientScriptLimits;
    // Zero means that every script begun for the client was also ended.
    EXPECT_EQ(host.openClientScripts, 0);
    for (const uint32_t limit : {1500u, 5000u, 0u, 250u})
        EXPECT_NE(std::find(limits.begin(), limits.end(), limit), limits.end()) << limit;
    // Searches from the first 250 to the end. Had 250 been missing, this range would be empty and
    // prove nothing, but the loop above already requires it.
    const auto firstShort = std::find(limits.begin(), limits.end(), 250u);
    EXPECT_EQ(std::find(firstShort, limits.end(), 1500u), limits.end()) << "the option holds from then on";
    EXPECT_EQ(host.vm->getterTimeout(), 250u);
}

TEST_F(VMDebuggerMembersTest, AWatchedMemberThatAScriptChangesStopsThePlayer) {
    connect([](Client& c) {
        const std::vector<FullRecord> records = stopInLook(c);
        ASSERT_NE(named(records, "this"), nullptr);
        const uint64_t thisId = named(records, "this")->id;

        // The answer is done, old mask, old tag. Nothing was watched before, so both old values
        // are 0.
        EXPECT_EQ(watch(c, DebuggerRequest::AddWatch64, thisId, "count", 2, 9),
                  (std::vector<uint64_t>{1, 0, 0}));
        EXPECT_EQ(watch(c, DebuggerRequest::AddWatch64, thisId, "count", 2, 10),
                  (std::vector<uint64_t>{1, 2, 9}))
            << "a watch set again reports the tag it had";
        EXPECT_EQ(watch(c, DebuggerRequest::AddWatch64, thisId, "size", 2, 1),
                  (std::vector<uint64_t>{0, 0, 0}))
            << "an accessor is not watched";
        EXPECT_EQ(watch(c, DebuggerRequest::AddWatch64, thisId, "count", 1, 1),
                  (std::vector<uint64_t>{0, 0, 0}))
            << "reads are not watched";
        EXPECT_EQ(watch(c, DebuggerRequest::RemoveWatch64, thisId, "nothing"),
                  (std::vector<uint64_t>{0, 0, 0}));
        EXPECT_EQ(watch(c, DebuggerRequest::AddWatch64, thisId + 0x1000, "count", 2, 1),
                  (std::vector<uint64_t>{0, 0, 0}))
            << "an id the client was not given";
        // With no breakpoint left, the next stop can only come from the watch.
        c.send(request(DebuggerRequest::RemoveAllBreakpoints));
        c.resume(DebuggerRequest::Continue);

        // bump writes count between its two lines.
        EXPECT_EQ(c.stop().location, c.at("inner.as", 42));
        c.send(request(DebuggerRequest::GetBreakReason));
        EXPECT_EQ(c.until(PlayerMessage::BreakReason).payload.at(0), 2) << "a watchpoint";
        // The old tag is 10, from the second request. The refused one with mask 1 did not disturb
        // the watch.
        EXPECT_EQ(watch(c, DebuggerRequest::RemoveWatch64, thisId, "count"),
                  (std::vector<uint64_t>{1, 2, 10}));
        c.resume(DebuggerRequest::Continue);
    });
    const Atom object = inspected();
    // Two calls for two stops: `look` halts at the breakpoint, where the watch is set, and `bump`
    // then sets it off.
    call(object, "look", {Quenvar::intToAtom(4)});
    call(object, "bump", {});
    clientThread.join();
    EXPECT_EQ(host.vm->watchCount(), 0u);
    // Runs after the client's thread has ended, when nobody could answer a stop. The watch must be
    // gone by now for this call to return.
    call(object, "bump", {});
    // `count` starts at 5 and each of the two calls to `bump` adds one, so the stop did not lose
    // or repeat a write.
    EXPECT_EQ(Quenvar::atomInteger(toplevel->getPublicProperty(object, core->internStringLatin1("count"))),
              7);
}

}  // namespace vmsession
