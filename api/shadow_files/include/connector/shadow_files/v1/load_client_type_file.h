#pragma once

// LoadClientTypeFile, the one request of the shadow-files area, and its reply.
// Owned by one std::unique_ptr at a time; not synchronised.

#include <string>

#include "connector/message.h"
#include "connector/message_api.h"
#include "connector/shadow_files/export.h"

namespace connector::shadow_files::v1 {

class DUNSABLE_EXPORT ShadowServiceProvider;

// Asks the shadow service to load a client-type file. Keeps its own copies of
// both texts.
class DUNSABLE_EXPORT LoadClientTypeFile
    : public MessageAPI<LoadClientTypeFile, ShadowServiceProvider> {
 public:
  LoadClientTypeFile(const std::wstring& firstText, const std::wstring& secondText);
  ~LoadClientTypeFile() override;

  std::wstring firstText;
  std::wstring secondText;
};

class DUNSABLE_EXPORT LoadClientTypeFileResponse : public connector::Message {
 public:
  explicit LoadClientTypeFileResponse(bool success);
  ~LoadClientTypeFileResponse() override;

  bool success;
};

}  // namespace connector::shadow_files::v1
