#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace DKTypeSys {

// One symbolic dimension (a name such as "N", or a product such as "N*M"), or
// several of them as one multi-dimensional entry whose expression is
// "[" + the expressions joined by "," + "]".
class SymbolicDims {
 public:
  SymbolicDims(std::int32_t id, std::string expr) : id_(id), expr_(std::move(expr)) {}
  std::int32_t getId() const { return id_; }
  const std::string& getExpr() const { return expr_; }

 private:
  std::int32_t id_;
  std::string expr_;
};

// Interns symbolic-dimension expressions of a diagram. Id 0 is "none" and -1
// "inherited"; neither has an entry. Entries get ids from 1 on and are never
// removed, so an id stays valid for the life of the table.
class SymbolicDimsTable {
 public:
  static constexpr std::int32_t kNoneId = 0;
  static constexpr std::int32_t kInheritedId = -1;

  // The id of an expression, adding an entry for a new one. An empty
  // expression is "none" (0).
  std::int32_t getSymbolicDimsId(const std::string& expr);
  // The id of a known expression; 0 when the table has no such entry.
  std::int32_t findSymbolicDimsId(const std::string& expr) const;
  // The entry of an id; std::out_of_range for 0, -1 and unknown ids.
  const SymbolicDims* getSymbolicDims(std::int32_t id) const;
  std::int32_t getNumEntries() const { return static_cast<std::int32_t>(entries_.size()); }

 private:
  std::vector<SymbolicDims> entries_;
  std::map<std::string, std::int32_t> idByExpr_;
};

// The multi-dimensional entry made of the entries of `ids`, in order; built
// over a table, which interns it.
class SymbolicDimsND {
 public:
  // Every id must name an entry of the table (std::out_of_range otherwise).
  SymbolicDimsND(SymbolicDimsTable* table, const std::vector<std::int32_t>& ids);
  std::int32_t getId() const { return id_; }

 private:
  std::int32_t id_;
};

}  // namespace DKTypeSys
