#pragma once
// A lexicon link class of a test's own, defined alike in both editions:
// TEST_LINK_CLASS(T, doLookup, accepts) defines T_Class (LexChain's slots
// with the link's own DoLookup and Accepts, and LexChain's Term), and
// TEST_INSTALL_LINK(object, T, doLookup, accepts) makes a constructed link an
// object of it. The CE 6 descriptor is built at compile time, the CE 5 one
// by the first construction.
#include "recognizer/lexicon/chain/lex_chain.h"

#if QX_EDITION_CE5
#define TEST_LINK_CLASS(T, doLookup, accepts) LexLinkClass T##_Class
#else
#define TEST_LINK_CLASS(T, doLookup, accepts)                                                                \
  constexpr LexChainClass T##_Class = {                                                                      \
      {sizeof(T), &LexChain_Class.desc, #T},                                                                 \
      ooc::heapSlotsWithTerm(LexChain_Term),                                                                 \
      {LexChain_Lookup, LexChain_AddTransform, LexChain_Unsupported, LexChain_Unsupported, doLookup, accepts, \
       LexChain_Transform}}
#endif
#define TEST_INSTALL_LINK(object, T, doLookup, accepts) LEX_INSTALL_LINK(object, T, LexChain_Term, doLookup, accepts)
