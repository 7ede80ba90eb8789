/*
 * Makes a heap object that passes for an engine log and turns the calls on it into lines of text
 * in the caller's vector. The caller holds a pointer to the interface field, while the handlers
 * get the object itself, found through the table's offset.
 */
#include "tests/sapi/recognizer/fake_log.h"

#include <cstddef>

#include "recognizer/framework/ooc_object.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

namespace {

struct FakeLog {
  HeapObject heapObject;
  const EngineLogObjectIface* iface;
  // Borrowed from the caller; it must outlive the log, whose deletion still adds a line.
  std::vector<std::string>* calls;
};

FakeLog* self(void* log) { return static_cast<FakeLog*>(log); }
std::string narrow(const char16_t* s) { return std::string(s, s + std::char_traits<char16_t>::length(s)); }

// "speaker#sp1" is refused, so that tests see a failing text.
uint32_t text(void* log, const char16_t* t) {
  // Noted before the answer is chosen, so a refused text appears in the list too.
  self(log)->calls->push_back("text " + narrow(t));
  return narrow(t) == "speaker#sp1" ? 0x80000001u : 0;
}
uint32_t attach(void* log, void* object, uint32_t flag) {
  self(log)->calls->push_back(std::string("attach ") + (object ? "object " : "null ") + std::to_string(flag));
  return 0;
}
uint32_t detach(void* log, void* object) {
  self(log)->calls->push_back(std::string("detach ") + (object ? "object" : "null"));
  return 0;
}
QxResult term(void* log) {
  self(log)->calls->push_back("deleted");
  return 0;
}

const EngineLogObjectIface kLogIface = [] {
  EngineLogObjectIface t{};
  t.Text = text;
  t.AttachObject = attach;
  t.DetachObject = detach;
  t.offset = offsetof(FakeLog, iface);
  return t;
}();

}  // namespace

OOC_PLAIN_CLASS(FakeLog, term)

const void* newFakeLog(std::vector<std::string>* calls) {
  auto* log = static_cast<FakeLog*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(FakeLog)));
  HeapObject_Con(log);
  // Installed after the base constructor, so that term runs when the object goes.
  OOC_INSTALL_PLAIN_CLASS(log, FakeLog, term);
  log->iface = &kLogIface;
  log->calls = calls;
  return &log->iface;
}

}  // namespace qtest
