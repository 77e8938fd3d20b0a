/*
 * Gives each distinct dimension expression one id and turns ids back into entries. SymbolicDimsND
 * joins several entries into one expression and files it in the same table.
 */
#include "dravnik/dk_types_symbolic_dims_table.h"

#include <stdexcept>

namespace DKTypeSys {

std::int32_t SymbolicDimsTable::getSymbolicDimsId(const std::string& expr) {
  if (expr.empty()) return kNoneId;
  auto it = idByExpr_.find(expr);
  if (it != idByExpr_.end()) return it->second;
  // Ids start at 1, so the entry of id n sits at index n - 1.
  auto id = static_cast<std::int32_t>(entries_.size()) + 1;
  entries_.emplace_back(id, expr);
  idByExpr_.emplace(expr, id);
  return id;
}

std::int32_t SymbolicDimsTable::findSymbolicDimsId(const std::string& expr) const {
  auto it = idByExpr_.find(expr);
  return it == idByExpr_.end() ? kNoneId : it->second;
}

const SymbolicDims* SymbolicDimsTable::getSymbolicDims(std::int32_t id) const {
  if (id < 1 || id > getNumEntries())
    throw std::out_of_range("The symbolic dimensions table has no entry of id " +
                            std::to_string(id) + ".");
  return &entries_[static_cast<std::size_t>(id - 1)];
}

SymbolicDimsND::SymbolicDimsND(SymbolicDimsTable* table, const std::vector<std::int32_t>& ids) {
  // Ids of "m" and "n" give "[m,n]". No ids give "[]", a real entry, and an id outside the table
  // throws.
  std::string expr = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) expr += ",";
    expr += table->getSymbolicDims(ids[i])->getExpr();
  }
  expr += "]";
  id_ = table->getSymbolicDimsId(expr);
}

}  // namespace DKTypeSys
