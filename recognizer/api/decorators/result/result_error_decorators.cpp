// The result decorators' checks: utterance numbers against the count read
// when the decorator was made, and the caller's pointers.
#include "recognizer/api/api_ids.h"
#include "recognizer/api/decorators/decorator_words.h"
#include "recognizer/api/decorators/result/result_decorator_tables.h"

namespace {

using resdeco::kResBufPass;
using resdeco::kResGrmPass;
using resdeco::kResultPass;
using namespace apideco;

// Checks the arguments of result calls before the inner result sees them. ResultErrorDecorator
// reads the number of utterances once at construction and refuses indexes at or beyond it. The
// grammar and buffer decorators own such an object over the same inner result, borrow its count
// for their own methods and send Result calls through it, so both interfaces apply one limit.
// Construction runs base first, then class, then the owned part, and Term hands the owned part
// over together with the owner.
ResultErrorDecorator* resultSelf(void* object) { return static_cast<ResultErrorDecorator*>(object); }

QxResult GetNbrOfUtterances(void* object, uint32_t* count) {
  return thenCall(readable(count, sizeof *count), [&] { return kResultPass.GetNbrOfUtterances(object, count); });
}

QxResult GetType(void* object, uint32_t* type) {
  return thenCall(readable(type, sizeof *type), [&] { return kResultPass.GetType(object, type); });
}

QxResult GetInfo(void* object, uint32_t utterance, ResultInfo* info) {
  // The index is tested before the pointer. With three utterances, 0 to 2 pass and 3 gives
  // kBadIndex even if info is null.
  const QxResult check = firstFailure([&] { return utterance < resultSelf(object)->utterances ? 0 : kBadIndex; },
                                      [&] { return readable(info, sizeof *info); });
  return thenCall(check, [&] { return kResultPass.GetInfo(object, utterance, info); });
}

QxResult GetWords(void* object, uint32_t utterance, uint32_t* confidence, char16_t* words, uint32_t* size) {
  const QxResult check =
      resdeco::checkString(utterance, resultSelf(object)->utterances, kInvalid, confidence, words, size);
  return thenCall(check, [&] { return kResultPass.GetWords(object, utterance, confidence, words, size); });
}

// The owners' count: the owned decorator's.
uint32_t utterancesOf(const ResultErrorDecorator* owned) { return owned ? owned->utterances : 0; }

ResGrmErrorDecorator* grmSelf(void* object) { return static_cast<ResGrmErrorDecorator*>(object); }

QxResult GetString(void* object, uint32_t utterance, uint32_t* confidence, char16_t* text, uint32_t* size) {
  // ResGrm has no count of its own here, so the limit comes from the owned decorator, which read
  // it from the same inner result.
  const QxResult check =
      resdeco::checkString(utterance, utterancesOf(grmSelf(object)->owned), kBadIndex, confidence, text, size);
  return thenCall(check, [&] { return kResGrmPass.GetString(object, utterance, confidence, text, size); });
}

QxResult GetTags(void* object, uint32_t utterance, uint32_t* confidence, char16_t* text, uint32_t* size) {
  const QxResult check =
      resdeco::checkString(utterance, utterancesOf(grmSelf(object)->owned), kBadIndex, confidence, text, size);
  return thenCall(check, [&] { return kResGrmPass.GetTags(object, utterance, confidence, text, size); });
}

QxResult AMResultMethod1(void* object, uint32_t utterance, const void* second, uintptr_t third, uintptr_t fourth,
                         uint32_t* out) {
  auto* s = static_cast<AMResultErrorDecorator*>(object);
  // Tests run in order: index, then second, then out. second has to be null, and any other value
  // gives kInvalid. third and fourth are passed on without a test.
  const QxResult check = firstFailure(
      [&] { return utterance < utterancesOf(s->base.owned) ? 0 : kBadIndex; },
      [&] { return second ? kInvalid : 0; }, [&] { return writable(out, sizeof *out); });
  // The forwarding is spelled out here because there is no ready pass-through table for AMResult
  // as there is for the other interfaces. The literal nullptr equals second, which the check has
  // just established.
  return thenCall(check, [&] {
    return apideco::pass<&AMResultErrorDecorator::innerAMResult, &AMResultIface::Method1>(object, utterance, nullptr,
                                                                                           third, fourth, out);
  });
}

ResBufErrorDecorator* bufSelf(void* object) { return static_cast<ResBufErrorDecorator*>(object); }

QxResult GetWordValues(void* object, uint32_t utterance, uint32_t* score, uint32_t* values, uint32_t* size) {
  // The string check also fits these 32-bit values because it treats the buffer as untyped bytes:
  // a *size of 8 covers two values.
  const QxResult check =
      resdeco::checkString(utterance, utterancesOf(bufSelf(object)->owned), kBadIndex, score, values, size);
  return thenCall(check, [&] { return kResBufPass.GetWordValues(object, utterance, score, values, size); });
}

// Builds the owner's Result table. Its entries call through ownedResult, which leads into the
// owned ResultErrorDecorator, so its checks run before the inner result is reached.
template <class D>
constexpr ResultIface ownedResult(uintptr_t offset) {
  return resdeco::resultPass<&D::ownedResult>(offset);
}

QxResult makeOwned(void* inner, ResultErrorDecorator** owned, void** iface) {
  *iface = nullptr;
  const QxResult r = apideco::makeOwned(owned, ResultErrorDecorator_Con, inner);
  // The kept pointer is the address of the interface field, the same form GetInterface hands out.
  // It stays null if the owned decorator could not be made.
  if (r == 0) *iface = &(*owned)->base.resultIface;
  return r;
}

// The owner classes: construction over the base, then the owned decorator.
template <class D, class Base, class BaseClass>
QxResult conWithOwned(void* object, void* inner, QxResult (*baseCon)(void*, void*), const BaseClass* cls,
                      const ResultIface* result) {
  auto* s = static_cast<D*>(object);
  // Both pointers are cleared before the first step that can fail, so an early return leaves them
  // null.
  s->owned = nullptr;
  s->ownedResult = nullptr;
  const QxResult r = baseCon(object, inner);
  if (r != 0) return r;
  // Has to follow baseCon, which installs the base class and its pass-through table. The cast
  // relies on the Base part lying at the start of D, so base must remain the first member.
  resdeco::useClass(reinterpret_cast<Base*>(s), cls);
  s->resultIface = result;
  // The owned decorator gets the same inner object but does not own it. If making it fails, that
  // result is returned although the base part is already built.
  return makeOwned(inner, &s->owned, &s->ownedResult);
}

}  // namespace

namespace resdeco {

// Shared by the methods that fill a caller's buffer. The first failure decides: index, then size
// and buffer, then confidence. badIndex lets each caller choose its own word for the index.
QxResult checkString(uint32_t utterance, uint32_t count, QxResult badIndex, const uint32_t* confidence,
                     const void* text, const uint32_t* size) {
  return firstFailure([&] { return utterance < count ? 0 : badIndex; },
                      [&] {
                        // size must be readable before *size is used as the buffer length. That
                        // length is in bytes: 10 covers five char16_t units.
                        if (text) return thenCall(readable(size, sizeof *size), [&] { return writable(text, *size); });
                        // Without a buffer the call only asks for the length, so size is purely an
                        // output and its old value is not looked at.
                        return thenCall(nonNull(size), [&] { return writable(size, sizeof *size); });
                      },
                      [&] { return writable(confidence, sizeof *confidence); });
}

}  // namespace resdeco

extern "C" {

constexpr ResultDecoratorClass ResultErrorDecorator_Class = {
    {sizeof(ResultErrorDecorator), &ResultDecorator_Class.desc, "ResultErrorDecorator"},
    ooc::kHeapObjectSlots,
    {GetNbrOfUtterances, GetType, GetInfo, GetWords, offsetof(ResultDecorator, resultIface)}};

constexpr ResGrmErrorDecoratorClass ResGrmErrorDecorator_Class = {
    {{sizeof(ResGrmErrorDecorator), &ResGrmDecorator_Class.desc, "ResGrmErrorDecorator"},
     ooc::heapSlotsWithTerm(ResGrmErrorDecorator_Term),
     ooc::decoratorApiSlots(ResGrmErrorDecorator_GetInterface),
     {GetString, GetTags, offsetof(ResGrmDecorator, resGrmIface)}},
    ownedResult<ResGrmErrorDecorator>(offsetof(ResGrmErrorDecorator, resultIface))};

// Reuses the Term of ResGrmErrorDecorator because the added innerAMResult is only a kept
// interface, not a second owned object.
constexpr AMResultErrorDecoratorClass AMResultErrorDecorator_Class = {
    {{{sizeof(AMResultErrorDecorator), &ResGrmErrorDecorator_Class.base.desc, "AMResultErrorDecorator"},
      ooc::heapSlotsWithTerm(ResGrmErrorDecorator_Term),
      ooc::decoratorApiSlots(AMResultErrorDecorator_GetInterface),
      {GetString, GetTags, offsetof(ResGrmDecorator, resGrmIface)}},
     ownedResult<ResGrmErrorDecorator>(offsetof(ResGrmErrorDecorator, resultIface))},
    {AMResultMethod1, offsetof(AMResultErrorDecorator, amResultIface)}};

constexpr ResBufErrorDecoratorClass ResBufErrorDecorator_Class = {
    {{sizeof(ResBufErrorDecorator), &ResBufDecorator_Class.desc, "ResBufErrorDecorator"},
     ooc::heapSlotsWithTerm(ResBufErrorDecorator_Term),
     ooc::decoratorApiSlots(ResBufErrorDecorator_GetInterface),
     {GetWordValues, offsetof(ResBufDecorator, resBufIface)}},
    ownedResult<ResBufErrorDecorator>(offsetof(ResBufErrorDecorator, resultIface))};

const ClassDescriptor* ResultErrorDecorator_GetClass(void) { return &ResultErrorDecorator_Class.desc; }
const ClassDescriptor* ResGrmErrorDecorator_GetClass(void) { return &ResGrmErrorDecorator_Class.base.desc; }
const ClassDescriptor* AMResultErrorDecorator_GetClass(void) { return &AMResultErrorDecorator_Class.base.base.desc; }
const ClassDescriptor* ResBufErrorDecorator_GetClass(void) { return &ResBufErrorDecorator_Class.base.desc; }

QxResult ResultErrorDecorator_Con(void* object, void* inner) {
  const QxResult r = ResultDecorator_Con(object, inner);
  if (r != 0) return r;
  ResultErrorDecorator* s = resultSelf(object);
  // Must come before the count is read below, because that call goes through resultIface and so
  // through the table installed here.
  resdeco::useClass(&s->base, &ResultErrorDecorator_Class);
  s->utterances = 0;
  uint32_t n = 0;
  // A failed call leaves the count at 0, which makes each later index fail its check, while
  // construction itself still succeeds. The count is not refreshed afterwards.
  if (s->base.resultIface->GetNbrOfUtterances(object, &n) == 0) s->utterances = n;
  return 0;
}

QxResult ResGrmErrorDecorator_Con(void* object, void* inner) {
  return conWithOwned<ResGrmErrorDecorator, ResGrmDecorator>(object, inner, ResGrmDecorator_Con,
                                                             &ResGrmErrorDecorator_Class.base,
                                                             &ResGrmErrorDecorator_Class.result);
}

QxResult AMResultErrorDecorator_Con(void* object, void* inner) {
  auto* s = static_cast<AMResultErrorDecorator*>(object);
  s->innerAMResult = nullptr;
  // Construction is that of the grammar error decorator, but with this class's own tables, so the
  // object carries the AMResult class and its GetInterface from the start.
  QxResult r = conWithOwned<ResGrmErrorDecorator, ResGrmDecorator>(
      object, inner, ResGrmDecorator_Con, &AMResultErrorDecorator_Class.base.base, &AMResultErrorDecorator_Class.base.result);
  s->amResultIface = &AMResultErrorDecorator_Class.amResult;
  if (inner) s->innerAMResult = ooc::apiSlots(inner).GetInterface(inner, kAMResultInterfaceId);
  return r;
}

QxResult ResBufErrorDecorator_Con(void* object, void* inner) {
  return conWithOwned<ResBufErrorDecorator, ResBufDecorator>(object, inner, ResBufDecorator_Con,
                                                             &ResBufErrorDecorator_Class.base,
                                                             &ResBufErrorDecorator_Class.result);
}

QxResult ResGrmErrorDecorator_Term(void* object) {
  return apideco::termWithOwned(object, &grmSelf(object)->owned, 0, Decorator_Term);
}

QxResult ResBufErrorDecorator_Term(void* object) {
  return apideco::termWithOwned(object, &bufSelf(object)->owned, 0, Decorator_Term);
}

void* ResGrmErrorDecorator_GetInterface(void* object, uint32_t id) {
  // The Result interface belongs to the owner's own field, so the caller stays with this object
  // while the calls run through the owned decorator. Other ids go to the base.
  if (id == kResultInterfaceId) return &grmSelf(object)->resultIface;
  return ResGrmDecorator_GetInterface(object, id);
}

void* AMResultErrorDecorator_GetInterface(void* object, uint32_t id) {
  if (id == kAMResultInterfaceId) return &static_cast<AMResultErrorDecorator*>(object)->amResultIface;
  // Lookup climbs one class at a time: AMResult here, then Result, then ResGrm, and finally
  // whatever Decorator answers.
  return ResGrmErrorDecorator_GetInterface(object, id);
}

void* ResBufErrorDecorator_GetInterface(void* object, uint32_t id) {
  if (id == kResultInterfaceId) return &bufSelf(object)->resultIface;
  return ResBufDecorator_GetInterface(object, id);
}

}  // extern "C"
