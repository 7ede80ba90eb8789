#include "sapi/recognizer/wrappers/engine_result.h"

#include <gtest/gtest.h>

#include "sapi/recognizer/wrappers/engine_object.h"

namespace {

// The CE 6 edition makes every failure E_INVALIDARG and every success S_OK;
// the CE 5 edition passes the word on, but for a bare status that is no
// HRESULT (bit 31 clear, nothing in bits 16 to 30, not 0 or 1): E_FAIL.
TEST(EngineResult, WordsAsTheRuntimeSeesThem) {
  struct Case {
    QxResult word;
    HRESULT ce6, ce5;
  };
  const Case cases[] = {{0, S_OK, S_OK},
                        {1, S_OK, S_FALSE},
                        {11, S_OK, E_FAIL},  // a logging library that cannot be named
                        {0xFFFF, S_OK, E_FAIL},
                        {0x00010000u, S_OK, HRESULT(0x00010000u)},
                        {0x85F0200Bu, E_INVALIDARG, HRESULT(0x85F0200Bu)},
                        {0x80000001u, E_INVALIDARG, HRESULT(0x80000001u)},
                        {0x8210F457u, E_INVALIDARG, HRESULT(0x8210F457u)},
                        {0x02108002u, S_OK, HRESULT(0x02108002u)},  // informational: the call succeeded
                        {0x03002003u, S_OK, HRESULT(0x03002003u)}};
  for (const Case& c : cases) EXPECT_EQ(HResultFromEngine(c.word), qx::kCe5 ? c.ce5 : c.ce6) << std::hex << c.word;
  EXPECT_EQ(EngineErrorNumber(0x8210F457u), 0x1457u);
}

class Counted : public virtual CEngineObject {
 public:
  explicit Counted(int* deleted, HRESULT close) : deleted_(deleted), close_(close) {}
  ~Counted() override { ++*deleted_; }
  HRESULT Close() override {
    CEngineObject::Close();
    return close_;
  }

 private:
  int* deleted_;
  HRESULT close_;
};

TEST(EngineObject, TwoPhaseLife) {
  CEngineObject o;
  EXPECT_FALSE(o.IsOpened());
  EXPECT_FALSE(o.IsClosed());
  EXPECT_EQ(o.Open(), S_OK);
  EXPECT_TRUE(o.IsOpened());
  EXPECT_EQ(o.Close(), S_OK);
  EXPECT_FALSE(o.IsOpened());
  EXPECT_TRUE(o.IsClosed());

  // CloseAndDelete deletes whatever the close answered.
  int deleted = 0;
  EXPECT_EQ(CloseAndDelete(new Counted(&deleted, E_FAIL)), E_FAIL);
  EXPECT_EQ(CloseAndDelete(new Counted(&deleted, S_OK)), S_OK);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(CloseAndDelete(nullptr), S_OK);
}

}  // namespace
