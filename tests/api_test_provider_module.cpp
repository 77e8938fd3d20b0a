// A provider library loaded at run time, standing in for an implementation
// library: built with hidden visibility, it derives its providers from the
// exported provider classes and is handed messages made by the message-API
// libraries.

#include <memory>

#include "api_recorders.h"

extern "C" __attribute__((visibility("default"))) void apiTestMakeProviders(
    std::shared_ptr<apitest::Journal> journal, std::shared_ptr<connector::ServiceProvider>* session,
    std::shared_ptr<connector::ServiceProvider>* fileAccess) {
  *session = std::make_shared<apitest::SessionRecorder>(journal);
  *fileAccess = std::make_shared<apitest::FileAccessRecorder>(journal);
}
