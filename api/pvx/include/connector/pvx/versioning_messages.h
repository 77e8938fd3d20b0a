#pragma once

// The cloud drive's versioning requests (list, restore) and their replies. A
// request is delivered to VersioningServiceProvider's handler for its type;
// replies travel back in the reply future and are never delivered. Owned by one
// std::unique_ptr at a time; not synchronised.

#include <cstdint>
#include <string>
#include <vector>

#include "connector/message.h"
#include "connector/message_api.h"
#include "connector/pvx/export.h"
#include "connector/pvx/pvx_base_request.h"
#include "connector/pvx/resource.h"

namespace connector::pvx {

// Only named here, because the provider's header includes this one; an incomplete type is accepted
// as a template argument below.
class PELLENWICK_EXPORT VersioningServiceProvider;

// One stored version of a resource.
class PELLENWICK_EXPORT VersionSummary {
 public:
  // number1 is unsigned and number2 signed, but integers convert implicitly, so swapped arguments
  // still compile.
  explicit VersionSummary(const std::string& versionText = "", uint64_t number1 = 0,
                          int64_t number2 = 0);
  VersionSummary(const VersionSummary& other);
  VersionSummary& operator=(const VersionSummary& other);
  ~VersionSummary();

  std::string versionText;
  uint64_t number1;
  int64_t number2;
};

// Requests. The session base starts empty; the sender fills it.

class PELLENWICK_EXPORT VersionList : public SessionRequest,
                                      public MessageAPI<VersionList, VersioningServiceProvider> {
 public:
  explicit VersionList(const Resource& resource = Resource());
  ~VersionList() override;

  Resource resource;
};

class PELLENWICK_EXPORT VersionRestore
    : public SessionRequest,
      public MessageAPI<VersionRestore, VersioningServiceProvider> {
 public:
  // The defaults are filled by position and bool converts to an integer: VersionRestore(resource,
  // "a", true) passes 1 as versionNumber and leaves flag false.
  explicit VersionRestore(const Resource& resource = Resource(),
                          const std::string& versionText = "", int64_t versionNumber = 0,
                          bool flag = false);
  ~VersionRestore() override;

  Resource resource;
  std::string versionText;
  int64_t versionNumber;
  bool flag;
};

class PELLENWICK_EXPORT VersionListResponse : public connector::Message {
 public:
  // The list is moved in.
  explicit VersionListResponse(const std::wstring& wideText = L"",
                               std::vector<VersionSummary>&& versions = {});
  ~VersionListResponse() override;

  std::wstring wideText;
  std::vector<VersionSummary> versions;
};

class PELLENWICK_EXPORT VersionRestoreResponse : public connector::Message {
 public:
  explicit VersionRestoreResponse(const std::string& versionText = "", int64_t versionNumber = 0);
  ~VersionRestoreResponse() override;

  std::string versionText;
  int64_t versionNumber;
};

}  // namespace connector::pvx
