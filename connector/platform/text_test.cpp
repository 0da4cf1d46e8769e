#include "connector/platform/text.h"

#include <gtest/gtest.h>

namespace tessavin::platform::text {
namespace {

const std::string kComposed = "Caf\xC3\xA9";     // é as one code point
const std::string kDecomposed = "Cafe\xCC\x81";  // e + combining acute accent

TEST(TextTest, CanonicalEquivalence) {
  EXPECT_TRUE(equal(kComposed, kDecomposed));
  EXPECT_FALSE(equal("Cafe", kComposed));
  EXPECT_FALSE(equal("a", "A")) << "no case folding";
  EXPECT_FALSE(equal("a", "a ")) << "no trimming";
  EXPECT_TRUE(contains("/x/" + kDecomposed + "/y", kComposed));
  EXPECT_TRUE(endsWith("/x/" + kDecomposed, "/" + kComposed));
  EXPECT_FALSE(endsWith("x", "longer than x"));
}

TEST(TextTest, InvalidUtf8IsComparedAsBytesAndRepairedForOutput) {
  struct Row {
    const char* name;
    std::string in;
    bool valid;
    std::string shown;
  };
  const Row rows[] = {
      {"ascii", "abc", true, "abc"},
      {"two-byte", kComposed, true, kComposed},
      {"stray byte",
       "a\xFF"
       "b",
       false,
       "a\xEF\xBF\xBD"
       "b"},
      {"truncated sequence", "a\xC3", false, "a\xEF\xBF\xBD"},
      {"overlong slash", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"nul is valid", std::string("a\0b", 3), true, std::string("a\0b", 3)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isValidUtf8(row.in), row.valid) << row.name;
    EXPECT_EQ(toValidUtf8(row.in), row.shown) << row.name;
    EXPECT_EQ(nfc(row.in), row.valid ? nfc(row.shown) : row.in) << row.name;
  }
  EXPECT_TRUE(equal("a\xFF", "a\xFF"));
  EXPECT_FALSE(equal("a\xFF", "a\xEF\xBF\xBD"));
}

// Reordering combining marks is quadratic, so only texts that could be a
// real path or ID are normalised; a longer one is compared as its bytes.
TEST(TextTest, TextsLongerThanAnyPathAreComparedAsBytes) {
  struct Row {
    const char* name;
    std::size_t padding;
    bool equal;
  };
  const Row rows[] = {
      {"both within the limit", kMaxNormalisedSize - kDecomposed.size(), true},
      {"the decomposed one a byte over", kMaxNormalisedSize - kDecomposed.size() + 1, false},
      {"80 KB", 80000, false},
  };
  for (const Row& row : rows) {
    const std::string pad(row.padding, 'a');
    EXPECT_EQ(equal(pad + kComposed, pad + kDecomposed), row.equal) << row.name;
    EXPECT_TRUE(equal(pad + kDecomposed, pad + kDecomposed)) << row.name;
  }
}

}  // namespace
TEST(TextTest, ShownPathsStayOnOneLineAndQuoteMarksOnlyInsideQuotes) {
  struct Row {
    const char* name;
    std::string in;
    std::string escaped;
    std::string quoted;
  };
  const Row rows[] = {
      {"plain", "/Users/ann/App.app", "/Users/ann/App.app", "\"/Users/ann/App.app\""},
      {"apostrophe", "/Users/o'brien", "/Users/o'brien", "\"/Users/o\\'brien\""},
      {"double quote", "/a \"b\"", "/a \"b\"", "\"/a \\\"b\\\"\""},
      {"backslash", "a\\n", "a\\\\n", "\"a\\\\n\""},
      {"line feed", "x\nchrome: connected", "x\\nchrome: connected", "\"x\\nchrome: connected\""},
      {"escape", "a\x1B[2Jb", "a\\u{1B}[2Jb", "\"a\\u{1B}[2Jb\""},
      {"C1 control", "a\xC2\x9B", "a\\u{9B}", "\"a\\u{9B}\""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(escaped(row.in), row.escaped) << row.name;
    EXPECT_EQ(inQuotes(row.in), row.quoted) << row.name;
  }
}

}  // namespace tessavin::platform::text
