// quendral: marks, inspects, rescales and converts BMP pictures from the command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "threads.h"
#include "entry.h"
#include "error_stream.h"
#include "interrupt_cleanup.h"
#include "operands.h"


namespace quendral::cli {
namespace {

// The text printed for -h or --help, even after a command. Its exit statuses are kExitOk,
// kExitInputNotLoaded, kExitUsage and kExitOutputNotWritten, plus 128+N for signals. Changing what
// a command does should change this text too.
constexpr const char* kHelp =
    "Usage: quendral mark [-n] IN OUT\n"
    "       quendral mark [-n] [-j N] [-q] IN... DIR\n"
    "       quendral info [--json] FILE\n"
    "       quendral scale [-n] [-j N] IN OUT MODE VALUE\n"
    "       quendral convert [-n] [-j N] [--grey | --palette FILE] [--dither fs|atkinson]\n"
    "                        [--size WxH [--fit contain|cover] [--background COLOR]]\n"
    "                        IN OUT DEPTH\n"
    "       quendral --help | --version\n"
    "\n"
    "Commands:\n"
    "  mark IN OUT     Load the BMP picture IN, set red and green to 0 in two\n"
    "                  triangles at its top corners, and save it as OUT at the\n"
    "                  picture's own bit depth. IN and OUT may be the same file;\n"
    "                  a file is replaced only by a complete picture.\n"
    "  mark IN... DIR  Mark each IN into the directory DIR under its own file\n"
    "                  name. Used when there are more than two operands or the\n"
    "                  last one is a directory. A file that fails is reported in\n"
    "                  one line and the others go on.\n"
    "  info FILE       Show the 16 BMP header fields of FILE and a summary that\n"
    "                  names its kind and which commands read it, without\n"
    "                  reading its pixels.\n"
    "  scale IN OUT MODE VALUE\n"
    "                  Rescale IN by bilinear interpolation and save it as a\n"
    "                  24-bit picture OUT. MODE, a letter in either case or a word:\n"
    "                    P, percent  VALUE percent of both sides\n"
    "                    W, width    width VALUE, height following the aspect ratio\n"
    "                    H, height   height VALUE, width following the aspect ratio\n"
    "                    F, fit      longer side VALUE (H for a square picture)\n"
    "                  VALUE is a whole number and may be negative (sides never\n"
    "                  go below 1 pixel).\n"
    "  convert IN OUT DEPTH\n"
    "                  Save IN as OUT at DEPTH bits per pixel: 1, 4 or 8 with the\n"
    "                  standard colour table (or, with --grey, an even ramp of\n"
    "                  greys from black to white), each pixel taking the nearest\n"
    "                  colour of the table, without dithering; 16 as 5-6-5 bit\n"
    "                  fields; 24; or 32 (alpha as loaded). Works a few rows at a\n"
    "                  time, so pictures of any size take little memory.\n"
    "                  For a small display, in one pass: --size fits the picture\n"
    "                  to the panel, --palette takes it to the panel's colours and\n"
    "                  --dither diffuses the error so that a photo survives.\n"
    "\n"
    "What is read: mark reads what the library's export reads (uncompressed 1, 4,\n"
    "8, 16, 24 and 32 bits, 16-bit bit fields, bottom row first), so that it\n"
    "marks exactly what a host's call would. convert and scale also read what\n"
    "other programs write: 32-bit bit fields (with alpha), top-down rows (from\n"
    "a pipe through a private temporary file), RLE8 and RLE4, OS/2 1.x headers\n"
    "and short OS/2 2.x ones, and 2-bit pictures (read as 4-bit). JPEG or PNG\n"
    "inside a BMP, OS/2 Huffman and RLE24, 64-bit pictures and top-down RLE are\n"
    "refused by name.\n"
    "\n"
    "A '-' as IN or FILE reads standard input, and as OUT writes standard output\n"
    "(straight, not through a temporary file). Pictures are not read from or\n"
    "written to a terminal.\n"
    "\n"
    "Options:\n"
    "  -n, --no-clobber  mark, scale, convert: never replace an existing OUT, not\n"
    "                    even one that appears while the picture is written; say\n"
    "                    so on standard error and leave it untouched.\n"
    "  -j, --jobs N      mark IN... DIR: mark N files at once (default: the\n"
    "                    number of processors; at most 128). scale, convert:\n"
    "                    share the work among N threads, at most as many as\n"
    "                    processors (default: QUENDRAL_THREADS, else the\n"
    "                    number of processors; at most 64); the bytes written\n"
    "                    are the same for any N.\n"
    "  -q, --quiet       mark IN... DIR: no progress line (otherwise shown on a\n"
    "                    terminal while a batch runs for more than a second).\n"
    "  --grey, --gray    convert: the grey table instead of the standard one\n"
    "                    (DEPTH 1, 4 or 8 only).\n"
    "  --palette FILE    convert: the panel's colours, 1 to 256 in the file's\n"
    "                    order: a text file of one colour a line (#RRGGBB, RRGGBB\n"
    "                    or R G B, then an optional name; # lines are comments),\n"
    "                    a GIMP palette, or a 1-, 4- or 8-bit BMP's colour table.\n"
    "                    At DEPTH 1, 4, 8 they are the colour table (entries past\n"
    "                    them repeat the first); at 16, 24, 32 each pixel takes\n"
    "                    the nearest of them. Not together with --grey\n"
    "  --dither M        convert: error diffusion, M fs (Floyd-Steinberg) or\n"
    "                    atkinson, rows bottom first, serpentine; needs DEPTH 1,\n"
    "                    4, 8 or --palette (without it each pixel takes the\n"
    "                    nearest colour).\n"
    "  --size WxH        convert: OUT is exactly W x H: the picture is rescaled\n"
    "                    (bilinear) to fit and centred on the canvas.\n"
    "  --fit M           with --size, contain (default; the whole picture, the\n"
    "                    canvas showing around it) or cover (the canvas filled,\n"
    "                    the picture cropped).\n"
    "  --background C    with --size, the canvas colour #RRGGBB (default white).\n"
    "  --json            info: print one JSON object with the 16 header fields\n"
    "                    and the summary's facts.\n"
    "  -h, --help        Show this help (also after a command) and exit.\n"
    "  -V, --version     Show the version and exit.\n"
    "  --                End of options: what follows are operands.\n"
    "\n"
    "Exit status:\n"
    "  0  done, also when -n left an existing OUT as it was\n"
    "  1  the input could not be loaded (nothing written): it cannot be opened\n"
    "     (also with -n when OUT exists), a read failed, it is not a picture\n"
    "     this command reads, or there was not enough memory; for info, FILE\n"
    "     could not be opened, is not a BMP file or ends inside its headers\n"
    "  2  usage error (found before any file is opened), or a scale VALUE that\n"
    "     makes the picture too large\n"
    "  3  the input loaded but the output could not be written, or the device\n"
    "     would not flush the picture that was to replace OUT (a file already\n"
    "     at OUT is unchanged and nothing is left behind); or the directory of\n"
    "     OUT, or DIR, cannot be written (found before any file is read); or\n"
    "     two inputs of IN... DIR land on one file; or standard output (the\n"
    "     help, info's lines) cannot be written\n"
    "  128+N  ended by signal N (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, SIGALRM,\n"
    "     SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF): temporary files are\n"
    "     removed first. A write past the file size limit is status 3.\n"
    "  For IN... DIR the status is the largest of the files' statuses.\n"
    "\n"
    "A picture that replaces a file is flushed to the device before it takes the\n"
    "old file's place, so a power cut leaves the old picture or the new one.\n"
    "\n"
    "A file that ends before the rows its header claims is still written (the\n"
    "missing rows are white) with a warning line on standard error; status 0.\n"
    "\n"
    "Errors are reported as one line on standard error.\n";

// A lone "-" is two characters short of an option, so it stays an operand naming a standard
// stream. "-5" is an operand; "-x" is an option.
bool IsOption(const std::string& arg) {
  // A leading '-' followed by a digit is a number such as -5, not an option.
  return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

}  // namespace

// Every error line goes to standard error with the program's name before it.
void PrintError(const std::string& message) { WriteErrorLine("quendral: " + message); }

// Returns kExitUsage so that callers can hand the result straight back as the exit status.
int UsageError(const std::string& message) {
  WriteErrorLine("quendral: " + message + " (try 'quendral --help')");
  return kExitUsage;
}

int EmptyOperandError() { return UsageError("an empty operand names no file"); }

namespace {

}  // namespace

namespace {

// Options that take a value, as "--name VALUE" or "--name=VALUE".
struct ValueOption {
  // The option as typed, matched either exactly or followed by "=".
  const char* name;
  // A pointer to a string member of Options, so one loop can fill any of these options.
  std::string Options::*field;
};
// Each entry takes its value in either form. A new value option needs only a string field in
// Options and an entry here. If it is convert-only, it must also be added to PanelOptionsGiven.
constexpr ValueOption kValueOptions[] = {{"--palette", &Options::palette},
                                         {"--dither", &Options::dither},
                                         {"--size", &Options::size},
                                         {"--fit", &Options::fit},
                                         {"--background", &Options::background}};

// Takes a value option at argv[k] (and its value); 1 when it was one, 0
// when not, -1 when its value is missing.
int TakeValueOption(const std::string& arg, int argc, char** argv, int& k, Options& options) {
  for (const ValueOption& option : kValueOptions) {
    const std::string name = option.name;
    // The "=" form is tried first and leaves k where it is. For example, "--fit=cover" sets fit to
    // "cover". The separate form, "--fit cover", moves k past the value.
    if (arg.rfind(name + "=", 0) == 0) {
      options.*option.field = arg.substr(name.size() + 1);
      return 1;
    }
    if (arg != name) continue;
    // The value is missing only when the option is the last argument. Any next argument is taken
    // as the value, even one that starts with "-".
    if (k + 1 == argc) return -1;
    options.*option.field = argv[++k];
    return 1;
  }
  return 0;
}

// Returns -1 when the count is taken, so that parsing goes on, or status 2 from UsageError when it
// is not.
int TakeJobs(const std::string& arg, int argc, char** argv, int& k, Options& options) {
  std::string value;
  if (arg == "-j" || arg == "--jobs") {
    if (k + 1 == argc) return UsageError("option '" + arg + "' needs a number");
    value = argv[++k];
  } else {
    // Only "-jN" and "--jobs=N" reach this point. Skipping 2 or 7 characters leaves the number:
    // "-j8" gives "8" and "--jobs=4" gives "4".
    value = arg.substr(arg[1] == 'j' ? 2 : 7);
  }
  // The message states the bounds that ParseJobCount enforces.
  if (!ParseJobCount(value, options.jobs))
    return UsageError("the number of jobs must be a whole number from 1 to 999999, not '" +
                      value + "'");
  // Records that -j was given at all, apart from its value.
  options.jobsGiven = true;
  return -1;
}

// One option at argv[k]: -1 to go on, else the exit status.
int TakeOption(const std::string& arg, int argc, char** argv, int& k, Options& options) {
  // Help and version end the program at once, wherever they appear. FinishStandardOutput turns a
  // failed write to standard output into status 3.
  if (arg == "-h" || arg == "--help") {
    std::fputs(kHelp, stdout);
    return FinishStandardOutput(kExitOk);
  }
  if (arg == "-V" || arg == "--version") {
    std::printf("quendral %s\n", QUENDRAL_VERSION);
    return FinishStandardOutput(kExitOk);
  }
  if (arg == "-n" || arg == "--no-clobber") {
    options.noClobber = true;
  } else if (arg == "-q" || arg == "--quiet") {
    options.quiet = true;
  } else if (arg == "--grey" || arg == "--gray") {
    options.grey = true;
  } else if (arg == "--json") {
    options.json = true;
  } else if (arg == "-j" || arg == "--jobs" || arg.rfind("--jobs=", 0) == 0 ||
             (arg.rfind("-j", 0) == 0 && arg[2] >= '0' && arg[2] <= '9')) {
    return TakeJobs(arg, argc, argv, k, options);
  } else {
    const int taken = TakeValueOption(arg, argc, argv, k, options);
    // A missing value and an unmatched option are both usage errors, status 2.
    if (taken < 0) return UsageError("option '" + arg + "' needs a value");
    if (taken == 0) return UsageError("unknown option '" + arg + "'");
  }
  return -1;
}

// An option counts as given only when its value is non-empty.
bool PanelOptionsGiven(const Options& options) {
  return !options.palette.empty() || !options.dither.empty() || !options.size.empty() ||
         !options.fit.empty() || !options.background.empty();
}

}  // namespace

// Options and operands may be mixed in any order. The first non-option word is the command and the
// rest are operands. After "--", every argument is an operand, the command included.
int Main(int argc, char** argv) {
  std::string command;
  Arguments operands;
  Options options;
  bool optionsEnded = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    // A non-option argument is taken as the command or an operand.
    if (optionsEnded || !IsOption(arg)) {
      if (command.empty()) {
        command = arg;
      } else {
        operands.push_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // `k` may move past an option's value inside TakeOption.
    const int status = TakeOption(arg, argc, argv, k, options);
    // TakeOption returns -1 to go on; any other value is the final exit status.
    if (status >= 0) return status;
  }
  // These checks use only the arguments, so usage errors are found before any file is opened.
  if (command.empty()) return UsageError("no command given");
  if (options.grey && command != "convert") return UsageError("--grey applies to convert only");
  if (PanelOptionsGiven(options) && command != "convert")
    return UsageError("--palette, --dither, --size, --fit and --background apply to convert only");
  // info is dispatched before the interrupt handler is installed, so it runs without it.
  if (command == "info") return RunInfo(operands, options);
  if (command != "mark" && command != "scale" && command != "convert")
    return UsageError("unknown command '" + command + "'");
  // Only mark, scale and convert reach this point, and the cleanup handler is installed before any
  // of them runs.
  RemoveTemporaryFilesOnInterrupt();
  if (command == "mark") return RunMark(operands, options);
  return command == "scale" ? RunScale(operands, options) : RunConvert(operands, options);
}

}  // namespace quendral::cli
