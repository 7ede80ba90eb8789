// GrmObject: the grammar saved in its container, a binary block of type 48
// with the language name (chunk 0xDDDD), the grammar kind (chunk 1), the
// revision and data version when the revision is not 0 (chunk 3) and the
// binary grammar the archive parser writes (chunk 2), in that order.
#include <bit>
#include <cstring>

#include "recognizer/api/grammar/grm_object_parts.h"
#include "recognizer/framework/binblock.h"
#include "recognizer/grammar/binary/bnf_parser.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"

using grmobject::self;

namespace {

#if !QX_EDITION_CE5
// The save options are the binary grammar's archive options.
static_assert(uint32_t(kGrmSaveHostOrder) == kBnfHostOrder && uint32_t(kGrmSaveSwappedOrder) == kBnfSwappedOrder &&
              uint32_t(kGrmSaveUtf16) == kBnfUtf16 && uint32_t(kGrmSaveUtf32) == kBnfUtf32 &&
              uint32_t(kGrmSaveUtf8) == kBnfUtf8);
#endif

constexpr uint32_t kHostIsBigEndian = std::endian::native == std::endian::big;

// The container's own settings, handed to the block editor. They have to agree with the options
// given to GrmArchive, so both are derived from the same options word.
struct Encoding {
  bool foreign;
  uint32_t charWidth;
  uint32_t platform;
};

// Options 0 give host order, width 2 and platform 1. Where both bits of a pair are set, host order
// beats swapped order and width 2 beats width 4. Swapped order with UTF-8 and width 4 gives {true,
// 4, 0}.
Encoding encodingOf(uint32_t options) {
  return {(options & kGrmSaveSwappedOrder) && !(options & kGrmSaveHostOrder),
          (options & kGrmSaveWidth4) && !(options & kGrmSaveWidth2) ? 4u : 2u,
          (options & kGrmSaveUtf8) && !(options & (kGrmSaveUtf16 | kGrmSaveUtf32)) ? 0u : 1u};
}

// The chunks' sizes, in block order.
struct Sizes {
  uint32_t entry;
  uint32_t version;  // 0: no chunk 3
  uint32_t grammar;
};

// The chunks are added in the order and with the sizes that save counted for the block, so a chunk
// added or resized here needs the same change there.
QxResult fill(BinBlockEditor* e, GrmObject* s, void* parser, const Sizes& sizes, uint32_t options, bool foreign) {
  void* p = nullptr;
  QxResult r = BinBlockEditor_AddChunk(e, kBinBlockNameTableId, &p, sizes.entry);
  if (r != 0) return r;
  // The name chunk is added even when its entry has size 0; then there is nothing to write into
  // it.
  if (sizes.entry) {
    BinBlock_WriteStringEntry(kBinBlockNameEntryId, GrmObject_GetLanguageName(s), p);
    // The entry writer is not told the target's byte order, so the id at the start of the entry is
    // stored again in that order.
    binblock::store32(static_cast<unsigned char*>(p), kBinBlockNameEntryId, foreign);
  }
  if ((r = BinBlockEditor_AddChunk(e, kGrmSavedChunkKind, &p, 4)) != 0) return r;
  binblock::store32(static_cast<unsigned char*>(p), GrmObject_GetKind(s), foreign);
  if (sizes.version) {
    if ((r = BinBlockEditor_AddChunk(e, kGrmSavedChunkRevision, &p, sizes.version)) != 0) return r;
    binblock::store32(static_cast<unsigned char*>(p), GrmObject_GetRevision(s), foreign);
    // The text follows the 4-byte revision, and the copy includes its terminating NUL, which
    // SavedGrammar::revision insists on when reading.
    std::memcpy(static_cast<char*>(p) + 4, s->dataVersion ? s->dataVersion : "", sizes.version - 4);
  }
  if ((r = BinBlockEditor_AddChunk(e, kGrmSavedChunkGrammar, &p, sizes.grammar)) != 0) return r;
  // The size starts as the chunk's size from the measuring call in save. That call used the same
  // options, which the two must share for the size to hold.
  uint32_t written = sizes.grammar;
  r = GrmArchive(s->grammar, parser, p, &written, options);
  // A nonzero success becomes 0, because save takes any nonzero word as a failure and would not
  // finish the block.
  return grm::failed(r) ? r : 0;
}

// Works in two passes: every chunk is measured first, then the block is made at that size and
// filled. The caller's block and size are written only on success.
QxResult save(GrmObject* s, uint32_t options, void** block, uint32_t* size) {
  void* parser = nullptr;
  QxResult r = grmobject::grammarSlots(s).GetArchiveParser(s, &parser);
  if (r != 0) return r;
  Sizes sizes{};
  r = GrmArchive(s->grammar, parser, nullptr, &sizes.grammar, options);
  if (grm::failed(r)) return r;
  // A null destination asks only for the entry's size.
  sizes.entry = BinBlock_WriteStringEntry(kBinBlockNameEntryId, GrmObject_GetLanguageName(s), nullptr);
  // Four bytes for the revision and one for the NUL make the 5: data version "1.2" gives 3 + 5 =
  // 8, a missing one gives 5. The size is therefore never 0 when the chunk is wanted, which lets 0
  // stand for no chunk.
  if (GrmObject_GetRevision(s) != 0)
    sizes.version = uint32_t(std::strlen(s->dataVersion ? s->dataVersion : "")) + 5;
  BinBlockSizeCalc calc;
  if ((r = BinBlockSizeCalc_Con(&calc, kGrmSavedBlockAlignment)) != 0) return r;
  BinBlockSizeCalc_AddChunk(&calc, sizes.entry);
  BinBlockSizeCalc_AddChunk(&calc, 4);
  if (sizes.version) BinBlockSizeCalc_AddChunk(&calc, sizes.version);
  BinBlockSizeCalc_AddChunk(&calc, sizes.grammar);
  const Encoding enc = encodingOf(options);
  BinBlockEditor editor;
  r = BinBlockEditor_ConNewEx(&editor, BinBlockSizeCalc_GetChunksSize(&calc), kGrmSavedBlockAlignment,
                              kGrmSavedBlockType, enc.foreign, enc.charWidth, enc.platform, kGrmSavedBlockVersion);
  if (r == 0) r = fill(&editor, s, parser, sizes, options, enc.foreign);
  void* finished = nullptr;
  uint32_t finishedSize = 0;
  if (r == 0) r = BinBlockEditor_Finish(&editor, &finished, &finishedSize);
  // Each step above is skipped after an error instead of returning, so that the editor is ended on
  // both paths. The finished block is handed out after this.
  BinBlockEditor_Term(&editor);
  if (r != 0) return r;
  *block = finished;
  *size = finishedSize;
  return 0;
}

}  // namespace

extern "C" {

// On a little-endian host, (0, 2, 1) gives 0, the same as SaveBinary. (1, 4, 1) gives swapped
// order with UTF-32 and width 4, which encodingOf turns into {true, 4, 1}.
uint32_t GrmObject_SaveOptions(uint32_t byteOrder, uint32_t charWidth, uint32_t platform) {
  // Both sides are compared as truth values, so any nonzero byteOrder asks for big-endian.
  const bool hostOrder = (byteOrder != 0) == (kHostIsBigEndian != 0);
  if (hostOrder && charWidth == 2 && platform == 1) return 0;
  uint32_t options = hostOrder ? kGrmSaveHostOrder : kGrmSaveSwappedOrder;
  if (platform != 1)
    options |= kGrmSaveUtf8 | (charWidth == 2 ? kGrmSaveWidth2 : charWidth == 4 ? kGrmSaveWidth4 : 0u);
  else if (charWidth == 2)
    options |= kGrmSaveUtf16 | kGrmSaveWidth2;
  else if (charWidth == 4)
    options |= kGrmSaveUtf32 | kGrmSaveWidth4;
  return options;
}

QxResult GrmObject_SaveBinary(void* object, void** block, uint32_t* size) { return save(self(object), 0, block, size); }

QxResult GrmObject_SaveBinaryEx(void* object, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                                void** block, uint32_t* size) {
  return save(self(object), GrmObject_SaveOptions(byteOrder, charWidth, platform), block, size);
}

}  // extern "C"
