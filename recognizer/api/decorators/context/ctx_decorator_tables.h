#pragma once
// Inside the context decorators: the pass-through tables, over the kept
// inner interface of a given decorator field, and the construction steps
// the subclasses share.
#include <cstddef>

#include "recognizer/api/decorators/api_decorator.h"
#include "recognizer/api/decorators/context/ctx_decorators.h"

namespace ctxdeco {

using apideco::pass;

// The thirteen Ctx methods through the Ctx interface kept in `Kept`, a
// table whose interface word lies at `offset`.
template <auto Kept>
constexpr CtxIface ctxPass(uintptr_t offset) {
  return {pass<Kept, &CtxIface::Acquire>,
          pass<Kept, &CtxIface::Release>,
          pass<Kept, &CtxIface::GetActiveRules>,
          pass<Kept, &CtxIface::FreeActiveRules>,
          pass<Kept, &CtxIface::GetBlob>,
          pass<Kept, &CtxIface::FreeBlob>,
          pass<Kept, &CtxIface::GetBlobEx>,
          pass<Kept, &CtxIface::FreeBlobEx>,
          pass<Kept, &CtxIface::GetGrammarContext>,
          pass<Kept, &CtxIface::ReleaseGrammarContext>,
          pass<Kept, &CtxIface::GetGrammarKindFlag, 0u>,
          pass<Kept, &CtxIface::ActivateAllRules>,
          pass<Kept, &CtxIface::DeactivateAllRules>,
          offset};
}

inline constexpr CtxIface kCtxPass = ctxPass<&CtxDecorator::innerCtx>(offsetof(CtxDecorator, ctxIface));

template <auto M>
inline constexpr auto grm = pass<&CtxGrmDecorator::innerCtxGrm, M>;
inline constexpr CtxGrmIface kCtxGrmPass = {grm<&CtxGrmIface::GetCtx>, grm<&CtxGrmIface::GetRuleIds>,
                                            grm<&CtxGrmIface::FreeRuleIds>, grm<&CtxGrmIface::SetRuleStates>,
                                            offsetof(CtxGrmDecorator, ctxGrmIface)};

template <auto M>
inline constexpr auto buf = pass<&CtxBufDecorator::innerCtxBuf, M>;
inline constexpr CtxBufIface kCtxBufPass = {
    buf<&CtxBufIface::GetTexts>,  buf<&CtxBufIface::GetValues>,          buf<&CtxBufIface::AddEntry>,
    buf<&CtxBufIface::InsertItems>, buf<&CtxBufIface::RemoveEntry>,      buf<&CtxBufIface::AddEntries>,
    buf<&CtxBufIface::GetImage>,  buf<&CtxBufIface::AddEntriesSkipping>, buf<&CtxBufIface::Reserved8>,
    buf<&CtxBufIface::Reserved9>, offsetof(CtxBufDecorator, ctxBufIface)};

void useClass(CtxDecorator* d, const CtxDecoratorClass* cls);
void useClass(CtxGrmDecorator* d, const CtxGrmDecoratorClass* cls);
void useClass(CtxBufDecorator* d, const CtxBufDecoratorClass* cls);

// An owned CtxErrorDecorator over the inner object; *iface its Ctx interface.
QxResult makeOwnedCtx(void* inner, CtxErrorDecorator** owned, void** iface);
// Whether the owned decorator would refuse deletion (its word), else 0.
QxResult ownedRefusal(const CtxErrorDecorator* owned);

}  // namespace ctxdeco
