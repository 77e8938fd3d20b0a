/*
 * Defines Share's memberwise copying. Declaring the copy operations suppresses the implicit move
 * ones, so std::move on a Share still copies.
 */
#include "connector/file_sharing/v1/share.h"

namespace connector::file_sharing::v1 {

Share::Share() = default;
Share::Share(const Share& other) = default;
Share& Share::operator=(const Share& other) = default;
Share::~Share() = default;

}  // namespace connector::file_sharing::v1
