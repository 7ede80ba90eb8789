/*
 * Checks how resource records are opened, validated and closed, and the tagged pointer handles
 * that stand for them. InitRsrcFunction is the gate: it turns a handle into a record pointer only
 * if the tag, the alignment, the readability and the record's own magic pass, and rsrc_Close
 * answers the same codes for the same bad handles. The fixture opens just the heap, since the
 * tests open the records they need themselves. The last two tests cover the generic handle check
 * and the fixed error texts.
 */
#include "runtime/qx_rsrc.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>

#include "platform/plat_faults.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_heap.h"
#include "tests/runtime/resource_fixture.h"

namespace {

// A page the process may not touch, for handles whose memory is unreadable.
struct NoAccessPage {
  // PROT_NONE makes any read or write of the page fault, while its address stays non-null and
  // page-aligned, so a refusal has to come from the access itself.
  NoAccessPage() { p = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); }
  ~NoAccessPage() { munmap(p, 4096); }
  void* p;
};

class RsrcTest : public qtest::OpenHeapTest {};

TEST_F(RsrcTest, OpenFillsTheRecordAndCloseFreesIt) {
  int broker = 0, log = 0;
  ResourceHandle h{};
  ASSERT_EQ(rsrc_Open(heap, 11, &broker, &log, &h), 0u);
  EXPECT_EQ(h.tag, 7777u);
  ResourceRecord* rec = nullptr;
  ASSERT_EQ(InitRsrcFunction(h, &rec), 0u);
  EXPECT_EQ(rec, h.ptr);
  EXPECT_EQ(rec->magic, 7777u);
  EXPECT_EQ(rec->heap, heap);
  EXPECT_EQ(rec->lockClass, 11u);
  EXPECT_EQ(rec->brokerObject, &broker);
  EXPECT_EQ(rec->logObject, &log);
  EXPECT_EQ(rec->paramContainer, nullptr);
  EXPECT_EQ(rec->objectRegistry, nullptr);
  EXPECT_EQ(rsrc_Close(h), 0u);
}

TEST_F(RsrcTest, OpenFailuresWriteNothing) {
  EXPECT_EQ(rsrc_Open(heap, 11, nullptr, nullptr, nullptr), qx::result(0x80604006));
  NoAccessPage page;
  EXPECT_EQ(rsrc_Open(heap, 11, nullptr, nullptr, static_cast<ResourceHandle*>(page.p)), qx::result(0x80604005));
  // Recognisable values, so that the checks below can tell an untouched handle from a cleared one.
  ResourceHandle h{reinterpret_cast<void*>(uintptr_t(0x1000)), 1};
  plat::faults::failAllocation(1);
  EXPECT_EQ(rsrc_Open(heap, 11, nullptr, nullptr, &h), qx::result(0x8160600A));
  EXPECT_EQ(h.ptr, reinterpret_cast<void*>(uintptr_t(0x1000)));
  EXPECT_EQ(h.tag, 1u);
}

TEST_F(RsrcTest, NullHandleStandsForTheDefaultRecord) {
  // Starts with a tag that would be refused, so the test passes only if safeh_GetNullHandle
  // overwrites it.
  SafeHandle null{reinterpret_cast<void*>(uintptr_t(1)), 5};
  EXPECT_EQ(safeh_GetNullHandle(&null), &null);
  ResourceRecord* rec = nullptr;
  ASSERT_EQ(InitRsrcFunction(null, &rec), 0u);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->magic, 7777u);
  EXPECT_EQ(rec->heap, nullptr);
  EXPECT_EQ(rec->lockClass, 0u);
  EXPECT_EQ(rec->brokerObject, nullptr);
  EXPECT_EQ(rsrc_Close(null), 0u);
  if (!qx::kCe5) {  // the CE 6 locks refuse class 0
    CritsecLock* lock = nullptr;
    EXPECT_EQ(critsec_ObjOpen(rec->lockClass, rec->heap, nullptr, &lock), 0x81406008u);
  }
}

TEST_F(RsrcTest, BadHandlesAreRefused) {
  ResourceHandle good{};
  ASSERT_EQ(rsrc_Open(heap, 11, nullptr, nullptr, &good), 0u);
  NoAccessPage page;
  // Aligned and filled like a real record, so the magic is the only thing left to refuse.
  alignas(8) ResourceRecord wrongMagic{1234, heap, 11, nullptr, nullptr, nullptr, nullptr};
  char* base = static_cast<char*>(good.ptr);
  struct Case {
    const char* what;
    ResourceHandle handle;
    QxResult expected;
  } cases[] = {
      {"tag 7778", {good.ptr, 7778}, qx::result(0x81606008)},
      {"pointer 2 mod 4, never touched", {reinterpret_cast<void*>(uintptr_t(0x10002)), 7777}, qx::result(0x81606008)},
      {"null pointer with the tag", {nullptr, 7777}, qx::result(0x81606008)},
      {"unreadable record", {page.p, 7777}, qx::result(0x80604004)},
      {"magic not 7777", {&wrongMagic, 7777}, qx::result(0x81606008)},
      {"misaligned inside the record", {base + 2, 7777}, qx::result(0x81606008)},
  };
  for (const Case& c : cases) {
    ResourceRecord* rec = nullptr;
    EXPECT_EQ(InitRsrcFunction(c.handle, &rec), c.expected) << c.what;
    // Close must refuse each one as well. The first and last cases point into good, which has to
    // survive them for the final close to succeed.
    EXPECT_EQ(rsrc_Close(c.handle), c.expected) << c.what;
  }
  EXPECT_EQ(rsrc_Close(good), 0u);
}

TEST(SafeHandle, CheckAndEquality) {
  alignas(8) char object[16] = {};
  SafeHandle h{object, 42};
  EXPECT_EQ(safeh_HandleCheck(h, 42, sizeof object), 0u);
  EXPECT_EQ(safeh_HandleCheck(h, 43, sizeof object), qx::result(0x81706008));
  // One byte past an 8-aligned address, with the right tag, so only the alignment can fail.
  EXPECT_EQ(safeh_HandleCheck({object + 1, 42}, 42, 4), qx::result(0x81706008));
  EXPECT_EQ(safeh_HandleCheck({nullptr, 42}, 42, 4), qx::result(0x81706008));
  // Equal means the same pointer and the same tag; a difference in either one is enough to answer
  // 0.
  EXPECT_EQ(safeh_HandlesEqual(h, SafeHandle{object, 42}), 1);
  EXPECT_EQ(safeh_HandlesEqual(h, SafeHandle{object, 41}), 0);
  EXPECT_EQ(safeh_HandlesEqual(h, SafeHandle{object + 4, 42}), 0);
}

TEST(ErrorStrings, AreFixed) {
  EXPECT_EQ(std::string(qx_ErrorGetString(0)), " Success");
  EXPECT_EQ(std::string(qx_ErrorGetString(0x80B0600A)), "NO ERROR STRINGS SUPPORTED");
  EXPECT_EQ(std::string(qx_ErrorGetModuleName()), "NO ERROR STRINGS SUPPORTED");
}

}  // namespace
