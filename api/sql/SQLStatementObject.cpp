/*
 * Runs SQL statements for script: it turns script parameters into engine values, starts the engine
 * statement and turns reported rows back into script objects. An execution goes through
 * internalExecute or internalNext into start, and the engine answers through sqlRows, which
 * collects rows in m_data, and then sqlResult or sqlFailed. On a synchronous connection the
 * outcome arrives before the engine call returns, so it is only recorded and start delivers it
 * afterwards. Otherwise it is delivered as it arrives, and m_hold keeps the object alive until
 * then. deliverResult wraps the rows in an SQLResult that goes to the responder or waits in
 * m_results for getResult.
 */
#include "api/sql/SQLStatementObject.h"

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/ResponderObject.h"
#include "api/sql/SQLConnectionObject.h"
#include "api/sql/SqlReport.h"
#include "storage/file/ScriptObjectHold.h"
#include "storage/sql/SqlDialect.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/date/DateClass.h"
#include "vm/builtins/date/DateObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/xml/XMLClass.h"
#include "vm/builtins/xml/XMLListClass.h"
#include "vm/builtins/xml/XMLListObject.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf16StringHolder.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Copies by length and not up to a terminator, so zero units inside the text survive, and the copy
// outlives the holder. A null String gives empty text.
std::u16string sqlStatementUtf16(String* text) {
    if (!text) return {};
    Utf16StringHolder holder(text);
    return std::u16string(holder.data, size_t(holder.length));
}

// The Julian day of a date's local calendar fields; NaN (stored as null) for an
// invalid date.
double sqlStatementJulianDay(const DateObject& date) {
    if (std::isnan(date.valueOf())) return std::nan("");
    storage::SqlDateFields fields;
    fields.year = int(date.getFullYear());
    // Script months count from 0, the engine's from 1: January is 0 in the Date and 1 in the
    // fields. dateFromJulianDay takes the 1 off again.
    fields.month = int(date.getMonth()) + 1;
    fields.day = int(date.getDate());
    fields.hours = int(date.getHours());
    fields.minutes = int(date.getMinutes());
    fields.seconds = int(date.getSeconds());
    fields.milliseconds = int(date.getMilliseconds());
    return storage::julianDayFromFields(fields);
}

}  // namespace

SQLStatementObject::SQLStatementObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

// Defined here because the header only forward-declares ScriptObjectHold, and destroying the
// unique_ptr needs the complete type.
SQLStatementObject::~SQLStatementObject() {
    m_hold.reset();
}

// Each collected object this class refers to has to be reported here, the script slots included;
// one left out could be collected while the statement still uses it. A new GC member needs its own
// line.
bool SQLStatementObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_sqlConnection);
    gc->traceObjectPointer(m_itemClass);
    gc->traceObjectPointer(m_responder);
    gc->traceObjectPointer(m_data);
    gc->traceObjectPointer(m_results);
    m_slots.gcTrace(gc);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void SQLStatementObject::set_sqlConnection(SQLConnectionObject* connection) {
    if (connection == m_sqlConnection.get()) return;
    // The engine statement is switched over first, while m_sqlConnection still refers to the old
    // connection object that owns the engine connection being left. Afterwards the traced member
    // keeps the new owner alive for as long as the engine statement points into it.
    m_statement.setConnection(connection ? &connection->engineConnection() : nullptr);
    m_sqlConnection = connection;
}

ScriptObject* SQLStatementObject::get_itemClass() {
    return m_itemClass ? m_itemClass.get() : toplevel()->objectClass();
}

void SQLStatementObject::set_itemClass(ScriptObject* itemClass) {
    m_itemClass = itemClass ? itemClass : toplevel()->objectClass();
}

ScriptObject* SQLStatementObject::getResult() {
    // Results come back newest first: after three executions without a responder, the first call
    // returns the third result and a fourth call returns null. Executions that had a responder add
    // nothing here.
    if (!m_results || m_results->getLength() == 0) return nullptr;
    const Atom last = m_results->pop();
    return isObjectAtom(last) && last != kNullObjectAtom ? atomObject(last) : nullptr;
}

bool SQLStatementObject::isSQLComplete(String* text) {
    const std::u16string units = sqlStatementUtf16(text);
    return sqlite3_complete16(units.c_str()) > 0;
}

// ----- parameters: the enumerable properties of the object; string keys name,
// numbers index from 0

void SQLStatementObject::captureParameters(Atom parameterMap) {
    // Parameters of an earlier execution are dropped even when the new map is null, so nothing
    // carries over from one execution to the next.
    m_statement.parameters.clear();
    ScriptObject* parameters = isObjectAtom(parameterMap) ? atomObject(parameterMap) : nullptr;
    if (!parameters) return;
    AvmCore* vm = core();
    for (int index = parameters->nextNameIndex(0); index > 0; index = parameters->nextNameIndex(index)) {
        const Atom key = parameters->nextName(index);
        const Atom value = parameters->nextValue(index);
        storage::SqlParameter parameter;
        // The order of these tests matters. Date, XML and XMLList values are objects too, so they
        // must be recognized before the general object branch, which would otherwise store them
        // serialized instead of as a Julian day or markup.
        auto* date = isObjectAtom(value) && !isNullAtom(value) ? dynamic_cast<DateObject*>(atomObject(value))
                                                               : nullptr;
        if (date) {
            parameter = storage::SqlParameter::julianDay(sqlStatementJulianDay(*date));
        } else if (isBooleanAtom(value)) {
            parameter = storage::SqlParameter::number(value == kTrueAtom ? 1 : 0);
        } else if (isNumberAtom(value)) {
            parameter = storage::SqlParameter::number(vm->toNumber(value));
        } else if (isNullOrUndefinedAtom(value)) {
            parameter = storage::SqlParameter::null();
        } else if (ScriptObject* xml = vm->asXML(value)) {
            // XML and XMLList are stored as their markup.
            parameter = storage::SqlParameter::string(
                sqlStatementUtf16(vm->convertToString(static_cast<XMLObject*>(xml)->toXMLString())));
        } else if (ScriptObject* list = vm->asXMLList(value)) {
            parameter = storage::SqlParameter::string(
                sqlStatementUtf16(vm->convertToString(static_cast<XMLListObject*>(list)->toXMLString())));
        } else if (isObjectAtom(value)) {
            // Any other object, a ByteArray too, is stored serialized; reading it back
            // gives the object again.
            ByteArrayObject* serialized = ByteArrayObject::create(toplevel());
            serialized->writeObject(value);
            ByteArray& bytes = serialized->byteArray();
            const uint8_t* data = bytes.readableArray();
            parameter = storage::SqlParameter::bytes(std::vector<uint8_t>(data, data + bytes.length()));
        } else if (isStringAtom(value)) {
            parameter = storage::SqlParameter::string(sqlStatementUtf16(atomString(value)));
        } else {
            // A value of any other kind is left out entirely: no parameter is added for its key,
            // not even a null one.
            continue;
        }
        uint32_t position = 0;
        // A string key that reads as an index counts as a position, so "2" and the number 2 both
        // bind position 2. Other strings, such as ":id", bind by name with the prefix left in
        // place. An Array's elements therefore bind from position 0 in order.
        if (isStringAtom(key) && !atomString(key)->parseIndex(position)) {
            String* name = atomString(key);
            Utf8StringHolder text(name);
            parameter = std::move(parameter).named(std::string(text.data, size_t(text.length)));
        } else {
            parameter = std::move(parameter).at(isStringAtom(key) ? int32_t(position) : vm->toInt32(key));
        }
        m_statement.parameters.push_back(std::move(parameter));
    }
}

// ----- executions

template <typename Start>
void SQLStatementObject::start(ScriptObject* responder, const Start& begin) {
    // All of this state must be set before begin runs, because on a synchronous connection
    // sqlRows, sqlResult and sqlFailed are called from inside it and read m_synchronousRun to
    // choose between recording and delivering.
    m_responder = static_cast<ResponderObject*>(responder);
    m_reported = false;
    m_synchronousRun = m_sqlConnection && m_sqlConnection->synchronous();
    if (!begin()) return;
    if (!m_synchronousRun) {
        // Until the engine reports, script may have dropped its last reference to the statement;
        // the hold keeps it alive for the callback. sqlResult and sqlFailed release it.
        if (!m_hold) m_hold = std::make_unique<storage::ScriptObjectHold>(this);
        return;
    }
    if (!m_reported) return;
    // The responder is taken out of the member before any script runs, since a callback may
    // execute this statement again and set a responder of its own.
    ResponderObject* answer = m_responder;
    m_responder = nullptr;
    if (m_failed) {
        m_data = nullptr;
        // throwSqlFailure does not return, so the report below is reached only with a responder:
        // then even a synchronous failure goes to its status function and is not thrown.
        if (!answer) throwSqlFailure(toplevel(), m_failure);
        reportSqlFailure(this, m_failure, answer);
        return;
    }
    deliverResult(m_result, answer);
}

// Without a connection this returns without an event or an error. The text and parameters must be
// in the engine statement before start, which may run the whole execution before it returns.
void SQLStatementObject::internalExecute(String* text, Atom parameters, bool finalizeFirst, int32_t prefetch,
                                         ScriptObject* responder) {
    if (!m_sqlConnection) return;
    m_statement.setText(sqlStatementUtf16(text));
    captureParameters(parameters);
    start(responder, [&] { return m_statement.execute(prefetch, finalizeFirst); });
}

void SQLStatementObject::internalCancel() {
    m_statement.cancel();
}

// Continues with the text and parameters of the last internalExecute, which are not read again.
// The rows it brings end in an SQLResult of their own, since deliverResult has already emptied
// m_data.
void SQLStatementObject::internalNext(int32_t prefetch, ScriptObject* responder) {
    if (!m_sqlConnection) return;
    start(responder, [&] { return m_statement.next(prefetch); });
}

// ----- what the engine statement reports, on the player's thread

Atom SQLStatementObject::columnValue(const storage::SqlValue& value, char affinity) {
    AvmCore* vm = core();
    switch (value.type) {
        case storage::SqlValue::Type::kInteger:
        case storage::SqlValue::Type::kFloat: {
            const double number =
                value.type == storage::SqlValue::Type::kInteger ? double(value.integer) : value.real;
            // The column's affinity letter picks the script type for a number. With the value 5,
            // 'a' gives the String "5", 'g' gives true (only 0 is false), 'f' reads it as a Julian
            // day and any other letter gives the Number 5.
            if (affinity == 'a') return stringToAtom(vm->doubleToString(number));
            if (affinity == 'g') return number != 0 ? kTrueAtom : kFalseAtom;
            if (affinity == 'f') return dateFromJulianDay(number);
            return vm->doubleToAtom(number);
        }
        case storage::SqlValue::Type::kText: {
            String* text = vm->newStringUTF16(value.text.data(), int32_t(value.text.size()));
            if (affinity == 'c') {
                // Text in a 'c' column becomes a Number where it converts to one: "12" gives 12,
                // while "abc" converts to NaN and stays a String.
                const double number = vm->toNumber(stringToAtom(text));
                return std::isnan(number) ? stringToAtom(text) : vm->doubleToAtom(number);
            }
            if (affinity == 'g') return text->length() > 0 ? kTrueAtom : kFalseAtom;
            if (affinity == 'A') return markupFromText(XMLClass::kClassId, text);
            if (affinity == 'B') return markupFromText(XMLListClass::kClassId, text);
            if (affinity == 'f') {
                // Slot 0 is the receiver and is not counted in the argument count, so the text is
                // the single constructor argument and the Date class parses it.
                Atom arguments[2] = {kNullObjectAtom, stringToAtom(text)};
                return toplevel()->builtinClass(DateClass::kClassId)->construct(1, arguments);
            }
            return stringToAtom(text);
        }
        case storage::SqlValue::Type::kBlob: {
            ByteArrayObject* bytes = ByteArrayObject::create(toplevel());
            if (!value.blob.empty()) bytes->byteArray().write(value.blob.data(), uint32_t(value.blob.size()));
            // Writing leaves the position at the end, so it has to go back to 0 before readObject
            // can decode the object that captureParameters serialized.
            bytes->byteArray().setPosition(0);
            return bytes->readObject();
        }
        case storage::SqlValue::Type::kNull:
            break;
    }
    return kNullObjectAtom;
}

// A new XML or XMLList of the text; the String itself when the text does not parse.
Atom SQLStatementObject::markupFromText(int classId, String* text) {
    AvmCore* vm = core();
    ExceptionFrame frame(vm);
    try {
        Atom arguments[2] = {kNullObjectAtom, stringToAtom(text)};
        return toplevel()->builtinClass(classId)->construct(1, arguments);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return stringToAtom(text);
    }
}

// Local calendar fields of a Julian day.
Atom SQLStatementObject::dateFromJulianDay(double julianDay) {
    const storage::SqlDateFields fields = storage::julianDayToFields(julianDay);
    const DateValue local(fields.year, fields.month - 1, fields.day, fields.hours, fields.minutes,
                          fields.seconds, fields.milliseconds, false);
    ClassClosure* dates = toplevel()->builtinClass(DateClass::kClassId)->asClassClosure();
    return DateObject::create(dates->ivtable(), dates->prototypePtr(), local.time())->toAtom();
}

void SQLStatementObject::sqlRows(const std::vector<storage::SqlColumn>& columns,
                                 const std::vector<storage::SqlRow>& rows) {
    AvmCore* vm = core();
    Toplevel* top = toplevel();
    // Rows of an asynchronous execution arrive outside any script: they are made as the
    // code that made the statement (reading a serialized object back needs its context).
    std::optional<MethodFrameScope> asCreator;
    if (!m_synchronousRun && creationContext()) {
        asCreator.emplace(vm, creationContext());
        // Markup columns parse under the default XML namespace that running script code
        // has; an entry for a code context alone has none.
        vm->setDxns(asCreator->frame(), nullptr);
    }
    // The engine may hand over the rows of one execution in several calls; they gather in the same
    // Array until deliverResult takes it. With no call at all, the SQLResult's data is null.
    if (!m_data) m_data = ArrayClass::of(top)->newArray();
    ScriptObject* itemClass = get_itemClass();
    // The column names, held where the collector sees them while the rows are made.
    ArrayObject* names = ArrayClass::of(top)->newArray(uint32_t(columns.size()));
    for (const storage::SqlColumn& column : columns) {
        const Atom name = stringToAtom(vm->internString(vm->newStringUTF8(
            reinterpret_cast<const uint8_t*>(column.name.data()), int32_t(column.name.size()))));
        names->push(&name, 1);
    }
    for (const storage::SqlRow& row : rows) {
        Atom item = kNullObjectAtom;
        {
            // An item class whose constructor throws costs only that row: the error is reported as
            // uncaught and the loop goes on, so the data can hold fewer rows than the engine
            // returned.
            ExceptionFrame frame(vm);
            try {
                Atom none[1] = {kNullObjectAtom};
                item = itemClass->construct(0, none);
            } catch (const ScriptThrow& thrown) {
                frame.beginCatch(thrown);
                reportUncaughtError(vm->currentException);
                continue;
            }
        }
        for (size_t i = 0; i < row.size() && i < columns.size(); ++i) {
            // Each column has its own frame, so a failed conversion or a property the item refuses
            // loses just that value. If one of three columns fails, the item still gets the other
            // two and is added to the data.
            ExceptionFrame frame(vm);
            try {
                top->setPublicProperty(item, atomString(names->getUintProperty(uint32_t(i))),
                                       columnValue(row[i], columns[i].affinity));
            } catch (const ScriptThrow& thrown) {
                frame.beginCatch(thrown);
                reportUncaughtError(vm->currentException);
            }
        }
        m_data->push(&item, 1);
    }
}

void SQLStatementObject::sqlResult(const storage::SqlResult& result) {
    if (m_synchronousRun) {
        m_reported = true;
        m_failed = false;
        m_result = result;
        return;
    }
    // The hold and the responder are cleared before delivery, not after: a listener may start the
    // next execution from inside it, and clearing later would wipe out what that execution had
    // just set.
    m_hold.reset();
    ResponderObject* answer = m_responder;
    m_responder = nullptr;
    deliverResult(result, answer);
}

void SQLStatementObject::sqlFailed(const storage::SqlFailure& failure) {
    if (m_synchronousRun) {
        m_reported = true;
        m_failed = true;
        m_failure = failure;
        return;
    }
    m_hold.reset();
    // Rows already collected before the failure are discarded, so they cannot turn up in the next
    // execution's result.
    m_data = nullptr;
    ResponderObject* answer = m_responder;
    m_responder = nullptr;
    reportSqlFailure(this, failure, answer);
}

void SQLStatementObject::deliverResult(const storage::SqlResult& result, ResponderObject* responder) {
    AvmCore* vm = core();
    ArrayObject* data = m_data;
    // Emptied before any script is called, so that an execution started from a listener or
    // responder gathers its rows in a new Array.
    m_data = nullptr;
    ExceptionFrame frame(vm);
    try {
        ScriptObject* made = constructBlockClass(
            toplevel(), ClassBlock::Api, abcblock::Api::vantor_data_SQLResult::classIndex,
            {data ? data->toAtom() : kNullObjectAtom, vm->doubleToAtom(result.rowsAffected),
             result.complete ? kTrueAtom : kFalseAtom, vm->doubleToAtom(result.lastInsertRowID)});
        if (!made) return;
        if (!responder) {
            // The result must be queued before the event is dispatched, because the "result" event
            // does not carry it and a listener calls getResult to fetch it.
            if (!m_results) m_results = ArrayClass::of(toplevel())->newArray();
            const Atom value = made->toAtom();
            m_results->push(&value, 1);
        }
        reportSqlValue(this, responder, made->toAtom());
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        reportUncaughtError(vm->currentException);
    }
}

}  // namespace Quenvar
