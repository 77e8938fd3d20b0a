/*
 * Implements the value records that file and folder messages carry. The shared variants build on
 * the plain summaries through inheritance and add the Resource of the entry, and SharedContent
 * groups lists of both kinds under one text. Copying is memberwise throughout, so a copy owns its
 * own strings and lists.
 */
#include "connector/pvx/file_access_records.h"

namespace connector::pvx {

// Serves as a base of the create and update responses, which pass both values on to this
// constructor.
VersionInfo::VersionInfo(const std::string& versionText, int64_t versionNumber)
    : versionText(versionText), versionNumber(versionNumber) {}
VersionInfo::VersionInfo(const VersionInfo& other) = default;
VersionInfo& VersionInfo::operator=(const VersionInfo& other) = default;
VersionInfo::~VersionInfo() = default;

// text comes first and text2 last, with the wide text, numbers and flag between them; both are
// narrow strings, so check the position when adding an argument.
FileAttributes::FileAttributes(const std::string& text, const std::wstring& wideText,
                               uint64_t number1, uint64_t number2, uint64_t number3, bool flag,
                               const std::string& text2)
    : text(text),
      wideText(wideText),
      number1(number1),
      number2(number2),
      number3(number3),
      flag(flag),
      text2(text2) {}
FileAttributes::FileAttributes(const FileAttributes& other) = default;
FileAttributes& FileAttributes::operator=(const FileAttributes& other) = default;
FileAttributes::~FileAttributes() = default;

FileSummary::FileSummary(const std::wstring& wideText, uint64_t number1, uint64_t number2,
                         uint64_t number3, bool flag, const std::string& text)
    : wideText(wideText),
      number1(number1),
      number2(number2),
      number3(number3),
      flag(flag),
      text(text) {}
FileSummary::FileSummary(const FileSummary& other) = default;
FileSummary& FileSummary::operator=(const FileSummary& other) = default;
FileSummary::~FileSummary() = default;

// Has two numbers where FileSummary has three, so the flag comes one position earlier.
FolderSummary::FolderSummary(const std::wstring& wideText, uint64_t number1, uint64_t number2,
                             bool flag, const std::string& text)
    : wideText(wideText), number1(number1), number2(number2), flag(flag), text(text) {}
FolderSummary::FolderSummary(const FolderSummary& other) = default;
FolderSummary& FolderSummary::operator=(const FolderSummary& other) = default;
FolderSummary::~FolderSummary() = default;

// number1 arrives signed but the base stores it unsigned, so the cast makes the conversion
// explicit: 5 stays 5, while a negative value wraps modulo 2^64, so -1 becomes
// 18446744073709551615. The Resource is copied, not moved.
SharedFileSummary::SharedFileSummary(Resource&& resource, const std::wstring& wideText,
                                     int64_t number1, uint64_t number2, uint64_t number3, bool flag,
                                     const std::string& text)
    : FileSummary(wideText, static_cast<uint64_t>(number1), number2, number3, flag, text),
      resource(resource) {}
// Copies the FileSummary part as well as the resource.
SharedFileSummary::SharedFileSummary(const SharedFileSummary& other) = default;
SharedFileSummary& SharedFileSummary::operator=(const SharedFileSummary& other) = default;
SharedFileSummary::~SharedFileSummary() = default;

// Converts number1 in the same way as SharedFileSummary, but hands the FolderSummary base only two
// numbers.
SharedFolderSummary::SharedFolderSummary(Resource&& resource, const std::wstring& wideText,
                                         int64_t number1, uint64_t number2, bool flag,
                                         const std::string& text)
    : FolderSummary(wideText, static_cast<uint64_t>(number1), number2, flag, text),
      resource(resource) {}
SharedFolderSummary::SharedFolderSummary(const SharedFolderSummary& other) = default;
SharedFolderSummary& SharedFolderSummary::operator=(const SharedFolderSummary& other) = default;
SharedFolderSummary::~SharedFolderSummary() = default;

// The lists are moved in and the caller's vectors end up empty; only wideText is copied.
SharedContent::SharedContent(const std::wstring& wideText, std::vector<SharedFileSummary>&& files,
                             std::vector<SharedFolderSummary>&& folders)
    : wideText(wideText), files(std::move(files)), folders(std::move(folders)) {}
// Duplicates every entry of both lists, so its cost grows with their length.
SharedContent::SharedContent(const SharedContent& other) = default;
SharedContent& SharedContent::operator=(const SharedContent& other) = default;
SharedContent::~SharedContent() = default;

}  // namespace connector::pvx
