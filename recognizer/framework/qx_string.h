#pragma once
// QXString: the framework's string object, a heap buffer of 16-bit
// characters with a capacity and a growth step (both in bytes, kept even),
// allocated through the object's own class slots. A string constructed
// empty points at one shared, constant empty text until something is
// assigned. A failed growth leaves the text and capacity unchanged.
#include "recognizer/framework/ooc_object.h"

extern "C" {

typedef struct QXString {
  HeapObject heapObject;
  char16_t* buffer;     // zero-terminated
  uint32_t capacity;    // bytes; 0 for the shared empty text
  uint32_t growthStep;  // bytes; 0 grows exactly to the size needed
} QXString;

QxResult QXString_Con(void* string, const char16_t* text);
QxResult QXString_ConUtf8(void* string, const char* utf8);
QxResult QXString_ConEmpty(void* string);
QxResult QXString_ConCopy(void* string, const QXString* other);
QxResult QXString_ConReserve(void* string, uint32_t bytes, uint32_t growthStep);
QxResult QXString_Term(void* string);
QxResult QXString_Reserve(void* string, uint32_t bytes, uint32_t growthStep);
QxResult QXString_Assign(void* string, const char16_t* text);
QxResult QXString_AssignN(void* string, const char16_t* text, uint32_t length);
QxResult QXString_AppendList(void* string, const char16_t* const* texts, uint32_t count);
QxResult QXString_Append(void* string, const char16_t* text);
void QXString_ReplaceChar(void* string, char16_t from, char16_t to);
void QXString_Trim(void* string);
// Appends a new QXString for each non-empty piece between separators to list.
QxResult QXString_Split(void* string, const char16_t* separator, void* list);
uint32_t QXString_Length(const void* string);
int QXString_IsEmpty(const void* string);
int QXString_Equals(const void* string, const char16_t* text);
int QXString_EqualsString(const void* string, const QXString* other);
// A UTF-8 copy from the object's Alloc slot (null when out of memory),
// released with QXString_FreeUtf8.
char* QXString_ToUtf8(void* string);
void QXString_FreeUtf8(void* string, char* utf8);
// A copy of the text from the object's Alloc slot, released with QXString_FreeText.
char16_t* QXString_Duplicate(void* string);
void QXString_FreeText(void* string, char16_t* text);
QxResult QXString_Clear(void* string);
const ClassDescriptor* QXString_GetClass(void);

}  // extern "C"
