/*
 * Implements the FileAccess interface and the base of its service provider, and instantiates the
 * messaging templates for the file requests. The two classes hold no logic here. The
 * instantiations cover the provider itself and then each of the sixteen requests built in
 * file_access_messages.cpp, in the same order as there.
 */
#include "connector/pvx/file_access_service_provider.h"
#include "connector/pvx/file_access.h"

namespace connector::pvx {

FileAccess::FileAccess() = default;
// Reads nothing from other, so copying a derived object through this base carries over only what
// the derived class copies itself.
FileAccess::FileAccess(const FileAccess& other) {}
// Returns this object unchanged; an assignment in a derived class must transfer its own fields.
FileAccess& FileAccess::operator=(const FileAccess& other) { return *this; }
FileAccess::~FileAccess() = default;

// Defaulted in the source instead of the header, so code using the class calls the library's
// definition.
FileAccessServiceProvider::FileAccessServiceProvider() = default;
FileAccessServiceProvider::~FileAccessServiceProvider() = default;

}  // namespace connector::pvx

// An explicit instantiation compiles the members whose definitions are visible at this point,
// whether or not they are used here, so the included headers must supply the template bodies.
template class connector::ServiceMessage<connector::pvx::FileAccessServiceProvider>;
template class connector::ServiceProviderAPI<connector::pvx::FileAccessServiceProvider>;
// From here on there is one instantiation per request, because MessageAPI takes the request type
// as its first argument. A new request needs its own entry, and a second explicit instantiation of
// the same pair elsewhere in the program would break the one-definition rule.
template class connector::MessageAPI<connector::pvx::FileCreate,
                                     connector::pvx::FileAccessServiceProvider>;
template class connector::MessageAPI<connector::pvx::FileHandleReadOnlyCreate,
                                     connector::pvx::FileAccessServiceProvider>;
template class connector::MessageAPI<connector::pvx::FileHandleReadWriteCreate,
                                     connector::pvx::FileAccessServiceProvider>;
template class connector::MessageAPI<connector::pvx::FileHandleClose,
                                     connector::pvx::FileAccessServiceProvider>;
template class connector::MessageAPI<connector::pvx::FileRead,
                                     connector::pvx::FileAccessServiceProvider>;
// FileRead and FileContentRead are distinct types and therefore need separate instantiations, as
// do FileUpdate and FileContentWrite below.
template class connector::MessageAPI<connector::pvx::FileContentRead,
                                     connector::pvx::FileAccessServiceProvider>;
template class connector::MessageAPI<connector::pvx::FileUpdate,
                                     connector::pvx::FileAccessServiceProvider>;
template class connector::MessageAPI<connector::pvx::FileContentWrite,
                                     connector::pvx::FileAccessServiceProvider>;
template class connector::MessageAPI<connector::pvx::FileDelete,
                                     connector::pvx::FileAccessServiceProvider>;
template class connector::MessageAPI<connector::pvx::Move,
                                     connector::pvx::FileAccessServiceProvider>;
template class connector::MessageAPI<connector::pvx::FileAttributesRead,
                                     connector::pvx::FileAccessServiceProvider>;
template class connector::MessageAPI<connector::pvx::FolderCreate,
                                     connector::pvx::FileAccessServiceProvider>;
template class connector::MessageAPI<connector::pvx::FolderList,
                                     connector::pvx::FileAccessServiceProvider>;
template class connector::MessageAPI<connector::pvx::FolderDelete,
                                     connector::pvx::FileAccessServiceProvider>;
// Requests without constructor arguments need an instantiation as well, since it depends only on
// the type.
template class connector::MessageAPI<connector::pvx::SharedContentList,
                                     connector::pvx::FileAccessServiceProvider>;
template class connector::MessageAPI<connector::pvx::PublicAccessUrlGet,
                                     connector::pvx::FileAccessServiceProvider>;
