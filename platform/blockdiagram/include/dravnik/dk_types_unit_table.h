#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace DKTypeSys {

// Units of a diagram as the user wrote them ("m/s", "V"). Id 0 is the empty
// unit, which every table has; other units get ids from 1 on.
class UnitTable {
 public:
  UnitTable();

  // The id of a unit expression, adding an entry for a new one.
  std::int32_t getUnitId(const std::string& expr);
  // The expression of an id; std::out_of_range for an unknown id.
  const std::string& getUserSpecifiedUnitExpr(std::int32_t id) const;

 private:
  std::vector<std::string> exprs_;
  std::map<std::string, std::int32_t> idByExpr_;
};

}  // namespace DKTypeSys
