/*
 * Numbers unit expressions in the order they are first asked for, so that an id is the index into
 * exprs_. The empty expression is filed at construction as id 0, and ids never change afterwards.
 */
#include "dravnik/dk_types_unit_table.h"

#include <stdexcept>

namespace DKTypeSys {

UnitTable::UnitTable() : exprs_{""}, idByExpr_{{"", 0}} {}

std::int32_t UnitTable::getUnitId(const std::string& expr) {
  auto it = idByExpr_.find(expr);
  if (it != idByExpr_.end()) return it->second;
  auto id = static_cast<std::int32_t>(exprs_.size());
  exprs_.push_back(expr);
  idByExpr_.emplace(expr, id);
  return id;
}

const std::string& UnitTable::getUserSpecifiedUnitExpr(std::int32_t id) const {
  if (id < 0 || id >= static_cast<std::int32_t>(exprs_.size()))
    throw std::out_of_range("The unit table has no unit of id " + std::to_string(id) + ".");
  return exprs_[static_cast<std::size_t>(id)];
}

}  // namespace DKTypeSys
