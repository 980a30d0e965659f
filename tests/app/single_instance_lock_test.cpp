/*
 * Checks that the lock file admits one holder at a time and that its default place is in the
 * user's data folder.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <string>

#include "app/single_instance_lock.h"

namespace vennic {
namespace {

TEST(SingleInstanceLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
  char pattern[] = "/tmp/vennic-lock-XXXXXX";
  std::string folder = g_mkdtemp(pattern);
  std::string path = folder + "/Vennic/.lock";  // the folder is created on demand
  {
    auto first = SingleInstanceLock::acquire(path);
    ASSERT_TRUE(first.ok()) << first.error().message;
    // Both attempts come from this one process, so the lock has to refuse its own process too.
    auto second = SingleInstanceLock::acquire(path);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, 1);
    EXPECT_FALSE(second.error().message.empty());
  }
  // The first holder went with the block above; this one goes with the statement, before the file
  // is deleted.
  EXPECT_TRUE(SingleInstanceLock::acquire(path).ok());
  g_unlink(path.c_str());
  g_rmdir((folder + "/Vennic").c_str());
  g_rmdir(folder.c_str());
}

TEST(SingleInstanceLock, ItLivesBesideTheLibrary) {
  EXPECT_EQ(SingleInstanceLock::defaultPath(),
            std::string(g_get_user_data_dir()) + "/Vennic/.lock");
}

}  // namespace
}  // namespace vennic
