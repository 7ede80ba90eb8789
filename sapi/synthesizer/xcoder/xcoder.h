#pragma once
// The character-set transcoder xcoder: converts text between the
// application's UTF-16, the core's UCS and 8-bit code pages through one of
// the code-page transliterators (chosen through the broker), reads text from
// a caller's reader through a buffer, and keeps for every piece it produced
// a map from output bytes back to input bytes, so that the core's marker
// positions can be turned back into input positions. A broker component
// (key "xcoder"); the engine glue converts its input text with it and the
// user-dictionary component dcteg its keys and answers.
#include <cstdint>

#include "runtime/qx_broker.h"
#include "runtime/qx_types.h"
#include "sapi/synthesizer/ttseg/ttseg_marker.h"

extern "C" {

enum { kXcoderClassTag = 851, kXcoderObjectTag = 852 };

// The caller's text source: fills up to `capacity` bytes of the buffer and
// writes back how many in *size; error number 3 means the end of the input.
typedef QxResult (*XcoderReaderFn)(void* user, uint32_t* size, void* buffer, uint32_t capacity);

typedef struct XcoderInterface {
  uintptr_t reserved[2];
  QxResult (*ClassOpen)(BrokerObject* broker, HeapHandle heap, SafeHandle* out);
  QxResult (*ClassClose)(SafeHandle cls);
  QxResult (*ObjOpen)(SafeHandle cls, ResourceHandle resource, const char* inputParam, const char* outputParam,
                      SafeHandle* out);
  QxResult (*ObjClose)(SafeHandle object);
  QxResult (*Reset)(SafeHandle object);
  QxResult (*SetInputType)(SafeHandle object, const char* name);
  QxResult (*GetInputType)(SafeHandle object, char* buffer, uint32_t size);
  QxResult (*SetOutputType)(SafeHandle object, const char* name);
  QxResult (*SetTypes)(SafeHandle object, const char* input, const char* output);
  QxResult (*Read)(SafeHandle object, XcoderReaderFn reader, void* user, uint32_t* size, void* buffer);
  QxResult (*MapMarkers)(SafeHandle object, TtsegOutMarker* markers, uint32_t count);
  QxResult (*Convert)(SafeHandle object, const void** input, uint32_t* inputSize, void* output,
                      uint32_t* outputSize, int32_t* map);
} XcoderInterface;

// Versions 0 and 1; any other 0x89D3E001.
QxResult xcoder_GetInterface(uint32_t version, void** table);

QxResult xcoder_ClassOpen(BrokerObject* broker, HeapHandle heap, SafeHandle* out);
QxResult xcoder_ClassClose(SafeHandle cls);
// The parameters, when named, hold the types and are followed through the
// resource record's parameter container.
QxResult xcoder_ObjOpen(SafeHandle cls, ResourceHandle resource, const char* inputParam, const char* outputParam,
                        SafeHandle* out);
QxResult xcoder_ObjClose(SafeHandle object);
QxResult xcoder_Reset(SafeHandle object);
QxResult xcoder_SetInputType(SafeHandle object, const char* name);
QxResult xcoder_GetInputType(SafeHandle object, char* buffer, uint32_t size);
QxResult xcoder_SetOutputType(SafeHandle object, const char* name);
QxResult xcoder_SetTypes(SafeHandle object, const char* input, const char* output);
// *size: the buffer's capacity on entry, the bytes produced on return.
QxResult xcoder_Read(SafeHandle object, XcoderReaderFn reader, void* user, uint32_t* size, void* buffer);
QxResult xcoder_MapMarkers(SafeHandle object, TtsegOutMarker* markers, uint32_t count);
// *input advances by the bytes used, which *inputSize (the bytes available
// on entry) tells on return; *outputSize: the capacity, then the bytes
// produced. A null output asks for the size.
QxResult xcoder_Convert(SafeHandle object, const void** input, uint32_t* inputSize, void* output,
                        uint32_t* outputSize, int32_t* map);

// The platform's name of UCS, built at the first class open.
const char* xcoder_PlatformUcsName(void);

}  // extern "C"

namespace xcoder {

inline constexpr QxResult kEndOfInput = 0x03002003;
inline constexpr uint32_t kReadBufferBytes = 1024;
inline constexpr uint32_t kTypeNameBytes = 128;
inline constexpr uint32_t kParamNameBytes = 64;

}  // namespace xcoder
