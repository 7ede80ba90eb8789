// The stand-in object of the decorator-only interfaces.
#include "tests/recognizer/api/decorators/stand_in_object.h"

#include <cstring>
#include "tests/recognizer/object_heap.h"

namespace decotest {
namespace {

// The methods below take the object itself. A pointer to one of its interface fields would be cast
// to the wrong address.
StandIn* of(void* o) { return static_cast<StandIn*>(o); }

// A method that notes its number and answers the stand-in's word.
template <auto Method, int N>
struct Note;
// Takes the return type and arguments from the table member that Method points to, so call has
// exactly the signature its slot needs. The arguments are ignored.
template <class T, class R, class... A, R (*T::*Method)(void*, A...), int N>
struct Note<Method, N> {
  static R call(void* o, A...) {
    of(o)->calls->push_back(N);
    // A slot that returns a pointer cannot carry the answer word, so it gives the language string
    // instead.
    if constexpr (std::is_pointer_v<R>) return R(of(o)->language);
    else return R(of(o)->answer);
  }
};
// The address to put into a table: note<&SpaIface::SetUp, 3301> appends 3301 to the call list and
// returns the answer. The last two digits are the slot's position in its table, and the
// handwritten methods follow the same numbering.
template <auto Method, int N>
constexpr auto note = &Note<Method, N>::call;

// The shared ending of the handwritten methods, which exist because their slots have outputs to
// fill or arguments to remember.
QxResult noted(void* o, int n) {
  of(o)->calls->push_back(n);
  return of(o)->answer;
}

// The outputs are filled whatever the answer is, so a test can combine a failure code with any
// status. All three output pointers must be valid.
QxResult ProcessData(void* o, const void*, uint32_t, uint32_t* finished, FxEvent* event, uint32_t* more) {
  *finished = of(o)->status;
  *event = FxEvent{};
  *more = 0;
  return noted(o, 702);
}
QxResult GetFrameFormat(void* o, uint32_t* bytes, uint32_t* samples) {
  *bytes = of(o)->frameBytes;
  // Only samples may be null; bytes is written without a check.
  if (samples) *samples = 1;
  return noted(o, 709);
}
QxResult UswTake(void* o, uint32_t* out) {
  *out = of(o)->taken;
  return noted(o, 3705);
}
QxResult CountA(void* o, uint16_t* v) {
  *v = of(o)->countA;
  return noted(o, 3603);
}
QxResult CountB(void* o, uint16_t* v) {
  *v = of(o)->countB;
  return noted(o, 3604);
}
QxResult SemCount(void* o, uint32_t* n) {
  *n = of(o)->items;
  return noted(o, 3201);
}
// Ignores the index, so every item reports the same number of sub-items.
QxResult SemSubCount(void* o, uint32_t, uint32_t* n) {
  *n = of(o)->subItems;
  return noted(o, 3202);
}
SpellResult gSpellResult{u"abc", 1, 2, 3, 4, 5, 6};
// Any count above zero comes with a pointer to the same single record. With results set to 3, the
// caller is told 3 but only the first may be read.
QxResult SpellGetResult(void* o, uint32_t, uint32_t, SpellResult** results, uint32_t* count) {
  *count = of(o)->results;
  *results = of(o)->results ? &gSpellResult : nullptr;
  return noted(o, 3406);
}
// Remembers the second argument so that a test can see what a decorator passed on. The 7 is a
// recognizable output value.
QxResult AMMethod(void* o, uint32_t, const void* second, uintptr_t, uintptr_t, uint32_t* out) {
  of(o)->lastSecond = second;
  *out = 7;
  return noted(o, 501);
}

// Each table ends with the offset of the StandIn field that points to it. It must name the same
// field that newStandIn sets to this table.
constexpr DataSinkIface kSink = {
    {note<&DataSinkMethods::Start, 701>, ProcessData, note<&DataSinkMethods::Stop, 703>,
     note<&DataSinkMethods::SetFrameOffset, 704>, note<&DataSinkMethods::SetTiming, 705>,
     note<&DataSinkMethods::AttachSource, 706>, note<&DataSinkMethods::DetachSource, 707>,
     note<&DataSinkMethods::Notify, 708>, GetFrameFormat},
    offsetof(StandIn, sink)};

constexpr SpaIface kSpa = {note<&SpaIface::SetUp, 3301>,         note<&SpaIface::TearDown, 3302>,
                           note<&SpaIface::SetStateBlock, 3303>, note<&SpaIface::GetStateBlock, 3304>,
                           note<&SpaIface::TakeResult, 3305>,    note<&SpaIface::DiscardResult, 3306>,
                           note<&SpaIface::GetItem, 3307>,       note<&SpaIface::ReleaseItem, 3308>,
                           note<&SpaIface::Query, 3309>,         note<&SpaIface::GetLanguageName, 3310>,
                           offsetof(StandIn, spa)};

constexpr UswIface kUsw = {note<&UswIface::GetParams, 3701>,      note<&UswIface::SetParams, 3702>,
                           note<&UswIface::SetStateBlock, 3703>,  note<&UswIface::GetStateBlock, 3704>,
                           UswTake,                               note<&UswIface::DiscardResult, 3706>,
                           note<&UswIface::QueryResult, 3707>,    note<&UswIface::SetRecord, 3708>,
                           note<&UswIface::ResultElements, 3709>, note<&UswIface::GetLanguageName, 3710>,
                           note<&UswIface::ResultElementsEx, 3711>, offsetof(StandIn, usw)};

constexpr SplitterIface kSplitter = {note<&SplitterIface::SetUp, 3601>, note<&SplitterIface::TearDown, 3602>, CountA,
                                     CountB, offsetof(StandIn, splitter)};

// The entries are matched by position, so SpellGetResult must stay sixth; moving a line would put
// a method into a slot of another meaning.
constexpr SpellEngIface kSpellEng = {
    note<&SpellEngIface::Begin, 3401>,           note<&SpellEngIface::End, 3402>,
    note<&SpellEngIface::Query, 3403>,           note<&SpellEngIface::AddRecogResult, 3404>,
    note<&SpellEngIface::AddLetters, 3405>,      SpellGetResult,
    note<&SpellEngIface::FreeResult, 3407>,      note<&SpellEngIface::Reset, 3408>,
    note<&SpellEngIface::SetInitialLetterSeq, 3409>, note<&SpellEngIface::GetParams, 3410>,
    note<&SpellEngIface::SetParams, 3411>,       note<&SpellEngIface::SetLetterValues, 3412>,
    note<&SpellEngIface::SetLetterValues2, 3413>, offsetof(StandIn, spellEng)};

constexpr SpellTreeIface kSpellTree = {
    note<&SpellTreeIface::GetItem, 3501>,      note<&SpellTreeIface::GetItemEx, 3502>,
    note<&SpellTreeIface::ReleaseItem, 3503>,  note<&SpellTreeIface::SetArrays, 3504>,
    note<&SpellTreeIface::SetRecord, 3505>,    note<&SpellTreeIface::GetOtherItem, 3506>,
    note<&SpellTreeIface::ReleaseOtherItem, 3507>, note<&SpellTreeIface::QueryItem, 3508>,
    note<&SpellTreeIface::SetElements, 3509>,  note<&SpellTreeIface::QueryValue, 3510>,
    note<&SpellTreeIface::Open, 3511>,         note<&SpellTreeIface::Close, 3512>,
    offsetof(StandIn, spellTree)};

constexpr SemResIface kSemRes = {SemCount, SemSubCount, note<&SemResIface::GetValues, 3203>,
                                 note<&SemResIface::GetTextValue, 3204>, offsetof(StandIn, semRes)};

constexpr ItnIface kItn = {note<&ItnIface::Method1, 3801>,   note<&ItnIface::Method2, 3802>,
                           note<&ItnIface::Method3, 3803>,   note<&ItnIface::Method4, 3804>,
                           note<&ItnIface::SetParams, 3805>, note<&ItnIface::GetParams, 3806>,
                           note<&ItnIface::Method7, 3807>,   offsetof(StandIn, itn)};

constexpr ItnCmpIface kItnCmp = {note<&ItnCmpIface::SetParams, 3901>,  note<&ItnCmpIface::Method2, 3902>,
                                 note<&ItnCmpIface::Method3, 3903>,    note<&ItnCmpIface::SetParams2, 3904>,
                                 note<&ItnCmpIface::GetParams, 3905>,  note<&ItnCmpIface::Method6, 3906>,
                                 offsetof(StandIn, itnCmp)};

constexpr AMResultIface kAMResult = {AMMethod, offsetof(StandIn, amResult)};

// Answers with the address of the object's interface field, not with the table. An id whose mask
// bit is set but which has no case here still gives null.
void* GetInterface(void* o, uint32_t id) {
  StandIn* s = of(o);
  // Bit n of the mask allows interface n. Ids from 64 up are refused first, since shifting a
  // 64-bit value that far is undefined.
  if (id >= 64 || !(s->mask >> id & 1)) return nullptr;
  switch (id) {
    case kSpaInterfaceId: return &s->spa;
    case kUswInterfaceId: return &s->usw;
    case kSplitterInterfaceId: return &s->splitter;
    case kFxIfaceDataSink: return &s->sink;
    case kSpellEngInterfaceId: return &s->spellEng;
    case kSpellTreeInterfaceId: return &s->spellTree;
    case kSemResInterfaceId: return &s->semRes;
    case kItnInterfaceId: return &s->itn;
    case kItnCmpInterfaceId: return &s->itnCmp;
    case kAMResultInterfaceId: return &s->amResult;
    default: return nullptr;
  }
}

// Keeps the descriptor and both slot groups in one constant, so that a single setClass gives the
// object all of them.
struct Class {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
};
// Derives from ApiObject and takes over its outer-object functions; GetInterface is the slot
// answered by this file.
constexpr Class kClass = {{sizeof(StandIn), &ApiObject_Class.desc, "StandIn"},
                          ooc::kHeapObjectSlots,
                          {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter,
                           GetInterface}};

}  // namespace

// Returns null if the allocation or the base constructor fails. The call list is borrowed and must
// outlive the object, because every interface method appends to it.
StandIn* newStandIn(std::vector<int>* calls, uint64_t mask) {
  auto* s = static_cast<StandIn*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(StandIn)));
  if (!s || ApiObject_Con(s) != 0) return nullptr;
  ooc::setClass(s, &kClass);
  // Every table is attached whatever the mask says; the mask only limits what GetInterface gives
  // out.
  s->spa = &kSpa;
  s->usw = &kUsw;
  s->splitter = &kSplitter;
  s->sink = &kSink;
  s->spellEng = &kSpellEng;
  s->spellTree = &kSpellTree;
  s->semRes = &kSemRes;
  s->itn = &kItn;
  s->itnCmp = &kItnCmp;
  s->amResult = &kAMResult;
  s->calls = calls;
  s->mask = mask;
  // The block comes from the heap without a C++ constructor, so each field needs its start value
  // here. An answer of 0 means success, and tests change these fields to steer the methods.
  s->answer = 0;
  s->status = 0;
  s->frameBytes = 8;
  s->taken = 0;
  s->countA = s->countB = 0;
  s->items = s->subItems = 0;
  s->results = 0;
  s->language = "eng";
  // Stays null until AMMethod is called with a second argument that is not null.
  s->lastSecond = nullptr;
  return s;
}

}  // namespace decotest
