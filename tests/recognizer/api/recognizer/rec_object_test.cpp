// The recognizer object's own rules: construction, the start and frame
// protocol, notifications, parameters all or none, the state block, hold
// mode and the frame kept across a restart.
#include <cstring>

#include "recognizer/api/api_ids.h"
#include "recognizer/framework/binblock.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/api/api_fixture.h"
#include "tests/tools/decode/command/tone_language.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {
namespace {

using decodetest::kAlpha;
using decodetest::kBravo;
using decodetest::kSilence;

// The helpers that take a recognizer are static because they go through the object's own method
// tables and read nothing of the fixture.
class RecObjectTest : public ApiTest {
 protected:
  // A recognizer listening to the word list.
  RecGrmObject* listening() {
    // The words are defined before a context is built over the grammar, and the recognizer listens
    // to that context last; each step needs the one before it.
    const void* g = grammar();
    EXPECT_EQ(defineWordList(g), 0u);
    RecGrmObject* r = recognizer();
    listen(r, context({g}));
    return r;
  }
  // The value of one parameter.
  static uint32_t param(RecGrmObject* r, uint32_t id) {
    // The method works on id and value pairs, so the pair goes in with the id filled and comes
    // back with the value.
    RecParam p{id, 0};
    EXPECT_EQ(rec(r).GetParams(r, &p, 1), 0u);
    return p.value;
  }
  // A recognizer made over the language, outside the factory.
  static QxResult construct(uint32_t engineKind, LngObject* language) {
    // The constructor works on storage that is already allocated, so each trial here owns one raw
    // heap block, whatever the outcome.
    void* o = HeapObject__Alloc(qtest::objectHeap(), sizeof(RecGrmObject));
    const QxResult r = RecGrmObject_Con(o, nullptr, ResourceHandle{}, engineKind, language);
    if (r == 0) {
      // Delete undoes a finished object together with its storage. After a refused construction
      // there is no object to undo, and the storage alone is freed.
      EXPECT_EQ(HeapObject__Delete(o), 0u);
    }
    else heap_Free(qtest::objectHeap(), o);
    return r;
  }
};

TEST_F(RecObjectTest, RefusesTheWrongEngineRateOrLanguageData) {
  // The count of live heap blocks is taken first and compared at the very end, so a refused
  // construction that left something allocated would show there.
  const size_t before = liveBlocks();
  EXPECT_EQ(construct(kRecEngineKind, factory->language), 0u);
  EXPECT_EQ(construct(5, factory->language), qx::result(0x85F02012));
  // The factory's language is altered in place, so one thing differs from the construction that
  // succeeded above. The rate goes back to 16 afterwards, because the factory keeps using this
  // language.
  factory->language->rateCode = 22;
  EXPECT_EQ(construct(kRecEngineKind, factory->language), qx::result(0x85F02012));
  factory->language->rateCode = 16;
  // Language data without the extra-event data (chunk 0xA00): every other
  // chunk copied into a new block.
  const std::vector<uint8_t>& data = toneLanguageData();
  BinBlockReader reader;
  ooc::placeOn(&reader, qtest::objectHeap());
  ASSERT_EQ(BinBlockReader_Con(&reader, data.data(), data.size()), 0u);
  BinBlockEditor editor;
  ooc::placeOn(&editor, qtest::objectHeap());
  // The new block takes its size, alignment, type and version from the source. The missing chunk
  // is then the difference that counts when the recognizer refuses it.
  ASSERT_EQ(BinBlockEditor_ConNew(&editor, uint32_t(data.size()), BinBlockReader_GetAlignment(&reader),
                                  BinBlockReader_GetType(&reader), BinBlockReader_GetVersion(&reader)),
            0u);
  uint32_t id = 0, bytes = 0;
  void* payload = nullptr;
  ASSERT_EQ(BinBlockReader_Rewind(&reader), 0u);
  while (BinBlockReader_NextChunk(&reader, &id, &bytes, &payload) == 0) {
    // Leaving out this one id is the whole change; the other chunks keep their order and their
    // bytes.
    if (id == 0xA00) continue;
    void* copy = nullptr;
    // AddChunk hands back the place for the payload inside the new block, and the bytes are filled
    // in afterwards.
    ASSERT_EQ(BinBlockEditor_AddChunk(&editor, id, &copy, bytes), 0u) << std::hex << id;
    // An empty chunk is still added, but there is nothing to copy, and memcpy must not be given a
    // null pointer even for zero bytes.
    if (bytes) std::memcpy(copy, payload, bytes);
  }
  BinBlockReader_Term(&reader);
  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(BinBlockEditor_Finish(&editor, &block, &size), 0u);
  BinBlockEditor_Term(&editor);
  LngObject* bare = static_cast<LngObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngObject)));
  // The language object itself accepts the reduced block. The recognizer is what refuses it below,
  // and with another code than for a wrong engine or rate.
  ASSERT_EQ(LngObject_Con(bare, nullptr, ResourceHandle{}, block, size), 0u);
  EXPECT_EQ(construct(kRecEngineKind, bare), 0x85F02100u);
  // The language goes before the block it was constructed over; the block came from Finish and is
  // freed separately.
  EXPECT_EQ(HeapObject__Delete(bare), 0u);
  heap_Free(qtest::objectHeap(), block);
  EXPECT_EQ(liveBlocks(), before);
}

TEST_F(RecObjectTest, StartsOnlyWithAContextAndTakesTheFrameOffsetOnlyBeforeTheFirstFrame) {
  RecGrmObject* r = recognizer();
#if QX_EDITION_CE5
  // This edition keeps no activation-set flag: the engine refuses to start.
  EXPECT_EQ(sink(r).Start(r), 0x85F02100u);
#else
  // Starting without a context has an error of its own, apart from the 0x85F02011 that GetContext
  // gives in the same state.
  EXPECT_EQ(sink(r).Start(r), 0x85F03525u);
#endif
  void* attached = nullptr;
  EXPECT_EQ(rec(r).GetContext(r, &attached), qx::result(0x85F02011));
  const void* g = grammar();
  ASSERT_EQ(defineWordList(g), 0u);
  const void* c = context({g});
  listen(r, c);
  EXPECT_EQ(rec(r).GetContext(r, &attached), 0u);
  // GetContext answers with the context object itself, not with the handle that the test attached.
  EXPECT_EQ(attached, ctxObject(c));
  EXPECT_EQ(rec(r).GetContextKind(r), 0u);
  EXPECT_EQ(std::string(rec(r).GetLanguageName(r)), std::string(factory->language->languageName));
  ASSERT_EQ(sink(r).Start(r), 0u);
  // Start alone does not close the way for an offset; the first processed frame does, as the same
  // call shows when it is refused below.
  EXPECT_EQ(sink(r).SetFrameOffset(r, 7), 0u);
  const std::vector<std::vector<uint8_t>> frames = decodetest::toneFrames(tones({{kSilence, 0.1}}));
  uint32_t finished = 0, more = 0;
  FxEvent e{};
  // One frame is enough to pass the point after which the offset is fixed, so the rest of the tone
  // is left unused.
  ASSERT_EQ(sink(r).ProcessData(r, frames[0].data(), uint32_t(frames[0].size()), &finished, &e, &more), 0u);
  EXPECT_EQ(sink(r).SetFrameOffset(r, 8), qx::result(0x85F02011));
  EXPECT_EQ(sink(r).Stop(r), 0u);
  // Notify knows codes 0 to 4 only; the reserved methods answer their word.
  EXPECT_EQ(sink(r).Notify(r, 5), 0x85F02100u);
  // The 9 is there to be overwritten: the reserved method fails, yet it clears its output first.
  uintptr_t out = 9;
  EXPECT_EQ(rec(r).Reserved17(r, 1, 2, 3, 4, 5, 6, &out), 0x85F03C06u);
  EXPECT_EQ(out, 0u);
#if !QX_EDITION_CE5
  EXPECT_EQ(rec(r).Reserved23(r, 0), 0u);
  EXPECT_EQ(rec(r).Reserved23(r, 1), 0x85F02100u);
#endif
}

TEST_F(RecObjectTest, TakesOneSourceAtATime) {
  RecGrmObject* r = recognizer();
  // Two distinct addresses are enough to tell one source from another.
  int a = 0, b = 0;
  EXPECT_EQ(sink(r).DetachSource(r, &a), qx::result(0x85F02011));
  EXPECT_EQ(sink(r).AttachSource(r, &a), 0u);
  // A second source is refused while the first is attached; it does not replace it.
  EXPECT_EQ(sink(r).AttachSource(r, &b), qx::result(0x85F02011));
  // Detaching the wrong source gives another code than detaching when none is attached, and it
  // leaves the first one in place, as the next call proves.
  EXPECT_EQ(sink(r).DetachSource(r, &b), qx::result(0x85F02007));
  EXPECT_EQ(sink(r).DetachSource(r, &a), 0u);
}

TEST_F(RecObjectTest, SetsParametersAllOrNone) {
  RecGrmObject* r = listening();
  EXPECT_EQ(param(r, kRecParamMaxNBest), 3u);
  // These calls succeed and move the parameters off their starting values, so the later checks can
  // tell a kept value from one reset to its default.
  const RecParam garbage{kRecParamGarbage, 20};
  ASSERT_EQ(rec(r).SetParams(r, &garbage, 1), 0u);
  EXPECT_EQ(param(r, kRecParamGarbage), 20u);
  const RecParam hold{kRecParamTrailingSilenceDetectionMode, 2};
  ASSERT_EQ(rec(r).SetParams(r, &hold, 1), 0u);
  EXPECT_EQ(param(r, kRecParamTrailingSilenceDetectionMode), 2u);
  // The second pass's count becomes the upper limit for kRecParamMaxNBest, which is why 9 is
  // refused in the cases below.
  const RecParam secondPass{kRecParamMaxNBestSecondPass, 5};
  ASSERT_EQ(rec(r).SetParams(r, &secondPass, 1), 0u);
  // The value is read rather than assumed, so that accuracy + 1 is sure to differ from what is
  // stored.
  const uint32_t accuracy = param(r, kRecParamAccuracy);
  struct Case {
    std::vector<RecParam> pairs;
  };
  // Each fails, and every parameter of the call keeps its value.
  const std::vector<Case> cases = {
      {{{kRecParamAccuracy, accuracy + 1}, {kRecParamTrailingSilenceDetectionMode, 3}}},
      {{{kRecParamMaxNBest, 9}}},  // above the second pass's 5 outside mode 9
      {{{kRecParamAccuracy, accuracy + 1}, {kRecParamCount, 1}}},
  };
  // In the first and last case the accuracy pair stands before the bad one. A method that stored
  // pairs as it went would leave accuracy + 1 behind, so reading it back shows that the whole call
  // was checked first.
  for (const Case& c : cases) {
    EXPECT_EQ(rec(r).SetParams(r, c.pairs.data(), uint32_t(c.pairs.size())), qx::result(0x85F02012));
    EXPECT_EQ(param(r, kRecParamAccuracy), accuracy);
    EXPECT_EQ(param(r, kRecParamTrailingSilenceDetectionMode), 2u);
    EXPECT_EQ(param(r, kRecParamMaxNBest), 3u);
  }
  RecParam unknown{kRecParamCount, 0};
  EXPECT_EQ(rec(r).GetParams(r, &unknown, 1), qx::result(0x85F02012));
  // The value went in as 0, so the call marks an unknown parameter with all bits set even though
  // it fails.
  EXPECT_EQ(unknown.value, 0xFFFFFFFFu);
  // The beam width in effect is the stored one.
  RecParam beam[] = {{kRecParamInitBeamWidth, 0}, {kRecParamMaxNBest, 0}};
  ASSERT_EQ(rec(r).GetActiveParams(r, beam, 2), 0u);
  EXPECT_EQ(beam[0].value, param(r, kRecParamInitBeamWidth));
  EXPECT_EQ(beam[1].value, 3u);
}

// Lists each chunk's id and payload size in the order of the block, and gives the block's type
// through the pointer. The walk ends at the first nonzero answer from NextChunk.
std::vector<std::pair<uint32_t, uint32_t>> chunksOf(const void* block, uint32_t size, uint32_t* type) {
  BinBlockReader reader;
  EXPECT_EQ(BinBlockReader_Con(&reader, block, size), 0u);
  *type = BinBlockReader_GetType(&reader);
  std::vector<std::pair<uint32_t, uint32_t>> chunks;
  BinBlockReader_Rewind(&reader);
  uint32_t id = 0, bytes = 0;
  void* payload = nullptr;
  while (BinBlockReader_NextChunk(&reader, &id, &bytes, &payload) == 0) chunks.emplace_back(id, bytes);
  BinBlockReader_Term(&reader);
  return chunks;
}

TEST_F(RecObjectTest, WritesAndRestoresItsStateBlock) {
  RecGrmObject* r = recognizer();
  uint32_t size = 0;
  // With a null buffer the method reports the size it needs and writes nothing else; the second
  // call then fills a buffer of that size.
  ASSERT_EQ(rec(r).GetStateBlock(r, nullptr, &size), 0u);
  std::vector<uint8_t> block(size);
  // One byte too few is refused, and the needed size is written back over the short one, so a
  // caller can allocate and try again.
  uint32_t shortSize = size - 1;
  EXPECT_EQ(rec(r).GetStateBlock(r, block.data(), &shortSize), qx::result(0x85F02009));
  EXPECT_EQ(shortSize, size);
  ASSERT_EQ(rec(r).GetStateBlock(r, block.data(), &size), 0u);
  uint32_t type = 0;
  const auto chunks = chunksOf(block.data(), size, &type);
  EXPECT_EQ(type, 96u);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].first, 0xDDDDu);
  EXPECT_EQ(chunks[1].first, 0x300u);
  const std::string name(factory->language->languageName);
  // The language's name is searched for in the raw bytes, so its place inside the chunk is left
  // open.
  EXPECT_NE(std::string(block.begin(), block.end()).find(name), std::string::npos);
  EXPECT_EQ(rec(r).SetStateBlock(r, block.data(), size), 0u);
  // A null block of size 0 is accepted as well, unlike the damaged blocks that follow.
  EXPECT_EQ(rec(r).SetStateBlock(r, nullptr, 0), 0u);
  // A block cut short, and a state whose record claims more than its chunk holds.
  EXPECT_EQ(rec(r).SetStateBlock(r, block.data(), size / 2), 0x85F02100u);
  std::vector<uint8_t> claims = block;
  // The 0x300 chunk is the last one, so its payload begins its own size before the end of the
  // block. With 200 bytes in all and a payload of 60, the record would begin at 140, and bytes 144
  // and 145 would be changed.
  const size_t record = claims.size() - chunks[1].second;
  claims[record + 4] = 0xFF;
  claims[record + 5] = 0xFF;
  EXPECT_EQ(rec(r).SetStateBlock(r, claims.data(), size), 0x85F02100u);
  // A front end's state block is of type 96 too, without chunk 0x300.
  void* fe = nullptr;
  ASSERT_EQ(create().CreateFrontEnd(factory, &fe), 0u);
  keep(fe);
  const FxIface& fx = *static_cast<FrontEnd*>(fe)->fxIface;
  uint32_t feSize = 0;
  ASSERT_EQ(fx.SaveState(fe, nullptr, &feSize), 0u);
  std::vector<uint8_t> feBlock(feSize);
  ASSERT_EQ(fx.SaveState(fe, feBlock.data(), &feSize), 0u);
  ASSERT_EQ(chunksOf(feBlock.data(), feSize, &type).size() > 0, true);
  EXPECT_EQ(type, 96u);
  // The type matches here, so the refusal shows that the recognizer looks for its own chunk as
  // well.
  EXPECT_EQ(rec(r).SetStateBlock(r, feBlock.data(), feSize), 0x85F02100u);
}

// Feeds the frames one at a time; every event with its finished code.
struct Fed {
  // Only calls that raise at least one flag are entered here.
  std::vector<std::pair<uint32_t, uint32_t>> events;  // {flags, finished}
  std::vector<std::string> results;                   // the words at each result event
};

TEST_F(RecObjectTest, InHoldModeReportsEachEndAndListensOn) {
  RecGrmObject* r = listening();
  // Mode 2 is set before Start. It makes the recognizer report an end and carry on, where a plain
  // utterance would finish.
  const RecParam hold{kRecParamTrailingSilenceDetectionMode, 2};
  ASSERT_EQ(rec(r).SetParams(r, &hold, 1), 0u);
  ASSERT_EQ(sink(r).Start(r), 0u);
  const auto frames = decodetest::toneFrames(
      tones({{kSilence, 0.5}, {kAlpha, 0.5}, {kSilence, 1.5}, {kBravo, 0.5}, {kSilence, 1.5}}));
  Fed fed;
  // Feeds one frame, or none for a null pointer, and answers whether the recognizer wants another
  // call before the next frame.
  const auto step = [&](const void* frame, uint32_t size) {
    uint32_t finished = 0, more = 0;
    FxEvent e{};
    EXPECT_EQ(sink(r).ProcessData(r, frame, size, &finished, &e, &more), 0u);
    if (e.flags) {
      fed.events.emplace_back(e.flags, finished);
      EXPECT_EQ(e.source, r);
    }
    // The result is fetched and deleted at once, while the event that announced it is current,
    // because listening goes on with the next call.
    if (e.flags & kAsrFlagResultReady) {
      void* res = nullptr;
      EXPECT_EQ(rec(r).GetResult(r, &res), 0u);
      fed.results.push_back(words(res));
      EXPECT_EQ(HeapObject__Delete(res), 0u);
    }
    return more;
  };
  // When a call asks for more, an empty call follows before the next frame, which lets the
  // recognizer restart after an end.
  for (const auto& f : frames) {
    if (step(f.data(), uint32_t(f.size()))) step(nullptr, 0);
  }
  EXPECT_EQ(fed.results, (std::vector<std::string>{"alpha", "bravo"}));
  for (const auto& [flags, finished] : fed.events) {
    // A finished code other than 0 would mean that the recognizer had stopped at one of the ends.
    EXPECT_EQ(finished, 0u);
    if (flags & kAsrFlagEndOfUtterance) {
      EXPECT_NE(flags & kRecEventHold, 0u);
    }
  }
  EXPECT_EQ(sink(r).Stop(r), 0u);
}

// A frame that comes while an end is reported is kept and fed after the
// restart; a bigger one later gets room of its own.
TEST_F(RecObjectTest, KeepsTheFrameThatArrivesDuringAnEnd) {
  RecGrmObject* r = listening();
  ASSERT_EQ(sink(r).Start(r), 0u);
  const auto frames = decodetest::toneFrames(tones({{kSilence, 0.3}, {kAlpha, 0.5}, {kSilence, 0.3}}));
  // Three frames joined make a piece larger than the first kept frame, so the second round
  // outgrows the room made in the first.
  std::vector<uint8_t> three;
  for (int i = 0; i < 3; ++i) three.insert(three.end(), frames[i].begin(), frames[i].end());
  uint32_t finished = 0, more = 0;
  FxEvent e{};
  size_t at = 0;
  // The frames after the restart count from the frame after the end: 40
  // frames, then the kept one and 40 more.
  uint32_t offset = 40;
  // Two rounds are run, and the index into the audio carries on: frames 0 to 39 in the first, 40
  // to 79 in the second.
  for (const std::vector<uint8_t>* kept : std::vector<const std::vector<uint8_t>*>{&frames[0], &three}) {
    for (int i = 0; i < 40; ++i, ++at) {
      ASSERT_EQ(sink(r).ProcessData(r, frames[at].data(), uint32_t(frames[at].size()), &finished, &e, &more), 0u);
    }
    // The notification forces an end at a known frame, so the test does not depend on when silence
    // would be detected.
    ASSERT_EQ(sink(r).Notify(r, kRecNotifyEndOfSpeech), 0u);
    ASSERT_EQ(sink(r).ProcessData(r, kept->data(), uint32_t(kept->size()), &finished, &e, &more), 0u);
    EXPECT_NE(e.flags & kAsrFlagResultReady, 0u);
    EXPECT_EQ(finished, 0u);
    // The frame passed in this call has not been used yet; the 1 asks for an empty call, which
    // restarts and then feeds it.
    EXPECT_EQ(more, 1u);
    EXPECT_EQ(r->rec.savedFrameSize, kept->size());
    // The restart, then the kept frame.
    ASSERT_EQ(sink(r).ProcessData(r, nullptr, 0, &finished, &e, &more), 0u);
    EXPECT_EQ(r->rec.savedFrameSize, 0u);
    // The first end comes after 40 frames, so the offset is 40. The second comes after the kept
    // frame and 40 more, which gives 40 + 41 = 81.
    EXPECT_EQ(r->rec.frameOffset, offset);
    offset += 41;
  }
  // The room grew to exactly the size of the larger piece and stays after the frame has been fed,
  // ready for use again.
  EXPECT_EQ(r->rec.savedFrameCapacity, three.size());
  EXPECT_EQ(sink(r).Stop(r), 0u);
}

TEST_F(RecObjectTest, SwitchesTheEnginesRulesAsTheContextSays) {
  const void* g = grammar();
  ASSERT_EQ(defineWordList(g), 0u);
  const void* c = context({g});
  RecGrmObject* r = recognizer();
  // Attached without a rule list, every rule is off until switched on.
  ASSERT_EQ(rec(r).SetContext(r, attachable(c), nullptr, 0, nullptr), 0u);
  ASSERT_EQ(rec(r).Commit(r), 0u);
  // Copies the rule ids before handing the list back through FreeRuleIds, since the list belongs
  // to the recognizer's allocation.
  const auto active = [&] {
    uint32_t* ids = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(rec(r).GetActiveRules(r, &ids, &count), 0u);
    std::vector<uint32_t> out(ids, ids + count);
    EXPECT_EQ(rec(r).FreeRuleIds(r, ids), 0u);
    return out;
  };
  // The list from before the switch is the baseline; sizes are compared, so it need not be empty.
  const std::vector<uint32_t> none = active();
  const void* notify = ooc::interfaceOf(r, kRecNotifyInterfaceId);
  // The context tells the recognizer through its notify interface. That call just marks the rules
  // as out of step, and the next Commit brings the engine in line and clears the mark.
  ASSERT_EQ(ctx(c).ActivateAllRules(ctxObject(c), notify), 0u);
  EXPECT_EQ(r->resync, 1u);
  ASSERT_EQ(rec(r).Commit(r), 0u);
  EXPECT_EQ(r->resync, 0u);
  EXPECT_GT(active().size(), none.size());
  uint32_t count = 0;
  EXPECT_EQ(rec(r).GetActiveRules(r, nullptr, &count), qx::result(0x85F02012));
  const uint32_t entry = 0;
  // Only one id stands behind the pointer, so the count has to be refused before the list is read.
  // At four bytes an id, 0x80000000 ids would also wrap to 0 in a 32-bit size.
  EXPECT_EQ(rec(r).SetActiveRules(r, &entry, 0x80000000u), qx::result(0x85F02012));
}

// The context blob methods are the CE 6 recognizer's.
#if !QX_EDITION_CE5
TEST_F(RecObjectTest, HandsOutItsContextBlobWithTheNetwork) {
  RecGrmObject* r = recognizer();
  void* blob = nullptr;
  uint32_t size = 0;
  // Without a context there is nothing to write, and the code is the one GetContext gives in that
  // state.
  EXPECT_EQ(rec(r).GetContextBlob(r, 0, 0, &blob, &size), qx::result(0x85F02011));
  const void* g = grammar();
  ASSERT_EQ(defineWordList(g), 0u);
  listen(r, context({g}));
  ASSERT_EQ(rec(r).GetContextBlob(r, 1, 1, &blob, &size), 0u);
  uint32_t type = 0;
  const auto chunks = chunksOf(blob, size, &type);
  EXPECT_EQ(type, 32u);
  std::vector<uint32_t> ids;
  for (const auto& c : chunks) ids.push_back(c.first);
  // The order of the chunks is part of what is checked, not just their presence.
  EXPECT_EQ(ids, (std::vector<uint32_t>{0xDDDD, 0, 2, 1, 0x200}));
  // The same into the caller's buffer, after asking its size.
  uint32_t bufferSize = 0;
  ASSERT_EQ(rec(r).GetContextBlobV(r, 1, 1, nullptr, &bufferSize), 0u);
  EXPECT_EQ(bufferSize, size);
  std::vector<uint8_t> buffer(bufferSize);
  uint32_t small = bufferSize - 4;
  EXPECT_EQ(rec(r).GetContextBlobV(r, 1, 1, buffer.data(), &small), qx::result(0x85F02009));
  ASSERT_EQ(rec(r).GetContextBlobV(r, 1, 1, buffer.data(), &bufferSize), 0u);
  // Both ways of asking must give the same bytes, so this comparison has to come before the first
  // blob is freed.
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(blob), static_cast<uint8_t*>(blob) + size), buffer);
  EXPECT_EQ(rec(r).FreeContextBlob(r, blob), 0u);
  // In the other byte order.
  ASSERT_EQ(rec(r).GetContextBlobEx(r, 0, 1, 2, 1, 0, 0, &blob, &size), 0u);
  BinBlockReader reader;
  ASSERT_EQ(BinBlockReader_Con(&reader, blob, size), 0u);
  // The reader still opens a block in the foreign order and reports the difference itself.
  EXPECT_EQ(BinBlockReader_IsForeignOrder(&reader), 1);
  BinBlockReader_Term(&reader);
  EXPECT_EQ(rec(r).FreeContextBlobEx(r, blob), 0u);
  // A word network has no network image.
  const void* loop = grammar(u"loop");
  ASSERT_EQ(defineLoop(loop), 0u);
  // Listening again puts the loop's context in place of the word list's on the same recognizer.
  listen(r, context({loop}));
  EXPECT_EQ(rec(r).GetContextBlob(r, 0, 0, &blob, &size), 0x85F03528u);
}

#endif  // !QX_EDITION_CE5

}  // namespace
}  // namespace qtest
