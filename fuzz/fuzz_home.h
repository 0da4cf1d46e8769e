// A scratch home for the fuzz targets: made once per process in memory-backed
// storage when there is some, and removed at exit. Needs nothing but the C++
// library (fuzz targets do not use the test framework).
#ifndef TESSAVIN_FUZZ_FUZZ_HOME_H
#define TESSAVIN_FUZZ_FUZZ_HOME_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tessavin::fuzz {

class FuzzHome {
 public:
  FuzzHome() {
    namespace fs = std::filesystem;
    std::string base =
        fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
    std::string pattern = base + "/tessavin-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~FuzzHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FuzzHome(const FuzzHome&) = delete;
  FuzzHome& operator=(const FuzzHome&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes `bytes` to `path`, creating its folders. When `mustWork`, a
  // failure aborts: a fuzz run that cannot lay out its files tests nothing.
  static void write(const std::string& path, std::string_view bytes, bool mustWork = true) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.good() && mustWork) {
      std::fprintf(stderr, "could not write %s\n", path.c_str());
      std::abort();
    }
  }

 private:
  std::string path_;
};

}  // namespace tessavin::fuzz

#endif
