/*
 * Creates a diagram's services object on first request and keeps it in services_.
 */
#include "dravnik/dk_package_diagram_services.h"

#include "dravnik/dk_root_bd.h"

dkBlockDiagramServices& DKRootBD::getServices() const {
  if (!services_) services_ = std::make_shared<dkBlockDiagramServices>(const_cast<DKRootBD*>(this));
  return *services_;
}
