// The network interface and DNS record classes: each record starts with its initial
// values and keeps what is stored; the two services answer as a platform without them;
// the lookup event keeps its host and records, copies itself and prints itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/api/ListenerLog.h"
#include "tests/api/NetworkWorld.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using NetworkRecordsTest = NetworkWorld;

// Each table row names a class and its properties; one loop makes a single record per row, then
// reads, writes and rereads each property. Values are compared by their string conversion, so an
// unset object property is expected as "null" and an unset length as "-1". A new property needs
// only a new table entry.
TEST_F(NetworkRecordsTest, RecordsStartWithTheirInitialValuesAndKeepWhatIsStored) {
    struct Property {
        const char* name;
        const char* initial;  // as its string conversion gives it
        Atom stored;          // 0: not set
    };
    struct Case {
        const char* package;
        const char* className;
        std::vector<Property> properties;
    };
    // Each sample differs from the initial values it replaces: "x" from "" and "IPv4", 7 from -1
    // and 0, true from false. A setter that did nothing would therefore fail the second read.
    // Storing "x" in ipVersion also shows that the property takes text other than the two
    // IPVersion constants.
    const Atom someText = text("x"), someInt = intToAtom(7), someFlag = kTrueAtom;
    const Case cases[] = {
        {"vantor.net",
         "InterfaceAddress",
         {{"address", "", someText},
          {"broadcast", "", someText},
          {"prefixLength", "-1", someInt},
          {"ipVersion", "IPv4", someText}}},
        {"vantor.net",
         "NetworkInterface",
         {{"name", "", someText},
          {"displayName", "", someText},
          {"addresses", "null", 0},
          {"mtu", "-1", someInt},
          {"hardwareAddress", "", someText},
          {"parent", "null", 0},
          {"subInterfaces", "null", 0},
          {"active", "false", someFlag}}},
        {"vantor.net.dns", "ResourceRecord", {{"name", "", someText}, {"ttl", "0", someInt}}},
        {"vantor.net.dns", "ARecord", {{"address", "", someText}, {"ttl", "0", someInt}}},
        {"vantor.net.dns", "AAAARecord", {{"address", "", someText}}},
        {"vantor.net.dns", "MXRecord", {{"exchange", "", someText}, {"preference", "0", someInt}}},
        {"vantor.net.dns", "PTRRecord", {{"ptrdName", "", someText}}},
        {"vantor.net.dns",
         "SRVRecord",
         {{"priority", "0", someInt},
          {"weight", "0", someInt},
          {"port", "0", someInt},
          {"target", "", someText}}},
    };
    for (const Case& c : cases) {
        const Atom record = keep(construct(definition(c.className, c.package)));
        for (const Property& property : c.properties) {
            // The assertions are the same for every row, so the trace is what tells which class
            // and property failed.
            SCOPED_TRACE(std::string(c.className) + "." + property.name);
            EXPECT_EQ(textOf(get(record, property.name)), property.initial);
            // addresses, parent and subInterfaces carry 0, so only their initial null is checked.
            if (!property.stored) continue;
            set(record, property.name, property.stored);
            EXPECT_EQ(textOf(get(record, property.name)), textOf(property.stored));
        }
    }
    // The constants are read from the class itself, without an instance.
    const Atom ipVersion = definition("IPVersion", "vantor.net");
    EXPECT_EQ(textOf(get(ipVersion, "IPV4")), "IPv4");
    EXPECT_EQ(textOf(get(ipVersion, "IPV6")), "IPv6");
}

// The two classes differ in how they say no: NetworkInfo cannot be constructed and gives null for
// its instance, while DNSResolver can be constructed and reports the failure of a lookup through
// an error event.
TEST_F(NetworkRecordsTest, TheServicesAreNotOfferedHere) {
    const Atom networkInfo = definition("NetworkInfo", "vantor.net");
    EXPECT_EQ(get(networkInfo, "isSupported"), kFalseAtom);
    EXPECT_EQ(get(networkInfo, "networkInfo"), kNullObjectAtom);
    EXPECT_EQ(raised([&] { construct(networkInfo); }).errorId, ErrorId::CannotInstantiate);

    const Atom dns = definition("DNSResolver", "vantor.net.dns");
    EXPECT_EQ(get(dns, "isSupported"), kFalseAtom);
    const Atom resolver = keep(construct(dns));
    // The listener must be in place before lookup, because the event is dispatched inside that
    // call and a later listener would miss it.
    call(resolver, "addEventListener", {text("error"), listeners->listener("describer")});
    // The log belongs to the thread, not to this test, so older entries are dropped before the
    // whole list is compared.
    ListenerLog::ofThisThread().descriptions.clear();
    call(resolver, "lookup", {text("localhost"), definition("ARecord", "vantor.net.dns")});
    // The text is the player's for error 2014, as any of its errors is shown.
    const std::string message = textOf(core->formatErrorMessageV(2014));
    // Comparing the whole list also proves that exactly one event arrived. No frame is run between
    // the call and this check.
    EXPECT_EQ(ListenerLog::ofThisThread().descriptions,
              std::vector<std::string>{
                  "[ErrorEvent type=\"error\" bubbles=false cancelable=false eventPhase=2 text=\"" + message +
                  "\" errorID=2014]"})
        << "dispatched during the call";
}

// Made with a type alone, the host is the empty string, not null; the records are
// shared, not copied, by the event and its clone; the text has no event phase.
TEST_F(NetworkRecordsTest, TheLookupEventKeepsItsHostAndRecordsAndClonesThem) {
    const Atom eventClass = definition("DNSResolverEvent", "vantor.events");
    EXPECT_EQ(textOf(get(eventClass, "LOOKUP")), "lookup");
    const Atom bare = keep(construct(eventClass, {text("lookup")}));
    const Atom host = get(bare, "host");
    // A string atom can carry a null pointer, so both the tag and the pointer are checked, and the
    // test stops here if either fails.
    ASSERT_TRUE(isStringAtom(host) && atomString(host));
    EXPECT_EQ(textOf(host), "");
    EXPECT_EQ(get(bare, "resourceRecords"), kNullObjectAtom);
    EXPECT_EQ(
        textOf(call(bare, "toString")),
        "[DNSResolverEvent type=\"lookup\" bubbles=false cancelable=false host=\"\" resourceRecords=null]");

    const Atom record = keep(construct(definition("ARecord", "vantor.net.dns")));
    set(record, "address", text("192.0.2.7"));
    const Atom records = keep(construct(definition("Array")));
    call(records, "push", {record});
    // After the type come bubbles, cancelable, host and records, as the text of the clone below
    // confirms.
    const Atom event =
        keep(construct(eventClass, {text("lookup"), kTrueAtom, kFalseAtom, text("example.org"), records}));
    const Atom copy = keep(call(event, "clone"));
    // An array converts to its joined elements, so one record shows as [object ARecord] with no
    // brackets for the array.
    EXPECT_EQ(textOf(call(copy, "toString")),
              "[DNSResolverEvent type=\"lookup\" bubbles=true cancelable=false host=\"example.org\" "
              "resourceRecords=[object ARecord]]");
    // Equal atoms mean the same array object, not merely equal contents.
    EXPECT_EQ(get(copy, "resourceRecords"), records) << "the clone shares the records";

    set(copy, "host", text("example.net"));
    set(copy, "resourceRecords", kNullObjectAtom);
    // Storing in the clone replaces only the clone's own reference: its host becomes example.net
    // while the event still reads example.org.
    EXPECT_EQ(textOf(get(copy, "host")), "example.net");
    EXPECT_EQ(get(copy, "resourceRecords"), kNullObjectAtom);
    EXPECT_EQ(textOf(get(event, "host")), "example.org") << "the original keeps its own";
}

}  // namespace
}  // namespace Quenvar
