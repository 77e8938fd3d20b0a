/*
 * Describes a package part by its name, content type, relationship type and optional parent, and
 * supplies the definition of the root part. The parent is a plain pointer, so it must outlive its
 * children.
 */
#include "dravnik/dk_package_part_definition.h"

dksPartDefinition::dksPartDefinition(std::string id, std::string partName, std::string contentType,
                                     std::string relationshipType, const dksPartDefinition* parent)
    : id_(std::move(id)),
      partName_(std::move(partName)),
      contentType_(std::move(contentType)),
      relationshipType_(std::move(relationshipType)),
      parent_(parent) {}

const dksPartDefinition& dksContainerSupport::getBlockDiagramPartDefinition() {
  // One static object, so its address stays good for use as a parent.
  static const dksPartDefinition definition(
      "blockDiagram", "/dravnik/blockDiagram.json",
      "application/vnd.tarnwell.dravnik.blockDiagram+json",
      "http://schemas.tarnwell.com/dravnikModel/2014/relationships/blockDiagram", nullptr);
  return definition;
}
