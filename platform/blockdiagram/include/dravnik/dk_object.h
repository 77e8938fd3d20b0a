#pragma once

#include <cstdint>

// Every object of a diagram (the diagram itself, its graphs, blocks and ports)
// carries a process-wide handle, a double as the interpreter sees it, and
// answers its kind first, so that a pointer reached through a handle can be
// told apart before it is cast.
enum DKObjectKind : std::int32_t {
  DK_DIAGRAM_OBJECT = 7,
  DK_GRAPH_OBJECT = 8,
  DK_BLOCK_OBJECT = 9,
  DK_PORT_OBJECT = 11,
};

class DKObject {
 public:
  // Declared first so that it is the first virtual operation of every object.
  virtual std::int32_t getObjectKind() const = 0;
  virtual ~DKObject();

  DKObject(const DKObject&) = delete;
  DKObject& operator=(const DKObject&) = delete;

  // Unique for the life of the process; never reused, never an integer, so
  // that code which truncates a handle to an int finds nothing.
  double getHandle() const { return handle_; }

 protected:
  DKObject();

 private:
  double handle_;
};

namespace DKGraphicalClasses::DKBlockDiagramAPI {
struct Utility {
  // The live object of a handle; null for a handle that no live object has.
  static DKObject* Handle2DravnikObject(double handle);
};
}  // namespace DKGraphicalClasses::DKBlockDiagramAPI
