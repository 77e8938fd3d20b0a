#pragma once

// Share, the record of one shared item that file-sharing requests and replies
// carry. A plain copyable value; not synchronised.

#include <string>
#include <vector>

#include "connector/file_sharing/export.h"

namespace connector::file_sharing::v1 {

// One shared item and the consumers it is shared with. Built empty; the
// fields are set directly.
class FENMARROW_EXPORT Share {
 public:
  Share();
  Share(const Share& other);
  Share& operator=(const Share& other);
  ~Share();

  std::wstring item;
  std::wstring itemDetail;
  std::vector<std::wstring> consumers;
};

}  // namespace connector::file_sharing::v1
