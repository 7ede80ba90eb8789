/*
 * Builds at compile time the table that forwards the grammar interface to the wrapped object. Each
 * entry is an instance of one template, tied to the innerGrm field and to the method it forwards.
 * The plain decorator uses the table whole, while the checking decorator calls its entries after
 * its own tests and borrows some of them unchanged.
 */
#pragma once
// Inside the grammar decorators: the pass-through table.
#include <cstddef>

#include "recognizer/api/decorators/api_decorator.h"
#include "recognizer/api/decorators/grammar/grm_decorators.h"

namespace grmdeco {

template <auto M, auto Missing = apideco::NotSupported{}>
inline constexpr auto p = apideco::pass<&GrmDecorator::innerGrm, M, Missing>;

// Filled by position, so the entries must keep the order of GrmIface. GetKind names 0u as its
// Missing value; the others keep NotSupported.
inline constexpr GrmIface kGrmPass = {
    p<&GrmIface::GetName>,         p<&GrmIface::GetKind, 0u>,           p<&GrmIface::IsSpelling>,
    p<&GrmIface::GetRuleContent>,  p<&GrmIface::FreeRuleContent>,       p<&GrmIface::GetRuleNames>,
    p<&GrmIface::FreeRuleNames>,   p<&GrmIface::GetWords>,              p<&GrmIface::FreeWords>,
    p<&GrmIface::DefineRule>,      p<&GrmIface::ClearRule>,             p<&GrmIface::AddToRule>,
    p<&GrmIface::RemoveFromRule>,  p<&GrmIface::DeleteWord>,            p<&GrmIface::GetWordTranscriptions>,
    p<&GrmIface::FreeWordTranscriptions>, p<&GrmIface::ActivateAllRules>, p<&GrmIface::DeactivateAllRules>,
    p<&GrmIface::ActivateRules>,   p<&GrmIface::DeactivateRules>,       p<&GrmIface::GetRuleIds>,
    p<&GrmIface::FreeRuleIds>,     p<&GrmIface::SaveBinary>,            p<&GrmIface::FreeBinary>,
    p<&GrmIface::SaveBinaryEx>,    p<&GrmIface::FreeBinaryEx>,          p<&GrmIface::GetHandle>,
    p<&GrmIface::GetLanguageName>, p<&GrmIface::GetDataVersion>,        p<&GrmIface::SetWordTranscriptions>,
    offsetof(GrmDecorator, grmIface)};

void useClass(GrmDecorator* d, const GrmDecoratorClass* cls);

}  // namespace grmdeco
