#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quillmere {

// URL path prefix -> folder, in descending order of the prefix text.
using StaticContentRoots = std::map<std::string, std::wstring, std::greater<std::string>>;

// The folders that the static-content service serves, below the
// environment's installation folder. With no installation folder every root
// would become a folder at the filesystem root, so none is made: each one is
// refused with a line in `refusals` and the map stays empty.
StaticContentRoots buildStaticContentRoots(std::vector<std::string>& refusals);

}  // namespace quillmere
