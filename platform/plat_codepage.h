#pragma once
// Code-page conversion between 8-bit text and UTF-16.
//
// The ANSI code page (code page 0) is Windows-1252. Its five undefined bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1 controls of the same value
// and encode back, so every byte round-trips. Code page 65001 is UTF-8;
// invalid UTF-8 decodes to U+FFFD, and unpaired surrogates encode as U+FFFD.
// There is no best-fit mapping: a character outside Windows-1252 becomes the
// default character. Other code pages are refused (invalid parameter).
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

inline constexpr uint32_t kCodePageAnsi = 0;
inline constexpr uint32_t kCodePage1252 = 1252;
inline constexpr uint32_t kCodePageUtf8 = 65001;

// Counts as the platform counts them: a negative source length converts up
// to and including the terminating zero; a destination length of 0 asks for
// the units needed. 0 on failure, with the last error set (invalid parameter,
// insufficient buffer).
int multiByteToWide(uint32_t codePage, const char* src, int srcLength, char16_t* dst, int dstLength);
// `usedDefault`, when given, tells whether a character had no mapping.
int wideToMultiByte(uint32_t codePage, const char16_t* src, int srcLength, char* dst, int dstLength,
                    char defaultChar = '?', bool* usedDefault = nullptr);

// Whole-string forms over the ANSI code page.
std::u16string ansiToWide(std::string_view text);
std::string wideToAnsi(std::u16string_view text);
// UTF-8 (host names and texts) to UTF-16.
std::u16string utf8ToWide(std::string_view text);

}  // namespace plat
