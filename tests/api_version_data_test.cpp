/*
 * Checks the version strings that six API libraries export. Each library offers three C-linkage
 * pointers, and one table pairs them with the Windows path that library must report. The loop
 * applies the same checks to each row, so a further library needs its declarations and a row, not
 * a new test.
 */
#include <gtest/gtest.h>

#include <string>

extern "C" {
extern const char* const tollberry_build_date;
extern const char* const tollberry_relative_path;
extern const char* const tollberry_version;
extern const char* const fenmarrow_build_date;
extern const char* const fenmarrow_relative_path;
extern const char* const fenmarrow_version;
extern const char* const dunsable_build_date;
extern const char* const dunsable_relative_path;
extern const char* const dunsable_version;
extern const char* const rivenkell_build_date;
extern const char* const rivenkell_relative_path;
extern const char* const rivenkell_version;
extern const char* const brackwhistle_build_date;
extern const char* const brackwhistle_relative_path;
extern const char* const brackwhistle_version;
extern const char* const pellenwick_build_date;
extern const char* const pellenwick_relative_path;
extern const char* const pellenwick_version;
}

namespace {

// One library's exported pointers next to the path expected of it. expectedPath is a std::string,
// which makes the comparison below go by text and not by pointer address.
struct VersionDataCase {
  const char* buildDate;
  const char* relativePath;
  const char* version;
  std::string expectedPath;
};

TEST(ApiVersionDataTest, EachLibraryExportsItsPathVersionAndBuildDate) {
  const VersionDataCase cases[] = {
      {tollberry_build_date, tollberry_relative_path, tollberry_version,
       "bin\\win64\\tollberry.dll"},
      {fenmarrow_build_date, fenmarrow_relative_path, fenmarrow_version,
       "bin\\win64\\fenmarrow.dll"},
      {dunsable_build_date, dunsable_relative_path, dunsable_version, "bin\\win64\\dunsable.dll"},
      {rivenkell_build_date, rivenkell_relative_path, rivenkell_version,
       "bin\\win64\\rivenkell.dll"},
      {brackwhistle_build_date, brackwhistle_relative_path, brackwhistle_version,
       "bin\\win64\\brackwhistle.dll"},
      {pellenwick_build_date, pellenwick_relative_path, pellenwick_version,
       "bin\\win64\\pellenwick.dll"},
  };
  for (const VersionDataCase& c : cases) {
    EXPECT_EQ(c.relativePath, c.expectedPath);
    EXPECT_FALSE(std::string(c.version).empty()) << c.expectedPath;
    // Month, day and year with their spaces make 3+1+2+1+4 = 11; a one-digit day padded with a
    // space keeps that length.
    EXPECT_EQ(std::string(c.buildDate).size(), 11u) << c.expectedPath;  // "Jun 29 2017"
  }
}

}  // namespace
