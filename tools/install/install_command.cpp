/*
 * Parses the arguments into an Options, builds one Plan from the package's own parts and the
 * caller's servers, and hands that plan to installPlan or uninstallPlan. Both directions build the
 * plan in the same way, so the options and the CommandIo alone decide what an uninstallation looks
 * for. Wrong arguments and the help text are dealt with before anything on disk changes. The
 * install root has to be set before a platform path or the registry folder is asked for, since
 * both follow from it.
 */
#include "tools/install/install_command.h"

#include <filesystem>

#include "platform/com/com_guid.h"
#include "platform/plat_codepage.h"
#include "platform/plat_installroot.h"
#include "platform/plat_path.h"
#include "platform/plat_registry.h"
#include "sapi/recognizer/engine/engine_class.h"
#include "tools/install/install_plan.h"
#include "tools/install/install_steps.h"

namespace install {

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: qolm-install [--root DIR] [--link] [--ce5] [--server LIBRARY=CLSID[,CLSID]...]... [--uninstall]\n";

constexpr char kHelp[] =
    "Installs the qolm speech servers and their data where the platform layer\n"
    "finds them, or takes them away again.\n"
    "\n"
    "  --root DIR      install under DIR: the platform root is DIR and the\n"
    "                  registry store DIR/registry (default: QOLM_ROOT, else /,\n"
    "                  and the user's registry store)\n"
    "  --link          symbolic links to the files instead of copies\n"
    "  --ce5           the CE 5 edition of the text-to-speech server\n"
    "                  (tl_sapi5_dv) and its core components, and the CE 5\n"
    "                  recognizer engine server with its grapheme-to-phoneme\n"
    "                  plug-in, in place of the CE 6 edition's\n"
    "  --server LIBRARY=CLSID[,CLSID]...\n"
    "                  also install the in-process server library LIBRARY\n"
    "                  (lib<name>.so, installed as \\Windows\\<name>.dll) and\n"
    "                  write the class keys of these classes ({...} ids) where\n"
    "                  its own registration does not\n"
    "  --uninstall     take away what the same options installed\n"
    "  -h, --help      this text\n";

// An empty root means that no --root was given, since parse refuses an empty value; run then
// leaves the platform layer's own root in force.
struct Options {
  std::string root;
  bool link = false;
  bool ce5 = false;
  bool uninstall = false;
  bool help = false;
  std::vector<ServerItem> servers;
};

// One --server value; false with the reason.
bool parseServer(const std::string& value, ServerItem* out, std::string* why) {
  // The first '=' splits the value, so the library's path cannot contain one.
  const size_t eq = value.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) {
    *why = "--server takes LIBRARY=CLSID[,CLSID]..., not \"" + value + "\"";
    return false;
  }
  out->source = fs::absolute(value.substr(0, eq)).string();
  out->target = serverTarget(out->source);
  if (out->target.empty()) {
    *why = "--server: " + value.substr(0, eq) + " is not a library named lib<name>.so";
    return false;
  }
  // The <= gives a trailing comma one more turn with an empty piece, which goes to parseGuid like
  // the others instead of being dropped. For "libx.so=A,B", with A and B standing for ids, eq is
  // 7, the pieces start at 8 and 10, and after the last one at is 12, past the size of 11.
  for (size_t at = eq + 1; at <= value.size();) {
    const size_t comma = std::min(value.find(',', at), value.size());
    CLSID clsid{};
    if (!com::parseGuid(plat::utf8ToWide(value.substr(at, comma - at)), &clsid)) {
      *why = "--server: \"" + value.substr(at, comma - at) + "\" is not a class id {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
      return false;
    }
    out->classes.push_back(clsid);
    at = comma + 1;
  }
  return true;
}

// A second --root replaces the first, while each --server adds a library. On false, *why holds the
// reason and *o may be half filled, so the caller must not use it.
bool parse(const std::vector<std::string>& args, Options* o, std::string* why) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the option and moves i onto it, so that the loop does not read it
    // again as an option. On failure *into keeps its value.
    const auto value = [&](std::string* into) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *why = a + " needs a value";
        return false;
      }
      *into = args[++i];
      return true;
    };
    std::string v;
    if (a == "--root") {
      if (!value(&o->root)) return false;
    } else if (a == "--server") {
      ServerItem server;
      if (!value(&v) || !parseServer(v, &server, why)) return false;
      o->servers.push_back(std::move(server));
    } else if (a == "--link") {
      o->link = true;
    } else if (a == "--ce5") {
      o->ce5 = true;
    } else if (a == "--uninstall") {
      o->uninstall = true;
    } else if (a == "-h" || a == "--help") {
      // Parsing goes on from here, so a wrong argument later in the line still ends in the usage
      // error and not in the help.
      o->help = true;
    } else {
      *why = a.rfind('-', 0) == 0 ? "unknown option " + a : "unexpected argument \"" + a + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace

int run(const std::vector<std::string>& args, CommandIo& io) {
  Options o;
  std::string why;
  if (!parse(args, &o, &why)) {
    io.err << "qolm-install: " << why << "\n" << kUsage;
    return 2;
  }
  if (o.help) {
    io.out << kUsage << "\n" << kHelp;
    return 0;
  }
  if (o.ce5 && io.ttsCe5.server.empty() && io.recognizerServerCe5.empty()) {
    io.err << "qolm-install: --ce5: this build has no CE 5 text-to-speech server\n";
    return 2;
  }
  if (!o.root.empty()) {
    // The error of create_directories is not looked at: is_directory decides, and it also accepts
    // a folder that was there before.
    std::error_code ec;
    const fs::path root = fs::absolute(o.root);
    fs::create_directories(root, ec);
    if (!fs::is_directory(root, ec)) {
      io.err << "qolm-install: " << o.root << " is not a folder that can be made\n";
      return 1;
    }
    plat::useInstallRoot(root.string());
  }
  // Server, plug-in and class change over together. With --ce5 in a build without a CE 5
  // recognizer, all three stay those of CE 6.
  const bool ce5Recognizer = o.ce5 && !io.recognizerServerCe5.empty();
  Plan plan = ce5Recognizer ? builtInPlan(io.dataDirectory, io.g2pPluginCe5, io.recognizerServerCe5, io.logLibrary,
                                          srengine::kEngineClassCe5)
                            : builtInPlan(io.dataDirectory, io.g2pPlugin, io.recognizerServer, io.logLibrary);
  addTextToSpeech(&plan, o.ce5 ? io.ttsCe5 : io.tts);
  // The caller's servers follow the package's own, so they are registered last and, as
  // uninstallPlan goes backwards, unregistered first.
  for (ServerItem& s : o.servers) plan.servers.push_back(std::move(s));
  const std::string where = plat::hostPath(u"\\") + " (registry " + plat::registryDirectory() + ")";
  if (o.uninstall) {
    if (!uninstallPlan(plan, io.err)) {
      io.err << "qolm-install: the uninstallation from " << where << " left something behind\n";
      return 1;
    }
    io.out << "qolm-install: uninstalled from " << where << "\n";
    return 0;
  }
  if (!installPlan(plan, o.link, io.err)) {
    io.err << "qolm-install: nothing was installed into " << where << "\n";
    return 1;
  }
  io.out << "qolm-install: installed into " << where << "\n";
  return 0;
}

}  // namespace install
