// The program file of an installed package, over a made-up dpkg root: which files its lists
// name (through the /bin link of a merged /usr, links to the program, other packages' lists),
// and that a save into one is refused with the personal-copy line and writes nothing.
#include "modules/store/package_owner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "modules/store/program_rewrite.h"
#include "tests/module_store/store_fixture.h"

namespace vortline::modules {
namespace {

using test::Block;
using test::Bytes;
using test::ScratchDirectory;

// A root with a merged /usr (bin links to usr/bin), the package's program in usr/bin, a second
// copy in usr/local/bin that no package owns, and the dpkg lists that name them.
class PackageOwnerTest : public ::testing::Test {
 protected:
  PackageOwnerTest() : root_(dir_.File("root")) {
    std::filesystem::create_directories(root_ + "/usr/bin");
    std::filesystem::create_directories(root_ + "/usr/local/bin");
    std::filesystem::create_directories(Info());
    std::filesystem::create_symlink("usr/bin", root_ + "/bin");
    program_ = root_ + "/usr/bin/vortline";
    test::WriteBytes(program_, Program());
    test::WriteBytes(root_ + "/usr/local/bin/vortline", Program());
    test::WriteBytes(root_ + "/usr/bin/other", Program());
  }

  std::string Info() const { return root_ + "/var/lib/dpkg/info"; }
  void List(const std::string& name, const std::string& lines) const {
    std::ofstream(Info() + "/" + name) << lines;
  }
  Bytes Program() const {
    Bytes bytes(1000, 0x90);
    const Block block = test::BuiltinCollection();
    bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
  }

  ScratchDirectory dir_;
  std::string root_;
  std::string program_;
};

TEST_F(PackageOwnerTest, TheListsOfTheProgramsPackageNameItsFiles) {
  struct Case {
    const char* list;   // the list file in the info directory
    const char* lines;  // what it lists
    const char* file;   // the file asked about, below the root
    const char* owner;  // the package found, or ""
  };
  const Case cases[] = {
      {"vortline.list", "/.\n/usr\n/usr/bin\n/usr/bin/vortline\n", "/usr/bin/vortline", "vortline"},
      // Listed by its merged-/usr alias, asked for by the real path, and the other way round.
      {"vortline.list", "/bin/vortline\n", "/usr/bin/vortline", "vortline"},
      {"vortline.list", "/usr/bin/vortline\n", "/bin/vortline", "vortline"},
      {"vortline:i386.list", "/usr/bin/vortline\n", "/usr/bin/vortline", "vortline:i386"},
      // A copy of the same name elsewhere is the user's.
      {"vortline.list", "/usr/bin/vortline\n", "/usr/local/bin/vortline", ""},
      // A file of the same name in another package's list is not the program's package's.
      {"vortline-tools.list", "/usr/bin/vortline\n", "/usr/bin/vortline", ""},
      {"other.list", "/usr/bin/vortline\n", "/usr/bin/vortline", ""},
      // A line that only ends like the name, a listed directory, an empty list.
      {"vortline.list", "/usr/bin/my-vortline\n/usr/bin\n", "/usr/bin/vortline", ""},
      {"vortline.list", "", "/usr/bin/vortline", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " asked for " + c.file);
    std::filesystem::remove_all(Info());
    std::filesystem::create_directories(Info());
    List(c.list, c.lines);
    EXPECT_EQ(PackageOwningFile(root_ + c.file, root_), c.owner);
  }
}

TEST_F(PackageOwnerTest, ALinkToThePackagesFileIsTheFile) {
  List("vortline.list", "/usr/bin/vortline\n");
  const std::string link = dir_.File("my-link");
  std::filesystem::create_symlink(program_, link);
  EXPECT_EQ(PackageOwningFile(link, root_), "vortline");
  EXPECT_EQ(InstalledPackageOf(link), "vortline");  // the root is found above the file
}

TEST_F(PackageOwnerTest, WithoutADatabaseNoFileIsAPackages) {
  std::filesystem::remove_all(root_ + "/var");
  EXPECT_EQ(PackageOwningFile(program_, root_), "");
  EXPECT_EQ(InstalledPackageOf(program_), "");
  EXPECT_EQ(InstalledPackageOf(dir_.File("missing")), "");
}

TEST_F(PackageOwnerTest, ASaveIntoThePackagesFileIsRefusedAndWritesNothing) {
  List("vortline.list", "/usr/bin/vortline\n");
  Block block = test::BuiltinCollection();
  block[300] ^= 0xFF;
  LoadedCollection loaded(test::BuiltinCollection());
  const std::string alias = root_ + "/bin/vortline";
  for (const SaveMode mode : {SaveMode::SaveHeader, SaveMode::SaveWhole}) {
    const StoreResult saved = SaveCollection(block, mode, alias, loaded);
    EXPECT_EQ(saved.status, StoreStatus::ProgramFile);
    EXPECT_NE(saved.detail.find(alias + " belongs to the installed package vortline"),
              std::string::npos)
        << saved.detail;
    EXPECT_NE(saved.detail.find("install -m 755 " + alias + " ~/bin/vortline"), std::string::npos)
        << saved.detail;
    EXPECT_EQ(saved.detail.find('\n'), std::string::npos);  // one line
  }
  const std::array<uint8_t, kFontBlockSizeBytes> font{'#', 'F', 'D', 'B'};
  EXPECT_EQ(SaveFontBlock(font, program_).status, StoreStatus::ProgramFile);
  EXPECT_TRUE(test::ReadBytes(program_) == Program());
  size_t files = 0;  // no new file was left beside it
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root_ + "/usr/bin"))
    ++files;
  EXPECT_EQ(files, 2u);

  // The personal copy takes the save.
  const std::string copy = root_ + "/usr/local/bin/vortline";
  ASSERT_TRUE(SaveCollection(block, SaveMode::SaveWhole, copy, loaded).Done());
  EXPECT_EQ(test::ReadBytes(copy)[1000 + 300], block[300]);
}

TEST(PackagedProgramRefusalTest, TheCopyCommandIsOneAShellTakesAsItStands) {
  EXPECT_NE(PackagedProgramRefusal("/usr/bin/vortline", "vortline")
                .find(": mkdir -p ~/bin && install -m 755 /usr/bin/vortline ~/bin/vortline"),
            std::string::npos);
  EXPECT_NE(PackagedProgramRefusal("/opt/my tools/vort'line", "vortline")
                .find("install -m 755 '/opt/my tools/vort'\\''line' ~/bin/'vort'\\''line'"),
            std::string::npos);
}

}  // namespace
}  // namespace vortline::modules
