#include "sapi/recognizer/wrappers/engine_result.h"

#include <gtest/gtest.h>

#include "sapi/recognizer/wrappers/engine_object.h"

namespace {

TEST(EngineResult, FailuresAreInvalidArgumentsInTheCe6Edition) {
  struct Case {
    QxResult word;
    HRESULT ce6;
  };
  const Case cases[] = {{0, S_OK},
                        {0x85F0200Bu, E_INVALIDARG},
                        {0x80000001u, E_INVALIDARG},
                        {0x8210F457u, E_INVALIDARG},
                        {0x02108002u, S_OK},  // informational: the call succeeded
                        {0x03002003u, S_OK}};
  for (const Case& c : cases) EXPECT_EQ(HResultFromEngine(c.word), qx::kCe5 ? HRESULT(c.word) : c.ce6);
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
