#pragma once

#include <cstdint>

#include "dravnik/dk_package_edit_params.h"
#include "dravnik/dk_package_interface_support.h"
#include "dravnik/dk_package_load_save.h"
#include "dravnik/dk_types_data_type_table.h"
#include "dravnik/dk_types_symbolic_dims_table.h"
#include "dravnik/dk_types_unit_table.h"

// What a diagram holds beside its graphs: its type, symbolic-dimension and
// unit tables, its edit parameters, its load and save state and its
// component-interface support. Reached through DKRootBD::getServices.
class dkBlockDiagramServices {
 public:
  explicit dkBlockDiagramServices(DKRootBD* diagram) : interfaceSupport_(diagram) {}

  DKTypeSys::DataTypeTable& getDataTypeTable() { return dataTypes_; }
  DKTypeSys::SymbolicDimsTable& getSymbolicDimsTable() { return symbolicDims_; }
  DKTypeSys::UnitTable& getUnitTable() { return units_; }
  dkBlockDiagramEditParams& getEditParams() { return editParams_; }
  dkBlockDiagramLoadSave& getLoadSave() { return loadSave_; }
  dkComponentInterfaceSupport& getInterfaceSupport() { return interfaceSupport_; }

  // The setting a load reads to decide whether the diagram keeps component
  // interfaces: 0 means it does, any other value that it does not.
  std::int32_t getComponentInterfaceSuppression() const { return suppression_; }
  void setComponentInterfaceSuppression(std::int32_t value) { suppression_ = value; }

 private:
  DKTypeSys::DataTypeTable dataTypes_;
  DKTypeSys::SymbolicDimsTable symbolicDims_;
  DKTypeSys::UnitTable units_;
  dkBlockDiagramEditParams editParams_;
  dkBlockDiagramLoadSave loadSave_;
  dkComponentInterfaceSupport interfaceSupport_;
  std::int32_t suppression_ = 0;
};
