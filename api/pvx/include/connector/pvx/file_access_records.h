#pragma once

// The records that file-access requests and replies carry: versions,
// attributes, and summaries of files, folders and shared content. Plain
// copyable values, not synchronised; the enumerations hold the cloud drive's
// values as given.

#include <cstdint>
#include <string>
#include <vector>

#include "connector/pvx/export.h"
#include "connector/pvx/resource.h"

namespace connector::pvx {

// How a read-write file handle opens its file; the values are the cloud
// drive's.
enum class FileCreateMode : int32_t {};

// What closing a file handle does with its changes; the values are the cloud
// drive's.
enum class FileHandleCloseOperation : int32_t {};

// A version of a file: its text and number.
class PELLENWICK_EXPORT VersionInfo {
 public:
  explicit VersionInfo(const std::string& versionText = "", int64_t versionNumber = 0);
  VersionInfo(const VersionInfo& other);
  VersionInfo& operator=(const VersionInfo& other);
  ~VersionInfo();

  std::string versionText;
  int64_t versionNumber;
};

class PELLENWICK_EXPORT FileAttributes {
 public:
  explicit FileAttributes(const std::string& text = "", const std::wstring& wideText = L"",
                          uint64_t number1 = 0, uint64_t number2 = 0, uint64_t number3 = 0,
                          bool flag = false, const std::string& text2 = "");
  FileAttributes(const FileAttributes& other);
  FileAttributes& operator=(const FileAttributes& other);
  ~FileAttributes();

  std::string text;
  std::wstring wideText;
  uint64_t number1;
  uint64_t number2;
  uint64_t number3;
  bool flag;
  std::string text2;
};

class PELLENWICK_EXPORT FileSummary {
 public:
  explicit FileSummary(const std::wstring& wideText = L"", uint64_t number1 = 0,
                       uint64_t number2 = 0, uint64_t number3 = 0, bool flag = false,
                       const std::string& text = "");
  FileSummary(const FileSummary& other);
  FileSummary& operator=(const FileSummary& other);
  ~FileSummary();

  std::wstring wideText;
  uint64_t number1;
  uint64_t number2;
  uint64_t number3;
  bool flag;
  std::string text;
};

class PELLENWICK_EXPORT FolderSummary {
 public:
  explicit FolderSummary(const std::wstring& wideText = L"", uint64_t number1 = 0,
                         uint64_t number2 = 0, bool flag = false, const std::string& text = "");
  FolderSummary(const FolderSummary& other);
  FolderSummary& operator=(const FolderSummary& other);
  ~FolderSummary();

  std::wstring wideText;
  uint64_t number1;
  uint64_t number2;
  bool flag;
  std::string text;
};

// A file of shared content: its summary and where it lives.
class PELLENWICK_EXPORT SharedFileSummary : public FileSummary {
 public:
  // The resource is copied; the first number is stored as the unsigned
  // number1.
  explicit SharedFileSummary(Resource&& resource = Resource(), const std::wstring& wideText = L"",
                             int64_t number1 = 0, uint64_t number2 = 0, uint64_t number3 = 0,
                             bool flag = false, const std::string& text = "");
  SharedFileSummary(const SharedFileSummary& other);
  SharedFileSummary& operator=(const SharedFileSummary& other);
  ~SharedFileSummary();

  Resource resource;
};

// A folder of shared content: its summary and where it lives.
class PELLENWICK_EXPORT SharedFolderSummary : public FolderSummary {
 public:
  // The resource is copied; the first number is stored as the unsigned
  // number1.
  explicit SharedFolderSummary(Resource&& resource = Resource(), const std::wstring& wideText = L"",
                               int64_t number1 = 0, uint64_t number2 = 0, bool flag = false,
                               const std::string& text = "");
  SharedFolderSummary(const SharedFolderSummary& other);
  SharedFolderSummary& operator=(const SharedFolderSummary& other);
  ~SharedFolderSummary();

  Resource resource;
};

class PELLENWICK_EXPORT SharedContent {
 public:
  // The lists are moved in.
  explicit SharedContent(const std::wstring& wideText = L"",
                         std::vector<SharedFileSummary>&& files = {},
                         std::vector<SharedFolderSummary>&& folders = {});
  SharedContent(const SharedContent& other);
  SharedContent& operator=(const SharedContent& other);
  ~SharedContent();

  std::wstring wideText;
  std::vector<SharedFileSummary> files;
  std::vector<SharedFolderSummary> folders;
};

}  // namespace connector::pvx
