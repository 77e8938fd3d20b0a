#pragma once

#include "api_recording_provider.h"
#include "connector/file_sharing/v1/file_sharing_service_provider.h"
#include "connector/hitchhiker/v1/hitchhiker_service_provider.h"
#include "connector/json/opaque_service_provider.h"
#include "connector/pvx/access_control_service_provider.h"
#include "connector/pvx/file_access_service_provider.h"
#include "connector/pvx/pvx_session_service_provider.h"
#include "connector/pvx/versioning_service_provider.h"
#include "connector/session/v1/session_service_provider.h"
#include "connector/shadow_files/v1/shadow_service_provider.h"

namespace apitest {

namespace session = connector::session::v1;
namespace sharing = connector::file_sharing::v1;
namespace shadow = connector::shadow_files::v1;
namespace json = connector::json;
namespace hitchhiker = connector::hitchhiker::v1;
namespace pvx = connector::pvx;

using SessionRecorder =
    Recorder<session::SessionServiceProvider, session::ListSession, session::LoadSession,
             session::DeleteSession, session::NewSession, session::SaveSession>;
using FileSharingRecorder =
    Recorder<sharing::FileSharingServiceProvider, sharing::GetShareInfo, sharing::DeleteShare,
             sharing::UpdateShare, sharing::CreateShare>;
using ShadowRecorder = Recorder<shadow::ShadowServiceProvider, shadow::LoadClientTypeFile>;
using OpaqueRecorder = Recorder<json::OpaqueServiceProvider, json::OpaqueMessage>;
using HitchhikerRecorder =
    Recorder<hitchhiker::HitchhikerServiceProvider, hitchhiker::QueueHitchhiker>;
using PvxSessionRecorder =
    Recorder<pvx::PvxSessionServiceProvider, pvx::Ping, pvx::Logout, pvx::Login>;
using AccessControlRecorder = Recorder<pvx::AccessControlServiceProvider, pvx::PermissionList,
                                       pvx::PermissionRevoke, pvx::PermissionGrant>;
using FileAccessRecorder =
    Recorder<pvx::FileAccessServiceProvider, pvx::PublicAccessUrlGet, pvx::SharedContentList,
             pvx::FolderDelete, pvx::FolderList, pvx::FolderCreate, pvx::FileAttributesRead,
             pvx::Move, pvx::FileDelete, pvx::FileContentWrite, pvx::FileUpdate,
             pvx::FileContentRead, pvx::FileRead, pvx::FileHandleClose,
             pvx::FileHandleReadWriteCreate, pvx::FileHandleReadOnlyCreate, pvx::FileCreate>;
using VersioningRecorder =
    Recorder<pvx::VersioningServiceProvider, pvx::VersionList, pvx::VersionRestore>;

}  // namespace apitest
