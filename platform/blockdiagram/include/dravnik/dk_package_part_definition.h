#pragma once

#include <string>

// What a part of a model package is: its id among the tool's part handlers,
// its name inside the package (an absolute path such as "/dravnik/x.json"),
// its content type, the type of the relationship from its parent part, and
// that parent (null for the package's root part).
class dksPartDefinition {
 public:
  dksPartDefinition(std::string id, std::string partName, std::string contentType,
                    std::string relationshipType, const dksPartDefinition* parent);

  const std::string& getId() const { return id_; }
  const std::string& getPartName() const { return partName_; }
  const std::string& getContentType() const { return contentType_; }
  const std::string& getRelationshipType() const { return relationshipType_; }
  const dksPartDefinition* getParent() const { return parent_; }

 private:
  std::string id_;
  std::string partName_;
  std::string contentType_;
  std::string relationshipType_;
  const dksPartDefinition* parent_;
};

struct dksContainerSupport {
  // The root part of every model package: the diagram itself.
  static const dksPartDefinition& getBlockDiagramPartDefinition();
};
