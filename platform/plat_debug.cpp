/*
 * Passes each debug text to an optional capture hook and, when enabled, to standard error as
 * UTF-8. One shared state holds both settings, and its mutex covers every write and every change
 * to them.
 */
#include "platform/plat_debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/plat_wideformat.h"

namespace plat {

namespace {

struct DebugState {
  std::mutex mutex;
  bool toStderr = false;
  DebugCapture hook = nullptr;
  void* context = nullptr;
  DebugState() {
    const char* env = std::getenv("QOLM_DEBUG_OUTPUT");
    // Unset, empty and "0" all mean quiet; any other value turns the output on.
    toStderr = env && std::strcmp(env, "0") != 0 && *env;
  }
};

DebugState& debugState() {
  static DebugState s;
  return s;
}

void append8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Joins the pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      // The extra increment skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    append8(out, c);
  }
  return out;
}

void debugWrite(const char16_t* text) {
  if (!text) return;
  DebugState& s = debugState();
  std::lock_guard<std::mutex> g(s.mutex);
  // Runs with the mutex held, and that mutex is not recursive, so a hook must not write debug text
  // or change these settings itself.
  if (s.hook) s.hook(text, s.context);
  if (s.toStderr) {
    std::string u8 = utf16ToUtf8(text);
    std::fwrite(u8.data(), 1, u8.size(), stderr);
  }
}

void debugPrintf(const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  // Formatting finishes before debugWrite takes the lock.
  std::u16string text = formatWideV(format, ap);
  va_end(ap);
  debugWrite(text.c_str());
}

void setDebugToStderr(bool on) {
  std::lock_guard<std::mutex> g(debugState().mutex);
  debugState().toStderr = on;
}

// Hook and context change under one lock, so a writer never sees a new hook with an old context.
// Once this returns, the previous hook is no longer running and its context can be released.
void setDebugCapture(DebugCapture hook, void* context) {
  std::lock_guard<std::mutex> g(debugState().mutex);
  debugState().hook = hook;
  debugState().context = context;
}

}  // namespace plat
