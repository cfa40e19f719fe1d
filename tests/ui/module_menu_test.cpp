// The Module menu of the built program and of copies with collections made to measure: the
// opening page and paging, insert, delete, export and save with their questions, refusals in
// their boxes with nothing changed, and the identification on leaving after an edit (and only
// then).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "modules/collection.h"
#include "modules/collection_layout.h"
#include "modules/store/program_file.h"
#include "tests/ui/program_collections.h"
#include "tests/ui/program_screens.h"

namespace vortline::ui::test {
namespace {

class ModuleMenuRuns : public ProgramScreens {
 protected:
  // A file in the program's current directory.
  void Put(const std::string& name, const std::string& bytes) {
    testing::WriteWholeFile(root_ / "work" / name, bytes);
  }
  std::string Got(const std::string& name) { return testing::ReadWholeFile(root_ / "work" / name); }
  // A copy of the built program named `name` whose collection holds `modules`.
  std::string ProgramHolding(const std::string& name, const std::vector<Bytes>& modules) {
    const fs::path program = root_ / name;
    WriteProgramWithCollection(program, PackCollection(modules));
    return program.string();
  }
};

const std::string kOpen = "Down Down Down Down Enter ";
constexpr size_t kOpened = 5;  // the frame of the menu's first key wait

std::string Repeat(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key + " ";
  return keys;
}

// The keys that type `text`, one character each.
std::string Typed(const std::string& text) {
  std::string keys;
  for (char c : text) keys += std::string(1, c) + " ";
  return keys;
}

// The module counts line of a program's /INFO report.
std::string InfoReport(const std::string& program, const fs::path& state) {
  const testing::ProgramOutcome out =
      testing::RunProgram(state.parent_path(), program, {"/INFO"},
                          {{"VORTLINE_CHARSET", "cp437"}, {"XDG_STATE_HOME", state.string()}});
  const size_t at = out.out.find("Total Module(");
  return at == std::string::npos ? out.out : out.out.substr(at, out.out.find('\n', at) - at);
}

// The program file `program` with the fields that binding writes zeroed in every module of its
// collection: what stays the same however often modules were called.
std::string Unbound(const std::string& program) {
  std::string bytes = testing::ReadWholeFile(program);
  const size_t at = CollectionPosition(program);
  if (at == modules::kSignatureNotFound) return bytes;
  const Block block = ProgramCollection(program);
  modules::WalkCollection(block, [&](const modules::WalkedModule& m) {
    bytes.replace(at + m.offset + mo::kSwitches, 8, 8, '\0');  // switches and serviceEntry
    return true;
  });
  return bytes;
}

// The 45th to 55th modules on rows 1 to 11, the slot bar on row 12; Home then End come back to
// exactly that picture; Up highlights the 55th module.
TEST_F(ModuleMenuRuns, OpeningPageHomeEndAndUp) {
  const ScreenRun run = Run(kOpen + "Home End Up PgUp PgDn Esc Alt-X");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 5u + 6 + 1);
  EXPECT_TRUE(MatchesGolden(run.frames[5], "module_menu_entry"));
  EXPECT_TRUE(MatchesGolden(run.frames[6], "module_menu_home"));
  EXPECT_TRUE(run.frames[7] == run.frames[5]) << "End is not the opening picture";
  EXPECT_TRUE(MatchesGolden(run.frames[8], "module_menu_up"));
  EXPECT_TRUE(MatchesGolden(run.frames[9], "module_menu_pgup"));
  EXPECT_TRUE(MatchesGolden(run.frames[10], "module_menu_pgdn"));
}

// Five modules: the slot bar on row 6, End there and PgUp and PgDn do nothing. An insert with
// the cursor on the fourth module puts the new one there under the cursor and moves the rest a
// row down; an insert on the slot appends and moves the slot bar down. F2 writes the copy: its
// chain and counts are the edited ones, and the copy's next run opens on the picture the edits
// left.
TEST_F(ModuleMenuRuns, FiveModulesInsertsAndSave) {
  // Intel's chipset module, four flash parts (the board's SST 39SF020 among them).
  const std::string program = ProgramHolding("vortline-five", BuiltinModules({0, 6, 8, 26, 35}));
  Put("A.FMF", AsModuleFile(BuiltinModule(42)));  // a flash part: Intel 28F001BX-T
  Put("B.FMF", AsModuleFile(BuiltinModule(5)));   // a chipset module: RCC
  const ScreenRun run =
      Run(kOpen + "End PgUp PgDn Home Down Down Down Ins " + Typed("A.FMF") + "Enter End Ins " +
              Typed("B.FMF") + "Enter F2 Enter Enter Esc Alt-X",
          {}, {}, program);
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 32u);
  EXPECT_TRUE(MatchesGolden(run.frames[kOpened], "module_menu_five"));
  for (size_t after : {6, 7, 8}) {
    EXPECT_TRUE(run.frames[after] == run.frames[kOpened])
        << "End, PgUp or PgDn moved, frame " << after;
  }
  EXPECT_TRUE(MatchesGolden(run.frames[13], "module_menu_gap_on_row_4"));
  EXPECT_TRUE(MatchesGolden(run.frames[19], "module_menu_inserted_before_4th"));
  EXPECT_TRUE(MatchesGolden(run.frames[27], "module_menu_appended"));

  const Block saved = ProgramCollection(program);
  EXPECT_TRUE(UnboundChain(saved) ==
              UnboundChain(PackCollection(BuiltinModules({0, 6, 8, 42, 26, 35, 5}))))
      << "the saved chain is not the edited one";
  const modules::CollectionHeader header = modules::ReadCollectionHeader(saved.data());
  EXPECT_EQ(header.moduleCount, 7);
  EXPECT_EQ(header.chipsetCount, 2);
  EXPECT_EQ(header.flashCount, 5);
  EXPECT_EQ(InfoReport(program, root_ / "state"),
            "Total Module(7   ) = Chipset Module(2   ) + Flash Module(5   )");

  const ScreenRun fresh = Run(kOpen + "Esc Alt-X", {}, {}, program);
  ASSERT_EQ(fresh.frames.size(), 7u);
  EXPECT_TRUE(fresh.frames[kOpened] == run.frames[27]) << "the next run shows another list";
}

// The last module is never deleted: Del on it does nothing, and a menu-leave key (Alt-X, which
// then ends the run) leaves without a question (the program starts with the two boxes of a
// board whose part is not found).
TEST_F(ModuleMenuRuns, TheLastModuleStays) {
  const std::string program = ProgramHolding("vortline-one", BuiltinModules({0}));
  const ScreenRun run = Run("Enter Enter " + kOpen + "Up Del Alt-X", {}, {}, program);
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 2 + kOpened + 3);
  const size_t onModule = 2 + kOpened + 1;
  EXPECT_TRUE(run.frames[onModule + 1] == run.frames[onModule]) << "Del changed the list";
}

// Inserts that are refused, each with its box: a file that is not there, one without the
// "$FMF" mark, one longer than a collection can hold, one that fits no more in the free space,
// one of a third kind; and Esc in the name field. After each the list is as it was, and leaving
// then neither asks nor identifies the hardware again: the bus sees what it sees in a run that
// never opened the menu.
TEST_F(ModuleMenuRuns, RefusedInsertsChangeNothing) {
  const int32_t freeBytes = modules::CollectionFreeSpace(modules::gBuiltinStore.collection);
  ASSERT_GT(freeBytes, 0);
  const auto sized = [](Bytes module, size_t size) {
    module.resize(size, 0x90);
    modules::StoreU16(&module[mo::kModuleSize], static_cast<uint16_t>(size));
    return AsModuleFile(module);
  };
  const Bytes part = TinyFlashModule(0xBF, "SST", "NEW PART");
  std::string noMark = AsModuleFile(part);
  noMark[0] = '#';
  std::string thirdKind = AsModuleFile(part);
  thirdKind[mo::kModuleKind] = 2;
  Put("FMT", noMark);
  Put("BIG", sized(part, 40000));
  Put("FULL", sized(part, static_cast<size_t>(freeBytes) + 1));
  Put("KIND", thirdKind);
  struct Case {
    const char* name;
    const char* box;          // golden of the refusal
    const char* key = "Ins";  // that opens the name field
  };
  const Case cases[] = {{"NONE", "module_menu_file_not_found"},
                        {"FMT", "module_menu_format_error"},
                        {"BIG", "module_menu_too_large"},
                        {"FULL", "module_menu_no_space", "Enter"},
                        {"KIND", "module_menu_id_error"}};
  std::string keys = kOpen;
  for (const Case& c : cases) keys += std::string(c.key) + " " + Typed(c.name) + "Enter Enter ";
  keys += "Ins a b Esc Esc Alt-X";
  const fs::path trace = root_ / "trace.txt";
  const ScreenRun run = Run(keys, {}, {{"VORTLINE_TRACE", trace.string()}});
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  size_t frame = kOpened;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t typed = frame + 1 + std::string(c.name).size();
    ASSERT_LT(typed + 2, run.frames.size());
    if (frame == kOpened) {
      EXPECT_TRUE(MatchesGolden(run.frames[typed], "module_menu_name_typed"));
    }
    EXPECT_TRUE(MatchesGolden(run.frames[typed + 1], c.box));
    frame = typed + 2;
    EXPECT_TRUE(run.frames[frame] == run.frames[kOpened]) << "the list is not as it was";
  }
  ASSERT_EQ(run.frames.size(), frame + 4 + 2);
  EXPECT_TRUE(run.frames[frame + 4] == run.frames[kOpened]) << "Esc in the name field";
  const std::string traced = testing::ReadWholeFile(trace);

  Run("Alt-X", {}, {{"VORTLINE_TRACE", trace.string()}});
  EXPECT_FALSE(traced.empty());
  EXPECT_TRUE(traced == testing::ReadWholeFile(trace)) << "leaving identified the hardware";
}

// Del on the slot does nothing; Del on a module asks first, and Esc keeps it. Deleting the
// board's flash part and leaving (the save declined): the hardware is identified again and the
// info panel shows that no part is known now. No reference to where the part's module stood
// survives: the SST group of the Part list shows no part in use (the 39SF010 has moved into
// that place), and choosing a part and Enter on it again gives none back. The program file
// stays as it was.
TEST_F(ModuleMenuRuns, DeleteAsksAndLeavingIdentifiesAgain) {
  const std::string program = ProgramCopy("vortline-delete");
  const std::string before = testing::ReadWholeFile(program);
  // Home, then down to index 26, the SST 39SF020.
  const ScreenRun run =
      Run(kOpen + "Del Home " + Repeat("Down", 26) + "Del Esc Del Enter Esc Esc Up Up Enter " +
              Repeat("Right", 7) + "Enter Enter Esc Alt-X",
          {}, {}, program);
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), kOpened + 2 + 26 + 6 + 3 + 7 + 3 + 1);
  EXPECT_TRUE(run.frames[kOpened + 1] == run.frames[kOpened]) << "Del on the slot";
  const size_t onPart = kOpened + 2 + 26;
  EXPECT_TRUE(MatchesGolden(run.frames[onPart + 1], "module_menu_delete_question"));
  EXPECT_TRUE(run.frames[onPart + 2] == run.frames[onPart]) << "Esc did not keep the module";
  EXPECT_TRUE(MatchesGolden(run.frames[onPart + 4], "module_menu_deleted"));
  EXPECT_TRUE(MatchesGolden(run.frames[onPart + 5], "module_menu_save_question"));
  EXPECT_TRUE(MatchesGolden(run.frames[onPart + 6], "module_menu_left_part_unknown"));
  const size_t sst = onPart + 6 + 3 + 7;
  EXPECT_TRUE(MatchesGolden(run.frames[sst], "part_list_after_delete"));
  EXPECT_TRUE(run.frames[sst + 2] == run.frames[sst]) << "a stale part came back";
  EXPECT_TRUE(testing::ReadWholeFile(program) == before) << "the declined save wrote the file";
}

// F3 on an existing file asks before overwriting it: Esc keeps the file, Enter replaces it by
// the module file. A FIFO without a reader is refused at once, not waited on. An insert on the
// slot of the last row then appends and scrolls the page.
TEST_F(ModuleMenuRuns, ExportAsksBeforeOverwritingAndAppendScrolls) {
  const std::string program = ProgramCopy("vortline-export");
  Put("KEEP.FMF", "the user's own file");
  Put("NEW.FMF", "the user's own file");
  ASSERT_EQ(mkfifo((root_ / "work" / "PIPE").c_str(), 0600), 0);
  const ScreenRun run =
      Run(kOpen + "Up F3 " + Typed("KEEP.FMF") + "Enter Esc F3 " + Typed("NEW.FMF") +
              "Enter Enter Enter F3 " + Typed("PIPE") + "Enter Enter Enter End Ins " +
              Typed("NEW.FMF") + "Enter Esc Esc Alt-X",
          {}, {}, program);
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  const size_t onLast = kOpened + 1;
  const size_t asked = onLast + 1 + 8 + 1;
  ASSERT_EQ(run.frames.size(), asked + 1 + 1 + 7 + 3 + 1 + 4 + 3 + 2 + 7 + 4);
  EXPECT_TRUE(MatchesGolden(run.frames[asked], "module_menu_overwrite_question"));
  EXPECT_TRUE(run.frames[asked + 1] == run.frames[onLast]) << "Esc did not end the export";
  const size_t extracted = asked + 1 + 1 + 7 + 2;
  EXPECT_TRUE(MatchesGolden(run.frames[extracted], "module_menu_extracted"));
  EXPECT_TRUE(MatchesGolden(run.frames[extracted + 1 + 1 + 4 + 2], "module_menu_creation_error"));
  EXPECT_EQ(Got("KEEP.FMF"), "the user's own file");
  const Block running = ProgramCollection(program);
  const auto last = modules::FindModule(running, 54);
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(Got("NEW.FMF") ==
              AsModuleFile(Bytes(running.begin() + last->offset,
                                 running.begin() + last->offset + last->header.moduleSize)));
  EXPECT_TRUE(MatchesGolden(run.frames[run.frames.size() - 3], "module_menu_appended_scrolled"));
}

// The program file cannot be rewritten: F2 after a delete shows error 15, then "Save Module
// failed", the program stays as it was, and leaving does not ask again.
TEST_F(ModuleMenuRuns, FailedSaveDoesNotAskAgain) {
  const std::string program = ReadOnlyProgramCopy();
  if (program.empty()) GTEST_SKIP() << "this run may not mount a file system of its own";
  const std::string before = testing::ReadWholeFile(program);
  const ScreenRun run = Run(kOpen + "Up Del Enter F2 Enter Enter Enter Esc Alt-X", {}, {}, program);
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), kOpened + 9);
  EXPECT_TRUE(MatchesGolden(run.frames[kOpened + 5], "module_menu_save_error_15"));
  EXPECT_TRUE(MatchesGolden(run.frames[kOpened + 6], "module_menu_save_failed"));
  EXPECT_NE(run.outcome.err.find("vortline: "), std::string::npos) << run.outcome.err;
  EXPECT_TRUE(testing::ReadWholeFile(program) == before);
}

// A module in the middle of the chain (the board's own part, index 26) exported, deleted and
// inserted back from its file at the same place, then saved: the copy is the built program
// again, byte for byte but for what binding writes, and it still flashes a part of every
// command-set family.
TEST_F(ModuleMenuRuns, ExportDeleteInsertSaveRoundTrip) {
  const std::string copy = ProgramCopy("vortline");
  const ScreenRun run =
      Run(kOpen + "Home " + Repeat("Down", 26) + "F3 " + Typed("R.FMF") +
              "Enter Enter Del Enter Ins " + Typed("R.FMF") + "Enter F2 Enter Enter Esc Alt-X",
          {}, {}, copy);
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  EXPECT_TRUE(fs::exists(root_ / "work" / "R.FMF"));
  EXPECT_TRUE(Unbound(copy) == Unbound((testing::BuildDirectory() / "vortline").string()))
      << "the round trip changed the program";

  const testing::ProgramOutcome made = testing::RunProgram(root_ / "work", "vortline-fixture",
                                                           {"image", "--size", "256K", "256K.ROM"});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(testing::RunProgram(root_ / "work", "vortline-fixture",
                                {"image", "--size", "512K", "512K.ROM"})
                .status,
            0);
  struct Family {
    const char* part;
    const char* image;
    bool rpAt12V = false;  // 28F..BX: a board jumpered for boot-block updates
  };
  const Family families[] = {{"SST39SF020A", "256K.ROM"},      {"M29F002T", "256K.ROM"},
                             {"MX29F040", "512K.ROM"},         {"MBM29F002TC", "256K.ROM"},
                             {"AT49F002T", "256K.ROM"},        {"SST49LF002A", "256K.ROM"},
                             {"28F002BX-T", "256K.ROM", true}, {"MX28F2000P", "256K.ROM"},
                             {"AT29C020", "256K.ROM"},         {"SST29EE020", "256K.ROM"}};
  for (const Family& f : families) {
    SCOPED_TRACE(f.part);
    const std::string machine =
        Machine(f.part, {.part = f.part,
                         .options = f.rpAt12V ? std::vector<std::string>{"--rp", "12"}
                                              : std::vector<std::string>{}});
    const testing::ProgramOutcome flashed = testing::RunProgram(
        root_ / "work", copy, {f.image, "/A", "/-G"}, {{"VORTLINE_MACHINE", machine}});
    EXPECT_EQ(flashed.status, 0) << flashed.out << flashed.err;
    ASSERT_EQ(testing::RunProgram(root_, "vortline-machine",
                                  {"rom", machine, (root_ / "part.bin").string()})
                  .status,
              0);
    EXPECT_TRUE(testing::ReadWholeFile(root_ / "part.bin") == Got(f.image));
  }
}

}  // namespace
}  // namespace vortline::ui::test
