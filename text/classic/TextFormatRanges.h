#pragma once
// A text format record exchanged with a classic text field: filled from the formats of
// a range of cells or from the field's default formats, and applied to a range or as
// the default. Records count in pixels and points; the field in twips.

#include <cstdint>

#include "storage/sharedobject/TextFormatRecord.h"

namespace textclassic {

class RichEdit;

// A property stays set only when every cell of from..to - 1 has the same value; an
// empty range sets nothing.
void recordFromRange(storage::TextFormatRecord& record, const RichEdit& field, int64_t from, int64_t to);
void recordFromDefault(storage::TextFormatRecord& record, const RichEdit& field);
// The set character properties go to the cells of from..to - 1, the set paragraph
// properties to every cell of the paragraphs the range touches; the field is laid out
// again. Answers false when a format table was full, which stops the change there.
bool applyRecordToRange(const storage::TextFormatRecord& record, RichEdit& field, int64_t from, int64_t to);
// The set properties become the field's default character and paragraph format.
void applyRecordAsDefault(const storage::TextFormatRecord& record, RichEdit& field);

}  // namespace textclassic
