// Writes the dictionary fuzzers' seed corpora with the service's own writers:
//   dictionary_seeds binary <dir>   saved dictionaries (plain, scrambled, 32-bit units, bare data)
//   dictionary_seeds text <dir>     the same dictionary exported in each text encoding
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "recognizer/lexicon/dictionary/edct.h"
#include "tests/fuzz/dictionary/dictionary_fuzz.h"

namespace {

// Fills one small dictionary in memory and writes it out in several forms, chosen by the first
// argument. The binary kind saves it to a block per flag set, while the text kind exports it
// through a callback that gathers the pieces in a string. Each chain stops at its first failure,
// and the exit status is 0 only when every file of the kind was written.
bool writeFile(const std::string& path, const void* bytes, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(bytes, 1, size, f) == size;
  if (f) std::fclose(f);
  return ok;
}

EdctHandle sample() {
  EdctHandle d{};
  if (edct_DctOpen(fuzzdct::resource(), nullptr, 0, 0, nullptr, nullptr, &d) != 0) return d;
  const EdctHeader header{u"Seeds", u"Written by the dictionary service", 0, 0, 0};
  edct_DctSetHeader(d, &header);
  // Two strings, each with its own zero, and one more zero to end the list: 3 + 3 + 1 = 7 bytes,
  // the size given in the first entry.
  const char list[] = {'h', '1', 0, 'h', '2', 0, 0};
  const EdctEntry entries[] = {
      {EDCT_CONTENT_BROAD_NARROWS, EDCT_REPR_SZZ_STRING, EDCT_INVALID_VALUE, "en", nullptr, nullptr, list, 7},
      {EDCT_CONTENT_USERWORDS, EDCT_REPR_BINARY, EDCT_INVALID_VALUE, nullptr, nullptr, "eng", "\x01\x02\x03", 3},
      {EDCT_CONTENT_ORTHOGRAPHIC, EDCT_REPR_SZ_STRING, EDCT_INVALID_VALUE, "de", nullptr, nullptr, "a b", 4},
  };
  const char16_t* keys[] = {u"hello", u"w\u00f6rd", u"a b", u"\u4e2d"};
  for (const char16_t* key : keys) edct_DctAddEntries(d, key, entries, 3);
  const char16_t wide[] = u"wide";
  // The size is in bytes and includes the terminator: five 16-bit units make 10.
  const EdctEntry w{EDCT_CONTENT_ORTHOGRAPHIC, EDCT_REPR_WSZ_STRING, EDCT_INVALID_VALUE, nullptr, nullptr, nullptr,
                    wide, sizeof wide};
  edct_DctAddEntries(d, u"hello", &w, 1);
  return d;
}

bool saved(EdctHandle d, const std::string& dir, const char* name, uint32_t flags, bool bare) {
  uint32_t size = 0;
  if (edct_DctSaveBinary(d, nullptr, &size, flags) != 0) return false;
  std::vector<uint8_t> block(size);
  if (edct_DctSaveBinary(d, block.data(), &size, flags) != 0) return false;
  // A bare file starts 32 bytes into the block, so a block of 100 bytes would leave 68 in the
  // file.
  const size_t skip = bare ? 32 : 0;  // the block header and chunk head
  return writeFile(dir + "/" + name, block.data() + skip, block.size() - skip);
}

// Adds to what is already there, so an export may arrive in several pieces and the leading
// encoding byte stays in front.
uint32_t append(void* context, const void* buffer, uint32_t size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(buffer), size);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  const std::string kind = argv[1], dir = argv[2];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The error code decides, because create_directories also returns false for a folder that
  // already exists.
  if (ec) return 1;
  EdctHandle d = sample();
  if (!d.ptr) return 1;
  bool ok = true;
  if (kind == "binary") {
    ok = saved(d, dir, "plain.bin", 0, false) && saved(d, dir, "scrambled.bin", kEdctSaveScrambled, false) &&
         saved(d, dir, "bare.bin", 0, true) && saved(d, dir, "wide32.bin", 8, false);
  } else if (kind == "text") {
    // The fuzzer reads the encoding from the first byte.
    for (uint8_t encoding : {uint8_t(kEdctTextUtf8), uint8_t(kEdctTextUtf16Le | 4)}) {
      // The text fuzzer takes the encoding from the low two bits and the piece size from the rest,
      // so the added 4 gives pieces of 1 + 1 * 17 = 18 bytes.
      std::string text(1, char(encoding));
      ok = ok && edct_DctExportText(d, &append, encoding & 3, &text) == 0 &&
           writeFile(dir + "/text" + std::to_string(encoding & 3) + ".txt", text.data(), text.size());
    }
  } else {
    ok = false;
  }
  edct_DctClose(d);
  return ok ? 0 : 1;
}
