/*
 * Builds tables whose entries hand each Lex or G2PTrans call to the interface kept in the
 * decorator's innerLex or innerG2P. The plain decorators use the tables whole, and the error
 * decorators call their entries once the checks have passed. A constructor ends by choosing the
 * class through useClass.
 */
#pragma once
// Inside the lexicon decorators: the pass-through tables of Lex and
// G2PTrans, which the error decorators fill every unchecked method with.
#include <cstddef>

#include "recognizer/framework/decorator_forward.h"
#include "recognizer/lexicon/decorators/lex_decorators.h"

namespace lexdeco {

template <auto M>
inline constexpr auto lex = ooc::forward<&LexDecorator::innerLex, M>;
template <auto M>
inline constexpr auto g2p = ooc::forward<&G2PDecorator::innerG2P, M>;

inline constexpr LexIface kLexPass = {
    lex<&LexIface::AddDictionaryLast>, lex<&LexIface::AddDictionaryFirst>, lex<&LexIface::RemoveDictionaries>,
    lex<&LexIface::SetG2P>,            lex<&LexIface::SetG2PWithCache>,    lex<&LexIface::RemoveG2P>,
    lex<&LexIface::GetPronunciations>, lex<&LexIface::FreePronunciations>, lex<&LexIface::CheckWord>,
    lex<&LexIface::Lookup>,            offsetof(LexDecorator, lexIface)};

inline constexpr G2PTransIface kG2PPass = {g2p<&G2PTransIface::Method0>, g2p<&G2PTransIface::Method1>,
                                           g2p<&G2PTransIface::Begin>,   g2p<&G2PTransIface::End>,
                                           g2p<&G2PTransIface::Method4>, g2p<&G2PTransIface::Method5>,
                                           g2p<&G2PTransIface::Method6>, offsetof(G2PDecorator, g2pIface)};

// Class and interface pointer are set together so that both lead to the same table. A derived
// constructor calls this again to replace the base's choice.
inline void useClass(LexDecorator* d, const LexDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->lexIface = &cls->lex;
}

inline void useClass(G2PDecorator* d, const G2PDecoratorClass* cls) {
  ooc::setClass(d, cls);
  d->g2pIface = &cls->g2p;
}

}  // namespace lexdeco
