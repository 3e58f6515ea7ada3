// The record layouts brontdump knows: for each kind of file, its record size
// and one table of fields (name + descriptor from formats/, and how to show it).
#ifndef BRONT_TOOLS_DUMP_TABLES_H_
#define BRONT_TOOLS_DUMP_TABLES_H_

#include <cstddef>
#include <span>
#include <string_view>
#include <variant>

#include "formats/record.h"

namespace bront {

using FieldDescriptor = std::variant<ByteField, CharField, WordField, IntField, LongField, RealField, StringField,
                                     FlagSetField, OptionSetField, AddressField, AccessField, QbbsFlagsField,
                                     BlockField>;

// How a field is shown beyond what its descriptor says.
enum class Shown {
  kAsStored,          // by the descriptor's own type
  kDate,              // WordField holding a TagDate
  kTime,              // WordField holding a DosTime
  kPassword,          // StringField, masked unless asked for
  kHexByte,           // ByteField of bits
  kLevelWords,        // BlockField of 256 unsigned words, by security level
  kSignedLevelWords,  // BlockField of 256 signed words, by security level
  kColourSets,        // BlockField of two sets of ten PC attributes
  kAkaTable,          // BlockField of eleven addresses as four parallel word arrays
  kQbbsUser,          // BlockField holding a whole QbbsUser record
  kFixedText,         // BlockField of characters without a length byte
};

struct DumpField {
  std::string_view name;
  FieldDescriptor field;
  Shown shown = Shown::kAsStored;
};

struct RecordLayout {
  std::string_view type;         // the file's own name, or "DIR" for the file lists
  std::string_view description;  // what the file is
  size_t record_size;
  bool single_record;            // the file is one record
  bool header_record;            // record 0 is a header, not an entry
  std::span<const DumpField> fields;
};

std::span<const RecordLayout> AllLayouts();
// The fields of a QbbsUser record, also used for the one inside EXITINFO.BBS.
std::span<const DumpField> QbbsUserDumpFields();
// The layout for a type name as --as takes it ("USER.LST", "dir"), case-insensitive.
const RecordLayout* LayoutForType(std::string_view type);
// The layout a file's name stands for ("user.lst", "NEWFILES.DIR"), or null.
const RecordLayout* LayoutForFileName(std::string_view file_name);
// The bytes a field takes.
size_t FieldEnd(const FieldDescriptor& field);
size_t FieldOffset(const FieldDescriptor& field);

}  // namespace bront

#endif  // BRONT_TOOLS_DUMP_TABLES_H_
