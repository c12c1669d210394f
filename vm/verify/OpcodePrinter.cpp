/*
 * Turns one encoded instruction into trace text: the operands are decoded first, then the opcode
 * selects how they are spelled out. Pool indices are compared with the pool's counts before a
 * lookup. Opcodes without a case of their own go on to the branch form or to plain numbers.
 */
#include "vm/verify/OpcodePrinter.h"

#include "vm/abc/PoolObject.h"
#include "vm/abc/ResolvedNameTable.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PrintWriter.h"
#include "vm/methods/MethodInfo.h"
#include "vm/verify/OpcodeTable.h"

namespace Quenvar {

void formatMultinameIndex(PrintWriter& writer, uint32_t index, PoolObject* pool) {
    // Valid indices run from 1 to the count minus 1: with a count of 5, both 0 and 5 take this
    // path and are never decoded.
    if (index == 0 || index >= pool->multinameCount()) {
        writer.writeCString("invalid multiname index ").writeUint(index);
        return;
    }
    Multiname name;
    pool->decodeNameAt(pool->multinamePosition(index), name);
    writer.writeMultiname(&name);
}

void formatOpcode(PrintWriter& writer, const uint8_t* position, const uint8_t* codeEnd, uint8_t opcode,
                  int32_t codeOffset, PoolObject* pool) {
    const uint8_t* cursor = position;
    DecodedOperands operands;
    // Decoding follows the byte at `position` while the layout below follows `opcode`, so the two
    // must agree. Afterwards `cursor` stands just past the operands read, which the branch form
    // needs.
    readOperands(cursor, operands);
    // A newclass with a class index outside the pool prints nothing at all.
    if (opcode == OP_newclass) {
        if (operands.first < pool->classTraits.length())
            writer.writeCString(opcodeTable[opcode].name)
                .writeChar(' ')
                .writeTraits(pool->classTraits.get(operands.first));
        return;
    }
    writer.writeCString(opcodeTable[opcode].name);
    switch (opcode) {
        case OP_getsuper:
        case OP_setsuper:
        case OP_findpropstrict:
        case OP_findproperty:
        case OP_finddef:
        case OP_setproperty:
        case OP_getproperty:
        case OP_initproperty:
        case OP_deleteproperty:
        case OP_coerce:
        case OP_astype:
        case OP_istype:
            writer.writeChar(' ');
            formatMultinameIndex(writer, operands.first, pool);
            return;
        case OP_lookupswitch: {
            // readOperands stops before the case table, so the operands are read again here from
            // the byte after the opcode.
            const uint8_t* cases = position + 1;
            const int32_t defaultOffset = readS24(cases);
            const uint32_t caseCount = PoolObject::readU30(cases) & 0x3FFFFFF;
            // Switch offsets count from the opcode byte itself: at code offset 40, a default
            // offset of 12 prints 52.
            writer.writeCString(" default:").writeInt(codeOffset + defaultOffset);
            writer.writeCString(" maxcase:").writeUint(caseCount);
            // The encoded number is the highest case index, so a value of 2 means three offsets.
            // Each is checked against the end of the code before it is read, which also cuts a
            // huge count short.
            for (uint64_t i = 0; i <= caseCount; ++i) {
                if (cases + 3 > codeEnd) {
                    writer.writeCString(" invalid");
                    return;
                }
                writer.writeChar(' ').writeInt(codeOffset + readS24(cases));
            }
            return;
        }
        case OP_pushbyte:
            // The byte is signed: 0xFF prints as -1.
            writer.writeChar(' ').writeInt(int8_t(operands.byteOperand));
            return;
        case OP_pushstring:
        case OP_debugfile:
            if (operands.first >= 1 && operands.first < pool->stringCount)
                writer.writeCString(" \"").writeString(pool->getString(operands.first)).writeChar('"');
            else
                writer.writeCString(" invalid string index=").writeUint(operands.first);
            return;
        case OP_pushint:
        case OP_pushuint:
        case OP_pushnamespace:
        case OP_pushdouble: {
            const uint32_t index = operands.first;
            // Each kind of constant has its own count, and index 0 is rejected for all four.
            const uint32_t count = opcode == OP_pushint      ? pool->intCount
                                   : opcode == OP_pushuint   ? pool->uintCount
                                   : opcode == OP_pushdouble ? pool->doubleCount
                                                             : pool->namespaceCount;
            if (index < 1 || index >= count) {
                writer.writeCString(opcode == OP_pushdouble ? " invalid_index=" : " invalid index=")
                    .writeUint(index);
                return;
            }
            writer.writeChar(' ');
            if (opcode == OP_pushint)
                writer.writeInt(pool->intConstants.get(index));
            else if (opcode == OP_pushuint)
                writer.writeUint(pool->uintConstants.get(index));
            else if (opcode == OP_pushdouble)
                writer.writeDouble(*pool->doubleConstants.get(index));
            else
                writer.writeString(pool->namespaceAt(index) ? pool->namespaceAt(index)->getURI() : nullptr);
            return;
        }
        case OP_newfunction:
        case OP_callstatic: {
            const uint32_t id = operands.first;
            // An id outside the method list is still printed, but only a valid one is looked up;
            // an empty entry or a method without a name prints null.
            const bool valid = id < pool->methods.length();
            if (!valid) writer.writeCString(" invalid");
            writer.writeCString(" method_id=").writeUint(id);
            if (opcode == OP_callstatic) writer.writeCString(" argc=").writeUint(operands.second);
            if (valid) {
                String* name = pool->methods.get(id) ? pool->methods.get(id)->getMethodName() : nullptr;
                if (name)
                    writer.writeChar(' ').writeString(name);
                else
                    writer.writeCString(" null");
            }
            return;
        }
        case OP_callsuper:
        case OP_callproperty:
        case OP_callproplex:
        case OP_callsupervoid:
        case OP_callpropvoid:
            writer.writeChar(' ');
            formatMultinameIndex(writer, operands.first, pool);
            writer.writeChar(' ').writeUint(operands.second);
            return;
        default:
            break;
    }
    if (opcode >= OP_ifnlt && opcode <= OP_ifstrictne) {
        // Unlike switch offsets, branch offsets count from the next instruction: a 4-byte branch
        // at 10 with operand 6 prints 20. The cast brings back the sign of a backward branch.
        writer.writeChar(' ').writeInt(codeOffset + int32_t(cursor - position) + int32_t(operands.first));
        return;
    }
    // An illegal opcode has the count -1 and prints its name alone.
    const int count = opcodeTable[opcode].operandCount;
    if (count >= 1) writer.writeChar(' ').writeUint(operands.first);
    if (count >= 2) writer.writeChar(' ').writeUint(operands.second);
}

}  // namespace Quenvar
