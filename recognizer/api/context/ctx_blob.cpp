// CtxObject: the context blob, in this machine's format or an explicit
// one: the language name, the class's image chunks and the data version.
#include <cstring>

#include "recognizer/api/context/ctx_object.h"
#include "recognizer/framework/binblock.h"
#include "recognizer/framework/binblock_layout.h"

using ctxobject::self;

namespace {

// The explicitFormat flag picks the slot pair used below; without it the other three fields are
// not passed on. A byteOrder of 0 is this machine's own order, so even an explicit format is
// foreign only when byteOrder is nonzero.
struct Format {
  bool explicitFormat;
  uint32_t byteOrder, charWidth, platform;
  bool foreign() const { return explicitFormat && byteOrder != 0; }
};

// The data version goes in when the context's data was built for it and
// its engine context data holds an entry of kind 2.
bool carriesDataVersion(void* object) {
  const CtxClassSlots& slots = ctxobject::contextSlots(object);
  // The null test here also protects blob and fill, which read dataVersion only after this
  // function has answered true.
  if (!slots.HasDataVersion(object) || !self(object)->dataVersion) return false;
  const CtxContextHandle* engine = slots.GetEngineContext(object);
  // Without an engine context or image there is nothing to search for the entry, so the version
  // stays out.
  if (!engine || !engine->image) return false;
  ContextImageAccessor accessor;
  ctxdata_InitImageAccessor(&accessor);
  accessor.image = engine->image;
  return ctxdata_ImageHasKind2Entry(&accessor) != 0;
}

// The slot adds its chunks to calc and reports their byte counts in sizes, which writeImage later
// hands back so that both passes agree.
QxResult imageSizes(void* object, const Format& f, void* calc, uint32_t names, uint32_t values, CtxImageSizes* sizes) {
  const CtxClassSlots& slots = ctxobject::contextSlots(object);
  if (!f.explicitFormat) return slots.GetImageSizes(object, calc, names, values, sizes);
  return slots.GetImageSizesEx(object, f.byteOrder, f.charWidth, f.platform, calc, names, values, sizes);
}

QxResult writeImage(void* object, const Format& f, BinBlockEditor* editor, const CtxImageSizes& sizes) {
  const CtxClassSlots& slots = ctxobject::contextSlots(object);
  if (!f.explicitFormat) return slots.WriteImage(object, editor, &sizes);
  return slots.WriteImageEx(object, f.byteOrder, f.charWidth, f.platform, editor, &sizes);
}

// Adds the chunks in the order blob measured them: name table, image chunks, data version. It
// stops at the first failure and leaves ending the editor to blob.
QxResult fill(void* object, const Format& f, BinBlockEditor* editor, uint32_t entryBytes, const CtxImageSizes& sizes,
              uint32_t versionBytes) {
  const char* name = CtxObject_GetLanguageName(object);
  void* p = nullptr;
  QxResult r = 0;
  if (entryBytes) {
    if ((r = BinBlockEditor_AddChunk(editor, kBinBlockNameTableId, &p, entryBytes)) != 0) return r;
    BinBlock_WriteStringEntry(kBinBlockNameEntryId, name, p);
    // Only the entry's first four bytes are stored again, as the id in the blob's byte order.
    binblock::store32(static_cast<unsigned char*>(p), kBinBlockNameEntryId, f.foreign());
  }
  if ((r = writeImage(object, f, editor, sizes)) != 0) return r;
  if (versionBytes) {
    if ((r = BinBlockEditor_AddChunk(editor, kCtxBlobChunkDataVersion, &p, versionBytes)) != 0) return r;
    std::memcpy(p, self(object)->dataVersion, versionBytes);
  }
  return 0;
}

// Works in two passes: it measures every chunk, then creates an editor of that total size and
// fills it. After the argument check *out is null on every failure, while *size is written only on
// success.
QxResult blob(void* object, const Format& f, uint32_t includeNames, uint32_t includeValues, void** out,
              uint32_t* size) {
  if (!out || !size) return qx::result(0x85F02012);
  *out = nullptr;
  const char* name = CtxObject_GetLanguageName(object);
  // A null destination makes the call return the entry's size without writing. With no language
  // the size is 0 and fill leaves the name table out.
  const uint32_t entryBytes =
      self(object)->language ? BinBlock_WriteStringEntry(kBinBlockNameEntryId, name, nullptr) : 0;
  BinBlockSizeCalc calc;
  QxResult r = BinBlockSizeCalc_Con(&calc, kCtxBlobAlignment);
  if (r != 0) return r;
  if (entryBytes) BinBlockSizeCalc_AddChunk(&calc, entryBytes);
  CtxImageSizes sizes{};
  if ((r = imageSizes(object, f, &calc, includeNames, includeValues, &sizes)) != 0) return r;
  // The count includes the terminating zero: a version of 5 characters takes 6 bytes.
  const uint32_t versionBytes =
      carriesDataVersion(object) ? uint32_t(std::strlen(self(object)->dataVersion)) + 1 : 0;
  if (versionBytes) BinBlockSizeCalc_AddChunk(&calc, versionBytes);
  // The total is read only after the last AddChunk, because the editor is created for exactly this
  // size.
  const uint32_t chunks = BinBlockSizeCalc_GetChunksSize(&calc);
  BinBlockEditor editor;
  r = f.explicitFormat ? BinBlockEditor_ConNewEx(&editor, chunks, kCtxBlobAlignment, kCtxBlobType, f.foreign(),
                                                 f.charWidth, f.platform, kCtxBlobVersion)
                       : BinBlockEditor_ConNew(&editor, chunks, kCtxBlobAlignment, kCtxBlobType, kCtxBlobVersion);
  if (r != 0) return r;
  r = fill(object, f, &editor, entryBytes, sizes, versionBytes);
  void* block = nullptr;
  uint32_t blockSize = 0;
  // Finish runs only on a filled editor, but Term runs either way. The block stays valid after
  // Term and goes to the caller.
  if (r == 0) r = BinBlockEditor_Finish(&editor, &block, &blockSize);
  BinBlockEditor_Term(&editor);
  if (r != 0) return r;
  *out = block;
  *size = blockSize;
  return 0;
}

}  // namespace

extern "C" {

QxResult CtxObject_GetBlob(void* object, uint32_t includeNames, uint32_t includeValues, void** out, uint32_t* size) {
  return blob(object, Format{false, 0, 0, 0}, includeNames, includeValues, out, size);
}

// This width check comes before blob clears *out, so a refusal here leaves *out untouched. It
// applies even when no names are requested.
QxResult CtxObject_GetBlobEx(void* object, uint32_t byteOrder, uint32_t charWidth, uint32_t platform,
                             uint32_t includeNames, uint32_t includeValues, void** out, uint32_t* size) {
  // Names of platform code 1 are 16-bit or 32-bit units; no other width is defined.
  if (platform == 1 && charWidth != 2 && charWidth != 4) return qx::result(0x85F02012);
  return blob(object, Format{true, byteOrder, charWidth, platform}, includeNames, includeValues, out, size);
}

}  // extern "C"
