/*
 * Turns a fixed table of URL prefixes and folder pieces into full folder paths below the
 * installation folder. The path is fetched and brought to native form once; then each table row
 * becomes a map entry or, with no installation path, a refusal line.
 */
#include "static_content_roots.h"

#include <initializer_list>
#include <utility>

#include "fl/filesystem.h"

namespace quillmere {
namespace {

struct Root {
  const char* prefix;
  std::initializer_list<const wchar_t*> pieces;
};

// In the order of insertion; the map orders them itself.
const Root kRoots[] = {
    {"/ui", {L"ui"}},
    {"/remote", {L"remote"}},
    {"/toolbox", {L"toolbox"}},
    {"/ostrel/toolbox", {L"toolbox"}},
    {"/derived", {L"derived"}},
    {"/test", {L"test"}},
    {"", {L"toolbox", L"ostrel", L"connector2", L"connector", L"docroot"}},
};

}  // namespace

StaticContentRoots buildStaticContentRoots(std::vector<std::string>& refusals) {
  namespace fs = fl::filesystem;
  std::wstring root = fs::get_install_path();
  if (!root.empty()) root = fs::detail::make_native_form(root);
  StaticContentRoots roots;
  for (const Root& r : kRoots) {
    if (root.empty()) {
      refusals.push_back(std::string("No installation folder: static content root \"") + r.prefix +
                         "\" not added");
      continue;
    }
    std::wstring folder = root;
    // The last row yields the installation folder followed by toolbox, ostrel, connector2,
    // connector and docroot, one level per piece.
    for (const wchar_t* piece : r.pieces) folder = fs::detail::concatenate_pathname(folder, piece);
    roots.emplace(r.prefix, std::move(folder));
  }
  return roots;
}

}  // namespace quillmere
