// The XML grammar loader on a table of files it takes, written out as the
// graphs it builds, and a table of files it refuses, with the line, column
// and message of each error.
#include <gtest/gtest.h>

#include <string>

#include "platform/plat_debug.h"
#include "platform/sapi/host/grammar_xml.h"
#include "tests/support/test_support.h"

namespace {

using sapi::host::Grammar;
using sapi::host::GrammarLoad;
using sapi::host::kRuleEnd;

// Parses grammars from strings and compares the outcome with tables. A good file is written out as
// one line of text per rule by render, which shows states, arcs and the marks on them, so a whole
// graph is checked with one string comparison. A bad file is judged by the first error's message,
// line and column. The remaining tests cover the choice of language, several errors in one file,
// the nesting limit and loading from disk. Where no language is passed, 0x409 is the fallback for
// files that name none.
sapi::host::GrammarLoad load(const std::string& xml, LANGID language = 0x409) {
  return sapi::host::loadGrammarXml(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), language);
}

// "rule: 0: word>E rule>1 | 1: eps>E" and so on, a rule a line.
std::string render(const Grammar& g) {
  std::string out;
  for (const auto& r : g.rules) {
    // A rule known only by its ID has no name to print, so ID 7 shows as "#7".
    if (r.name.empty()) out.append("#").append(std::to_string(r.id));
    else out += plat::utf16ToUtf8(r.name);
    if (r.topLevel) out += r.active ? "(active)" : "(inactive)";
    if (r.exported) out += "(export)";
    out += ":";
    for (size_t s = 0; s < r.states.size(); ++s) {
      out.append(s ? " | " : " ").append(std::to_string(s)).append(":");
      for (const auto& a : r.states[s].arcs) {
        out += " ";
        switch (a.type) {
          case SPTRANSEPSILON: out += "eps"; break;
          case SPTRANSWORD: {
            const auto& w = g.words[a.word];
            out += plat::utf16ToUtf8(w.lexical);
            // The display form appears only where it differs from the spoken word: "three" with
            // DISP 3 gives "three/3", while a plain word stands alone.
            if (w.display != w.lexical) out.append("/").append(plat::utf16ToUtf8(w.display));
            if (!w.pronunciation.empty()) out.append("[").append(std::to_string(w.pronunciation.size())).append(" phones]");
            break;
          }
          // References print the target's name, which is empty for a rule with only an ID. That is
          // why a reference to rule 7 reads "<>", and with its arrow to the end "<>>E".
          case SPTRANSRULE: out.append("<").append(plat::utf16ToUtf8(g.rules[a.rule].name)).append(">"); break;
          case SPTRANSWILDCARD: out += "*wild"; break;
          case SPTRANSTEXTBUF: out += "*text"; break;
          case SPTRANSDICTATION: out += "*dict"; break;
        }
        // A confidence of zero, the ordinary case, prints nothing; only the sign of the others is
        // shown.
        if (a.requiredConfidence) out += a.requiredConfidence > 0 ? "+" : "-";
        // std::to_string writes six decimals and the append keeps the first four characters, so
        // 2.5 becomes "2.500000" and then "2.50". A weight of exactly 1 is left out.
        if (a.weight != 1.0f) out.append("@").append(std::to_string(a.weight), 0, 4);
        // kRuleEnd is a marker and not an index into the states, so it must be told apart before
        // the number is printed.
        out.append(">").append(a.to == kRuleEnd ? std::string("E") : std::to_string(a.to));
      }
    }
    out += "\n";
  }
  return out;
}

struct Valid {
  const char* name;
  std::string xml;
  // Compared to the letter, so the order of rules, states and arcs counts, and each rule's line
  // needs its closing newline.
  std::string graph;
};

TEST(GrammarXml, BuildsTheGraphsOfValidFiles) {
  const Valid cases[] = {
      {"list",
       R"(<GRAMMAR LANGID="409"><RULE NAME="yesno" TOPLEVEL="ACTIVE"><L><P>yes</P><P>no</P></L></RULE></GRAMMAR>)",
       "yesno(active): 0: yes>E no>E\n"},
      {"digit string: a rule that refers to itself at its end",
       R"(<GRAMMAR>
            <RULE NAME="digits" TOPLEVEL="ACTIVE"><RULEREF NAME="digit"/><O><RULEREF NAME="digits"/></O></RULE>
            <RULE NAME="digit"><L><P>one</P><P>two</P></L></RULE>
          </GRAMMAR>)",
       "digits(active): 0: <digit>>1 | 1: <digits>>E eps>E\ndigit: 0: one>E two>E\n"},
      {"a sequence in a phrase, with an optional word and text straight in the rule",
       R"(<GRAMMAR><RULE NAME="call" TOPLEVEL="INACTIVE">please <P>call <O>mister</O> smith</P></RULE></GRAMMAR>)",
       "call(inactive): 0: please>1 | 1: call>2 | 2: mister>3 eps>3 | 3: smith>E\n"},
      {"display, pronunciation, weights, confidence marks, a word shared by two places",
       R"(<GRAMMAR><RULE NAME="n"><L>
            <P DISP="3" PRON="th r iy">three</P><P WEIGHT="2.5">+four</P><O WEIGHT="0.5">-five</O><P>four</P>
          </L></RULE></GRAMMAR>)",
       "n: 0: three/3[3 phones]>E four+@2.50>E five-@0.50>E eps@0.50>E four>E\n"},
      {"special transitions, dictation included",
       R"(<GRAMMAR><RULE NAME="s" TOPLEVEL="ACTIVE">find <WILDCARD/> in <TEXTBUFFER/> or <DICTATION/></RULE></GRAMMAR>)",
       "s(active): 0: find>1 | 1: *wild>2 | 2: in>3 | 3: *text>4 | 4: or>5 | 5: *dict>E\n"},
      {"names in any case, the long element names, ids, exports, properties and namespaces passed over",
       R"(<grammar xmlns="http://example.org/g" langid="409" wordtype="lexical">
            <rule id="7" export="1"><phrase propname="x" valstr="y">go</phrase></rule>
            <Rule Name="top" TopLevel="active"><List><RuleRef RefId="7"/><Opt>stop</Opt></List></Rule>
          </grammar>)",
       "#7(export): 0: go>E\ntop(active): 0: <>>E stop>E eps>E\n"},
      {"an empty phrase is an epsilon; an empty optional too",
       R"(<GRAMMAR><RULE NAME="e"><P/><O/></RULE></GRAMMAR>)", "e: 0: eps>1 | 1: eps>E eps>E\n"},
      {"UTF-8 words", "<GRAMMAR><RULE NAME=\"c\">caf\xC3\xA9</RULE></GRAMMAR>", "c: 0: caf\xC3\xA9>E\n"},
  };
  for (const Valid& c : cases) {
    const GrammarLoad g = load(c.xml);
    ASSERT_TRUE(g.ok) << c.name << ": " << (g.errors.empty() ? "" : g.errors[0].message);
    EXPECT_EQ(render(g.grammar), c.graph) << c.name;
    // LANGID is read as hexadecimal, so "409" means 0x409, or 1033. Files without the attribute
    // arrive at the same value through the fallback.
    EXPECT_EQ(g.grammar.language, 0x409) << c.name;
  }
}

TEST(GrammarXml, TakesTheFilesLanguageElseTheOneGiven) {
  // The 0x prefix is accepted too, and the file's own language wins over the 0x409 passed in.
  EXPECT_EQ(load(R"(<GRAMMAR LANGID="0x809"><RULE NAME="a">a</RULE></GRAMMAR>)").grammar.language, 0x809);
  EXPECT_EQ(load(R"(<GRAMMAR><RULE NAME="a">a</RULE></GRAMMAR>)", 0x407).grammar.language, 0x407);
}

struct Invalid {
  std::string xml;
  int line, column;
  std::string message;
};

TEST(GrammarXml, RefusesBadFilesWithWhereAndWhy) {
  // Most element errors point at the opening bracket of the element's tag. The mismatched tag is
  // an exception: column 28 is the name after "</", since 9 + 15 + 1 characters and the two of
  // "</" come before it. Language ids in messages are decimal, so LANGID 407 is reported as 1031.
  const Invalid cases[] = {
      {"", 1, 1, "XML: no element found"},
      {"<GRAMMAR><RULE NAME=\"a\">a</RULE>\n<RULE NAME=\"b\">\n", 3, 1, "XML: no element found"},
      {"<GRAMMAR><RULE NAME=\"a\">a</RUL></GRAMMAR>", 1, 28, "XML: mismatched tag"},
      {"<!DOCTYPE g [<!ENTITY x \"xx\">]><GRAMMAR/>", 1, 13, "document type declarations are not taken"},
      {"<RULE NAME=\"a\">a</RULE>", 1, 1, "the root element is RULE, not GRAMMAR"},
      {"<GRAMMAR/>", 1, 1, "the grammar has no rules"},
      {"<GRAMMAR>\n  hello\n</GRAMMAR>", 1, 10, "text outside a rule"},
      {"<GRAMMAR><P>a</P></GRAMMAR>", 1, 10, "P outside a RULE"},
      {"<GRAMMAR><RULE>a</RULE></GRAMMAR>", 1, 10, "a RULE needs a NAME or an ID"},
      {"<GRAMMAR><RULE NAME=\"a\">a</RULE>\n<RULE NAME=\"a\">b</RULE></GRAMMAR>", 2, 1,
       "rule \"a\" is defined twice"},
      {"<GRAMMAR><RULE ID=\"0\">a</RULE></GRAMMAR>", 1, 10, "rule ID \"0\" is not a number from 1 to 4294967295"},
      {"<GRAMMAR><RULE NAME=\"a\" TOPLEVEL=\"yes\">a</RULE></GRAMMAR>", 1, 10,
       "TOPLEVEL \"yes\" is neither ACTIVE nor INACTIVE"},
      {"<GRAMMAR><RULE NAME=\"a\" SIZE=\"3\">a</RULE></GRAMMAR>", 1, 10, "attribute SIZE is not taken by RULE"},
      {"<GRAMMAR LANGID=\"xyz\"><RULE NAME=\"a\">a</RULE></GRAMMAR>", 1, 1,
       "LANGID \"xyz\" is not a language id in hexadecimal"},
      {"<GRAMMAR><RULE NAME=\"a\">\n  </RULE></GRAMMAR>", 1, 10, "rule \"a\" has no content"},
      {"<GRAMMAR><RULE NAME=\"a\"><ITEM>a</ITEM></RULE></GRAMMAR>", 1, 25, "unknown element ITEM"},
      {"<GRAMMAR><RULE NAME=\"a\"><P MIN=\"2\">a</P></RULE></GRAMMAR>", 1, 25, "attribute MIN is not taken by P"},
      {"<GRAMMAR><RULE NAME=\"a\"><RULEREF NAME=\"b\"/></RULE></GRAMMAR>", 1, 25,
       "RULEREF to rule \"b\", which the grammar does not define"},
      {"<GRAMMAR><RULE NAME=\"a\"><RULEREF URL=\"x.xml\"/></RULE></GRAMMAR>", 1, 25,
       "RULEREF to another grammar (URL or OBJECT) is not supported"},
      {"<GRAMMAR><RULE NAME=\"a\"><L>a b</L></RULE></GRAMMAR>", 1, 28, "words in a list belong in P elements"},
      {"<GRAMMAR><RULE NAME=\"a\"><L/></RULE></GRAMMAR>", 1, 25, "a list without alternatives"},
      {"<GRAMMAR><RULE NAME=\"a\"><L><P WEIGHT=\"-1\">a</P></L></RULE></GRAMMAR>", 1, 28,
       "WEIGHT \"-1\" is not a number of at least 0"},
      {"<GRAMMAR><RULE NAME=\"a\"><P PRON=\"h zz\">a</P></RULE></GRAMMAR>", 1, 25,
       "PRON \"h zz\": unknown phone \"zz\""},
      {"<GRAMMAR LANGID=\"407\"><RULE NAME=\"a\"><P PRON=\"h\">a</P></RULE></GRAMMAR>", 1, 38,
       "PRON: no phone set for language 1031"},
      {"<GRAMMAR><RULE NAME=\"a\"><P DISP=\"x\">a b</P></RULE></GRAMMAR>", 1, 25,
       "DISP and PRON need a P that holds one word"},
      {"<GRAMMAR><RULE NAME=\"a\"><P>+</P></RULE></GRAMMAR>", 1, 28, "a word of nothing but its confidence mark"},
      {"<GRAMMAR><RULE NAME=\"a\"><WILDCARD>x</WILDCARD></RULE></GRAMMAR>", 1, 25, "WILDCARD holds nothing"},
      {"<GRAMMAR><RULE NAME=\"a\"><RULE NAME=\"b\">b</RULE></RULE></GRAMMAR>", 1, 25, "RULE inside a rule"},
      {"<GRAMMAR><RULE NAME=\"a\"><P>" + std::string(256, 'x') + "</P></RULE></GRAMMAR>", 1, 28,
       "a word longer than 255 characters"},
  };
  for (const Invalid& c : cases) {
    const GrammarLoad g = load(c.xml);
    ASSERT_FALSE(g.ok) << c.xml;
    // The checks below read errors[0], so an empty list has to end the test here.
    ASSERT_FALSE(g.errors.empty()) << c.xml;
    // Only the first error is compared; a file may bring further ones after it.
    EXPECT_EQ(g.errors[0].message, c.message) << c.xml;
    EXPECT_EQ(g.errors[0].line, c.line) << c.xml;
    EXPECT_EQ(g.errors[0].column, c.column) << c.xml;
  }
}

TEST(GrammarXml, ReportsEveryErrorOfAFileOnce) {
  const GrammarLoad g = load(
      "<GRAMMAR>\n<RULE NAME=\"a\"><RULEREF NAME=\"x\"/></RULE>\n<RULE NAME=\"b\" TOPLEVEL=\"on\">b</RULE>\n"
      "<RULE NAME=\"c\"><P PRON=\"qq\">c</P></RULE>\n</GRAMMAR>");
  ASSERT_EQ(g.errors.size(), 3u);
  EXPECT_EQ(sapi::host::describe(g.errors[0], "g.xml"), "g.xml:3:1: TOPLEVEL \"on\" is neither ACTIVE nor INACTIVE");
  EXPECT_EQ(sapi::host::describe(g.errors[1], "g.xml"), "g.xml:2:16: RULEREF to rule \"x\", which the grammar does not define");
  EXPECT_EQ(g.errors[2].line, 4);
}

TEST(GrammarXml, RefusesNestingDeeperThanTheLimit) {
  std::string deep = "<GRAMMAR><RULE NAME=\"a\">";
  // With GRAMMAR and RULE this opens kMaxNesting + 2 elements and closes none of them. The limit
  // must be what is reported first, not the missing end tags.
  for (int i = 0; i < sapi::host::kMaxNesting; ++i) deep += "<O>";
  const GrammarLoad g = load(deep + "a");
  ASSERT_FALSE(g.ok);
  EXPECT_EQ(g.errors[0].message, "elements nested deeper than " + std::to_string(sapi::host::kMaxNesting));

  std::string fits = "<GRAMMAR><RULE NAME=\"a\">";
  // GRAMMAR and RULE count as two levels, so kMaxNesting - 2 optionals bring the depth to exactly
  // the limit, which is still accepted.
  for (int i = 0; i < sapi::host::kMaxNesting - 2; ++i) fits += "<O>";
  fits += "a";
  for (int i = 0; i < sapi::host::kMaxNesting - 2; ++i) fits += "</O>";
  EXPECT_TRUE(load(fits + "</RULE></GRAMMAR>").ok);
}

TEST(GrammarXml, ReadsFilesAndSaysWhenOneCannotBeRead) {
  qtest::TempDir dir;
  const auto path = dir.write("g.xml", "<GRAMMAR><RULE NAME=\"a\">a</RULE></GRAMMAR>");
  EXPECT_TRUE(sapi::host::loadGrammarFile(path.string(), 0x409).ok);
  const GrammarLoad missing = sapi::host::loadGrammarFile((dir.path() / "none.xml").string(), 0x409);
  ASSERT_EQ(missing.errors.size(), 1u);
  // A file that could not be read has no position, so describe leaves out the line and column it
  // otherwise puts after the name.
  EXPECT_EQ(sapi::host::describe(missing.errors[0], "none.xml"), "none.xml: cannot be read");
  // A folder's path is refused as well, even though it exists.
  EXPECT_FALSE(sapi::host::loadGrammarFile(dir.path().string(), 0x409).ok);
}

}  // namespace
