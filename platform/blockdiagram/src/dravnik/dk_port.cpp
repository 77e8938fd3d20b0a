/*
 * Packs a port's bus type and message mode into one flags word, reads them back, and resolves a
 * numeric handle to a port. The setters on the compiled attributes and the getters on the port
 * share the same shifts and mask.
 */
#include "dravnik/dk_port.h"

#include "dravnik/dk_block.h"

namespace {
std::uint32_t withField(std::uint32_t flags, unsigned shift, std::int32_t value) {
  const std::uint32_t mask = dkPort::kTwoBitMask << shift;
  // Clears the old field and leaves the other bits alone. A value too wide is cut, not refused:
  // with a mask of 3, 5 is stored as 1.
  return (flags & ~mask) | ((static_cast<std::uint32_t>(value) << shift) & mask);
}
}  // namespace

void dkCompiledPortAttributes::setBusType(std::int32_t busType) {
  flags = withField(flags, dkPort::kBusTypeShift, busType);
}

void dkCompiledPortAttributes::setMessageMode(std::int32_t messageMode) {
  flags = withField(flags, dkPort::kMessageModeShift, messageMode);
}

dkPort::dkPort(DKBlock* owner, std::int32_t kind, std::uint32_t index)
    : owner_(owner), kind_(kind), index_(index) {}

std::int32_t dkPort::getBusType() const {
  return static_cast<std::int32_t>((compiled_.flags >> kBusTypeShift) & kTwoBitMask);
}

std::int32_t dkPort::getMessageMode() const {
  return static_cast<std::int32_t>((compiled_.flags >> kMessageModeShift) & kTwoBitMask);
}

namespace DKGrUtil {
dkPort* Handle2port(double handle) {
  DKObject* object = DKGraphicalClasses::DKBlockDiagramAPI::Utility::Handle2DravnikObject(handle);
  // The kind is checked before the cast, so a handle to another sort of object gives null.
  if (object == nullptr || object->getObjectKind() != DK_PORT_OBJECT) return nullptr;
  return static_cast<dkPort*>(object);
}
}  // namespace DKGrUtil
