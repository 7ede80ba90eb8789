/*
 * Gives the ids by which chunks are looked up and the sizes their payloads are checked against. A
 * sub-chunk id is searched for inside its parent's payload, as 0x801 to 0x805 are inside 0x800.
 */
#pragma once
// Chunk and sub-chunk ids of a language data block.
#include <cstdint>

enum LangDataChunk : uint32_t {
  kLdLanguageBlock = 0x001,
  kLdLanguageCode = 0x100,
  kLdTranscriptionKind = 0x150,
  kLdRate = 0x200,
  kLdFrontEndOption = 0x210,
  kLdValue220 = 0x220,
  kLdGarbageSwitch = 0x250,
  kLdValue270 = 0x270,
  kLdScorerScale = 0x280,
  kLdProjection = 0x300,
  kLdPriors = 0x400,
  kLdFrontEndTables = 0x500,
  kLdNearest = 0x600,
  kLdAcoustic = 0x700,
  kLdInventory = 0x701,
  kLdGroupLists = 0x702,
  kLdComponentCounts = 0x703,
  kLdWeights = 0x704,
  kLdMeans = 0x705,
  kLdFirstComponents = 0x706,
  kLdFullMixtureStates = 0x707,
  kLdMixture708 = 0x708,
  kLdMixture709 = 0x709,
  kLdMixture710 = 0x710,
  kLdUnits = 0x800,
  kLdUnitHeader = 0x801,
  kLdStatesPerUnit = 0x802,
  kLdAnswers = 0x803,
  kLdTreeRoots = 0x804,
  kLdTreeNodes = 0x805,
  kLdPhonemes = 0x900,
  kLdPhonemeHeader = 0x901,
  kLdPhonemeReplacements = 0x902,
  kLdPhonemeSymbols = 0x903,
  kLdExtraEvents = 0xA00,
  kLdWarp = 0xB00,
  kLdDictionary = 0x1000,
};

enum : uint32_t {
  kLdBlockType = 16,
  kLdLanguageBlockBytes = 128,
  kLdInventoryBytes = 64,  // sixteen words, the last half-words inside them
  kLdUnitHeaderBytes = 10,
  // A signed offset byte at 0, a u16 value at 2 and two skip bytes at 4 and 5; in a leaf, byte 4
  // is the repeat count instead.
  kLdTreeNodeBytes = 6,
};
