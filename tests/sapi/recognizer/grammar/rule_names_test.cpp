/*
 * Checks the text form of rule names in both directions: a letter and a handle are formatted as
 * hex between angle brackets, and parsing gives the handle back for the R form alone.
 */
#include "sapi/recognizer/grammar/rule_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RuleNames, FormatFitsEveryHandle) {
  struct Case {
    char16_t letter;
    uint32_t handle;
    std::u16string name;
  };
  const Case cases[] = {{u'R', 0x1a2b, u"<R1a2b>"}, {u'R', 0, u"<R0>"}, {u'R', 0xffffffffu, u"<Rffffffff>"},
                        {u'T', 0x10001, u"<T10001>"}};
  for (const Case& c : cases) {
    char16_t cell[kSapi5RuleNameUnits];
    // Filling the cell with a nonzero unit means the terminator compared below has to come from
    // FormatRuleName.
    for (char16_t& u : cell) u = u'#';
    FormatRuleName(c.letter, c.handle, cell);
    EXPECT_EQ(std::u16string(cell), c.name);
    // The extra unit is the terminator: <Rffffffff> has 11 units and so needs 12.
    EXPECT_LE(c.name.size() + 1, kRuleNameUnits);
  }
}

TEST(RuleNames, ParsedBackOnlyInTheirForm) {
  struct Case {
    const char16_t* name;
    bool ok;
    uint32_t handle;
  };
  const Case cases[] = {
      {u"<R1a2b>", true, 0x1a2b},   {u"<RFFFFFFFF>", true, 0xffffffffu}, {u"<R0>", true, 0},
      {u"<T1a2b>", false, 0},       {u"R1a2b>", false, 0},               {u"<R>", false, 0},
      {u"<R1a2b", false, 0},        {u"<R1a2b>x", false, 0},             {u"<R1g>", false, 0},
      {u"<R123456789>", false, 0},  {u"", false, 0},                     {u"<", false, 0},
      {nullptr, false, 0},
  };
  for (const Case& c : cases) {
    // 77 shows that a refused name leaves the caller's handle untouched.
    uint32_t handle = 77;
    EXPECT_EQ(ParseRuleName(c.name, &handle), c.ok);
    EXPECT_EQ(handle, c.ok ? c.handle : 77u);
  }
}

}  // namespace
