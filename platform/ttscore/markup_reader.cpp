/*
 * Turns a document into a queue of text and change events in one forward pass. readMarkup decodes
 * the bytes to UTF-16 and runs a Reader over them; the Reader sends tags to tag() and gathers the
 * rest in text_. Pauses, bookmarks and spelling switches are written into text_ in place, while a
 * change flushes text_ first, so events keep the document's order. Two stacks let an end tag undo
 * just what its own start tag did.
 */
#include "platform/ttscore/markup_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace ttscore {

namespace {

using View = std::u16string_view;

// Without a byte-order mark, a NUL second byte after a non-NUL first one means UTF-16: 3C 00 is
// read as wide, 3C 73 as 8-bit. An odd last byte of wide input is dropped.
std::u16string decode(std::string_view in) {
  std::u16string out;
  const auto* b = reinterpret_cast<const unsigned char*>(in.data());
  size_t i = 0;
  const bool bom = in.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE;
  const bool wide = bom || (in.size() >= 2 && b[0] != 0 && b[1] == 0);
  if (wide) {
    for (i = bom ? 2 : 0; i + 1 < in.size(); i += 2) {
      char16_t u;
      // Copied by memcpy because the input bytes need not be aligned for char16_t.
      std::memcpy(&u, b + i, 2);
      out += u;
    }
  } else {
    for (; i < in.size(); ++i) out += char16_t(b[i]);
  }
  return out;
}

bool equals(View a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != char16_t(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool startsWith(View a, std::string_view b) { return a.size() >= b.size() && equals(a.substr(0, b.size()), b); }

bool isSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A decimal number at the start of the text; false when there is none.
bool leadingNumber(View v, uint32_t* value, View* rest) {
  size_t i = 0;
  uint64_t n = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
    n = n * 10 + (v[i] - '0');
    // Clamped at each digit, so n * 10 stays within 64 bits however long the number is;
    // 99999999999 reads as 4294967295.
    if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
    ++i;
  }
  if (i == 0) return false;
  *value = uint32_t(n);
  *rest = v.substr(i);
  return true;
}

// Zero, surrogate values and anything past 10FFFF become a blank. Above FFFF a surrogate pair is
// written: 1F600 less 10000 is F600, which gives D83D and DE00.
void appendCodePoint(std::u16string& out, uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000) || c == 0) {
    out += u' ';
  } else if (c >= 0x10000) {
    c -= 0x10000;
    out += char16_t(0xD800 + (c >> 10));
    out += char16_t(0xDC00 + (c & 0x3FF));
  } else {
    out += char16_t(c);
  }
}

// An entity or character reference at v[0] == '&': appends what it stands
// for and answers its length (1 for a lone '&').
size_t entity(View v, std::u16string& out) {
  const size_t semi = v.find(u';');
  // With no semicolon within 12 units, the ampersand is plain text and only it is consumed.
  if (semi == View::npos || semi > 12) {
    out += u'&';
    return 1;
  }
  const View name = v.substr(1, semi - 1);
  static constexpr struct {
    std::string_view name;
    char16_t c;
  } kNamed[] = {{"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}};
  for (const auto& n : kNamed) {
    if (equals(name, n.name)) {
      out += n.c;
      return semi + 1;
    }
  }
  if (!name.empty() && name[0] == '#') {
    uint32_t c = 0;
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const View digits = name.substr(hex ? 2 : 1);
    bool ok = !digits.empty();
    for (char16_t d : digits) {
      uint32_t v = 0;
      if (d >= '0' && d <= '9') v = d - '0';
      else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
      else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
      else ok = false;
      c = c * (hex ? 16 : 10) + v;
      // Checked after each digit, before c can wrap around; ok then stays false whatever the later
      // digits make of c.
      if (c > 0x10FFFF) ok = false;
    }
    if (ok) {
      appendCodePoint(out, c);
      return semi + 1;
    }
  }
  out += u'&';
  return 1;
}

std::u16string decodeText(View v) {
  std::u16string out;
  for (size_t i = 0; i < v.size();) {
    if (v[i] == '&') {
      i += entity(v.substr(i), out);
    } else {
      out += v[i++];
    }
  }
  return out;
}

// The value of an attribute of a tag's content, decoded.
std::optional<std::u16string> attribute(View tag, std::string_view name) {
  for (size_t i = 0; i + name.size() < tag.size(); ++i) {
    // A match must open the content or follow a blank, so that "name" is not found inside
    // "nickname".
    if ((i > 0 && !isSpace(tag[i - 1])) || !equals(tag.substr(i, name.size()), name)) continue;
    size_t j = i + name.size();
    while (j < tag.size() && isSpace(tag[j])) ++j;
    if (j >= tag.size() || tag[j] != '=') continue;
    ++j;
    while (j < tag.size() && isSpace(tag[j])) ++j;
    if (j >= tag.size() || (tag[j] != '"' && tag[j] != '\'')) continue;
    const char16_t quote = tag[j];
    const size_t end = tag.find(quote, j + 1);
    if (end == View::npos) return std::nullopt;
    return decodeText(tag.substr(j + 1, end - j - 1));
  }
  return std::nullopt;
}

class Reader {
 public:
  explicit Reader(View s) : s_(s) {}

  std::deque<MarkupEvent> run() {
    while (pos_ < s_.size()) {
      const char16_t c = s_[pos_];
      if (c == '<') {
        if (!tag()) break;
      } else if (c == '&') {
        std::u16string decoded;
        pos_ += entity(s_.substr(pos_), decoded);
        // Decoded units take the same way as literal ones, so a reference to character 27 ends up
        // as a blank and not as an ESC.
        for (char16_t d : decoded) addText(d);
      } else {
        addText(c);
        ++pos_;
      }
    }
    // Text after the last change, or before a tag that is never closed, is still waiting in text_.
    flush();
    return std::move(out_);
  }

 private:
  void addText(char16_t c) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') c = u' ';
    text_ += c;
  }
  // The core's own sequences, which the reader alone writes.
  void addSequence(std::string_view ascii) {
    for (char c : ascii) text_ += char16_t(static_cast<unsigned char>(c));
  }
  // Text goes out at a change; blanks alone between two changes say nothing.
  void flush() {
    if (std::all_of(text_.begin(), text_.end(), [](char16_t c) { return isSpace(c); })) text_.clear();
    // 4500 units leave as pieces of 2000, 2000 and 500; empty text makes no event.
    for (size_t i = 0; i < text_.size(); i += kTextPieceUnits)
      out_.push_back(MarkupEvent{MarkupEvent::kText, text_.substr(i, kTextPieceUnits)});
    text_.clear();
  }
  void change(uint32_t kind, uint32_t value, std::u16string text = {}) {
    flush();
    out_.push_back(MarkupEvent{MarkupEvent::kChange, std::move(text), kind, value});
  }

  // The tag at pos_; false when it is not closed (the rest is dropped).
  bool tag() {
    if (startsWith(s_.substr(pos_), "<!--")) {
      const size_t end = s_.find(u"-->", pos_ + 4);
      if (end == View::npos) return false;
      pos_ = end + 3;
      return true;
    }
    const size_t close = s_.find(u'>', pos_);
    if (close == View::npos) return false;
    View content = s_.substr(pos_ + 1, close - pos_ - 1);
    // Moved past the tag before its content is read, so each return below leaves run() at the
    // character after it.
    pos_ = close + 1;
    if (content.empty()) return true;
    if (content[0] == '?') {
      if (startsWith(content, "?xml"))
        if (auto e = attribute(content, "encoding")) change(kChangeEncoding, 0, *e);
      return true;
    }
    if (content[0] == '!') return true;
    const bool end = content[0] == '/';
    if (end) content.remove_prefix(1);
    const bool empty = !content.empty() && content.back() == '/';
    // The name ends at a blank or a slash, so an empty element written without a blank before its
    // slash still gives the bare name.
    size_t n = 0;
    while (n < content.size() && !isSpace(content[n]) && content[n] != '/') ++n;
    const View name = content.substr(0, n);
    if (end) {
      endTag(name);
    } else {
      startTag(name, content, empty);
    }
    return true;
  }

  void startTag(View name, View tag, bool empty) {
    if (equals(name, "speak") || equals(name, "lang")) {
      if (auto lang = attribute(tag, "xml:lang")) change(kChangeLanguage, 0, *lang);
    } else if (equals(name, "voice")) {
      // An empty element has no end tag to pop an entry, so it must not push one.
      if (empty) return;
      // Pushed even when the element asked for nothing, so that nested end tags pop their own
      // entry.
      voices_.push_back(voice(tag));
    } else if (equals(name, "doctype")) {
      if (auto type = attribute(tag, "name")) change(kChangeDocument, 0, *type);
    } else if (equals(name, "mark")) {
      // Bookmarks count from 1, since the counter goes up before it is written.
      addSequence("\x1b\\Mrk=" + std::to_string(++marks_) + "\\");
    } else if (equals(name, "break")) {
      pauseFor(tag);
    } else if (equals(name, "say-as")) {
      if (empty) return;
      const auto as = attribute(tag, "interpret-as");
      const bool spell = as && (equals(*as, "characters") || equals(*as, "spell-out"));
      if (spell) addSequence("\x1b\\tn=spell\\");
      spelling_.push_back(spell);
    } else if (equals(name, "s") || equals(name, "p")) {
      // Line ends count as blanks in flush(), so a sentence break standing alone between two
      // changes leaves no event.
      addSequence("\n\n");
    }
  }

  // An end tag with no open element finds its stack empty and does nothing.
  void endTag(View name) {
    if (equals(name, "voice") && !voices_.empty()) {
      if (voices_.back()) change(kChangeVoiceEnd, 0);
      voices_.pop_back();
    } else if (equals(name, "say-as") && !spelling_.empty()) {
      if (spelling_.back()) addSequence("\x1b\\tn=normal\\");
      spelling_.pop_back();
    } else if (equals(name, "s") || equals(name, "p")) {
      addSequence("\n\n");
    }
  }

  // One change per voice element: its name, else its gender, age or
  // variant; false when it asks for none.
  bool voice(View tag) {
    // Only one attribute is used: name goes before gender, gender before age, age before variant.
    // An age that does not start with a digit falls through to variant.
    uint32_t number = 0;
    View rest;
    if (auto name = attribute(tag, "name")) {
      change(kChangeVoiceName, 0, *name);
    } else if (auto gender = attribute(tag, "gender")) {
      // Any gender other than male or female goes out as 3.
      change(kChangeGender, equals(*gender, "male") ? 1 : equals(*gender, "female") ? 2 : 3);
    } else if (auto age = attribute(tag, "age"); age && leadingNumber(*age, &number, &rest)) {
      change(kChangeAge, number);
    } else if (auto variant = attribute(tag, "variant"); variant && leadingNumber(*variant, &number, &rest)) {
      change(kChangeVariant, number);
    } else {
      return false;
    }
    return true;
  }

  void pauseFor(View tag) {
    // The pause when neither attribute is given, or when the strength is not in the table. A time
    // goes before a strength, and a time without a leading number writes no pause at all.
    uint32_t ms = 400;
    if (auto time = attribute(tag, "time")) {
      uint32_t n = 0;
      View unit;
      if (!leadingNumber(*time, &n, &unit)) return;
      // Large second counts are cut before the multiplication, which could overflow 32 bits. "2s"
      // gives 2000; "70s" gives 70000, which the limit below cuts to 65535. "750ms" gives 750.
      ms = equals(unit, "s") ? (n > 65535 ? 65535 : n * 1000) : n;
    } else if (auto strength = attribute(tag, "strength")) {
      static constexpr struct {
        std::string_view name;
        uint32_t ms;
      } kStrengths[] = {{"none", 0},     {"x-weak", 100}, {"weak", 200},
                        {"medium", 400}, {"strong", 700}, {"x-strong", 1000}};
      for (const auto& s : kStrengths) {
        if (equals(*strength, s.name)) ms = s.ms;
      }
    }
    if (ms > 65535) ms = 65535;
    // A pause of zero, as strength "none" gives, writes no sequence.
    if (ms > 0) addSequence("\x1b\\pause=" + std::to_string(ms) + "\\");
  }

  View s_;
  size_t pos_ = 0;
  std::deque<MarkupEvent> out_;
  std::u16string text_;
  uint32_t marks_ = 0;
  // One entry per open voice element: whether its start sent a change that its end must answer
  // with kChangeVoiceEnd.
  std::vector<bool> voices_;
  // One entry per open say-as element: whether it switched spelling on, so that its end switches
  // it off.
  std::vector<bool> spelling_;
};

}  // namespace

std::deque<MarkupEvent> readMarkup(std::string_view input) {
  // Kept in a local because the Reader holds only a view of it; the events own their text and
  // outlive both.
  const std::u16string text = decode(input);
  return Reader(text).run();
}

}  // namespace ttscore
