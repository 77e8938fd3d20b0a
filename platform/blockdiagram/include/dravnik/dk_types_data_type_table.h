#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dravnik/dk_types_checksum.h"

namespace DKTypeSys {

enum DataTypeKind : std::int32_t {
  DK_DT_BUILT_IN = 0,
  DK_DT_PREDEFINED = 1,
  DK_DT_FIXPT = 2,
  DK_DT_STRUCT = 3,
  DK_DT_ENUM = 4,
  // A user name for another type; answers yes to the alias query.
  DK_DT_ALIAS = 5,
  // The one type of id -1: whatever the signal's source gives.
  DK_DT_INHERITED = 6,
};

// Yes/no questions a data type answers through `query`.
enum DataTypeQuery : std::int32_t {
  DK_DTQ_IS_BUILT_IN = 1,
  // Types that only rename another type and so have no checksum of their own.
  DK_DTQ_IS_ALIAS = 2,
  DK_DTQ_IS_USER_DEFINED = 3,
};

class DataType {
 public:
  DataType(std::int32_t id, DataTypeKind kind, std::string name, std::string definition);

  std::int32_t getId() const { return id_; }
  DataTypeKind getKind() const { return kind_; }
  const std::string& getName() const { return name_; }
  // What the type was defined from ("fixed(1,16,4)", the bus elements, ...).
  const std::string& getDefinition() const { return definition_; }
  // Digest of kind, name and definition.
  const dkChecksumValue& getChecksum() const { return checksum_; }
  bool query(std::int32_t question) const;

 private:
  std::int32_t id_;
  DataTypeKind kind_;
  std::string name_;
  std::string definition_;
  dkChecksumValue checksum_;
};

// The data types a diagram knows, by id and by name. Ids 0-8 are the built-in
// numeric types (double, single, int8, uint8, int16, uint16, int32, uint32,
// boolean), 9-13 the predefined types; user types get ids from 14 on. Id -1
// is the inherited type, named "auto".
class DataTypeTable {
 public:
  static constexpr std::int32_t kInheritedId = -1;
  static constexpr std::int32_t kFirstPredefinedId = 9;
  static constexpr std::int32_t kLastPredefinedId = 13;
  static constexpr std::int32_t kFirstUserId = 14;

  DataTypeTable();
  ~DataTypeTable();
  DataTypeTable(const DataTypeTable&) = delete;
  DataTypeTable& operator=(const DataTypeTable&) = delete;

  // Register a user type; a name already taken throws std::invalid_argument.
  std::int32_t addFixptType(const std::string& name, const std::string& definition);
  std::int32_t addStructType(const std::string& name, const std::string& definition);
  std::int32_t addEnumType(const std::string& name, const std::string& definition);
  std::int32_t addAliasType(const std::string& name, const std::string& definition);

  // The type of an id; std::out_of_range for an id the table does not hold.
  const DataType* getDataType(std::int32_t id) const;
  // Null for an unknown id instead of throwing.
  const DataType* findDataType(std::int32_t id) const;
  std::int32_t getNumDataTypes() const;

  bool checkForBuiltInDataType(std::int32_t id) const;
  bool isPredefinedDataType(std::int32_t id) const;
  // Name of a built-in id; std::out_of_range for any other id.
  const std::string& getNameOfBuiltInDataType(std::int32_t id) const;
  bool nameOfBuiltInDataType(const std::string& name) const;
  // Id of a built-in name; std::out_of_range for any other name.
  std::int32_t getBuiltInDataType(const std::string& name) const;

  bool IsStructType(std::int32_t id) const;
  bool IsFixptDataType(std::int32_t id) const;
  bool isEnumType(std::int32_t id) const;

  // Id of any type by its name; -1 when the table has no type of that name.
  std::int32_t getDataTypeId(const std::string& name) const;

 private:
  std::int32_t add(DataTypeKind kind, const std::string& name, const std::string& definition);
  bool isKind(std::int32_t id, DataTypeKind kind) const;

  DataType inherited_;
  std::vector<std::unique_ptr<DataType>> types_;
  std::map<std::string, std::int32_t> idByName_;
};

}  // namespace DKTypeSys
