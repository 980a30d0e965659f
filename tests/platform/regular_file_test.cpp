/*
 * Checks that RegularFile::read returns the content of small regular files and reports other
 * things by kind instead of blocking or reading on. One folder is filled with a file at the limit,
 * one a byte over it, a FIFO, a symbolic link and a subfolder, and each is read by name relative
 * to the open folder.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vennic {
namespace {

namespace fs = std::filesystem;

TEST(RegularFile, readsOnlyASmallRegularFileAndNeverBlocks) {
  const fs::path folder = fs::path(VENNIC_TEST_OUTPUT) / "regular-file";
  fs::remove_all(folder);
  fs::create_directories(folder / "folder");
  std::ofstream(folder / "eight") << "12345678";
  std::ofstream(folder / "nine") << "123456789";
  // Nobody ever opens the writing end, so a reader that waited for one would hang the test here.
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  // The target is relative to the folder that holds the link, so it leads to the file "eight"
  // beside it.
  fs::create_symlink("eight", folder / "link");

  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  using Kind = RegularFileError::Kind;
  using Links = RegularFile::Links;
  struct Case {
    const char* name;
    Links links;
    std::optional<Kind> failure;  // none: reads "12345678"
  };
  const Case cases[] = {
      {"eight", Links::refuse, std::nullopt},         // exactly at the limit
      {"nine", Links::follow, Kind::tooLarge},
      {"missing", Links::follow, Kind::missing},
      {"folder/missing/x", Links::follow, Kind::missing},
      {"fifo", Links::follow, Kind::notRegular},      // would block a plain open for ever
      {"folder", Links::follow, Kind::notRegular},
      {"link", Links::follow, std::nullopt},
      {"link", Links::refuse, Kind::notRegular},
  };
  for (const Case& c : cases) {
    // The limit of 8 bytes is inclusive: "eight" is read whole, while "nine" fails and is not cut
    // short.
    auto read = RegularFile::read(dir, c.name, 8, c.links);
    if (c.failure) {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error().kind, *c.failure) << c.name << ": " << read.error().message;
    } else {
      ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().message;
      EXPECT_EQ(*read, "12345678") << c.name;
    }
  }
  close(dir);
  // The form that takes a path needs no folder descriptor, and under a limit of 100 the nine bytes
  // pass.
  EXPECT_EQ(*RegularFile::read((folder / "nine").string(), 100), "123456789");
}

}  // namespace
}  // namespace vennic
