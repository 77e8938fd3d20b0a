#pragma once

// MobileConfigurationService, the interface of the outside service that sets
// figure colours for mobile clients. Its running flag is Lifecycle's, readable
// from any thread; the asynchronous answers come as futures.

#include <memory>
#include <vector>

#include "connector/common/lifecycle.h"
#include "connector/future.h"
#include "connector/shadow_files/export.h"

namespace connector::shadow_files::v1 {

// Figure colours for mobile clients. It has a lifecycle of its own: running
// from construction, with the do-nothing start and stop hooks unless an
// implementation overrides them.
class DUNSABLE_EXPORT MobileConfigurationService : public common::Lifecycle {
 public:
  ~MobileConfigurationService() override = 0;

  virtual Future<bool> setBgColor() = 0;
  virtual Future<bool> resetBgColor() = 0;
  virtual void changeDefaultFigureColor(std::vector<double> color) = 0;
  virtual std::shared_ptr<MobileConfigurationService> getPtr() = 0;

 protected:
  MobileConfigurationService();
};

}  // namespace connector::shadow_files::v1
