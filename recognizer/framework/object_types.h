#pragma once
// What both framework variants' API objects answer alike: the id of the
// base interface and the type codes of the kind test.
#include <cstdint>

extern "C" {

enum { kAsrBaseInterfaceId = 4 };

// Object type codes: family in the high byte, subclass in the second.
typedef enum ObjectTypeCode {
  kTypeAudioSource = 0x02000000,
  kTypeG2P = 0x03000000,
  kTypeContext = 0x05000000,
  kTypeBufferContext = 0x05010000,
  kTypeGrammarContext = 0x05020000,
  kTypeDictionary = 0x06000000,
  kTypeFrontEnd = 0x07000000,
  kTypeGrammar = 0x08000000,
  kTypeEngineModeGrammar = 0x08020000,
  kTypeJumpBackBuffer = 0x09000000,
  kTypeLexicon = 0x0A000000,
  kTypeMThreadBufReader = 0x0C000000,
  kTypeMThreadBufWriter = 0x0D000000,
  kTypeRecognizer = 0x0E000000,
  kTypeGrammarRecognizer = 0x0E010000,
  kTypeResult = 0x0F000000,
  kTypeBufferResult = 0x0F010000,
  kTypeGrammarResult = 0x0F020000,
} ObjectTypeCode;

}  // extern "C"
