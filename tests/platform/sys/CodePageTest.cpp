/*
 * Checks the conversion of OEM bytes to ANSI through the single-byte function, the string form and
 * the buffer form, which must agree on one mapping.
 */
#include "platform/sys/FileSystem.h"

#include <gtest/gtest.h>

// Key values of code page 437 to 1252 as Windows converts them on a US system:
// characters 1252 has keep their identity, the rest take Windows' best-fit substitute.
TEST(OemToChar, KeyValues) {
  // Several OEM characters share a substitute, as 0xB0, 0xB3 and 0xDB all become 0xA6, so the
  // conversion cannot be undone.
  const struct {
    uint8_t Oem, Ansi;
    const char* What;
  } cases[] = {
      {0x00, 0x00, "NUL"},           {0x0A, 0x0A, "LF"},          {0x41, 0x41, "A"},
      {0x7F, 0x7F, "DEL"},           {0x80, 0xC7, "C cedilla"},   {0x81, 0xFC, "u umlaut"},
      {0x84, 0xE4, "a umlaut"},      {0x8E, 0xC4, "A umlaut"},    {0x94, 0xF6, "o umlaut"},
      {0x99, 0xD6, "O umlaut"},      {0x9A, 0xDC, "U umlaut"},    {0x9B, 0xA2, "cent"},
      {0x9C, 0xA3, "pound"},         {0x9E, 0x50, "peseta"},      {0x9F, 0x83, "florin"},
      {0xA4, 0xF1, "n tilde"},       {0xA8, 0xBF, "inverted ?"},  {0xA9, 0xAC, "reversed not"},
      {0xAA, 0xAC, "not"},           {0xB0, 0xA6, "light shade"}, {0xB3, 0xA6, "vertical"},
      {0xBF, 0x2B, "down-left"},     {0xC4, 0x2D, "horizontal"},  {0xC5, 0x2B, "cross"},
      {0xCD, 0x2D, "double horiz"},  {0xBA, 0xA6, "double vert"}, {0xDB, 0xA6, "full block"},
      {0xDC, 0x5F, "lower half"},    {0xDF, 0xAF, "upper half"},  {0xE0, 0x61, "alpha"},
      {0xE1, 0xDF, "sharp s"},       {0xE3, 0x70, "pi"},          {0xE6, 0xB5, "micro"},
      {0xEA, 0x4F, "Omega"},         {0xEC, 0x38, "infinity"},    {0xF0, 0x3D, "identical"},
      {0xF1, 0xB1, "plus-minus"},    {0xF6, 0xF7, "division"},    {0xF7, 0x98, "almost equal"},
      {0xF8, 0xB0, "degree"},        {0xFA, 0xB7, "middle dot"},  {0xFB, 0x76, "square root"},
      {0xFD, 0xB2, "superscript 2"}, {0xFE, 0xA6, "square"},      {0xFF, 0xA0, "no-break space"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sys::Cp437ToAnsi(c.Oem), c.Ansi) << c.What;
    // The explicit length of one keeps the row for byte 0 a one-character string; the string form
    // must carry a zero byte through, unlike the buffer form.
    const std::string out = sys::OemToCharA(std::string(1, static_cast<char>(c.Oem)));
    ASSERT_EQ(out.size(), 1u);
    // Where char is signed, 0xC7 would compare as -57 against 199 without the cast.
    EXPECT_EQ(static_cast<uint8_t>(out[0]), c.Ansi) << c.What;
  }
  // ASCII names pass unchanged; the in-place form stops at the zero byte.
  EXPECT_EQ(sys::OemToCharA("SETUP\\AUTORUN1.INF"), "SETUP\\AUTORUN1.INF");
  char buf[] = "\x8E\x84RGER.TXT\0\x81";
  sys::OemToCharA(buf, buf);
  EXPECT_EQ(std::string(buf), "\xC4\xE4RGER.TXT");
  // The text fills bytes 0 to 9 and the zero is byte 10; had the conversion run on, byte 11 would
  // have become 0xFC.
  EXPECT_EQ(static_cast<uint8_t>(buf[11]), 0x81);
}
