/*
 * Compiles a list of words and phrases into a context image for the recognizer, and prepares the
 * arguments for that from a folder name and a file's text. The compilation builds a chain in which
 * each stage needs the one before: resource record, language data, plug-in, lexicon, grammar,
 * pronunciations, context. One local structure holds each handle as it is made, so an exception at
 * any stage releases just what exists. The image and the state texts are copied out before that
 * structure goes.
 */
#include "tools/decode/word_list_context.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "platform/plat_codepage.h"
#include "platform/plat_debug.h"
#include "platform/plat_path.h"
#include "recognizer/api/lng_object.h"
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/context/grm_context.h"
#include "recognizer/grammar/store/grm_store.h"
#include "recognizer/grammar/words/grm_words.h"
#include "recognizer/lexicon/g2p/g2p.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_rsrc.h"
#include "tools/decode/decode_heap.h"

namespace decode {

namespace {

namespace fs = std::filesystem;

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(v));
  return text;
}

// What the compilation holds, released in the order that each part's users
// go first: the context, the grammar, the lexicon, then the plug-in and the
// language it was loaded for.
struct Parts {
  // Outlives the destructor's body, so the pointer given to LngObject_Con stays valid until the
  // language object has been deleted.
  std::vector<uint8_t> language;
  CritsecClass locks = 0;
  ResourceHandle resource{};
  // Set once the resource is open; the destructor goes by this flag and not by the handle's
  // contents.
  bool resourceOpen = false;
  LngObject* lng = nullptr;
  FacBigG2P* g2p = nullptr;
  LexObject* lex = nullptr;
  GrmHandle* grammar = nullptr;
  GrmCtxHandle* context = nullptr;
  std::vector<std::string> messages;  // the grammar compiler's

  // Runs after a failure at any stage too, hence a test before each release. The resource and its
  // lock class go last because the objects above were built with them.
  ~Parts() {
    if (context) GrmCtxDestroy(context);
    if (grammar) GrmClose(&grammar);
    if (lex) HeapObject__Delete(lex);
    if (g2p) HeapObject__Delete(g2p);
    if (lng) HeapObject__Delete(lng);
    if (resourceOpen) rsrc_Close(resource);
    if (locks) critsec_ClassClose(&locks);
  }

  // A heap object constructed in place; a refused construction frees it.
  template <typename T, typename Construct>
  T* make(const char* what, Construct construct) {
    void* storage = HeapObject__Alloc(objectHeap(), sizeof(T));
    if (!storage) throw std::runtime_error("out of memory");
    // A nonzero result is a refusal. The storage is freed here and the caller's field stays null,
    // so the destructor does not delete it a second time.
    if (const QxResult r = construct(storage)) {
      HeapObject__Delete(storage);
      throw std::runtime_error(std::string(what) + " (" + hex(r) + ")");
    }
    return static_cast<T*>(storage);
  }

  // Appends whatever the grammar compiler reported so far, giving "what (0x...): first message:
  // second message".
  [[noreturn]] void refuse(const std::string& what, QxResult r) {
    std::string text = what + " (" + hex(r) + ")";
    for (const std::string& m : messages) text += ": " + m;
    throw std::runtime_error(text);
  }
};

// The context is the Parts given to GrmOpen and GrmCtxCreate along with this callback. A null
// message is kept as an empty one.
QxResult keepMessage(const char16_t* message, void* context) {
  static_cast<Parts*>(context)->messages.push_back(plat::utf16ToUtf8(message ? message : u""));
  return 0;
}

// The entry's words as arcs of the rule, from its start to its end.
void addEntry(Parts& p, GrmRule* rule, const std::string& entry) {
  std::istringstream in(entry);
  std::vector<std::u16string> words;
  for (std::string w; in >> w;) words.push_back(plat::utf8ToWide(w));
  GrmNode* last = nullptr;
  for (size_t i = 0; i < words.size(); ++i) {
    GrmWord* word = nullptr;
    GrmNode* node = nullptr;
    // A single word is both initial and final; of three words the first is initial, the second
    // neither and the third final.
    const uint32_t flags =
        (i == 0 ? uint32_t(kGrmNodeInitial) : 0u) | (i + 1 == words.size() ? uint32_t(kGrmNodeFinal) : 0u);
    // The word goes in marked as pending; its pronunciation is left to GrmCompletePhonetics, once
    // all entries are in.
    QxResult r = GrmAddWord(p.grammar, words[i].c_str(), nullptr, 0, kGrmWordPending, 1, &word);
    if (r == 0) r = GrmAddWordArc(p.grammar, rule, word, flags, &node);
    // The first word has no predecessor to link from. Each call here runs only if the one before
    // returned 0.
    if (r == 0 && last) r = GrmNodeLinkArc(p.grammar, last, node);
    if (r != 0) p.refuse("the word \"" + plat::utf16ToUtf8(words[i]) + "\" cannot be added", r);
    last = node;
  }
}

}  // namespace

std::u16string pluginFolder(const std::string& hostFolder) {
  if (hostFolder.empty()) throw std::runtime_error("no grapheme-to-phoneme plug-in folder: give one with --g2p");
  std::error_code error;
  // Both paths are made canonical, so links and ".." cannot upset the prefix comparison below.
  std::string folder = fs::weakly_canonical(fs::absolute(hostFolder), error).string();
  const std::string root = fs::weakly_canonical(fs::absolute(plat::rootDirectory()), error).string();
  if (root != "/") {
    // The slash keeps a root of /srv/q from matching /srv/qolm. With that root, /srv/q/plug
    // becomes /plug and finally /plug/.
    if (folder.rfind(root + "/", 0) != 0)
      throw std::runtime_error("the plug-in folder " + folder + " lies outside the platform root " + root);
    folder.erase(0, root.size());
  }
  if (folder.empty() || folder.back() != '/') folder += '/';
  return plat::utf8ToWide(folder);
}

std::string bundledPluginFolder() {
#ifdef QOLM_G2P_DIRECTORY
  return QOLM_G2P_DIRECTORY;
#else
  return {};
#endif
}

std::vector<std::string> readWordList(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string entry;
    // Splitting on white space and joining with single spaces also removes tabs and the carriage
    // return of a CRLF line.
    for (std::string w; words >> w;) entry += (entry.empty() ? "" : " ") + w;
    // Tested after trimming, so an indented '#' also starts a comment, while one further into the
    // entry is kept.
    if (!entry.empty() && entry[0] != '#') out.push_back(entry);
  }
  return out;
}

WordListContext compileWordList(const std::vector<uint8_t>& language, const std::vector<std::string>& entries,
                                const std::u16string& pluginFolder) {
  if (entries.empty()) throw std::runtime_error("the word list holds no word");
  Parts p;
  p.language = language;
  // The plug-in's section and the grammar compiler need a resource record
  // with a lock class.
  if (critsec_ClassOpen(&p.locks) != 0 || rsrc_Open(objectHeap(), p.locks, nullptr, nullptr, &p.resource) != 0)
    throw std::runtime_error("no resource record");
  // Only now, with both calls successful; if just the second failed, the destructor still closes
  // the lock class.
  p.resourceOpen = true;
  p.lng = p.make<LngObject>("language data refused", [&](void* o) {
    return LngObject_Con(o, nullptr, ResourceHandle{nullptr, 0}, p.language.data(), uint32_t(p.language.size()));
  });
  // The plug-in is chosen by the code in the language data itself, so the two agree on the
  // language.
  const char16_t* code = LngObject_GetLanguageCode(p.lng);
  const std::string where = "the grapheme-to-phoneme plug-in does not load from " + plat::utf16ToUtf8(pluginFolder);
  p.g2p = p.make<FacBigG2P>(where.c_str(), [&](void* o) {
    return FacBigG2P_Con(o, nullptr, p.resource, code, pluginFolder.c_str());
  });
  p.lex = p.make<LexObject>("no lexicon over the language data", [&](void* o) {
    return LexObject_Con(o, nullptr, p.resource, p.lng, LngObject_GetLanguageName(p.lng), nullptr);
  });
  // Done before any word is completed, since words missing from the built-in dictionary depend on
  // the plug-in.
  if (const QxResult r = LexObject_SetG2P(p.lex, ooc::interfaceOf(p.g2p, kG2pInterfaceId)))
    p.refuse("the lexicon refused the plug-in", r);

  // Judged by grm::failed and not by any nonzero result; the handle is tested as well because
  // everything after this needs it.
  if (const QxResult r = GrmOpen(p.resource, SafeHandle{}, "BNF+EMV1.0", nullptr, nullptr, 0, &p.lex->lexIface,
                                 LngObject_GetLanguageBlock(p.lng), keepMessage, &p, 0, nullptr, &p.grammar);
      grm::failed(r) || !p.grammar)
    p.refuse("no grammar", r);
  // Left in place, it would be appended to the text of every later refusal.
  p.messages.clear();  // the open's report that no parser was given
  GrmRule* rule = nullptr;
  if (const QxResult r = GrmCreateRule(p.grammar, u"<words>", &rule)) p.refuse("no rule", r);
  rule->defined = 1;
  GrmSetRuleFlags(rule, kGrmRuleRoot);
  for (const std::string& e : entries) addEntry(p, rule, e);
  if (const QxResult r = GrmCompletePhonetics(p.grammar); grm::failed(r)) {
    // The completion stops at the word that failed and leaves it pending.
    std::string word;
    // Takes the first pending word that has a text; if there is none, the message names an empty
    // word.
    for (uint32_t i = 0; i < p.grammar->wordCount && word.empty(); ++i) {
      const GrmWord* w = p.grammar->words[i];
      if ((w->flags & kGrmWordPending) && w->text) word = plat::utf16ToUtf8(w->text);
    }
    p.refuse("the word \"" + word + "\" has no pronunciation", r);
  }
  void* image = nullptr;
  if (const QxResult r = GrmCtxCreate(p.resource, 1, &p.grammar, 1, 0, 0, keepMessage, &p, &image, &p.context);
      grm::failed(r) || !p.context)
    p.refuse("the grammar does not compile", r);

  WordListContext out;
  // A copy, because the context is destroyed when this function returns.
  out.image.assign(p.context->image, p.context->image + p.context->imageSize);
  // The index in entryWords is the state number, so a state without text still gets its empty
  // string; leaving it out would shift all the words after it.
  for (uint32_t s = 0; s < p.context->stateCount; ++s) {
    const char16_t* text = nullptr;
    GrmCtxGetStateText(p.context, s, &text);
    out.entryWords.push_back(text ? plat::utf16ToUtf8(text) : "");
  }
  return out;
}

}  // namespace decode
