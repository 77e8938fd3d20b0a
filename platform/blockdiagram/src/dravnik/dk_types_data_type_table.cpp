/*
 * Keeps the data types of a model in a table where a type's id is its position. The constructor
 * fills in the built-in types and then the predefined ones, and later types follow in the order
 * they are added. Each name is unique and maps to its id. The inherited type stands apart, with an
 * id of its own and no place in the list or the name map.
 */
#include "dravnik/dk_types_data_type_table.h"

#include <stdexcept>

namespace DKTypeSys {

namespace {

// The order here fixes the ids, from real64 at 0 to truth at 8.
const char* const kBuiltInNames[] = {"real64",    "real32",     "signed8",
                                     "unsigned8", "signed16",   "unsigned16",
                                     "signed32",  "unsigned32", "truth"};
// These follow directly, from call at 9 to timerPair at 13, so the first type a caller adds gets
// 14. The first and last predefined ids have to agree with this.
const char* const kPredefinedNames[] = {"call", "whole", "address", "event", "timerPair"};
// Must equal the number of names in kBuiltInNames, or the range check for built-in ids goes wrong.
constexpr std::int32_t kNumBuiltIn = 9;

// The id is left out, so the same type has the same checksum in two tables that number it
// differently.
dkChecksumValue checksumOf(DataTypeKind kind, const std::string& name,
                           const std::string& definition) {
  dkChecksumBuilder b;
  b.add(std::int64_t{kind}).add(name).add(definition);
  return b.value();
}

}  // namespace

// The checksum reads the members, as the parameters have been moved from by then; checksum_ must
// therefore stay declared after the other three.
DataType::DataType(std::int32_t id, DataTypeKind kind, std::string name, std::string definition)
    : id_(id),
      kind_(kind),
      name_(std::move(name)),
      definition_(std::move(definition)),
      checksum_(checksumOf(kind_, name_, definition_)) {}

bool DataType::query(std::int32_t question) const {
  switch (question) {
    case DK_DTQ_IS_BUILT_IN:
      return kind_ == DK_DT_BUILT_IN;
    case DK_DTQ_IS_ALIAS:
      return kind_ == DK_DT_ALIAS;
    case DK_DTQ_IS_USER_DEFINED:
      // That leaves fixed-point, struct, enum and alias types.
      return kind_ != DK_DT_BUILT_IN && kind_ != DK_DT_PREDEFINED && kind_ != DK_DT_INHERITED;
    default:
      return false;
  }
}

DataTypeTable::DataTypeTable() : inherited_(kInheritedId, DK_DT_INHERITED, "auto", "") {
  for (const char* name : kBuiltInNames) add(DK_DT_BUILT_IN, name, name);
  for (const char* name : kPredefinedNames) add(DK_DT_PREDEFINED, name, name);
}

DataTypeTable::~DataTypeTable() = default;

std::int32_t DataTypeTable::add(DataTypeKind kind, const std::string& name,
                                const std::string& definition) {
  // Both checks come before any change, so a refused type leaves the table as it was.
  if (name.empty()) throw std::invalid_argument("A data type needs a name.");
  if (idByName_.count(name) != 0)
    throw std::invalid_argument("A data type named '" + name + "' exists already.");
  auto id = static_cast<std::int32_t>(types_.size());
  // Held by pointer, so a DataType handed out earlier stays where it is when the vector grows.
  types_.push_back(std::make_unique<DataType>(id, kind, name, definition));
  idByName_.emplace(name, id);
  return id;
}

std::int32_t DataTypeTable::addFixptType(const std::string& name, const std::string& definition) {
  return add(DK_DT_FIXPT, name, definition);
}

std::int32_t DataTypeTable::addStructType(const std::string& name, const std::string& definition) {
  return add(DK_DT_STRUCT, name, definition);
}

std::int32_t DataTypeTable::addEnumType(const std::string& name, const std::string& definition) {
  return add(DK_DT_ENUM, name, definition);
}

std::int32_t DataTypeTable::addAliasType(const std::string& name, const std::string& definition) {
  return add(DK_DT_ALIAS, name, definition);
}

const DataType* DataTypeTable::findDataType(std::int32_t id) const {
  // Handled before the range check, because this type is not in types_.
  if (id == kInheritedId) return &inherited_;
  if (id < 0 || id >= getNumDataTypes()) return nullptr;
  return types_[static_cast<std::size_t>(id)].get();
}

// For callers that take an unknown id as an error; findDataType returns null instead.
const DataType* DataTypeTable::getDataType(std::int32_t id) const {
  const DataType* type = findDataType(id);
  if (type == nullptr)
    throw std::out_of_range("The data type table has no type of id " + std::to_string(id) + ".");
  return type;
}

// Counts built-in and predefined types too, but not the inherited one, so a new table gives 14.
std::int32_t DataTypeTable::getNumDataTypes() const {
  return static_cast<std::int32_t>(types_.size());
}

bool DataTypeTable::checkForBuiltInDataType(std::int32_t id) const {
  return id >= 0 && id < kNumBuiltIn;
}

bool DataTypeTable::isPredefinedDataType(std::int32_t id) const {
  return id >= kFirstPredefinedId && id <= kLastPredefinedId;
}

const std::string& DataTypeTable::getNameOfBuiltInDataType(std::int32_t id) const {
  if (!checkForBuiltInDataType(id))
    throw std::out_of_range("Data type id " + std::to_string(id) + " is not built in.");
  return types_[static_cast<std::size_t>(id)]->getName();
}

// Tells whether the name is that of a built-in type: true for "real64", false for "call", whose id
// 9 is past the range.
bool DataTypeTable::nameOfBuiltInDataType(const std::string& name) const {
  auto it = idByName_.find(name);
  return it != idByName_.end() && checkForBuiltInDataType(it->second);
}

std::int32_t DataTypeTable::getBuiltInDataType(const std::string& name) const {
  if (!nameOfBuiltInDataType(name))
    throw std::out_of_range("'" + name + "' is no built-in data type.");
  return idByName_.at(name);
}

// An unknown id gives false and does not throw. The kind must match exactly, so an alias is
// reported as an alias whatever its definition says.
bool DataTypeTable::isKind(std::int32_t id, DataTypeKind kind) const {
  const DataType* type = findDataType(id);
  return type != nullptr && type->getKind() == kind;
}

bool DataTypeTable::IsStructType(std::int32_t id) const { return isKind(id, DK_DT_STRUCT); }

bool DataTypeTable::IsFixptDataType(std::int32_t id) const { return isKind(id, DK_DT_FIXPT); }

bool DataTypeTable::isEnumType(std::int32_t id) const { return isKind(id, DK_DT_ENUM); }

std::int32_t DataTypeTable::getDataTypeId(const std::string& name) const {
  auto it = idByName_.find(name);
  // An unknown name gives the inherited id, not an error. "auto" also ends here, since it is not
  // in the name map.
  return it == idByName_.end() ? kInheritedId : it->second;
}

}  // namespace DKTypeSys
