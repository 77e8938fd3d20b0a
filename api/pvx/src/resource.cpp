/*
 * Builds and copies Resource, a value made of two wide texts that are copied from the caller's
 * strings.
 */
#include "connector/pvx/resource.h"

namespace connector::pvx {

Resource::Resource(const std::wstring& wideText1, const std::wstring& wideText2)
    : wideText1(wideText1), wideText2(wideText2) {}
Resource::Resource(const Resource& other) = default;
Resource& Resource::operator=(const Resource& other) = default;
Resource::~Resource() = default;

}  // namespace connector::pvx
