/*
 * Builds the load request and its response: the request copies two wide strings, the response
 * stores one flag.
 */
#include "connector/shadow_files/v1/load_client_type_file.h"

#include "connector/shadow_files/v1/shadow_service_provider.h"

namespace connector::shadow_files::v1 {

// In each initialiser the outer name is the member, the inner one the parameter.
LoadClientTypeFile::LoadClientTypeFile(const std::wstring& firstText,
                                       const std::wstring& secondText)
    : firstText(firstText), secondText(secondText) {}
LoadClientTypeFile::~LoadClientTypeFile() = default;

LoadClientTypeFileResponse::LoadClientTypeFileResponse(bool success) : success(success) {}
LoadClientTypeFileResponse::~LoadClientTypeFileResponse() = default;

}  // namespace connector::shadow_files::v1
