/*
 * Checks text conversion between UTF-8 and UTF-16, the refusal of arrays of the wrong class, and
 * the bounds and ownership of cells.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "fl/i18n.h"
#include "qx/qx_array.h"

namespace {

TEST(QxArrayTest, CharacterRowsRoundTripUtf8ThroughUtf16) {
  const std::string text = "caf\xC3\xA9 \xF0\x9F\x98\x80";  // é and an astral character
  matrix::unique_array row = matrix::create(text.data(), text.size());
  EXPECT_TRUE(qxIsChar(row.get()));
  // Three letters, é and the space take one unit each, and the astral character takes two: 5 + 2 =
  // 7.
  EXPECT_EQ(qxGetNumberOfElements(row.get()), 7u) << "UTF-16 code units";
  EXPECT_EQ(matrix::get_string(row.get()), text);
  EXPECT_EQ(matrix::get_string(row.get(), fl::i18n::codecvt_ustring_to_string("UTF-8", true)),
            text);
}

TEST(QxArrayTest, MalformedBytesBecomeReplacementCharacters) {
  // 0xC3 lacks its continuation byte and 0xFF can begin no character. Each becomes U+FFFD, while
  // the '(' after 0xC3 is kept.
  const std::string text = "a\xC3(b\xFF";
  matrix::unique_array row = matrix::create(text.data(), text.size());
  EXPECT_EQ(matrix::get_string(row.get()), "a\xEF\xBF\xBD(b\xEF\xBF\xBD");
}

TEST(QxArrayTest, ReadersRefuseWhatIsNotText) {
  matrix::unique_array value = matrix::create(2.5);
  EXPECT_FALSE(qxIsChar(value.get()));
  EXPECT_TRUE(qxIsDouble(value.get()));
  try {
    matrix::get_string(value.get());
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Expected a character array.");
  }
  EXPECT_THROW(matrix::get_string(nullptr), std::invalid_argument);
  EXPECT_THROW(qxGetCell(value.get(), 0), std::invalid_argument);
}

TEST(QxArrayTest, CellsCountAndBoundTheirElements) {
  matrix::unique_array cell = matrix::create_cell(2);
  cell->setCell(0, matrix::create("x", 1));
  EXPECT_TRUE(qxIsCell(cell.get()));
  EXPECT_EQ(qxGetNumberOfElements(cell.get()), 2u);
  EXPECT_EQ(matrix::get_string(qxGetCell(cell.get(), 0)), "x");
  // Slot 1 was never filled, so it reads as null, whereas index 2 is past the end and throws.
  EXPECT_EQ(qxGetCell(cell.get(), 1), nullptr);
  EXPECT_THROW(qxGetCell(cell.get(), 2), std::out_of_range);
  qxArray* handed = matrix::to_ostrel(std::move(cell));
  // The move has emptied cell, so the raw pointer must be destroyed by hand.
  EXPECT_EQ(cell, nullptr);
  qxDestroyArray(handed);
}

TEST(I18nTest, ConverterNamesItsEncodingAndStrictnessDecidesOnLoneSurrogates) {
  try {
    // The encoding is refused when the converter is made, before any text is converted.
    fl::i18n::codecvt_ustring_to_string("Latin-1", true);
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Unsupported encoding: Latin-1");
  }
  std::u16string lone = u"a";
  // A high surrogate with no partner: the strict converter throws, the lenient one writes U+FFFD.
  lone += static_cast<char16_t>(0xD800);
  EXPECT_THROW(fl::i18n::codecvt_ustring_to_string("UTF-8", true).to_bytes(lone), std::range_error);
  EXPECT_EQ(fl::i18n::codecvt_ustring_to_string("UTF-8", false).to_bytes(lone), "a\xEF\xBF\xBD");
}

}  // namespace
