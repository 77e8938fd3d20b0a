#pragma once

#include <string>
#include <vector>

#include <boost/variant.hpp>

namespace connector::configuration {

// The value of a setting. The order of the alternatives is part of the
// interface (which() is compared against it): a text is alternative 5.
using OptionValue =
    boost::variant<bool, int, unsigned int, double, std::wstring, std::string, std::vector<bool>,
                   std::vector<int>, std::vector<unsigned int>, std::vector<double>,
                   std::vector<std::string>, std::vector<std::wstring>>;

}  // namespace connector::configuration
