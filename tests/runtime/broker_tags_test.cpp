/*
 * Checks what a broker object makes of the tag lines in a configuration: the value of one tag for
 * a key, the table of components that match a pattern, and the single key that meets a pattern and
 * conditions. SetUp opens one configuration for all tests, and the expected values trace back to
 * its lines. Strings and tables obtained from a query go back through the matching release call on
 * the same object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/broker_fixture.h"

namespace {

class BrokerTagTest : public qtest::BrokerTest {
 protected:
  void SetUp() override {
    BrokerTest::SetUp();
    ASSERT_EQ(open("[Modules]\n"
                   "g2p/enu=g2p_enu.dll,g2p_GetInterface\n"
                   "g2p/deu=g2p_deu.dll,g2p_GetInterface\n"
                   "voice/anna=anna.dll,voice_GetInterface\n"
                   "tag@g2p/*=LANGUAGE,any\n"
                   "tag@g2p/enu=LANGUAGE,enu\n"
                   "tag@g2p/*=VERSION,1\n"
                   "tag@*/enu=VERSION,2\n"
                   "tag@*=COMPTYPE,component\n"
                   "tag@voice/anna=NAME,Anna\n"
                   "tag@voice/anna=ENGINE,\n"),
              0u);
  }

  // Turns a failure into the text "error N", so that values and failures can be compared in one
  // way; error() builds the same text for the expected side.
  std::string tag(const char* key, const char* name) {
    char* value = nullptr;
    QxResult r = brk_TagQuery(object, key, name, &value);
    if (r != 0) {
      EXPECT_EQ(value, nullptr);
      return "error " + std::to_string(r);
    }
    // Copied before the release, after which the broker's string must not be read.
    std::string s = value;
    EXPECT_EQ(brk_TagRelease(object, value), 0u);
    return s;
  }
  static std::string error(QxResult r) { return "error " + std::to_string(r); }
};

TEST_F(BrokerTagTest, ExactLineWinsElseTheLastWildcardLine) {
  EXPECT_EQ(tag("g2p/enu", "LANGUAGE"), "enu");  // the exact line, though an earlier wildcard matches
  EXPECT_EQ(tag("g2p/deu", "LANGUAGE"), "any");
  EXPECT_EQ(tag("g2p/enu", "VERSION"), "2");  // two wildcard lines: the later one
  EXPECT_EQ(tag("g2p/deu", "VERSION"), "1");
  EXPECT_EQ(tag("voice/anna", "ENGINE"), "");  // present with an empty value
  EXPECT_EQ(tag("voice/anna", "LANGUAGE"), error(qx::result(0x81502014)));
  EXPECT_EQ(tag("voice/anna", "name"), error(qx::result(0x81502014)));  // tag names are case-sensitive
}

TEST_F(BrokerTagTest, ComponentTableListsMatchingKeysWithTheirTags) {
  ComponentNode* table = nullptr;
  ASSERT_EQ(brk_ComponentTableQuery(object, "*", &table), 0u);
  std::vector<std::string> rows;
  for (ComponentNode* n = table; n; n = n->next) {
    rows.push_back(std::string(n->key) + "|" + n->name + "|" + n->comptype + "|" + n->version + "|" + n->language +
                   "|" + n->engine);
  }
  // A tag with no line shows up in the table as this exact text. An empty tag does not:
  // voice/anna's ENGINE is present, so its row ends with nothing after the last bar.
  const std::string none = qx::kTagMissing;
  EXPECT_EQ(none, "TAG is not avalable");
  // The rows follow the order of the configuration. The pattern "*" gives the three module lines
  // and leaves the tag@ lines out.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "g2p/enu|" + none + "|component|2|enu|" + none,
                      "g2p/deu|" + none + "|component|1|any|" + none,
                      "voice/anna|Anna|component|" + none + "|" + none + "|",
                  }));
  EXPECT_EQ(brk_ComponentTableRelease(object, table), 0u);

  ASSERT_EQ(brk_ComponentTableQuery(object, "g2p/*", &table), 0u);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->next, nullptr);
  EXPECT_EQ(table->next->next, nullptr);
  EXPECT_EQ(brk_ComponentTableRelease(object, table), 0u);

  // The pattern has no wildcard, yet the line tag@* is counted, so a wildcard in a listed key
  // matches as well.
  ASSERT_EQ(brk_ComponentTableQuery(object, "tag@voice/anna", &table), 0u);  // the tag lines themselves
  int count = 0;
  for (ComponentNode* n = table; n; n = n->next) ++count;
  EXPECT_EQ(count, 3);  // tag@* and the two lines of voice/anna
  EXPECT_EQ(brk_ComponentTableRelease(object, table), 0u);

  // No match is a success with a null table, not an error. The pointer starts non-null to show
  // that it is written.
  table = reinterpret_cast<ComponentNode*>(this);
  EXPECT_EQ(brk_ComponentTableQuery(object, "tts/*", &table), 0u);
  EXPECT_EQ(table, nullptr);
}

TEST_F(BrokerTagTest, StringQueryFindsTheOneComponentMeetingTheConditions) {
  struct Case {
    const char* pattern;
    std::vector<TagCondition> conditions;
    std::string expected;
  };
  // Exactly one key must remain: several give 0x81502100, none gives 0x81502014. For "*" with
  // COMPTYPE component and VERSION 1, g2p/enu drops out with version 2 and voice/anna has no
  // version, which leaves g2p/deu. The missing-tag text is no value to match: voice/anna has no
  // LANGUAGE, and asking for that text still finds nothing.
  const Case cases[] = {
      {"g2p/*", {{"LANGUAGE", "enu"}}, "g2p/enu"},
      {"*", {{"COMPTYPE", "component"}, {"VERSION", "1"}}, "g2p/deu"},
      {"voice/*", {}, "voice/anna"},
      {"voice/*", {{"ENGINE", ""}}, "voice/anna"},
      {"g2p/*", {{"COMPTYPE", "component"}}, error(qx::result(0x81502100))},
      {"g2p/*", {}, error(qx::result(0x81502100))},
      {"g2p/*", {{"LANGUAGE", "fra"}}, error(qx::result(0x81502014))},
      {"voice/*", {{"LANGUAGE", qx::kTagMissing}}, error(qx::result(0x81502014))},
      {"tts/*", {}, error(qx::result(0x81502014))},
  };
  for (const Case& c : cases) {
    char* key = reinterpret_cast<char*>(this);
    // With no conditions the count is 0 and data() may be null, so the count alone must decide
    // whether the array is read.
    QxResult r = brk_BrokerStringQuery(object, c.pattern, c.conditions.data(), uint32_t(c.conditions.size()), &key);
    if (r != 0) {
      EXPECT_EQ(error(r), c.expected) << c.pattern;
      EXPECT_EQ(key, nullptr);
      continue;
    }
    EXPECT_EQ(std::string(key), c.expected) << c.pattern;
    EXPECT_EQ(brk_BrokerStringRelease(object, key), 0u);
  }
}

TEST_F(BrokerTagTest, ObjectCallsCheckTheObject) {
  // Only the copy gets a wrong magic. The real object stays valid, and TearDown can still close it
  // after the refused calls.
  BrokerObject copy = *object;
  copy.magic = 1;
  char* value = nullptr;
  ComponentNode* table = nullptr;
  EXPECT_EQ(brk_TagQuery(&copy, "g2p/enu", "LANGUAGE", &value), qx::result(0x81502007));
  EXPECT_EQ(brk_ComponentTableQuery(nullptr, "*", &table), qx::result(0x81502007));
  EXPECT_EQ(brk_ObjClose(&copy), qx::result(0x81502007));
  // Releasing a null string is an error, whereas releasing a null interface, at the end, succeeds.
  EXPECT_EQ(brk_TagRelease(object, nullptr), qx::result(0x80604006));
  EXPECT_EQ(brk_InfoQuery(object, "x", &value), qx::result(0x81502001));
  EXPECT_EQ(brk_InfoRelease(object, value), qx::result(0x81502001));
  EXPECT_EQ(brk_InterfaceRelease(object, nullptr), 0u);
}

}  // namespace
