// The seed inputs of fuzz_amf3, one file each, into the folder given: value graphs
// written by the engine's own AMF3 writer, which together reach every marker the writer
// writes, references of all three kinds and a cycle; and object records the writer
// never writes, whose aliases name builtin classes that refuse instances or take their
// members through traps.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzWorld.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/methods/MethodEnv.h"

namespace {

using Quenvar::Atom;

// Builds script values in a world and saves them as AMF3 files. It borrows the world's core and
// toplevel, so the world must outlive it and must have been booted with the builtin library, since
// a core-only world has a null toplevel.
class SeedWriter {
public:
    explicit SeedWriter(fuzzing::World& world) : m_core(world.core), m_toplevel(world.toplevel) {}

    // Finds a builtin class in two steps with the same multiname: the script that defines the
    // name, then the property of that name on it. The script is used without a null check, so the
    // name must be one the builtin library defines in that package; an empty package means the top
    // level.
    Atom classNamed(const char* name, const char* package = "") {
        Quenvar::Namespace* ns = m_core->internNamespace(
            m_core->newNamespaceForURI(m_core->internStringLatin1(package), Quenvar::Namespace::kPublic));
        const Quenvar::Multiname multiname(ns, m_core->internStringLatin1(name));
        Quenvar::ScriptObject* defining = m_toplevel->builtinMainScript()->finddef(&multiname);
        return m_toplevel->getproperty(defining->toAtom(), &multiname, defining->vtable());
    }
    Atom construct(Atom classObject, std::vector<Atom> args = {}) {
        // Slot 0 of the argument array belongs to the receiver and is left out of the count: a
        // single argument 3 is passed as the class followed by 3, with a count of 1.
        args.insert(args.begin(), classObject);
        return Quenvar::atomObject(classObject)->construct(int(args.size() - 1), args.data());
    }
    Atom text(const char* value) { return Quenvar::stringToAtom(m_core->internStringLatin1(value)); }
    void set(Atom object, const char* name, Atom value) {
        m_toplevel->setPublicProperty(object, m_core->internStringLatin1(name), value);
    }

    void save(const std::string& folder, const char* name, Atom value) {
        // Each value gets a new byte array, so a file holds the bytes of that one value only.
        Quenvar::ByteArrayObject* output = Quenvar::ByteArrayObject::create(m_toplevel);
        output->writeObject(value);
        Quenvar::ByteArray& bytes = output->byteArray();
        saveBytes(folder, name,
                  std::vector<uint8_t>(bytes.readableArray(), bytes.readableArray() + bytes.length()));
    }
    static void saveBytes(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder + "/" + name;
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }

private:
    Quenvar::AvmCore* m_core;
    Quenvar::Toplevel* m_toplevel;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: amf3_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    fuzzing::World world(fuzzing::World::kBuiltinLibrary);
    SeedWriter seeds(world);
    // The frame made in the World constructor ended with it, so the script calls below need one
    // that lasts through main.
    Quenvar::ExceptionFrame frame(world.core);

    const Atom objects = seeds.classNamed("Object");
    const Atom arrays = seeds.classNamed("Array");
    const Atom leaf = seeds.construct(objects);
    seeds.set(leaf, "name", seeds.text("leaf"));
    // This fits AMF3's signed 29-bit integer, which reaches down to -268435456, and being negative
    // it fills all four bytes of the variable-length form.
    seeds.set(leaf, "size", Quenvar::intToAtom(-70000));
    seeds.set(leaf, "ratio", world.core->doubleToAtom(0.375));
    const Atom root = seeds.construct(objects);
    seeds.set(root, "left", leaf);
    // The same object a second time, so that the writer can refer back to the first instead of
    // repeating it.
    seeds.set(root, "right", leaf);
    // The cycle: a reader has to know the root as a reference target before it has finished
    // reading the root's members.
    seeds.set(root, "self", root);
    seeds.set(root, "flag", Quenvar::kTrueAtom);
    seeds.set(root, "none", Quenvar::kNullObjectAtom);
    seeds.save(folder, "graph", root);

    // A lone number given to Array is its length, not an element; the three slots are filled next.
    const Atom list = seeds.construct(arrays, {Quenvar::intToAtom(3)});
    Quenvar::atomObject(list)->setUintProperty(0, seeds.text("leaf"));
    Quenvar::atomObject(list)->setUintProperty(1, seeds.text("leaf"));
    Quenvar::atomObject(list)->setUintProperty(
        2, seeds.construct(seeds.classNamed("Date"), {world.core->doubleToAtom(1.5e12)}));
    // A named member beside the indexed ones makes AMF3 use both portions of its array record, the
    // name and value pairs and the dense list.
    seeds.set(list, "named", leaf);
    seeds.save(folder, "array", list);

    const Atom bytes = seeds.construct(seeds.classNamed("ByteArray", "vantor.utils"));
    // Writing index 3 of an empty byte array grows it to four bytes: 0, 0, 0, 200.
    Quenvar::atomObject(bytes)->setUintProperty(3, Quenvar::intToAtom(200));
    const Atom dictionary = seeds.construct(seeds.classNamed("Dictionary", "vantor.utils"));
    // The key is the object itself, not its text, while the next entry has a string key; the
    // dictionary thus holds both sorts.
    Quenvar::atomObject(dictionary)->setAtomProperty(leaf, bytes);
    seeds.set(dictionary, "key", seeds.text("value"));
    const Atom mixed = seeds.construct(arrays);
    Quenvar::atomObject(mixed)->setUintProperty(0, dictionary);
    // The byte array is already a value in the dictionary at index 0, so here it comes up again as
    // a shared object.
    Quenvar::atomObject(mixed)->setUintProperty(1, bytes);
    // Vector.<*>, Vector.<int>, Vector.<uint>, Vector.<Number> by builtin class id.
    for (int classId = 11; classId <= 14; ++classId) {
        const Atom vector =
            seeds.construct(world.toplevel->builtinClass(classId)->toAtom(), {Quenvar::intToAtom(2)});
        // The argument 2 above is the vector's length, so index 1 is its last slot; index 0 keeps
        // the default of its element type.
        Quenvar::atomObject(vector)->setUintProperty(1, Quenvar::intToAtom(classId));
        // Ids 11 to 14 land on indexes 2 to 5, right behind the dictionary and the byte array,
        // which leaves the outer array dense.
        Quenvar::atomObject(mixed)->setUintProperty(uint32_t(classId - 9), vector);
    }
    seeds.save(folder, "containers", mixed);

    // The argument true asks for weak keys.
    const Atom weak = seeds.construct(seeds.classNamed("Dictionary", "vantor.utils"), {Quenvar::kTrueAtom});
    Quenvar::atomObject(weak)->setAtomProperty(leaf, seeds.text("held"));
    // Unlike leaf, this key is kept in no local variable, so its entry may vanish if a collection
    // runs before the save.
    Quenvar::atomObject(weak)->setAtomProperty(seeds.construct(objects), seeds.text("unheld"));
    seeds.save(folder, "weak-dictionary", weak);

    const Atom holdsItself = seeds.construct(arrays);
    Quenvar::atomObject(holdsItself)->setUintProperty(0, holdsItself);
    seeds.save(folder, "array-holding-itself", holdsItself);

    // Dynamic inline traits with one sealed name x; x = 1, then the pair y = 2. Proxy
    // takes both through its traps, JSON has no instances.
    const std::vector<uint8_t> proxyRecord = {0x0A, 0x1B, 0x0B, 'P',  'r', 'o',  'x',  'y', 0x03,
                                              'x',  0x04, 0x01, 0x03, 'y', 0x04, 0x02, 0x01};
    SeedWriter::saveBytes(folder, "proxy", proxyRecord);
    SeedWriter::saveBytes(folder, "json", {0x0A, 0x0B, 0x09, 'J', 'S', 'O', 'N', 0x01});
    return 0;
}
