// The accessor slots that hand out counts, values and tables of the
// language data, each with its default when the chunk is absent.
#include "recognizer/engine/langdata/langdata_internal.h"
#include "recognizer/framework/binblock.h"

namespace langdata {

namespace {

// Handed out only when the chunk is absent; a 0 stored in a present chunk is returned as 0.
enum : uint32_t {
  kDefaultRate = 11000,
  kDefaultFrameShift = 110,
  kDefaultScorerOffset = 134,
};

uint32_t isLanguageData(const LangData* ld) { return BinBlockReader_GetType(ld->reader) == kLdBlockType; }

// The word index is a template argument, so each instantiation is a plain function whose address
// fits a slot.
template <uint32_t W>
uint32_t word(const LangData* ld) {
  return inventoryWord(ld, W);
}
uint32_t stateCount(const LangData* ld) { return inventoryWord(ld, 4) + inventoryWord(ld, 1); }
template <uint32_t H>
int32_t signedHalf(const LangData* ld) {
  // The cast to 16 bits comes before the widening, so a stored 0xFFFF gives -1 and not 65535.
  return int16_t(inventoryHalf(ld, H));
}

// Searches the payload recorded in the record; with none recorded the span is empty and so is the
// result.
Span acousticSub(const LangData* ld, uint32_t id) {
  return subChunk(ld, Span{ld->record.acoustic, ld->record.acousticSize}, id);
}

const uint16_t* groupLists(const LangData* ld) {
  return reinterpret_cast<const uint16_t*>(acousticSub(ld, kLdGroupLists).data);
}
// Sub-chunk 0x702 holds three u16 arrays back to back, and only the inventory words tell where the
// later two start. With words 2 to 5 equal to 10, 4, 6 and 20, the entry lists start at half-word
// 4 + 10 + 1 = 15.
const uint16_t* entryLists(const LangData* ld) {
  const uint16_t* g = groupLists(ld);
  return g ? g + inventoryWord(ld, 3) + inventoryWord(ld, 2) + 1 : nullptr;
}
const uint16_t* entryFlagWords(const LangData* ld) {
  const uint16_t* g = groupLists(ld);
  // Skips the first array and the entry lists, which take word 5 + word 4 + 1 half-words: in the
  // example above 20 + 6 + 4 + 10 + 2 = 42.
  const uint32_t skip = inventoryWord(ld, 5) + inventoryWord(ld, 4) + inventoryWord(ld, 3) + inventoryWord(ld, 2) + 2;
  return g ? g + skip : nullptr;
}
const uint8_t* inventoryHeader(const LangData* ld) { return ld->record.inventory; }

template <uint32_t Id>
const void* acousticTable(const LangData* ld) {
  return acousticSub(ld, Id).data;
}

Span frontEndSub(const LangData* ld, uint32_t id) { return subChunk(ld, chunk(ld, kLdFrontEndTables), id); }
template <uint32_t Id>
const void* frontEndTable(const LangData* ld) {
  return frontEndSub(ld, Id).data;
}
// The form follows from the size alone: 8 bytes give 1, 9 give 2. It is left unwritten when the
// table is absent, so the returned pointer must be tested first.
const void* frontEndTable502(const LangData* ld, uint32_t* form) {
  const Span s = frontEndSub(ld, 0x502);
  if (s && form) *form = s.size < 9 ? 1 : 2;
  return s.data;
}
template <uint32_t Id>
const void* chunkData(const LangData* ld) {
  return chunk(ld, Id).data;
}
// Never null: without warp tables it points at the record's own zeroed tables, whose defaultClass
// is 0.
const LangDataWarpTables* warpTables(const LangData* ld) { return &ld->record.warp; }

uint32_t nearestPhoneCount(const LangData* ld) { return ld->record.nearest ? u16(ld->record.nearest) : 0; }
// Steps over the u16 phone count, so the pointer starts at the candidate counts.
const uint8_t* nearestTables(const LangData* ld) { return ld->record.nearest ? ld->record.nearest + 2 : nullptr; }
// A value equal to word 4 already counts as beyond; without an inventory the answer is 0.
uint32_t isBeyondEntries(const LangData* ld, uint32_t value) {
  return ld->record.inventory && value >= inventoryWord(ld, 4);
}
// Returns the masked bits in place, not 0 or 1.
uint32_t featureFlags(const LangData* ld, uint32_t mask) { return inventoryWord(ld, 11) & mask; }

// Word `w` of a chunk of u32 (or `fallback` when the chunk is absent).
template <uint32_t Id, uint32_t W, uint32_t Fallback>
uint32_t chunkWord(const LangData* ld) {
  const Span s = chunk(ld, Id);
  // The size is not tested here: checkFrontEndChunks refuses a block whose chunk is too short,
  // such as a rate chunk under 8 bytes. Reading a further word or another chunk needs a matching
  // check there.
  return s ? u32(s.data + 4 * W) : Fallback;
}
template <uint32_t Id, uint32_t H, uint32_t Fallback>
uint32_t chunkHalf(const LangData* ld) {
  const Span s = chunk(ld, Id);
  return s ? u16(s.data + 2 * H) : Fallback;
}
// Hands out the stored value plus one, so a stored 0 gives 1 and stays distinct from the 0 of an
// absent chunk.
uint32_t value220(const LangData* ld) {
  const Span s = chunk(ld, kLdValue220);
  return s ? u32(s.data) + 1 : 0;
}

const uint8_t* languageBlock(const LangData* ld) { return chunk(ld, kLdLanguageBlock).data; }

const void* chunkById(const LangData* ld, uint32_t id, uint32_t* size) {
  const Span s = chunk(ld, id);
  // Written on failure too: an absent chunk gives size 0 with the null pointer.
  if (size) *size = s.size;
  return s.data;
}
const void* subChunkById(const LangData* ld, const void* in, uint32_t inSize, uint32_t id, uint32_t* size) {
  const Span s = subChunk(ld, Span{static_cast<const uint8_t*>(in), inSize}, id);
  if (size) *size = s.size;
  return s.data;
}
// The chunk head lies one aligned head size before the payload.
const void* headOf(const LangData* ld, const void* payload) {
  if (!payload) return nullptr;
  const uint32_t a = BinBlockReader_GetAlignment(ld->reader);
  // Rounds the head size up to a multiple of the alignment, which must be a power of two for the
  // mask to work. A 10-byte head at alignment 4 would take (10 + 3) & ~3 = 12 bytes.
  return static_cast<const uint8_t*>(payload) - ((kBinBlockChunkHeadBytes + a - 1) & ~(a - 1));
}
const void* chunkHead(const LangData* ld, uint32_t id) { return headOf(ld, chunk(ld, id).data); }
const void* subChunkHead(const LangData* ld, const void* in, uint32_t inSize, uint32_t id) {
  return headOf(ld, subChunk(ld, Span{static_cast<const uint8_t*>(in), inSize}, id).data);
}

}  // namespace

// Only stores function pointers, so langdata_Open can run it before the reader exists. The slots
// themselves read the reader and the record, so they can be called only once opening has
// succeeded.
void fillSlots(LangDataSlots* s) {
  s->isLanguageData = isLanguageData;
  s->inventoryWord0 = word<0>;
  s->stateCount = stateCount;
  // The slot index is not the word number: index 0 reads word 2 and index 4 reads word 1.
  s->inventoryWord[0] = word<2>;
  s->inventoryWord[1] = word<3>;
  s->inventoryWord[2] = word<4>;
  s->inventoryWord[3] = word<5>;
  s->inventoryWord[4] = word<1>;
  s->inventoryWord[5] = word<6>;
  s->inventoryWord[6] = word<7>;
  s->inventoryWord[7] = word<8>;
  s->inventoryWord[8] = word<9>;
  s->inventoryWord10 = word<10>;
  s->nearestPhoneCount = nearestPhoneCount;
  s->activation[0] = signedHalf<24>;
  s->activation[1] = signedHalf<25>;
  s->groupLists = groupLists;
  s->entryLists = entryLists;
  s->entryFlagWords = entryFlagWords;
  s->inventoryHeader = inventoryHeader;
  // The table order is the slots' own and does not follow the chunk ids.
  s->mixtureTable[0] = acousticTable<kLdFullMixtureStates>;
  s->mixtureTable[1] = acousticTable<kLdMixture708>;
  s->mixtureTable[2] = acousticTable<kLdFirstComponents>;
  s->mixtureTable[3] = acousticTable<kLdMeans>;
  s->mixtureTable[4] = acousticTable<kLdComponentCounts>;
  s->mixtureTable[5] = acousticTable<kLdWeights>;
  s->mixtureTable[6] = acousticTable<kLdMixture709>;
  s->mixtureTable[7] = acousticTable<kLdMixture710>;
  // The same word sets the entry size of the nearest tables, one weight byte plus this many
  // feature bytes.
  s->featureLength = word<15>;
  s->frontEndTable501 = frontEndTable<0x501>;
  s->frontEndTable504 = frontEndTable<0x504>;
  s->frontEndTable502 = frontEndTable502;
  s->frontEndTable503 = frontEndTable<0x503>;
  s->priors = chunkData<kLdPriors>;
  s->projection = chunkData<kLdProjection>;
  s->warpTables = warpTables;
  s->nearestEntry = nearestEntry;
  s->nearestTables = nearestTables;
  s->isBeyondEntries = isBeyondEntries;
  s->featureFlags = featureFlags;
  s->sampleRate = chunkWord<kLdRate, 0, kDefaultRate>;
  s->frameShift = chunkWord<kLdRate, 1, kDefaultFrameShift>;
  s->frontEndOption = chunkWord<kLdFrontEndOption, 0, 0>;
  s->value220 = value220;
  s->garbageSwitch = chunkHalf<kLdGarbageSwitch, 0, 0>;
  s->value270 = chunkHalf<kLdValue270, 0, 0>;
  // Offset and addend are the two half-words of one chunk, so the offset's default applies only
  // when both are absent.
  s->scorerOffset = chunkHalf<kLdScorerScale, 0, kDefaultScorerOffset>;
  s->scorerShiftAddend = chunkHalf<kLdScorerScale, 1, 0>;
  s->wordNameRun = wordNameRun;
  s->languageBlock = languageBlock;
  s->chunk = chunkById;
  s->subChunk = subChunkById;
  s->chunkHead = chunkHead;
  s->subChunkHead = subChunkHead;
}

}  // namespace langdata
