#pragma once
// A recognizer object made by the engine factory over the sample language
// data with a one-item extra-event list, for the state-block fuzz target
// and the writer of its seeds.
#include <vector>

#include "recognizer/api/factory/sapi5_factory.h"
#include "recognizer/api/recognizer/rec_object.h"
#include "tools/fixtures/extra_event_blob_writer.h"
#include "tools/fixtures/samples.h"

namespace recstate {

struct Recognizer {
  std::vector<uint8_t> block;
  Sapi5Factory* factory = nullptr;
  RecObject* rec = nullptr;

  Recognizer() {
    fixtures::LangDataDesc d = fixtures::sampleLangData();
    d.chunks.push_back({0xA00, fixtures::writeExtraEventBlob({{{{0}}}, 0, 0, 0, 0}), {}});
    block = fixtures::writeLangData(d);
    void* f = HeapObject__Alloc(OOC_GetHeap(), kSapi5FactorySize);
    if (!f || Sapi5Factory_Con(f, block.data(), uint32_t(block.size())) != 0) return;
    factory = static_cast<Sapi5Factory*>(f);
    const void* r = nullptr;
    if (factory->createIface->CreateRecognizer(factory, &r) == 0) {
      rec = static_cast<RecObject*>(ooc::interfaceObject<RecIface>(r));
    }
  }
  const RecIface& iface() const { return *rec->recIface; }
};

}  // namespace recstate
