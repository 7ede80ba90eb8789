// The engine text's control sequences and the language table.
#include <cctype>
#include <cstring>

#include "sapi/synthesizer/engine/frag_converter.h"
#include "sapi/synthesizer/engine/frag_text.h"

namespace tts {

namespace {

struct LanguageEntry {
  const char* code;
  LANGID id;
};

// Codes must be entered in upper case, because languageIdOf raises only the caller's letters
// before comparing.
constexpr LanguageEntry kLanguages[] = {
    {"ENU", 0x0409}, {"ENG", 0x0809}, {"ARE", 0x0C01}, {"MNC", 0x0804}, {"CAH", 0x0C04}, {"ITI", 0x0410},
    {"JPJ", 0x0411}, {"KOK", 0x0412}, {"NON", 0x0414}, {"PLP", 0x0415}, {"PTP", 0x0816}, {"PTB", 0x0416},
    {"RUR", 0x0419}, {"SPE", 0x040A}, {"DAD", 0x0406}, {"DUN", 0x0413}, {"DUB", 0x0813}, {"FRF", 0x040C},
    {"GED", 0x0407}, {"SPM", 0x080A}, {"SWS", 0x041D}, {"FRC", 0x0C0C}, {"MNT", 0x0404}, {"ENA", 0x0C09},
    {"FRB", 0x080C}, {"TRT", 0x041F},
};

// Maps a SAPI adjustment to the core's level, five steps for each unit around 50: 0 gives 50, 3
// gives 65, 10 gives 100, and -10 gives 0, which is raised to 1.
int32_t clampLevel(int32_t adjust) {
  const int32_t n = adjust * 5 + 50;
  return n < 1 ? 1 : n > 100 ? 100 : n;
}

// Set drops what the target held, so the result is the sequence alone, such as ESC "\rate=50\" for
// an adjustment of 0.
void sequence(const char16_t* head, uint32_t n, CWHeapStr* target) {
  target->Set(head);
  appendNumber(n, target);
  target->AppendChar(u'\\');
}

}  // namespace

LANGID languageIdOf(const char* code) {
  if (!code) return 0xFFFF;
  for (const LanguageEntry& e : kLanguages) {
    size_t i = 0;
    while (i < 3 && code[i] && std::toupper(static_cast<unsigned char>(code[i])) == e.code[i]) ++i;
    // The code must end after three letters: "enu" gives 0x0409, while "en" and "enus" match no
    // entry.
    if (i == 3 && code[3] == 0) return e.id;
  }
  return 0xFFFF;
}

// Digits are filled in from the end of the array: 407 stores 7, 0, 4 and leaves at = 9, so three
// characters are appended. The loop runs at least once, so 0 gives "0"; the largest value needs 10
// of the 12 places.
void appendNumber(uint32_t n, CWHeapStr* target) {
  char16_t digits[12];
  int at = 12;
  do {
    digits[--at] = char16_t(u'0' + n % 10);
    n /= 10;
  } while (n);
  target->Append(digits + at, size_t(12 - at));
}

bool sameNoCase(const char16_t* a, const char16_t* b) {
  if (!a || !b) return false;
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  while (*a && lower(*a) == lower(*b)) ++a, ++b;
  return *a == 0 && *b == 0;
}

void CTtsFragConverter::AppendVolume(int32_t n, CWHeapStr* target) {
  // Only the lower end is limited here; an upper limit is the caller's task.
  sequence(u"\x1b\\vol=", uint32_t(n < 0 ? 0 : n), target);
}

void CTtsFragConverter::AppendRate(int32_t adjust, CWHeapStr* target) {
  sequence(u"\x1b\\rate=", uint32_t(clampLevel(adjust)), target);
}

void CTtsFragConverter::AppendPitch(int32_t adjust, CWHeapStr* target) {
  sequence(u"\x1b\\pitch=", uint32_t(clampLevel(adjust)), target);
}

void CTtsFragConverter::AppendPause(uint32_t ms, CWHeapStr* target) {
  // A pause of 0 or above 65535 ms leaves the target empty, so no sequence is produced at all.
  if (ms >= 1 && ms <= 65535) {
    sequence(u"\x1b\\pause=", ms, target);
  } else {
    target->Set(nullptr);
  }
}

void CTtsFragConverter::AppendSayAs(const char16_t* category, const char16_t* before, const char16_t*,
                                    CWHeapStr* target, int* mode) {
  // A null category ends the context. *mode remembers how it was opened: 1 by the email switch, 2
  // by a "\tn=" sequence, and 0 means that nothing has to be undone.
  if (!category) {
    if (*mode == 1) target->Append(u"\x1b%text ");
    if (*mode == 2) target->Append(u"\x1b\\tn=normal\\");
    *mode = 0;
    return;
  }
  // These three SAPI names differ from the core's and need a translation. They are tested before
  // the comparison with the previous category, so they are written again even when repeated.
  if (sameNoCase(category, u"number_digit")) {
    target->Append(u"\x1b\\tn=number_digits\\");
    *mode = 2;
  } else if (sameNoCase(category, u"address_postal")) {
    target->Append(u"\x1b\\tn=address\\");
    *mode = 2;
  } else if (sameNoCase(category, u"web_url")) {
    target->Append(u"\x1b\\tn=uri\\");
    *mode = 2;
  } else if (before && sameNoCase(before, category)) {
    // The same category again: nothing to switch.
  } else if (sameNoCase(category, u"web_email")) {
    target->Append(u"\x1b%email ");
    *mode = 1;
  } else {
    target->Append(u"\x1b\\tn=");
    // A category is the application's text: no control character of it
    // reaches the core.
    for (const char16_t* c = category; *c; ++c) target->AppendChar(safeUnit(*c));
    target->AppendChar(u'\\');
    *mode = 2;
  }
}

}  // namespace tts
