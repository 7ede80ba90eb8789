/*
 * Turns the text of a speak call into a linked list of SPVTEXTFRAG records. Plain text becomes one
 * fragment; markup is walked once, left to right, by a reader that cuts it at each '<'. Text
 * between tags is emitted with the state on top of a scope stack, while a tag either emits a
 * fragment or changes that stack. Fragments and their states hold raw pointers into the SpeakText,
 * so the text must be in its final place before the first fragment is added and must not change
 * afterwards.
 */
#include "platform/sapi/host/tts_text.h"

#include <algorithm>
#include <map>

#include "platform/plat_debug.h"
#include "platform/plat_widetext.h"
#include "platform/sapi/host/phone_set.h"

namespace sapi::host {

namespace {

// Only these four characters count as blank; a no-break space, for instance, is text to be spoken.
bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool nameUnit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u':' || c == u'.' || c == u'-';
}

std::string lowerAscii(std::u16string_view s) {
  std::string out;
  // A unit outside ASCII becomes '?', so a value containing one matches no key in the lookup
  // tables.
  for (char16_t c : s) out += c >= u'A' && c <= u'Z' ? char(c - u'A' + 'a') : c < 0x80 ? char(c) : '?';
  return out;
}

struct Attribute {
  std::u16string value;  // decoded
  uint32_t start = 0;    // where the value stands in the text
  bool verbatim = true;  // the value is the text as it stands there
};

struct Tag {
  std::string name;  // lower case
  bool closing = false;
  bool empty = false;  // written <name .../>
  uint32_t start = 0, end = 0;  // '<' to one past '>'
  std::map<std::string, Attribute> attributes;  // lower-case names
};

enum class Known { kNone, kSapi, kVoice, kVolume, kRate, kPitch, kEmph, kSpell, kPron, kContext, kPartOfSpeech,
                   kLang, kSilence, kBookmark, kSection };

Known knownTag(const std::string& name) {
  static const std::map<std::string, Known> kTags = {
      {"sapi", Known::kSapi},       {"voice", Known::kVoice},     {"volume", Known::kVolume},
      {"rate", Known::kRate},       {"pitch", Known::kPitch},     {"emph", Known::kEmph},
      {"spell", Known::kSpell},     {"pron", Known::kPron},       {"context", Known::kContext},
      {"partofspeech", Known::kPartOfSpeech}, {"lang", Known::kLang}, {"silence", Known::kSilence},
      {"bookmark", Known::kBookmark}, {"p", Known::kSection},     {"s", Known::kSection},
  };
  auto it = kTags.find(name);
  return it == kTags.end() ? Known::kNone : it->second;
}

// The attributes each known tag takes.
std::vector<std::string> attributesOf(Known t) {
  switch (t) {
    case Known::kVoice: return {"required", "optional"};
    case Known::kVolume: return {"level"};
    case Known::kRate: return {"absspeed", "speed"};
    case Known::kPitch: return {"absmiddle", "middle"};
    case Known::kPron: return {"sym"};
    case Known::kContext: return {"id", "before", "after"};
    case Known::kPartOfSpeech: return {"part"};
    case Known::kLang: return {"langid"};
    case Known::kSilence: return {"msec"};
    case Known::kBookmark: return {"mark"};
    // The tags that land here, such as emph, spell, sapi, p and s, take no attributes, so handle
    // refuses any written on them.
    default: return {};
  }
}

}  // namespace

SPVSTATE defaultVoiceState(LANGID language) {
  // Value-initialization leaves the rate and pitch adjustments at zero and the phone and context
  // pointers null.
  SPVSTATE s{};
  s.eAction = SPVA_Speak;
  s.LangID = language;
  s.Volume = 100;
  s.ePartOfSpeech = SPPS_Unknown;
  return s;
}

// Copies the state but not the characters: start must point into storage that lives as long as
// this object.
void SpeakText::add(const SPVSTATE& state, const char16_t* start, uint32_t length, uint32_t offset) {
  SPVTEXTFRAG f{};
  f.State = state;
  f.pTextStart = start;
  f.ulTextLen = length;
  f.ulTextSrcOffset = offset;
  fragments_.push_back(f);
  // The new fragment's own pNext is null from f{}, so the list is properly ended after every call.
  if (fragments_.size() > 1) fragments_[fragments_.size() - 2].pNext = &fragments_.back();
}

std::unique_ptr<SpeakText> plainText(std::u16string text, LANGID language) {
  auto out = std::make_unique<SpeakText>();
  out->text_ = std::move(text);
  // The pointer is taken after the move, because a short string keeps its characters inside the
  // object itself. Unlike in markup, text of blanks alone still makes a fragment here.
  if (!out->text_.empty()) out->add(defaultVoiceState(language), out->text_.data(), uint32_t(out->text_.size()), 0);
  return out;
}

class MarkupReader {
 public:
  MarkupReader(SpeakText& out, LANGID language) : out_(out), text_(out.text_) {
    // The bottom scope holds the default state. Its empty name matches no closing tag, since
    // readTag refuses empty names, so stack_.back() is valid throughout.
    stack_.push_back({"", defaultVoiceState(language)});
  }

  bool run(MarkupError* error) {
    // run marks where the pending text starts; everything before it is dealt with. For "Hi
    // <emph>you</emph>" the flushes are [0,3), [9,12) and the empty [19,19).
    uint32_t pos = 0, run = 0;
    const uint32_t n = uint32_t(text_.size());
    while (pos < n) {
      if (text_[pos] != u'<') {
        ++pos;
        continue;
      }
      if (!flush(run, pos)) return fail(error);
      // compare clips its length to what is left, so this is fine near the end of the text.
      // Comments must be tested before the plain "<!" below, which they also begin with.
      if (text_.compare(pos, 4, u"<!--") == 0 || text_.compare(pos, 2, u"<?") == 0) {
        const bool comment = text_[pos + 1] == u'!';
        const size_t end = text_.find(comment ? u"-->" : u"?>", pos + 2);
        if (end == std::u16string::npos) {
          failAt(pos, comment ? "a comment that does not end" : "a processing instruction that does not end");
          return fail(error);
        }
        pos = uint32_t(end + (comment ? 3 : 2));
      } else if (text_.compare(pos, 2, u"<!") == 0) {
        failAt(pos, "declarations are not taken");
        return fail(error);
      } else {
        Tag tag;
        if (!readTag(pos, &tag) || !handle(tag)) return fail(error);
        pos = tag.end;
      }
      run = pos;
    }
    // Emits what follows the last tag. Scopes still open at this point are accepted; their state
    // has simply run to the end.
    if (!flush(run, n)) return fail(error);
    return true;
  }

 private:
  struct Scope {
    std::string tag;
    SPVSTATE state;
  };

  // Hands the recorded error to the caller, who may pass null, and returns false so that it can
  // stand in a return statement.
  bool fail(MarkupError* error) {
    if (error) *error = error_;
    return false;
  }
  bool failAt(uint32_t offset, std::string message) {
    error_.line = 1;
    error_.column = 1;
    for (uint32_t i = 0; i < offset && i < text_.size(); ++i) {
      if (text_[i] == u'\n') {
        ++error_.line;
        error_.column = 1;
      } else {
        ++error_.column;
      }
    }
    error_.message = std::move(message);
    return false;
  }

  // Decodes the entities of text[a, b); false (with the error) for one that
  // is not known.
  bool decode(uint32_t a, uint32_t b, std::u16string* out, bool* verbatim) {
    out->clear();
    *verbatim = true;
    for (uint32_t i = a; i < b; ++i) {
      if (text_[i] != u'&') {
        *out += text_[i];
        continue;
      }
      *verbatim = false;
      const size_t semi = text_.find(u';', i);
      // The ';' must lie inside the run and at most ten units after the '&'. The longest
      // hexadecimal reference without leading zeros, &#x10FFFF;, needs nine.
      if (semi == std::u16string::npos || semi >= b || semi - i > 10) return failAt(i, "an entity without its ';'");
      const std::u16string name = text_.substr(i + 1, semi - i - 1);
      char16_t c = 0;
      if (name == u"amp") c = u'&';
      else if (name == u"lt") c = u'<';
      else if (name == u"gt") c = u'>';
      else if (name == u"quot") c = u'"';
      else if (name == u"apos") c = u'\'';
      else if (name.size() > 1 && name[0] == u'#') {
        const bool hexadecimal = name[1] == u'x' || name[1] == u'X';
        const char16_t* end = nullptr;
        const char16_t* digits = name.c_str() + (hexadecimal ? 2 : 1);
        const int32_t v = plat::wideToLong(digits, &end, hexadecimal ? 16 : 10);
        // Refuses a reference without digits or with trailing characters, then zero, values beyond
        // Unicode's range and lone surrogates.
        if (end == digits || *end || v <= 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
          return failAt(i, "a character reference that names no character");
        }
        // Characters above 0xFFFF take two units: 0x1F600 less 0x10000 is 0xF600, which gives
        // 0xD83D and 0xDE00. The first is appended here, the second through c below.
        if (v > 0xFFFF) {
          *out += char16_t(0xD800 + ((v - 0x10000) >> 10));
          c = char16_t(0xDC00 + ((v - 0x10000) & 0x3FF));
        } else {
          c = char16_t(v);
        }
      } else {
        return failAt(i, "unknown entity &" + plat::utf16ToUtf8(name) + ";");
      }
      *out += c;
      // Leaves i on the ';', which the loop's own increment then steps over.
      i = uint32_t(semi);
    }
    return true;
  }

  // A run of text between tags.
  bool flush(uint32_t a, uint32_t b) {
    // The test looks at the text before decoding, so a run holding only &#32; is not blank and
    // does make a fragment.
    bool any = false;
    for (uint32_t i = a; i < b; ++i) any = any || !blank(text_[i]);
    if (!any) return true;
    std::u16string decoded;
    bool verbatim = true;
    if (!decode(a, b, &decoded, &verbatim)) return false;
    if (verbatim) {
      out_.add(stack_.back().state, text_.data() + a, b - a, a);
    } else {
      // The decoded copy must move into strings_ before its address is taken. Later additions to
      // the deque do not move strings already there.
      out_.strings_.push_back(std::move(decoded));
      out_.add(stack_.back().state, out_.strings_.back().data(), uint32_t(out_.strings_.back().size()), a);
    }
    return true;
  }

  // Reads the tag whose '<' is at pos and checks only how it is written; handle decides whether
  // its attributes are allowed and what it does.
  bool readTag(uint32_t pos, Tag* tag) {
    tag->start = pos;
    uint32_t i = pos + 1;
    const uint32_t n = uint32_t(text_.size());
    if (i < n && text_[i] == u'/') {
      tag->closing = true;
      ++i;
    }
    const uint32_t nameStart = i;
    while (i < n && nameUnit(text_[i])) ++i;
    if (i == nameStart) return failAt(pos, "a '<' that starts no tag (write &lt;)");
    tag->name = lowerAscii(std::u16string_view(text_).substr(nameStart, i - nameStart));
    const bool known = knownTag(tag->name) != Known::kNone;
    for (;;) {
      while (i < n && blank(text_[i])) ++i;
      if (i >= n) return failAt(pos, "a tag that does not end");
      if (text_[i] == u'>') break;
      // Steps onto the '>' so that both ways out of the loop leave i there. A closing tag cannot
      // also be an empty one.
      if (text_[i] == u'/' && i + 1 < n && text_[i + 1] == u'>' && !tag->closing) {
        tag->empty = true;
        ++i;
        break;
      }
      if (!known) {
        // An unknown tag is handed on as written: only its end is looked for.
        if (text_[i] == u'"' || text_[i] == u'\'') {
          // Quoted stretches are skipped whole, so a '>' inside quotes does not end the tag.
          const size_t close = text_.find(text_[i], i + 1);
          if (close == std::u16string::npos) return failAt(pos, "a tag that does not end");
          i = uint32_t(close);
        }
        ++i;
        continue;
      }
      const uint32_t attributeStart = i;
      while (i < n && nameUnit(text_[i])) ++i;
      const std::string attribute = lowerAscii(std::u16string_view(text_).substr(attributeStart, i - attributeStart));
      while (i < n && blank(text_[i])) ++i;
      // attribute is empty when the character here cannot begin a name. Known closing tags may
      // hold nothing but blanks after the name.
      if (attribute.empty() || tag->closing || i >= n || text_[i] != u'=') {
        return failAt(attributeStart, "<" + tag->name + ">: an attribute is written name=\"value\"");
      }
      ++i;
      while (i < n && blank(text_[i])) ++i;
      if (i >= n || (text_[i] != u'"' && text_[i] != u'\'')) {
        return failAt(i, "<" + tag->name + ">: the value of " + attribute + " is not in quotes");
      }
      // Only the same kind of quote ends the value, so the other kind may appear inside it.
      const size_t close = text_.find(text_[i], i + 1);
      if (close == std::u16string::npos) return failAt(i, "<" + tag->name + ">: a value that does not end");
      Attribute a;
      a.start = i + 1;
      if (!decode(i + 1, uint32_t(close), &a.value, &a.verbatim)) return false;
      // Names are already in lower case, so level and LEVEL on one tag count as the same
      // attribute.
      if (tag->attributes.count(attribute)) return failAt(attributeStart, "<" + tag->name + ">: " + attribute + " twice");
      tag->attributes[attribute] = std::move(a);
      i = uint32_t(close + 1);
    }
    tag->end = i + 1;
    return true;
  }

  // Callers must check has() first, because at() throws for a missing attribute. The whole value
  // must be a number, but one out of range is clamped, not refused: level="150" gives 100.
  bool number(const Tag& tag, const char* name, int32_t low, int32_t high, int32_t* out) {
    const Attribute& a = tag.attributes.at(name);
    const char16_t* end = nullptr;
    const int32_t v = plat::wideToLong(a.value.c_str(), &end, 10);
    if (a.value.empty() || end == a.value.c_str() || *end) {
      return failAt(a.start, "<" + tag.name + ">: " + name + " \"" + plat::utf16ToUtf8(a.value) + "\" is not a number");
    }
    *out = std::clamp(v, low, high);
    return true;
  }

  bool has(const Tag& tag, const char* name) const { return tag.attributes.count(name) != 0; }

  // The state a tag sets, from `s`.
  bool apply(Known t, const Tag& tag, SPVSTATE* s) {
    int32_t v = 0;
    // s is the caller's working copy, so a tag that fails halfway leaves the scope stack as it
    // was.
    switch (t) {
      case Known::kVolume:
        if (!has(tag, "level")) return failAt(tag.start, "<volume> needs level");
        if (!number(tag, "level", 0, 100, &v)) return false;
        s->Volume = uint32_t(v);
        return true;
      case Known::kRate:
      case Known::kPitch: {
        const char* absolute = t == Known::kRate ? "absspeed" : "absmiddle";
        const char* relative = t == Known::kRate ? "speed" : "middle";
        int32_t& field = t == Known::kRate ? s->RateAdj : s->PitchAdj.MiddleAdj;
        // Equal answers mean that both attributes or neither were given; exactly one is required.
        if (has(tag, absolute) == has(tag, relative)) {
          return failAt(tag.start, "<" + tag.name + "> needs " + absolute + " or " + relative);
        }
        if (!number(tag, has(tag, absolute) ? absolute : relative, -10, 10, &v)) return false;
        // A relative value is added to the enclosing scope's and clamped again: 8 with speed="5"
        // gives 10, not 13.
        field = has(tag, absolute) ? v : std::clamp(field + v, -10, 10);
        return true;
      }
      case Known::kEmph: s->EmphAdj = 1; return true;
      case Known::kSpell: s->eAction = SPVA_SpellOut; return true;
      case Known::kPron: {
        if (!has(tag, "sym")) return failAt(tag.start, "<pron> needs sym");
        // Uses the language in force at this tag, so an enclosing lang decides which phones sym
        // may name.
        const PhoneSet* phones = PhoneSet::forLanguage(s->LangID);
        if (!phones) return failAt(tag.start, "<pron>: no phone set for language " + std::to_string(s->LangID));
        std::vector<SPPHONEID> ids;
        std::string why;
        if (!phones->parse(tag.attributes.at("sym").value, &ids, &why)) {
          return failAt(tag.attributes.at("sym").start, "<pron>: " + why);
        }
        // The engine gets only a pointer, so the list needs its closing 0. It is moved into
        // phones_ because the state outlives this call.
        ids.push_back(0);
        out_.phones_.push_back(std::move(ids));
        s->eAction = SPVA_Pronounce;
        s->pPhoneIds = out_.phones_.back().data();
        return true;
      }
      case Known::kContext: {
        if (!has(tag, "id")) return failAt(tag.start, "<context> needs id");
        // Copies the value into strings_, since the tag is gone once run moves on; an absent
        // attribute gives null.
        auto keep = [&](const char* name) -> const char16_t* {
          if (!has(tag, name)) return nullptr;
          out_.strings_.push_back(tag.attributes.at(name).value);
          return out_.strings_.back().c_str();
        };
        // Replaces all three pointers, so a nested context inherits neither before nor after from
        // the outer one.
        s->Context = {keep("id"), keep("before"), keep("after")};
        return true;
      }
      case Known::kPartOfSpeech: {
        static const std::map<std::string, SPPARTOFSPEECH> kParts = {
            {"unknown", SPPS_Unknown},   {"noun", SPPS_Noun},         {"verb", SPPS_Verb},
            {"modifier", SPPS_Modifier}, {"function", SPPS_Function}, {"interjection", SPPS_Interjection}};
        if (!has(tag, "part")) return failAt(tag.start, "<partofspeech> needs part");
        auto it = kParts.find(lowerAscii(tag.attributes.at("part").value));
        if (it == kParts.end()) return failAt(tag.attributes.at("part").start, "<partofspeech>: an unknown part");
        s->ePartOfSpeech = it->second;
        return true;
      }
      case Known::kLang: {
        if (!has(tag, "langid")) return failAt(tag.start, "<lang> needs langid");
        const Attribute& a = tag.attributes.at("langid");
        const char16_t* end = nullptr;
        // Read as hexadecimal: "409" is 0x409, or 1033. The range check below keeps the cast to
        // LANGID from losing bits.
        const int32_t id = plat::wideToLong(a.value.c_str(), &end, 16);
        if (a.value.empty() || *end || id <= 0 || id > 0xFFFF) return failAt(a.start, "<lang>: langid is no language id");
        s->LangID = LANGID(id);
        return true;
      }
      default: return true;
    }
  }

  bool handle(const Tag& tag) {
    const Known t = knownTag(tag.name);
    if (t == Known::kNone) {
      out_.add(stack_.back().state, text_.data() + tag.start, tag.end - tag.start, tag.start);
      // Only the fragment's copy of the state is changed. No scope is pushed, so an unknown
      // closing tag needs no opening one.
      out_.fragments_.back().State.eAction = SPVA_ParseUnknownTag;
      return true;
    }
    for (const auto& [name, value] : tag.attributes) {
      const std::vector<std::string> allowed = attributesOf(t);
      if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
        return failAt(value.start, "<" + tag.name + "> takes no attribute " + name);
      }
    }
    // Comes after the attribute check, so stray attributes on these tags are still errors, but
    // before any matching of closing tags.
    if (t == Known::kSapi || t == Known::kVoice) return true;
    const bool single = t == Known::kSilence || t == Known::kBookmark || t == Known::kSection;
    if (single) {
      // These tags never open a scope, so their closing tags have nothing to undo and need no
      // partner.
      if (tag.closing) return true;
      SPVSTATE s = stack_.back().state;
      if (t == Known::kSection) {
        s.eAction = SPVA_Section;
        // The length is 0: the fragment marks a place in the text and has nothing to speak.
        out_.add(s, text_.data() + tag.start, 0, tag.start);
      } else if (t == Known::kSilence) {
        if (!has(tag, "msec")) return failAt(tag.start, "<silence> needs msec");
        int32_t ms = 0;
        if (!number(tag, "msec", 0, 0x7FFFFFFF, &ms)) return false;
        s.eAction = SPVA_Silence;
        s.SilenceMSecs = uint32_t(ms);
        out_.add(s, text_.data() + tag.start, 0, tag.start);
      } else {
        if (!has(tag, "mark")) return failAt(tag.start, "<bookmark> needs mark");
        const Attribute& a = tag.attributes.at("mark");
        s.eAction = SPVA_Bookmark;
        // Without entities the decoded value is as long as the source, so its size also measures
        // the stretch in text_.
        if (a.verbatim) {
          out_.add(s, text_.data() + a.start, uint32_t(a.value.size()), a.start);
        } else {
          out_.strings_.push_back(a.value);
          out_.add(s, out_.strings_.back().data(), uint32_t(a.value.size()), a.start);
        }
      }
      return true;
    }
    if (tag.closing) {
      // Visits the scopes from the innermost down to index 1, never the bottom one.
      for (size_t i = stack_.size(); i-- > 1;) {
        if (stack_[i].tag == tag.name) {
          // Drops the matching scope and all those opened inside it: in <volume level="50"><rate
          // speed="2"></volume>, rate ends too, and a later </rate> is an error.
          stack_.resize(i);
          return true;
        }
      }
      return failAt(tag.start, "</" + tag.name + "> without <" + tag.name + ">");
    }
    SPVSTATE s = stack_.back().state;
    if (!apply(t, tag, &s)) return false;
    if (!tag.empty) {
      stack_.push_back({tag.name, s});
    } else if (t == Known::kPron) {
      // An empty pron is a pronunciation of its own.
      out_.add(s, text_.data() + tag.start, 0, tag.start);
    } else {
      // An empty tag changes the current scope in place, so its effect lasts until that scope
      // closes, or to the end of the text at the outermost level.
      stack_.back().state = s;
    }
    return true;
  }

  SpeakText& out_;
  const std::u16string& text_;
  std::vector<Scope> stack_;
  MarkupError error_;
};

std::unique_ptr<SpeakText> parseMarkup(std::u16string text, LANGID language, MarkupError* error) {
  auto out = std::make_unique<SpeakText>();
  // The text must be moved in before the reader is built and run, because fragments point into it.
  // On failure the partly filled SpeakText is destroyed and the caller gets null.
  out->text_ = std::move(text);
  MarkupReader reader(*out, language);
  if (!reader.run(error)) return nullptr;
  return out;
}

}  // namespace sapi::host
