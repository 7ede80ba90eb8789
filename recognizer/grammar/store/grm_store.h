#pragma once
// The grammar store: a grammar record with its rules, words, pronunciation
// entries, tags, names and entry items; opening it through a parser and
// closing it; creating, finding and flagging rules; and the message callback
// through which every operation of the grammar compiler reports its
// diagnostics. Every operation takes the grammar first and answers a result
// word; a null grammar answers kGrmNullGrammar.
#include <string>

#include "recognizer/grammar/model/grm_model.h"
#include "recognizer/grammar/store/grm_parser.h"
#include "runtime/qx_edition.h"

namespace grm {

inline constexpr QxResult kGrmNullGrammar = qx::result(0x8210a006);
inline constexpr QxResult kGrmNoMemory = qx::result(0x8210a00a);
inline constexpr QxResult kGrmRuleNotFound = 0x8210b402;
inline constexpr QxResult kGrmInUse = 0x8210b405;
inline constexpr QxResult kGrmParseFailed = 0x8210b40c;
inline constexpr QxResult kGrmNotBinary = 0x8210b452;
inline constexpr QxResult kGrmBadRuleName = 0x8210b458;
inline constexpr QxResult kGrmBadRuleFlags = 0x8210b45c;
inline constexpr QxResult kGrmRuleExists = 0x02108002;
inline constexpr QxResult kGrmNoCallback = 0x02108250;
inline constexpr QxResult kGrmModifiableCleared = 0x02108252;
inline constexpr QxResult kParserNotBinary = 0x82409452;
inline constexpr uint32_t kLanguageMismatchNumber = 0x145B;

inline bool failed(QxResult r) { return (r & 0x80000000u) != 0; }
inline bool outOfMemory(QxResult r) { return failed(r) && qx::resultNumber(r) == qx::generic(10); }

// Sends a message formatted from a wide format with one wide-string
// argument: the answer of GrmReportMessage, or kGrmNoMemory when the text
// cannot be allocated.
QxResult reportf(GrmHandle* g, const char16_t* format, const char16_t* argument);
// Sends a text in a heap block of its exact length: the answer of
// GrmReportMessage, or `noMemory` when the block cannot be allocated.
QxResult reportText(GrmHandle* g, const std::u16string& text, QxResult noMemory);
// The operation's own result after a report: the report's answer when it is
// a failure, else `own`.
inline QxResult after(QxResult report, QxResult own) { return failed(report) ? report : own; }

// Frees a rule's body and expanded nodes and empties both lists; a body
// that is the grammar network stays with the grammar.
void freeRuleNodes(GrmHandle* g, GrmRule* rule);
// Calls the rule-free hook, then frees the rule's nodes, attributes, name
// and record.
void freeRule(GrmHandle* g, GrmRule* rule);

}  // namespace grm

extern "C" {

// The report through a grammar: a null message is not sent and answers 0;
// without a callback 0x02108250; otherwise the callback's answer.
QxResult GrmReportMessage(GrmHandle* grammar, const char16_t* message);

QxResult GrmOpen(ResourceHandle resource, SafeHandle second, const char* formatName, void* parser,
                 const void* buffer, uint32_t size, const void* lexicon, const uint8_t* languageBlock,
                 GrmMessageCallback callback, void* callbackContext, uint32_t options, void* owner,
                 GrmHandle** grammar);
QxResult GrmClose(GrmHandle** grammar);
QxResult GrmGetName(GrmHandle* grammar, const char16_t** name);
QxResult GrmIsSpelling(GrmHandle* grammar, uint32_t* flag);

// 0 for a new rule; 0x02108002 with the existing rule of that name; a null
// name makes an anonymous rule (empty name, defined).
QxResult GrmCreateRule(GrmHandle* grammar, const char16_t* name, GrmRule** rule);
QxResult GrmFindRule(GrmHandle* grammar, const char16_t* name, GrmRule** rule);
QxResult GrmSetRuleFlags(GrmRule* rule, uint32_t flags);

// Accessors, each answering 0 (a null grammar, rule, item or node answers
// 0x8210a006): the rule list as it stands; whether a rule is named (its
// name is not empty), anonymous, or a root rule (flag 1); the grammar's
// heap; the name of an item (the text of a word; null for items without
// one); the name of the item a node carries; and the scratch word of the
// item a node carries (0 for entry, null and grammar items, which keep
// none).
QxResult GrmGetRules(GrmHandle* grammar, GrmRule*** rules, uint32_t* count);
QxResult GrmRuleIsNamed(const GrmRule* rule, uint32_t* flag);
QxResult GrmRuleIsAnonymous(const GrmRule* rule, uint32_t* flag);
QxResult GrmRuleIsRoot(const GrmRule* rule, uint32_t* flag);
QxResult GrmGetHeap(GrmHandle* grammar, HeapHandle* heap);
QxResult GrmItemGetName(const GrmItem* item, const char16_t** name);
QxResult GrmNodeGetItemName(const GrmNode* node, const char16_t** name);
QxResult GrmNodeGetItemScratch(const GrmNode* node, uintptr_t* scratch);
// Answers 1.
QxResult GrmQueryOne(void);

}  // extern "C"
