// Runs the window tests inside one QApplication, made only when tests run
// (listing them needs no display). The toolkit's caches and settings go to
// a throwaway home, never the user's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "testing/temp_home.h"

namespace {

int argc = 1;
char name[] = "window_tests";
char* argv[] = {name, nullptr};

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<tessavin::testing::TempDir>();
    ::setenv("HOME", home_->path().c_str(), 1);
    for (const char* variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      ::unsetenv(variable);
    const std::string runtime = *home_ / "runtime";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // CTest sets the platform; run by hand, the tests need no display either.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    application_.reset();
    home_.reset();
  }

 private:
  std::unique_ptr<tessavin::testing::TempDir> home_;
  std::unique_ptr<QApplication> application_;
};

}  // namespace

#ifdef TESSAVIN_NO_LEAK_CHECKS
// Qt keeps caches and plugin state until the process ends.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int main(int count, char** words) {
  ::testing::InitGoogleTest(&count, words);
  ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
  return RUN_ALL_TESTS();
}
