#pragma once

// Resource, the name of one file or folder of the cloud drive as requests and
// records carry it. A plain copyable value.

#include <string>

#include "connector/pvx/export.h"

namespace connector::pvx {

// Names one object (file or folder) of the cloud drive.
class PELLENWICK_EXPORT Resource {
 public:
  explicit Resource(const std::wstring& wideText1 = L"", const std::wstring& wideText2 = L"");
  Resource(const Resource& other);
  Resource& operator=(const Resource& other);
  ~Resource();

  std::wstring wideText1;
  std::wstring wideText2;
};

}  // namespace connector::pvx
