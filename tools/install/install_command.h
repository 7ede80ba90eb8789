#pragma once
// The command line of qolm-install:
//
//   qolm-install [--root DIR] [--link] [--ce5] [--server LIBRARY=CLSID[,CLSID]...]... [--uninstall]
//
// Installs the package's servers and data where the platform layer finds
// them, or with --uninstall takes all of it away again:
//   - the demo language data under the recognizer's base directory, and the
//     base-directory value (HKEY_LOCAL_MACHINE\SOFTWARE\Halvorin\Environment);
//   - the recognizer engine server, when the build names one, and its
//     class in the recognizer's object token;
//   - the recognizer's object token (its language, the language data file
//     of that language, the grapheme-to-phoneme cache capacity and file and
//     the confidence thresholds) and the voice token;
//   - the grapheme-to-phoneme plug-in of the demo language in the base
//     directory, where the grapheme-to-phoneme object loads it from; the
//     cache file is emptied (removed), since its answers may come from
//     another plug-in or phone set;
//   - the text-to-speech server's folder and its INSTALL key; with the
//     server built, the server library with its class, its core components
//     and logging component, its broker configuration "qxconfig.ini" with
//     the English voice set, the English phone-set conversion table and the
//     voice token's class (tts_plan.h);
//   - each in-process server library, registered through its own
//     DllRegisterServer, with the class keys its registration does not write.
// --server adds a server library of the caller's (a host file named
// lib<name>.so, installed as \Windows\<name>.dll) and the classes whose keys
// the installer writes for it. --link installs symbolic links to the files
// instead of copies (for a build tree that is rebuilt). --ce5 installs the
// CE 5 edition of the text-to-speech server and its core components in
// place of the CE 6 edition's (the class, configuration and voice token are
// the same; the configuration names the library the edition installs), and
// the CE 5 recognizer engine server with that edition's grapheme-to-phoneme
// plug-in, when the build names them (the recognizer token then names the
// CE 5 edition's class). Give
// --uninstall the same --root, --ce5 and --server options as the
// installation.
//
// --root DIR puts the platform root at DIR and the registry store at
// DIR/registry (plat_installroot.h), so installations in different folders
// stay apart; every tool that loads the servers takes the same --root.
// Without it the platform layer's own settings hold: QOLM_ROOT (else "/")
// and the user's registry store.
//
// Exit status: 0 done, 1 the installation failed (what was written is taken
// away again) or the uninstallation left something, 2 a wrong command line.
#include <ostream>
#include <string>
#include <vector>

#include "tools/install/tts_plan.h"

namespace install {

struct CommandIo {
  std::ostream& out;
  std::ostream& err;
  std::string dataDirectory;  // where the demo language data is
  std::string g2pPlugin;      // the grapheme-to-phoneme plug-in to install, "" for none
  std::string recognizerServer{};  // the recognizer engine server (CE 6) to install, "" for none
  TtsParts tts{};                  // the text-to-speech server and its parts; none when empty
  TtsParts ttsCe5{};               // the same of the CE 5 edition, which --ce5 installs
  std::string logLibrary{};        // the CE 5 engine's logging library to install, "" for none
  // The CE 5 recognizer engine server and its grapheme-to-phoneme plug-in,
  // which --ce5 installs in place of the CE 6 edition's ("" for none).
  std::string recognizerServerCe5{};
  std::string g2pPluginCe5{};
};

int run(const std::vector<std::string>& args, CommandIo& io);

}  // namespace install
