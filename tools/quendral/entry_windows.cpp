#include <windows.h>

#include <string>
#include <vector>

#include "entry.h"
#include "platform/path_conversion.h"

// Windows would hand main() its arguments in the ANSI code page with
// look-alikes put in for characters the page lacks, so a name could come
// out as another file's. The wide arguments are converted here as the
// library converts a host's paths, which refuses such characters.
int wmain(int argc, wchar_t** wideArgv) {
  return quendral::cli::Guarded([&] {
    std::vector<std::string> texts;
    for (int k = 0; k < argc; ++k) {
      const quendral::NarrowPath narrow(wideArgv[k]);
      if (narrow.c_str() == nullptr) {
        return quendral::cli::UsageError("argument " + std::to_string(k) +
                                         " has characters that the system's code page (" +
                                         std::to_string(GetACP()) + ") lacks");
      }
      texts.emplace_back(narrow.c_str());
    }
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(&text[0]);
    argv.push_back(nullptr);
    return quendral::cli::Main(argc, argv.data());
  });
}
