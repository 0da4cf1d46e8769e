// Runs the window tests inside one QApplication, made only when tests run
// (listing them needs no display).
#include <memory>

#include <QApplication>

#include <gtest/gtest.h>

namespace {

int argc = 1;
char name[] = "window_tests";
char* argv[] = {name, nullptr};

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { application_ = std::make_unique<QApplication>(argc, argv); }
  void TearDown() override { application_.reset(); }

 private:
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
