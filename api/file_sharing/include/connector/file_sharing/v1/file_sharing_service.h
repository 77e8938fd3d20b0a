#pragma once

// FileSharingService, the interface of the outside file-sharing service. Every
// answer comes as a future that the service resolves, possibly on a thread of
// its own.

#include <memory>
#include <string>
#include <vector>

#include "connector/file_sharing/export.h"
#include "connector/future.h"

namespace connector::file_sharing::v1 {

// Creates, updates, removes and queries the shares of an item.
class FENMARROW_EXPORT FileSharingService {
 public:
  virtual ~FileSharingService();

  // The list binds only to a temporary or to a list passed with std::move.
  virtual Future<std::vector<std::wstring>> create(const std::wstring& item,
                                                   std::vector<std::wstring>&& consumers) = 0;
  virtual Future<std::vector<std::wstring>> update(const std::wstring& item,
                                                   std::vector<std::wstring>&& consumers) = 0;
  virtual Future<bool> remove(const std::wstring& item) = 0;
  virtual Future<std::vector<std::wstring>> getConsumers(const std::wstring& item) = 0;
  // This class has no enable_shared_from_this base, so the subclass must supply the shared
  // pointer.
  virtual std::shared_ptr<FileSharingService> getPtr() = 0;

 protected:
  FileSharingService();
};

}  // namespace connector::file_sharing::v1
