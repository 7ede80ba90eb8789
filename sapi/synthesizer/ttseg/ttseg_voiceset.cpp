// Voice-set validation: a change request (the pending container) becomes a
// complete, consistent voice set and the broker keys of the components to
// load. What the request leaves open is completed from the values in force
// and from the broker's component tables and tags; nothing is loaded here.
#include <cstring>

#include "sapi/synthesizer/ttseg/ttseg_log.h"
#include "sapi/synthesizer/ttseg/ttseg_tags.h"
#include "sapi/synthesizer/ttseg/ttseg_validation.h"

namespace ttseg {

bool composeKey(char* key, size_t size, std::initializer_list<const char*> parts) {
  size_t used = 0;
  key[0] = 0;
  for (const char* part : parts) {
    const size_t n = std::strlen(part);
    // Equality is refused too, because the terminator needs a byte: with size 8, "g2p/" and "enu"
    // use 7 and fit, while a four-letter code would need 9 in all. A failed call leaves an empty
    // key, not a partial one.
    if (used + n >= size) {
      key[0] = 0;
      return false;
    }
    std::memcpy(key + used, part, n + 1);
    used += n;
  }
  lowerCase(key);
  return true;
}

namespace {

// The "lng/*" component whose LANGUAGE (or, byKey, whose code in the key)
// equals the code; its NAME into `name`.
QxResult findLanguageByCode(Validation& v, const char* code, bool byKey, Text* name) {
  name->present = false;
  Table t(v.broker, "lng/*");
  if (t.result() != 0) return t.result();
  for (ComponentNode* n = t.head(); n; n = n->next) {
    if (byKey) TTSEG_LOG(v.record, kLogTrace, "Language (%s)", n->name);
    char keyCode[4];
    codeAfter(n->key, "lng/", keyCode);
    const char* candidate = byKey ? keyCode : n->language;
    if (!hasField(candidate) || !equalNoCase(candidate, code) || !hasField(n->name)) continue;
    // A name that does not fit is an error, since a shortened one would no longer match the
    // component's name.
    if (!copyFitting(name->s, sizeof name->s, n->name)) return qx::result(kBadArgument);
    name->present = true;
    return 0;
  }
  return 0;
}

// A requested language wins over a requested code, which is then not even read. Without either,
// the language in force is used. On success with a language known, P holds both language and
// langcode, which the later steps build their keys from.
QxResult checkLanguage(Validation& v, uint32_t* changed) {
  Text cLanguage, pLanguage;
  QxResult r = v.readC("language", &cLanguage);
  if (r == 0) r = v.readP("language", &pLanguage);
  if (r != 0) return r;
  const bool requested = pLanguage.present;
  bool fromCode = false;
  if (!requested) {
    Text code;
    if ((r = v.readP("langcode", &code)) != 0) return r;
    if (code.present) {
      // A code no "lng/*" component carries names no language: refused.
      fromCode = true;
      Text name;
      if ((r = findLanguageByCode(v, code.s, false, &name)) != 0) return r;
      if (!name.present) return qx::result(kFailed);
      if ((r = v.set("language", name.s, &pLanguage)) != 0) return r;
    }
    // With no language in the request or in force, the decision is left to the voice step, which
    // can still derive a language from the requested voice.
    if (!pLanguage.present && !cLanguage.present) {
      *changed = 0;
      return 0;
    }
  }
  if (pLanguage.present && !(cLanguage.present && equalNoCase(cLanguage.s, pLanguage.s))) {
    *changed = 1;
    // The code came from the request and was matched to this name above, so P already holds the
    // pair.
    if (fromCode) return 0;
    Table t(v.broker, "lng/*");
    if (t.result() != 0) return t.result();
    for (ComponentNode* n = t.head(); n; n = n->next) {
      TTSEG_LOG(v.record, kLogTrace, "Language (%s)", n->name);
      if (!equalNoCase(n->name, pLanguage.s)) continue;
      char code[4];
      // The code is taken from the key, so a component "lng/enu" stores langcode "enu".
      codeAfter(n->key, "lng/", code);
      Text stored;
      return v.set("langcode", code, &stored);
    }
    *changed = 0;
    return qx::result(kFailed);
  }
  // The language in force stays.
  *changed = 0;
  if (fromCode) return 0;
  // A language requested by name, or not at all, may come without its code, so the code in force
  // is brought over. The name is copied only if the request did not give it.
  if ((r = copyParam(v.current, v.pending, "langcode", v.mode)) != 0) return r;
  return requested ? 0 : copyParam(v.current, v.pending, "language", v.mode);
}

QxResult checkTypeOfDoc(Validation& v, uint32_t languageChanged, uint32_t* changed, char* ppKey, size_t size) {
  Text type, code;
  QxResult r = v.readP("typeofdoc", &type);
  if (r != 0) return r;
  *changed = 1;
  // The document type in force is kept only while the language stays, because pre-processors
  // belong to one language. If none is found that way either, the priority search below decides.
  if (!type.present && !languageChanged) {
    *changed = 0;
    if ((r = copyParam(v.current, v.pending, "typeofdoc", v.mode)) != 0 || (r = v.readP("typeofdoc", &type)) != 0)
      return r;
  }
  if ((r = v.readP("langcode", &code)) != 0) return r;
  if (!code.present) return qx::result(kFailed);
  Table t(v.broker, "pp/*");
  if (t.result() != 0) return t.result();
  const ComponentNode* found = nullptr;
  if (type.present) {
    for (ComponentNode* n = t.head(); n && !found; n = n->next) {
      // Both language and name must match: the same document type may exist for several languages.
      if (equalNoCase(n->language, code.s) && equalNoCase(n->name, type.s)) found = n;
    }
  } else {
    // The pre-processor of highest priority; one without PRIORITY ends the
    // search without a result.
    HighestPriority<const ComponentNode> best;
    for (ComponentNode* n = t.head(); n; n = n->next) {
      if (!equalNoCase(n->language, code.s)) continue;
      long priority = -1;
      if ((r = readPriority(v.broker, n->key, &priority)) != 0) return r;
      if (priority < 0) {
        best.item = nullptr;
        break;
      }
      if (!best.offer(n, priority)) break;
    }
    if (best.item && hasField(best.item->name)) {
      // The chosen name goes into P as well, so that the voice set names the pre-processor whose
      // key is returned.
      if ((r = v.set("typeofdoc", best.item->name, &type)) != 0) return r;
      found = best.item;
    }
  }
  if (!found) return qx::result(kFailed);
  return composeKey(ppKey, size, {found->key}) ? 0 : qx::result(kBadArgument);
}

}  // namespace

}  // namespace ttseg

using namespace ttseg;

QxResult ttseg_CheckLanguage(Validation& v, uint32_t* changed) {
  TTSEG_LOG(v.record, kLogTrace, "ttseg_CheckLanguage");
  QxResult r = checkLanguage(v, changed);
  if (r != 0) TTSEG_LOG(v.record, kLogError, "ttseg_CheckLanguage : Error End");
  return r;
}

QxResult ttseg_CheckLangCode(Validation& v, const char* code) {
  TTSEG_LOG(v.record, kLogTrace, "ttseg_CheckLangCode");
  Text name, stored;
  // Matches the code in the component's key, not its LANGUAGE, as the code comes from a voice
  // font's key when called from the voice check.
  QxResult r = findLanguageByCode(v, code, true, &name);
  if (r == 0 && !name.present) r = qx::result(kFailed);
  if (r == 0) r = v.set("language", name.s, &stored);
  if (r == 0) r = v.set("langcode", code, &stored);
  // Every failure becomes kFailed, so a caller can tell only whether the code was accepted.
  if (r != 0) {
    TTSEG_LOG(v.record, kLogError, "ttseg_CheckLangCode Language : Error End");
    return qx::result(kFailed);
  }
  return 0;
}

QxResult ttseg_CheckTypeOfDoc(Validation& v, uint32_t languageChanged, uint32_t* changed, char* ppKey,
                              size_t ppKeySize) {
  TTSEG_LOG(v.record, kLogTrace, "ttseg_CheckTypeOfDoc");
  QxResult r = checkTypeOfDoc(v, languageChanged, changed, ppKey, ppKeySize);
  if (r != 0) TTSEG_LOG(v.record, kLogError, "ttseg_CheckTypeOfDoc : Error End");
  return r;
}

QxResult ttseg_CheckMarkup(Validation& v, char* markupKey, size_t markupKeySize) {
  TTSEG_LOG(v.record, kLogTrace, "ttseg_CheckMarkup");
  Text requested, inForce;
  QxResult r = v.readP("typeofmarkup", &requested);
  if (r == 0) r = v.readC("typeofmarkup", &inForce);
  // No request for a markup type is fine and leaves the key as the caller prepared it, as does a
  // request for the type already in force.
  if (r != 0 || !requested.present) return r;
  if (inForce.present && equalNoCase(inForce.s, requested.s)) return 0;
  // "Standard" needs no broker component; the word itself is returned in place of a key, with its
  // capital kept.
  if (equalNoCase(requested.s, "Standard")) return copyFitting(markupKey, markupKeySize, "Standard") ? 0 : qx::result(kFailed);
  Table t(v.broker, "mparser/*");
  if (t.result() != 0) return t.result();
  for (ComponentNode* n = t.head(); n; n = n->next) {
    if (equalNoCase(n->name, requested.s))
      return composeKey(markupKey, markupKeySize, {n->key}) ? 0 : qx::result(kBadArgument);
  }
  return qx::result(kFailed);
}

QxResult ttseg_CheckCustomG2p(Validation& v, CustomG2pEntry* list, const TtsegParam* params, uint16_t count,
                              uint32_t* results) {
  if (!list || !list[0].name[0]) return 0;
  TTSEG_LOG(v.record, kLogTrace, "ttseg_CheckCustomG2p");
  Text code;
  QxResult r = v.readP("langcode", &code);
  if (r != 0) return r;
  if (!code.present) return qx::result(kBadArgument);
  Table t(v.broker, "cg2p/*");
  if (t.result() != 0) return t.result();
  // The list ends at the first entry with an empty name or at kCustomG2pEntries, whichever comes
  // first.
  for (size_t i = 0; i < kCustomG2pEntries && list[i].name[0]; ++i) {
    CustomG2pEntry& e = list[i];
    e.valid = 0;
    for (ComponentNode* n = t.head(); n && !e.valid; n = n->next) {
      // An entry is valid only for the language just decided, so this check has to run after
      // language and voice are settled.
      if (equalNoCase(n->name, e.name) && equalNoCase(n->language, code.s)) e.valid = 1;
    }
    if (e.valid) continue;
    const bool load = e.operation == kCustomLoad;
    TTSEG_LOG(v.record, kLogError, load ? "Load invalid custom G2P (%s)" : "Unload invalid custom G2P (%s)", e.name);
    const uint32_t id = load ? kTtsegLoadCustomG2p : kTtsegUnloadCustomG2p;
    // The parameters that named this entry are marked by matching both the operation's id and the
    // exact string. The check then stops, so later entries are not examined.
    for (uint16_t k = 0; params && results && k < count; ++k) {
      if (params[k].id == id && params[k].string && std::strcmp(params[k].string, e.name) == 0)
        results[k] = qx::result(kFailed);
    }
    return qx::result(kBadArgument);
  }
  return 0;
}

// The order matters: the language comes first, the voice step may still change it, and the steps
// after that read the final langcode from P. A failing step marks the parameters that could have
// caused it and ends the validation; what was already written into P stays there.
QxResult ttseg_CheckVoiceSet(ResourceRecord* record, ParamContainer* pending, uint32_t* languageChanged,
                             uint32_t* vfParamsChanged, ComponentKeys* keys, uint16_t count, const TtsegParam* list,
                             uint32_t* results, int32_t mode) {
  // Empty keys are the starting state because some steps succeed without writing one: an unchanged
  // voice font leaves vf empty, and an unchanged markup leaves markup empty.
  keys->pp[0] = keys->g2p[0] = keys->vf[0] = keys->markup[0] = 0;
  *languageChanged = *vfParamsChanged = 0;
  Validation v{record, static_cast<BrokerObject*>(record->brokerObject), pending,
               static_cast<ParamContainer*>(record->paramContainer), mode};
  const QxResult failed = qx::result(kFailed);
  QxResult r = ttseg_CheckLanguage(v, languageChanged);
  if (r != 0) {
    markResults(list, count, results, {kTtsegLanguage}, failed);
    return r;
  }
  r = ttseg_CheckVoiceParams(v, languageChanged, vfParamsChanged, keys->vf, kSlotKeyBytes);
  if (r != 0) {
    // The voice depends on all of these together, so each of them is marked when no fitting
    // combination is found.
    markResults(list, count, results,
                {kTtsegFrequency, kTtsegLanguage, kTtsegVoice, kTtsegCoder, kTtsegReduction}, failed);
    return r;
  }
  Text code;
  if ((r = v.readP("langcode", &code)) != 0) return r;
  // The g2p key follows directly from the code, as in "g2p/enu"; no component table is consulted
  // for it here.
  if (!code.present || !composeKey(keys->g2p, kSlotKeyBytes, {"g2p/", code.s})) return qx::result(kBadArgument);
  uint32_t documentChanged = 0;
  r = ttseg_CheckTypeOfDoc(v, *languageChanged, &documentChanged, keys->pp, kSlotKeyBytes);
  if (r != 0) {
    markResults(list, count, results, {kTtsegTypeOfDoc, kTtsegLanguage}, failed);
    return r;
  }
  if ((r = ttseg_CheckMarkup(v, keys->markup, sizeof keys->markup)) != 0) {
    markResults(list, count, results, {kTtsegTypeOfMarkup}, failed);
    return r;
  }
  // Marks its own results for the entry at fault, so no markResults call is needed.
  return ttseg_CheckCustomG2p(v, keys->customG2p, list, count, results);
}
