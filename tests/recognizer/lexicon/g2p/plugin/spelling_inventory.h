#pragma once
// The phoneme symbols the stand-in grapheme-to-phoneme plug-in writes, for
// tests that build a language whose inventory holds them. Its answers are
// these symbols joined by single spaces.
namespace g2pstandin {

inline constexpr const char* kInventory[] = {"a", "b", "k", "d", "E", "f", "g", "h", "I", "d&Z", "l",
                                             "m", "n", "O", "p", "r", "s", "t", "V", "v", "w", "j",
                                             "z", "S", "t&S", "T", "N", "i:", "u:"};

// Test words that make the plug-in fail in each way its caller handles.
inline constexpr char16_t kRefusedWord[] = u"!refuse";        // a failure word, no transcription block
inline constexpr char16_t kNoBlockWord[] = u"!noblock";       // success without a transcription block
inline constexpr char16_t kOvercountWord[] = u"!overcount";   // a used count beyond its block
inline constexpr unsigned kRefusal = 0x80E02012u;

}  // namespace g2pstandin
