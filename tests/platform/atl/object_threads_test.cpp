// References taken and dropped on many threads at once, and objects of one
// server made on many threads at once. (Unloading is not raced against the
// last release of an object: see "Threads" in docs/platform.md.)
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/atl/atl_comptr.h"
#include "platform/atl/atl_object.h"
#include "tests/platform/com/com_fixture.h"

namespace {

// Races reference counting and object creation on eight threads and checks the totals once all
// have joined. The first test works on one object held by the main thread, with FinalRelease
// counting destructions. The second registers a test server, then lets each thread create and use
// its own counters. The tallies are atomic because several threads may raise them at once.
struct IShared : IUnknown {
  static constexpr IID iid = com::guid("{0C9E4B7A-21D3-4F58-8E6B-5A4C3D2E1F21}");
};

std::atomic<int> destroyed{0};

class Shared : public atl::ObjectRoot, public IShared {
 public:
  using Interfaces = atl::InterfaceList<IShared>;
  void FinalRelease() { ++destroyed; }
};

constexpr int kThreads = 8;
constexpr int kRounds = 20000;

TEST(ObjectThreadsTest, ConcurrentReferencesFreeTheObjectOnce) {
  destroyed = 0;
  atl::ComPtr<IShared> object;
  // Made without a module, so only the object's own count is at stake.
  ASSERT_EQ(atl::Object<Shared>::create(nullptr, nullptr, IShared::iid, object.putVoid()), S_OK);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The raw pointer adds no reference; the holder outside keeps the object alive until the
    // threads have joined.
    threads.emplace_back([p = object.get()] {
      for (int i = 0; i < kRounds; ++i) {
        IUnknown* u = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u));
        p->AddRef();
        u->Release();
        p->Release();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(destroyed.load(), 0);
  // Each round takes two references and drops two, so after 8 times 20000 rounds the count is back
  // at 1 and AddRef answers 2.
  EXPECT_EQ(object->AddRef(), 2u);
  object->Release();
  object.reset();
  EXPECT_EQ(destroyed.load(), 1);
}

class ServerThreadsTest : public qtest::ComTest {};

TEST_F(ServerThreadsTest, ObjectsOfOneServerAreMadeOnManyThreads) {
  ASSERT_EQ(com::selfRegister(qtest::kTestComName, true), S_OK);
  std::atomic<int> made{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        atl::ComPtr<ITestCounter> c;
        if (CoCreateInstance(testcom::kCounter, nullptr, CLSCTX_ALL, ITestCounter::iid, c.putVoid()) == S_OK &&
            c->Add(1) == S_OK)
          ++made;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // 8 threads with 50 rounds each make 400; one failed creation or Add leaves the total short.
  EXPECT_EQ(made.load(), kThreads * 50);
}

}  // namespace
