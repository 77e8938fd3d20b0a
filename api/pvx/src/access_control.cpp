/*
 * Implements the permission messages, the AccessControl interface and its provider base, and
 * instantiates the templates that connect them. The message constructors only store their
 * arguments. The explicit instantiations at the end give the library its own compiled copy of the
 * messaging templates for these types.
 */
#include "connector/pvx/access_control.h"

#include "connector/pvx/access_control_service_provider.h"

namespace connector::pvx {

// The parameters run text1, subject, resource, while PermissionGrant below takes the resource
// before the subject. The three texts share one type, so exchanging them still compiles.
Permission::Permission(const std::string& text1, const Subject& subject, const Resource& resource,
                       const std::string& text2, const std::string& text3)
    : resource(resource), subject(subject), text1(text1), text2(text2), text3(text3) {}
Permission::Permission(const Permission& other) = default;
Permission& Permission::operator=(const Permission& other) = default;
Permission::~Permission() = default;

PermissionGrant::PermissionGrant(const Resource& resource, const Subject& subject,
                                 const Operation& operation, bool flag)
    : resource(resource), subject(subject), operation(operation), flag(flag) {}
PermissionGrant::~PermissionGrant() = default;

PermissionList::PermissionList(const Resource& resource) : resource(resource) {}
PermissionList::~PermissionList() = default;

PermissionRevoke::PermissionRevoke(const std::string& text) : text(text) {}
PermissionRevoke::~PermissionRevoke() = default;

PermissionGrantResponse::PermissionGrantResponse(const std::string& text) : text(text) {}
PermissionGrantResponse::~PermissionGrantResponse() = default;

// A named rvalue reference is an lvalue, so without std::move the whole list would be copied.
PermissionListResponse::PermissionListResponse(std::vector<Permission>&& permissions)
    : permissions(std::move(permissions)) {}
PermissionListResponse::~PermissionListResponse() = default;

PermissionRevokeResponse::PermissionRevokeResponse() = default;
PermissionRevokeResponse::~PermissionRevokeResponse() = default;

AccessControl::AccessControl() = default;
// Takes nothing from other; a derived class that is copied has to copy its own fields.
AccessControl::AccessControl(const AccessControl& other) {}
// Leaves this object as it was and only returns it, so self-assignment needs no check.
AccessControl& AccessControl::operator=(const AccessControl& other) { return *this; }
AccessControl::~AccessControl() = default;

AccessControlServiceProvider::AccessControlServiceProvider() = default;
AccessControlServiceProvider::~AccessControlServiceProvider() = default;

}  // namespace connector::pvx

// These stand at global scope because an explicit instantiation must appear in a namespace that
// encloses the template, and connector::pvx does not enclose connector.
template class connector::ServiceMessage<connector::pvx::AccessControlServiceProvider>;
template class connector::ServiceProviderAPI<connector::pvx::AccessControlServiceProvider>;
template class connector::MessageAPI<connector::pvx::PermissionGrant,
                                     connector::pvx::AccessControlServiceProvider>;
template class connector::MessageAPI<connector::pvx::PermissionList,
                                     connector::pvx::AccessControlServiceProvider>;
template class connector::MessageAPI<connector::pvx::PermissionRevoke,
                                     connector::pvx::AccessControlServiceProvider>;
