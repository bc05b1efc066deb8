// The module tools' answers as players print them (old and new BusyBox, kmod, modutils 2.4, the
// shell without the tool): which is a failure, the listing, and the quoted words cut short.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/module_answers.h"
#include "app/restart_script.h"
#include "tools/escape/escaped.h"

using escape::Quoted;

namespace {

const std::vector<std::string_view> kEmu = {"ndas_emu"};
const std::vector<std::string_view> kAllThree = {"ndas_emu", "ndas_core", "ndas_sal"};

TEST(ModuleAnswers, RmmodAnswersOfEachTool) {
  struct Case {
    const char* why;
    std::string answer;
    bool failed;
    const std::vector<std::string_view>* modules = &kEmu;
  };
  const Case cases[] = {
      {"unloaded: nothing", "", false},
      {"old BusyBox: absent", "rmmod: ndas_emu: No such file or directory", false},
      {"newer BusyBox: absent", "rmmod: can't unload module 'ndas_emu': No such file or directory", false},
      {"BusyBox between: absent, through its insmod error table",
       "rmmod: cannot unload 'ndas_emu': unknown symbol in module, or unknown parameter", false},
      {"kmod: absent", "rmmod: ERROR: Module ndas_emu is not currently loaded", false},
      {"older kmod: absent", "rmmod: ERROR: Module ndas_emu does not exist in /proc/modules", false},
      {"modutils 2.4: absent", "rmmod: module ndas_emu is not loaded", false},
      {"the word in capitals, the name as it is", "rmmod: ndas_emu: NO SUCH FILE OR DIRECTORY", false},
      {"absent, with blank lines around", "\r\n\r\nrmmod: ndas_emu: No such file or directory\r\n\r\n", false},
      // The shell without the tool names the command, not the module.
      {"ash without rmmod", "-sh: /sbin/rmmod: not found", true},
      {"bash without rmmod", "-bash: /sbin/rmmod: No such file or directory", true},
      {"a bare shell's words", "/sbin/rmmod: No such file or directory", true},
      {"the shell's words with the module after them", "/sbin/rmmod ndas_emu: No such file or directory", true},
      {"absent words that name another module", "rmmod: ndas_core: No such file or directory", true},
      {"absent words that name a longer module", "rmmod: ndas_emu_old: No such file or directory", true},
      {"absent words for a module unloaded before, late", "rmmod: ndas_emu: No such file or directory", false,
       &kAllThree},
      {"old BusyBox: busy", "rmmod: ndas_emu: Device or resource busy", true},
      {"newer BusyBox: busy", "rmmod: can't unload module 'ndas_emu': Resource temporarily unavailable", true},
      {"kmod: in use", "rmmod: ERROR: Module ndas_emu is in use by: ndas_core", true},
      {"kmod: could not remove", "rmmod: ERROR: could not remove module ndas_emu: Operation not permitted", true},
      {"modutils: busy", "rmmod: ndas_emu is in use", true},
      {"absent, then another word", "rmmod: module ndas_emu is not loaded\r\nrmmod: ndas_core: Device or resource busy",
       true, &kAllThree},
      {"the module named without the absent words", "rmmod: ndas_emu", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + Quoted(c.answer));
    EXPECT_EQ(UnloadFailed(c.answer, *c.modules), c.failed);
  }
}

TEST(ModuleAnswers, InsmodAnswersOfEachTool) {
  const struct {
    const char* why;
    std::string answer;
    bool failed;
  } cases[] = {
      {"loaded: nothing", "", false},
      {"modutils: where it found it", "Using /lib/modules/2.4.22-em86xx/ndas_sal.o", false},
      {"the taint warnings and their See line",
       "Warning: loading ndas_sal.o will taint the kernel: no license\r\n"
       "  See http://www.tux.org/lkml/#export-tainted for information about tainted modules\r\n"
       "Module ndas_sal loaded, with warnings",
       false},
      {"a forced load's warning", "Warning: loading ndas_sal.o will taint the kernel: forced load", false},
      {"a note where the path holds a failure word", "Using /lib/modules/2.4.22-em86xx/failsafe/ndas_sal.o", false},
      {"words that tell nothing are left to the listing", "ndas_sal: version 2.1", false},
      {"newer BusyBox: there already", "insmod: can't insert 'ndas_sal.o': File exists", true},
      {"BusyBox between: busy", "insmod: cannot insert 'ndas_sal.o': Device or resource busy", true},
      {"BusyBox: cannot read the file", "insmod: can't read 'ndas_sal.o': No such file or directory", true},
      {"old BusyBox: init_module", "init_module: Device or resource busy", true},
      {"old BusyBox: unresolved symbol", "insmod: unresolved symbol ndas_sal_register", true},
      {"old BusyBox: there already", "insmod: A module named ndas_sal already exists", true},
      {"modutils: unresolved symbol", "ndas_sal.o: unresolved symbol ndas_sal_register", true},
      {"modutils: init_module", "ndas_sal.o: init_module: No such device", true},
      {"modutils: there already", "insmod: a module named ndas_sal already exists", true},
      {"modutils: failed, with its hint",
       "ndas_sal.o: init_module: Invalid argument\r\nHint: insmod errors can be caused by incorrect module parameters, "
       "including invalid IO or IRQ parameters.\r\nndas_sal.o: insmod ndas_sal.o failed",
       true},
      {"modutils: no such module", "insmod: ndas_sal.o: no module by that name found", true},
      {"kmod: there already", "insmod: ERROR: could not insert module ndas_sal.o: File exists", true},
      {"kmod: cannot load", "insmod: ERROR: could not load module ndas_sal.o: No such file or directory", true},
      {"kmod: unknown symbol", "insmod: ERROR: could not insert module ndas_sal.o: Unknown symbol in module", true},
      {"ash without insmod", "-sh: /sbin/insmod: not found", true},
      {"bash without insmod", "-bash: /sbin/insmod: No such file or directory", true},
      {"a note, then a failure",
       "Using /lib/modules/2.4.22-em86xx/ndas_sal.o\r\nndas_sal.o: init_module: Device or resource busy", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + Quoted(c.answer));
    EXPECT_EQ(LoadFailed(c.answer), c.failed);
  }
}

TEST(ModuleAnswers, TheAnswerIsTheTextBeforeThePromptLineWithoutTheEcho) {
  const std::string prompt = "root]:~#";
  const struct {
    std::string text, command, answer;
  } cases[] = {
      {"\r\nrmmod: x busy\r\n[root]:~# ", "/sbin/rmmod x", "rmmod: x busy"},
      {"/sbin/rmmod x\r\nrmmod: x busy\r\n[root]:~# ", "/sbin/rmmod x", "rmmod: x busy"},
      {"/sbin/rmmod x\r\n[root]:~# ", "/sbin/rmmod x", ""},
      {"\r\n[root]:~# ", "/sbin/rmmod x", ""},
      // Only up to the first prompt: what follows it answers the next command.
      {"\r\nfirst\r\n[root]:~# \r\nsecond\r\n[root]:~# ", "/sbin/rmmod x", "first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Quoted(c.text));
    EXPECT_EQ(CommandAnswer(c.text, c.command, prompt), c.answer);
  }
}

TEST(ModuleAnswers, TheListingNamesEachLoadedModuleAtALineStart) {
  const std::string listing =
      "Module                  Size  Used by\r\n"
      "ndas_emu_old            51488   0  (unused)\r\n"
      "usb_storage            61792   1  [ndas_sal ndas_core]\r\n"
      "[root]:~# \r\n"
      "ndas_core\t296032   0";
  EXPECT_FALSE(ListsModule(listing, "ndas_emu"));  // a longer name only
  EXPECT_FALSE(ListsModule(listing, "ndas_sal"));  // mid-line only
  EXPECT_TRUE(ListsModule(listing, "ndas_core"));  // after a prompt-looking line, at the very end
  EXPECT_TRUE(ListsModule("ndas_emu", "ndas_emu"));
  EXPECT_FALSE(ListsModule("", "ndas_emu"));
}

// The ellipsis and the mask as the program's texts give them: CP1251 0x85, five stars.
// Which command of the script an answer fails, and what the outcome line names: the module
// without its file's ending, the kind of command, and the answer as the player printed it. The
// script as it goes out, written here apart from the program's.
TEST(ModuleAnswers, TheFailedCommandNamesItsModule) {
  const std::vector<std::string> script = {
      "/sbin/rmmod ndas_emu",    "/sbin/rmmod ndas_core",    "/sbin/rmmod ndas_sal",
      "/sbin/insmod ndas_sal.o", "/sbin/insmod ndas_core.o", "/sbin/insmod ndas_emu.o",
      "lsmod",                   "exit"};
  const std::string prompt = "\r\n[root]:~# ";
  struct Case {
    const char* why;
    std::string command;
    std::int32_t sent;  // the commands gone out, this one among them
    std::string text;   // the player's words after it
    std::optional<TModuleFailure> failed;
  };
  const Case cases[] = {
      {"rmmod of a module in use", "/sbin/rmmod ndas_core", 2, "rmmod: ndas_core: Device or resource busy" + prompt,
       TModuleFailure{"ndas_core", true, "rmmod: ndas_core: Device or resource busy"}},
      {"rmmod that finds the module absent: no failure", "/sbin/rmmod ndas_emu", 1,
       "rmmod: ndas_emu: No such file or directory" + prompt, std::nullopt},
      // The late note names a module unloaded before this command: still no failure.
      {"a late note on an earlier module after the next command", "/sbin/rmmod ndas_core", 2,
       "rmmod: ndas_emu: No such file or directory" + prompt, std::nullopt},
      {"a note on a module not yet unloaded is a failure", "/sbin/rmmod ndas_core", 2,
       "rmmod: ndas_sal: No such file or directory" + prompt,
       TModuleFailure{"ndas_core", true, "rmmod: ndas_sal: No such file or directory"}},
      {"insmod names the module without .o", "/sbin/insmod ndas_sal.o", 4,
       "insmod: can't insert 'ndas_sal.o': File exists" + prompt,
       TModuleFailure{"ndas_sal", false, "insmod: can't insert 'ndas_sal.o': File exists"}},
      {"the player's echo of the command is no answer", "/sbin/insmod ndas_emu.o", 6,
       "/sbin/insmod ndas_emu.o\r\ninsmod: unresolved symbol ndas_core_init" + prompt,
       TModuleFailure{"ndas_emu", false, "insmod: unresolved symbol ndas_core_init"}},
      {"insmod that loaded", "/sbin/insmod ndas_core.o", 5, "Using /lib/modules/ndas_core.o" + prompt, std::nullopt},
      {"lsmod's words are the listing's, never a failure", "lsmod", 7, "lsmod: error" + prompt, std::nullopt},
      {"exit is never read", "exit", 8, "not found" + prompt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<TModuleFailure> got = ModuleCommandFailed(c.text, c.command, script, c.sent);
    EXPECT_EQ(got.has_value(), c.failed.has_value()) << Quoted(c.text);
    if (got && c.failed) {
      EXPECT_EQ(got->Module, c.failed->Module);
      EXPECT_EQ(got->Unload, c.failed->Unload);
      EXPECT_EQ(got->Answer, c.failed->Answer) << Quoted(std::string(got->Answer));
    }
  }
}

// The modules a listing leaves out, in the order the script loads them.
TEST(ModuleAnswers, TheListingsMissingModules) {
  using V = std::vector<std::string_view>;
  const std::pair<std::string, V> cases[] = {
      {"Module Size Used by\r\nndas_emu 1 0\r\nndas_core 2 1 ndas_emu\r\nndas_sal 3 1 ndas_core\r\n", {}},
      {"ndas_emu 1 0\r\nndas_sal 3 1\r\n", {"ndas_core"}},
      {"ndas_core_old 2 0\r\n", {"ndas_sal", "ndas_core", "ndas_emu"}},
      {"", {"ndas_sal", "ndas_core", "ndas_emu"}},
  };
  for (const auto& [listing, missing] : cases) EXPECT_EQ(MissingModules(listing), missing) << Quoted(listing);
}

TEST(ModuleAnswers, QuotedWordsAreCutAtTheLimitByWholeCharacters) {
  const std::string mark = "\x85", mask = "*****";
  const std::string a200(200, 'a');
  const std::string ya200 = [] {  // "я" 200 times in UTF-8
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\xD1\x8F";
    return s;
  }();
  const struct {
    const char* why;
    std::string words, shown;
  } cases[] = {
      {"short words stay whole", "rmmod: busy", "rmmod: busy"},
      {"exactly the limit stays whole", a200, a200},
      {"one more is cut", a200 + "b", a200 + mark},
      {"CP1251 letters count one byte each", std::string(200, '\xFF') + "\xE0", std::string(200, '\xFF') + mark},
      {"UTF-8 counts characters", ya200 + "\xD1\x8F", ya200 + mark},
      {"UTF-8 is never cut inside a character", std::string(199, 'a') + "\xE2\x82\xAC\xE2\x82\xAC",
       std::string(199, 'a') + "\xE2\x82\xAC" + mark},
      {"the mask goes whole where the limit would cut it", std::string(198, 'a') + mask + "b",
       std::string(198, 'a') + mark},
      {"the mask stays whole where it fits", std::string(195, 'a') + mask + "b", std::string(195, 'a') + mask + mark},
      {"an escape sequence counts as nothing and is never cut", std::string(199, 'a') + "\x1B[1;31m" + "bc",
       std::string(199, 'a') + "\x1B[1;31m" + "b" + mark},
      {"70 KB of words", std::string(70 * 1024, 'x'), std::string(200, 'x') + mark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Shortened(c.words, 200, mark, mask), c.shown) << Quoted(Shortened(c.words, 200, mark, mask));
  }
}

}  // namespace
