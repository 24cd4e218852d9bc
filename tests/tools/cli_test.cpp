// The quendral command run as a user runs it: every exit code, the message
// behind it, and the files it leaves.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ops/mark_triangles.h"
#include "image/bitmap_image.h"
#include "support/bmp_bytes.h"
#include "support/bmp_kinds.h"
#include "support/scratch_dir.h"

namespace quendral {
namespace {

using test::BmpFields;
using test::Bytes;
using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

// Filled by Run; a run that never starts, or a program ended by a signal, keeps exitCode at -1,
// which fails any expected status.
struct Outcome {
  int exitCode = -1;
  std::string out, err;
  // Taken from wait4's ru_maxrss, which Linux gives in kilobytes; 0 when no child was waited for.
  long peakKb = 0;  // the program's peak resident memory
};

// Reads a file whole as raw bytes in a string, so it also serves to compare pictures byte for
// byte.
std::string ReadText(const std::string& path) {
  const Bytes bytes = test::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The program, behind the emulator that a cross build runs its programs
// with (given as words separated by '|').
Args ProgramCommand() {
  // Splits QUENDRAL_PROGRAM_LAUNCHER at each '|' and puts the program after the words: "a|-b"
  // gives a, -b, then the program, and an empty launcher gives the program alone.
  Args words;
  const std::string launcher = QUENDRAL_PROGRAM_LAUNCHER;
  for (std::size_t start = 0; !launcher.empty();) {
    const std::size_t bar = launcher.find('|', start);
    // When no bar is left, find gives npos and substr takes the rest of the string.
    words.push_back(launcher.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  words.push_back(QUENDRAL_PROGRAM_PATH);
  return words;
}

// What the program's standard input is, and whether a terminal stands in
// for its standard input or output.
struct Streams {
  const Bytes* input = nullptr;  // fed through a pipe, which cannot be rewound
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  const char* outputPath = nullptr;  // standard output goes to this file instead
  int userId = -1;                   // run as this user (and group of the same number)
  bool nonBlockingInput = false;     // the input pipe is non-blocking ...
  std::size_t pauseAt = 0;           // ... and empty for a moment after this many bytes
};

// Runs the program with `args` in `workDir`, capturing its output.
Outcome Run(const Args& args, const std::string& workDir, const Streams& streams = {}) {
  // Standard output and error go to files in a scratch directory of their own, so the working
  // directory gains nothing from the capture and ExpectFailure can compare its entries.
  test::ScratchDir capture;
  const std::string outPath = capture.File("stdout");
  const std::string errPath = capture.File("stderr");
  Args command = ProgramCommand();
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // execvp takes non-const pointers; the strings stay alive in command until the call.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int inputPipe[2] = {-1, -1};
  // An early return gives a default Outcome, whose exitCode of -1 fails any expected status.
  if (streams.input != nullptr && pipe(inputPipe) != 0) return {};
  // Set before the fork, the flag belongs to the read end the child inherits; nonBlockingInput
  // without input finds no pipe here and returns early.
  if (streams.nonBlockingInput && fcntl(inputPipe[0], F_SETFL, O_NONBLOCK) != 0) return {};
  int terminal = -1;
  if (streams.inputIsTerminal || streams.outputIsTerminal) {
    // The child opens the terminal's other side by ptsname, which needs grantpt and unlockpt to
    // have succeeded first.
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // Without a pipe or terminal the program reads /dev/null, an empty input, and never waits on
    // the test's own standard input.
    int in = open("/dev/null", O_RDONLY);
    // outputPath is opened without O_CREAT, so it must already exist, as /dev/null and /dev/full
    // do.
    int out = streams.outputPath != nullptr ? open(streams.outputPath, O_WRONLY)
                                            : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pipe replaces /dev/null, and the terminal side, opened next, replaces either.
    if (streams.input != nullptr) in = inputPipe[0];
    if (terminal >= 0) {
      const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
      if (streams.inputIsTerminal) in = side;
      if (streams.outputIsTerminal) out = side;
    }
    // A setup failure ends the child with 126 and a failed exec with 127, statuses no test
    // expects, so the run fails visibly.
    if (in < 0 || out < 0 || err < 0 || chdir(workDir.c_str()) != 0 || dup2(in, 0) < 0 ||
        dup2(out, 1) < 0 || dup2(err, 2) < 0)
      _exit(126);
    // The child's copy of the write end is closed, or the program would hold a writer itself and
    // never see the end of its input.
    if (inputPipe[1] >= 0) close(inputPipe[1]);
    // The group is changed first, because once the user is no longer root setgid would be refused.
    if (streams.userId >= 0 && (setgid(static_cast<gid_t>(streams.userId)) != 0 ||
                                setuid(static_cast<uid_t>(streams.userId)) != 0))
      _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes its read end so only the program holds one; once the program exits or closes
  // its input, further writes fail instead of blocking.
  if (streams.input != nullptr) {
    close(inputPipe[0]);
    // A program that stops reading early closes the pipe; that is no fault here.
    signal(SIGPIPE, SIG_IGN);
    // The whole input is fed before waiting, since a pipe holds only so much and a program still
    // reading would never exit.
    const Bytes& bytes = *streams.input;
    for (std::size_t at = 0; at < bytes.size();) {
      // Writes up to pauseAt first and then the rest; pauseAt 0 means one stretch. With 198 bytes
      // and pauseAt 99, bytes 0-98 go, the feed sleeps 0.2 s, then 99-197 go; a short write loops
      // with the same end.
      const std::size_t end = at < streams.pauseAt ? streams.pauseAt : bytes.size();
      const ssize_t wrote = write(inputPipe[1], bytes.data() + at, end - at);
      // A failed write, such as EPIPE once the program stopped reading, ends the feed.
      if (wrote <= 0) break;
      at += static_cast<std::size_t>(wrote);
      if (at == streams.pauseAt) usleep(200000);
    }
    // Closing the write end is what gives the program the end of its input.
    close(inputPipe[1]);
  }
  Outcome outcome;
  int status = 0;
  rusage usage{};
  // Only a normal exit sets exitCode; when fork failed, usage stays zeroed and peakKb is 0.
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status))
    outcome.exitCode = WEXITSTATUS(status);
  outcome.peakKb = usage.ru_maxrss;
  // The terminal stays open until the program has ended.
  if (terminal >= 0) close(terminal);
  // Read after the wait, the capture files hold everything the program wrote.
  outcome.out = ReadText(outPath);
  outcome.err = ReadText(errPath);
  return outcome;
}

// Builds a shell-like command line for failure messages only; quotes inside an argument are not
// escaped.
std::string Joined(const Args& args) {
  std::string text = "quendral";
  for (const std::string& a : args) text += " '" + a + "'";
  return text;
}

// Each test gets a fresh dir_ as the program's working directory, so operands are names relative
// to it.
class Cli : public ::testing::Test {
 protected:
  // Every test starts with in.bmp, an 8 x 6 picture at 24 bits from seed 8.
  void SetUp() override { PutRandom24("in.bmp", 8, 6, 8); }
  // A 24-bit picture of random pixels.
  void PutRandom24(const std::string& name, int width, int height, std::uint32_t seed) {
    BmpFields fields;
    fields.biWidth = width;
    fields.biHeight = height;
    test::TestRandom random(seed);
    // A row of 8 pixels at 24 bits stores 24 bytes, so the data are 144 bytes and in.bmp is 198
    // bytes with its 54 bytes of headers, the size InfoJsonHoldsTheFieldsAndTheSummary expects.
    Bytes pixels(test::StoredRowBytes(width, 24) * static_cast<std::size_t>(height));
    for (std::uint8_t& b : pixels) b = random.Byte();
    Put(name, test::BuildBmp(fields, {}, {}, pixels));
  }
  void Put(const std::string& name, const Bytes& bytes) {
    test::WriteFileBytes(dir_.File(name), bytes);
  }
  Outcome Run(const Args& args, const Streams& streams = {}) {
    return quendral::Run(args, dir_.path(), streams);
  }
  std::string Text(const std::string& name) { return ReadText(dir_.File(name)); }

  // One run that must fail with `exitCode`, one line on stderr holding
  // `message`, nothing on stdout and no new file.
  void ExpectFailure(const Args& args, int exitCode, const std::string& message,
                     const Streams& streams = {}) {
    // Entries are taken before the run, so a failing run that left a temporary or partial file
    // shows as a changed listing.
    const Names before = dir_.Entries();
    const Outcome o = Run(args, streams);
    EXPECT_EQ(o.exitCode, exitCode) << Joined(args) << "\n" << o.err;
    EXPECT_NE(o.err.find(message), std::string::npos) << Joined(args) << ": stderr was " << o.err;
    // The message must be the whole of stderr: one line, starting with the program's prefix, with
    // nothing on stdout.
    EXPECT_EQ(o.err.rfind("quendral: ", 0), 0u) << Joined(args) << ": " << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << Joined(args) << ": " << o.err;
    EXPECT_EQ(o.out, "") << Joined(args);
    EXPECT_EQ(dir_.Entries(), before) << Joined(args);
  }

  test::ScratchDir dir_;
};

// The expected picture comes from MarkTriangles applied to the loaded input in the test itself, so
// the command must match the library's own operation pixel for pixel.
TEST_F(Cli, MarkWritesTheMarkedPicture) {
  const Outcome o = Run({"mark", "in.bmp", "out.bmp"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  BitmapImage expected, written;
  ASSERT_TRUE(expected.Load(dir_.File("in.bmp").c_str()));
  MarkTriangles(expected);
  ASSERT_TRUE(written.Load(dir_.File("out.bmp").c_str()));
  ASSERT_EQ(written.Width(), 8);
  ASSERT_EQ(written.Height(), 6);
  EXPECT_EQ(written.Depth(), 24);
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(written.At(i, j), expected.At(i, j)) << i << "," << j;
  // Pixel (0, 0) must have red 0 whatever the random input held there.
  EXPECT_EQ(written.At(0, 0).red, 0);
}

TEST_F(Cli, MarkExplainsWhatWentWrong) {
  // rle.bmp claims RLE8 compression; text.bmp is 60 bytes of 'x', longer than 54 bytes of headers,
  // so it fails on its content rather than its length.
  BmpFields rle;
  rle.biBitCount = 8;
  rle.biCompression = 1;
  Put("rle.bmp", test::BuildBmp(rle, {}, {}, Bytes(8, 0)));
  Put("text.bmp", Bytes(60, 'x'));
  // The oldest header: 12 bytes of 16-bit sizes, here 4 x 4 and 1 x 1 at 24 bits.
  for (const int side : {4, 1}) {
    Bytes os2 = {'B', 'M'};
    test::Put32(os2, 0);
    test::Put32(os2, 0);
    test::Put32(os2, 26);
    test::Put32(os2, 12);
    for (const int v : {side, side, 1, 24}) test::Put16(os2, static_cast<std::uint32_t>(v));
    // The 1 x 1 file ends at byte 30, well before byte 54, and must still be named as OS/2 1.x
    // rather than as cut short.
    os2.resize(os2.size() + static_cast<std::size_t>(side) * test::StoredRowBytes(side, 24), 0x40);
    Put("os2-" + std::to_string(side) + ".bmp", os2);
  }
  // sub is a directory, for the case that tries to read one.
  ASSERT_EQ(mkdir(dir_.File("sub").c_str(), 0700), 0);
  struct Case {
    Args args;
    int exitCode;
    std::string message;
  };
  // Reading problems exit 1 and writing problems 3; with both a missing input and a missing output
  // directory the status is 3, so the output directory is judged before the input is read. The "-"
  // case reads the empty /dev/null that Run gives by default.
  const Case cases[] = {
      {{"mark", "missing.bmp", "out.bmp"}, 1, "cannot read missing.bmp: No such file or directory"},
      {{"mark", "text.bmp", "out.bmp"}, 1, "text.bmp: not a BMP file"},
      {{"mark", "rle.bmp", "out.bmp"}, 1, "an RLE8 BMP is read by convert and scale, not by mark"},
      {{"mark", "os2-4.bmp", "out.bmp"}, 1, "an OS/2 1.x BMP (at 1, 4, 8 or 24 bits) is read by convert and scale, not by mark"},
      {{"mark", "os2-1.bmp", "out.bmp"}, 1, "an OS/2 1.x BMP (at 1, 4, 8 or 24 bits) is read by convert and scale, not by mark"},
      {{"mark", "sub", "out.bmp"}, 1, "cannot read sub: Is a directory"},
      {{"mark", "in.bmp", "out/x.bmp"}, 3, "cannot write out/x.bmp: directory out: No such file"},
      {{"mark", "in.bmp", "in.bmp/x.bmp"}, 3, "directory in.bmp: Not a directory"},
      {{"mark", "missing.bmp", "out/x.bmp"}, 3, "directory out: No such file"},
      {{"mark", "-", "-"}, 1, "cannot read standard input: the file ends inside the BMP headers"},
  };
  for (const Case& c : cases) ExpectFailure(c.args, c.exitCode, c.message);
}

TEST_F(Cli, UsageErrorsExitWith2AndPointToHelp) {
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"mark"}, "mark takes IN OUT, or IN... DIR"},
      {{"mark", "in.bmp"}, "mark takes IN OUT, or IN... DIR"},
      {{"mark", "in.bmp", "a.bmp", "-"}, "the last operand must be a directory"},
      {{"mark", "in.bmp", "-", "sub"}, "standard input ('-') cannot be one of several"},
      {{"mark", "in.bmp", "sub/../in.bmp", "sub"}, "would both be written as sub/in.bmp"},
      {{"mark", "--json", "in.bmp", "out.bmp"}, "--json applies to info only"},
      {{"info", "-n", "in.bmp"}, "do not apply to info"},
      {{"scale", "-q", "in.bmp", "out.bmp", "P", "5"}, "-q applies to mark only"},
      {{"-j", "0", "mark", "in.bmp", "out.bmp"}, "number of jobs must be a whole number"},
      {{"--jobs=x", "mark", "in.bmp", "out.bmp"}, "not 'x'"},
      {{"mark", "in.bmp", "sub", "-j"}, "option '-j' needs a number"},
      {{"-json"}, "unknown option '-json'"},
      {{"info"}, "info takes one operand"},
      {{"info", "in.bmp", "in.bmp"}, "info takes one operand"},
      {{"scale", "in.bmp", "out.bmp", "P"}, "scale takes four operands"},
      {{"scale", "in.bmp", "out.bmp", "P", "5", "6"}, "scale takes four operands"},
      // The operands are judged before any file is opened.
      {{"scale", "missing.bmp", "o", "X", "50"},
       "unknown scale mode 'X': use P, W, H or F (either case), or percent, width, height or fit"},
      {{"scale", "in.bmp", "out.bmp", "Wrong", "50"}, "unknown scale mode 'Wrong'"},
      {{"scale", "in.bmp", "out.bmp", "", "50"}, "unknown scale mode ''"},
      {{"scale", "in.bmp", "out.bmp", "P", "abc"}, "VALUE must be a whole number, not 'abc'"},
      {{"scale", "in.bmp", "out.bmp", "P", "5x"}, "VALUE must be a whole number"},
      {{"scale", "in.bmp", "out.bmp", "P", "1.5"}, "VALUE must be a whole number"},
      {{"scale", "in.bmp", "out.bmp", "P", ""}, "VALUE must be a whole number"},
      {{"scale", "missing.bmp", "out.bmp", "P", "99999999999"}, "VALUE 99999999999 is out of range"},
      {{"scale", "in.bmp", "out.bmp", "P", "-2147483649"}, "is out of range"},
      {{"convert", "in.bmp", "out.bmp"}, "convert takes three operands: IN OUT DEPTH"},
      {{"convert", "missing.bmp", "o", "12"}, "unknown DEPTH '12': use 1, 4, 8, 16, 24 or 32"},
      {{"convert", "in.bmp", "out.bmp", "08"}, "unknown DEPTH '08'"},
      {{"convert", "in.bmp", "out.bmp", "-8"}, "unknown DEPTH '-8'"},
      {{"convert", "--grey", "missing.bmp", "o", "16"}, "--grey applies to DEPTH 1, 4 and 8 only"},
      {{"convert", "-q", "in.bmp", "out.bmp", "8"}, "-q applies to mark only"},
      {{"convert", "-j", "0", "in.bmp", "out.bmp", "8"}, "number of jobs must be a whole number"},
      {{"--grey", "mark", "in.bmp", "out.bmp"}, "--grey applies to convert only"},
      {{"frobnicate", "in.bmp"}, "unknown command 'frobnicate'"},
      {{"-"}, "unknown command '-'"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"mark", "-x", "in.bmp", "out.bmp"}, "unknown option '-x'"},
      {{"mark", "-in.bmp", "out.bmp"}, "unknown option '-in.bmp'"},
      {{"--", "--help"}, "unknown command '--help'"},
      {{"mark", "in.bmp", "a.bmp", ""}, "an empty operand names no file"},
      {{"mark", "", "out.bmp"}, "an empty operand names no file"},
      {{"info", ""}, "an empty operand names no file"},
      {{"scale", "in.bmp", "", "P", "5"}, "an empty operand names no file"},
  };
  // sub is made before any run, since the cases that name sub as DIR need it to exist.
  ASSERT_EQ(mkdir(dir_.File("sub").c_str(), 0700), 0);
  // Each usage error runs twice, once for its own message and once for the pointer to --help,
  // which must sit in the same single line.
  for (const Case& c : cases) {
    ExpectFailure(c.args, 2, c.message);
    ExpectFailure(c.args, 2, "(try 'quendral --help')");
  }
  // No picture is read from or written to a terminal.
  Streams terminalIn, terminalOut;
  // Only one stream is a terminal in each run, so each refusal is tied to the side that is one.
  terminalIn.inputIsTerminal = true;
  terminalOut.outputIsTerminal = true;
  ExpectFailure({"mark", "-", "out.bmp"}, 2, "will not read a picture from a terminal", terminalIn);
  ExpectFailure({"scale", "in.bmp", "-", "P", "5"}, 2, "will not write a picture to a terminal",
                terminalOut);
  ExpectFailure({"convert", "in.bmp", "-", "4"}, 2, "will not write a picture to a terminal",
                terminalOut);
}

// Each of the three ways to ask for help must list every command, --grey, --version and exit
// statuses 0 to 3, each status at the start of an indented line.
TEST_F(Cli, HelpNamesEveryCommandAndExitCode) {
  for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"mark", "--help"}}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.exitCode, 0) << Joined(args);
    EXPECT_EQ(o.err, "") << Joined(args);
    for (const char* text :
         {"Usage: quendral mark", "mark IN OUT", "mark IN... DIR", "info FILE",
          "scale IN OUT MODE VALUE", "convert IN OUT DEPTH", "--grey", "--version", "Exit status", "\n  0  ", "\n  1  ", "\n  2  ",
          "\n  3  "})
      EXPECT_NE(o.out.find(text), std::string::npos) << Joined(args) << " lacks '" << text << "'";
  }
}

// The manual page tells what --help tells: every option and command.
TEST_F(Cli, TheManualPageNamesWhatTheHelpNames) {
  // QUENDRAL_MANUAL_PAGE names the troff source; the font escapes \fI, \fB, \fP and \fR, three
  // characters each, are removed and \- becomes -, so words in the page read as in the help.
  std::string manual = ReadText(QUENDRAL_MANUAL_PAGE);
  for (const char* markup : {"\\fI", "\\fB", "\\fP", "\\fR"})
    for (std::size_t at; (at = manual.find(markup)) != std::string::npos;) manual.erase(at, 3);
  for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;) manual.replace(at, 2, "-");
  const std::string help = Run({"--help"}).out;
  std::vector<std::string> words;
  // Splits the help at spaces, newlines, commas, parentheses, brackets, bars and quotes and keeps
  // each word that starts with '-' and is longer than one character: every option, but not a lone
  // - for standard input.
  for (std::size_t at = 0; (at = help.find_first_not_of(" \n,()[]|'", at)) != std::string::npos;) {
    const std::size_t end = help.find_first_of(" \n,()[]|'", at);
    if (help[at] == '-' && end - at > 1) words.push_back(help.substr(at, end - at));
    at = end;
  }
  // Commands and scale modes are added by hand, since they do not start with '-'.
  for (const char* word : {"mark IN OUT", "mark IN... DIR", "info FILE", "scale IN OUT MODE VALUE",
                           "percent", "width", "height", "fit", "convert IN OUT DEPTH"})
    words.push_back(word);
  // At least 14 words must be found, so a help text that could not be split fails here instead of
  // passing with nothing checked.
  EXPECT_GE(words.size(), 14u);
  for (const std::string& word : words)
    EXPECT_NE(manual.find(word), std::string::npos) << "the manual page lacks '" << word << "'";
  // The version line starts with "quendral " (9 characters); the five characters after it must
  // follow "quendral " somewhere in the page.
  EXPECT_NE(manual.find("quendral " + Run({"--version"}).out.substr(9, 5)), std::string::npos);
}

// Both spellings print one line that starts with the program name and holds a digit.
TEST_F(Cli, VersionIsOneLine) {
  for (const Args& args : {Args{"--version"}, Args{"-V"}}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out.rfind("quendral ", 0), 0u) << o.out;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
    EXPECT_NE(o.out.find_first_of("0123456789"), std::string::npos) << o.out;
  }
}

TEST_F(Cli, InfoListsTheSixteenFieldsAndASummary) {
  // Fields not set here keep their BmpFields defaults, which the expected text shows (biSize 40,
  // planes 1, biYPelsPerMeter 2835). The 16 entries put the data at 54 + 64 = 118, and two rows of
  // 3 pixels at 8 bits store 4 bytes each, so bfSize is 118 + 8 = 126.
  BmpFields fields;
  fields.bfReserved1 = 7;
  fields.bfOffBits = 54 + 16 * 4;
  fields.biWidth = 3;
  fields.biHeight = -2;
  fields.biBitCount = 8;
  fields.biSizeImage = 16;
  fields.biXPelsPerMeter = -1;
  fields.biClrUsed = 16;
  fields.biClrImportant = 3;
  Put("table.bmp", test::BuildBmp(fields, {}, std::vector<ColorQuad>(16), Bytes(8, 0)));
  // The negative height is shown as given and named top-down in the summary.
  const Outcome o = Run({"info", "table.bmp"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "bfType 0x4D42 (BM)\n"
            "bfSize 126\n"
            "bfReserved1 7\n"
            "bfReserved2 0\n"
            "bfOffBits 118\n"
            "biSize 40\n"
            "biWidth 3\n"
            "biHeight -2\n"
            "biPlanes 1\n"
            "biBitCount 8\n"
            "biCompression 0\n"
            "biSizeImage 16\n"
            "biXPelsPerMeter -1\n"
            "biYPelsPerMeter 2835\n"
            "biClrUsed 16\n"
            "biClrImportant 3\n"
            "summary: 3 x -2 pixels, 8 bits per pixel, compression 0 (none), "
            "16 colour-table entries; top-down\n"
            "read by: convert, scale\n");
  // Each kind that only convert and scale read is named, in text and JSON,
  // with its table counted as they read it.
  struct Named {
    std::size_t pair;
    const char* entries;
    const char* kind;
  };
  const Named named[] = {{6, "0", "bit fields 8-8-8"}, {7, "0", "bit fields 8-8-8-8"},
                         {11, "256", "RLE8"},          {12, "16", "RLE4"},
                         {13, "2", "OS/2 1.x"},        {17, "4", "2-bit"}};
  // Pairs of 4 x 2 pictures from seed 3; the indices rely on MakeKindPairs's fixed order, and the
  // counts are the tables those kinds carry: 256 and 16 for RLE8 and RLE4, 2 for the 1-bit OS/2
  // file, 4 for the 2-bit file and none for bit fields.
  const std::vector<test::KindPair> pairs = test::MakeKindPairs(3, 4, 2);
  for (const Named& n : named) {
    // Each kind overwrites kind.bmp, and the text summary and the JSON kind field must both name
    // it.
    Put("kind.bmp", pairs[n.pair].kind);
    const Outcome text = Run({"info", "kind.bmp"});
    EXPECT_NE(text.out.find(std::string(", ") + n.entries + " colour-table entries; " + n.kind +
                            "\nread by: convert, scale\n"),
              std::string::npos) << text.out;
    const Outcome json = Run({"info", "--json", "kind.bmp"});
    EXPECT_NE(json.out.find(std::string("\"kind\": \"") + n.kind + "\""), std::string::npos) << json.out;
  }
}

TEST_F(Cli, InfoShowsWhatStandsInAnyFileAndFailsWhenItIsNoBmp) {
  // The first two bytes, 'n' and 'o', read as a little-endian bfType give 0x6F6E, shown with its
  // characters; a file that is no BMP exits 1 with the reason in the summary on stdout and nothing
  // on stderr.
  Put("text.txt", Bytes{'n', 'o', ' ', 't', 'e', 'x', 't'});
  const Outcome text = Run({"info", "text.txt"});
  EXPECT_EQ(text.exitCode, 1) << text.err;
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(text.out.rfind("bfType 0x6F6E (no)\n", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("; not a BMP file; the file ends inside the headers"), std::string::npos)
      << text.out;
  // info reports "cannot open" where the picture jobs say "cannot read".
  ExpectFailure({"info", "missing.bmp"}, 1, "cannot open missing.bmp: No such file or directory");
  ASSERT_EQ(mkdir(dir_.File("sub").c_str(), 0700), 0);
  ExpectFailure({"info", "sub"}, 1, "cannot open sub: Is a directory");
}

// A picture of over 2^20 pixels, so that colour matching is shared too.
TEST_F(Cli, PictureJobsWriteTheSameBytesOnAnyNumberOfThreads) {
  // 1100 x 960 is 1,056,000 pixels, just over 2^20 = 1,048,576.
  PutRandom24("big.bmp", 1100, 960, 29);
  const Args jobs[] = {{"scale", "big.bmp", "out.bmp", "P", "130"},
                       {"scale", "big.bmp", "out.bmp", "P", "20"},
                       {"convert", "big.bmp", "out.bmp", "8"},
                       {"convert", "--grey", "big.bmp", "out.bmp", "4"},
                       {"convert", "big.bmp", "out.bmp", "1"},
                       {"convert", "--dither", "fs", "big.bmp", "out.bmp", "8"}};
  // Every job must give the same bytes with 1, 2, 3 and 8 threads, and again with
  // QUENDRAL_THREADS=5 and no -j.
  for (const Args& job : jobs) {
    std::string first;
    for (const char* threads : {"1", "2", "3", "8"}) {
      Args args = job;
      // -j goes right after the command word, before any option the job already has.
      args.insert(args.begin() + 1, {"-j", threads});
      // The old output is removed so each comparison reads the file this run wrote.
      std::remove(dir_.File("out.bmp").c_str());
      ASSERT_EQ(Run(args).exitCode, 0) << Joined(args);
      const std::string bytes = Text("out.bmp");
      if (first.empty()) first = bytes;
      EXPECT_TRUE(bytes == first) << Joined(args);
    }
    // setenv changes the test's own environment, which the forked program inherits; it is unset
    // again so later runs are not affected.
    setenv("QUENDRAL_THREADS", "5", 1);
    std::remove(dir_.File("out.bmp").c_str());
    EXPECT_EQ(Run(job).exitCode, 0) << Joined(job);
    EXPECT_TRUE(Text("out.bmp") == first) << Joined(job) << " with QUENDRAL_THREADS=5";
    unsetenv("QUENDRAL_THREADS");
  }
  // A value that is not a whole number is a usage error, status 2.
  setenv("QUENDRAL_THREADS", "many", 1);
  ExpectFailure({"scale", "big.bmp", "out.bmp", "P", "50"}, 2, "QUENDRAL_THREADS must be a whole number");
  unsetenv("QUENDRAL_THREADS");
}

TEST_F(Cli, ScaleResizesAndSavesAt24Bits) {
  struct Case {
    Args args;
    int width, height;
  };
  // in.bmp is 8 x 6: P 50 halves both sides, a width of 4 or a height of 3 keeps the ratio, H 12
  // and fit 16 give 16 x 12, and P -5 still gives 1 x 1; modes match in any case and as full
  // words.
  const Case cases[] = {
      {{"scale", "in.bmp", "out.bmp", "P", "50"}, 4, 3},
      {{"scale", "in.bmp", "out.bmp", "w", "4"}, 4, 3},
      {{"scale", "in.bmp", "out.bmp", "H", "12"}, 16, 12},
      {{"scale", "in.bmp", "out.bmp", "P", "-5"}, 1, 1},  // a negative value, not an option
      {{"scale", "in.bmp", "out.bmp", "Percent", "50"}, 4, 3},
      {{"scale", "in.bmp", "out.bmp", "fit", "16"}, 16, 12},
      {{"scale", "in.bmp", "out.bmp", "HEIGHT", "3"}, 4, 3},
      {{"scale", "--", "in.bmp", "out.bmp", "P", "-5"}, 1, 1},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.exitCode, 0) << Joined(c.args) << "\n" << o.err;
    EXPECT_EQ(o.out, "");
    BitmapImage scaled;
    ASSERT_TRUE(scaled.Load(dir_.File("out.bmp").c_str())) << Joined(c.args);
    EXPECT_EQ(scaled.Width(), c.width) << Joined(c.args);
    EXPECT_EQ(scaled.Height(), c.height) << Joined(c.args);
    EXPECT_EQ(scaled.Depth(), 24) << Joined(c.args);
    // The output is removed so the next case cannot load this one's file.
    ASSERT_EQ(unlink(dir_.File("out.bmp").c_str()), 0);
  }
}

// The command gives what the library's own composition gives: Load,
// SetDepth, FillGrayPalette with --grey, Save; through files and pipes.
TEST_F(Cli, ConvertSavesWhatTheLibraryComposes) {
  const struct {
    Args options;
    int depth;
  } kCases[] = {{{}, 1}, {{}, 4}, {{}, 8}, {{}, 16}, {{}, 24}, {{}, 32},
                {{"--grey"}, 1}, {{"--gray"}, 4}, {{"--grey"}, 8}};
  // The bytes of in.bmp, fed through a pipe in the second run of each case.
  const Bytes input = test::ReadFileBytes(dir_.File("in.bmp"));
  for (const auto& c : kCases) {
    BitmapImage image;
    ASSERT_TRUE(image.Load(dir_.File("in.bmp").c_str()));
    // The expected file is what the library gives for the same steps; every option in these cases
    // spells grey, so any option means FillGrayPalette.
    image.SetDepth(c.depth);
    if (!c.options.empty()) image.FillGrayPalette();
    ASSERT_TRUE(image.Save(dir_.File("expected.bmp").c_str()));
    Args args = c.options;
    for (const char* word : {"convert", "in.bmp", "out.bmp"}) args.push_back(word);
    args.push_back(std::to_string(c.depth));
    const Outcome file = Run(args);
    EXPECT_EQ(file.exitCode, 0) << Joined(args) << "\n" << file.err;
    EXPECT_EQ(Text("out.bmp"), Text("expected.bmp")) << Joined(args);
    // IN and OUT are the third and second words from the end; both become "-", and the piped
    // stdout must equal the expected file.
    args[args.size() - 3] = "-", args[args.size() - 2] = "-";
    Streams pipe;
    pipe.input = &input;
    const Outcome piped = Run(args, pipe);
    EXPECT_EQ(piped.exitCode, 0) << Joined(args) << "\n" << piped.err;
    EXPECT_EQ(piped.out, Text("expected.bmp")) << Joined(args);
  }
  ExpectFailure({"convert", "missing.bmp", "out.bmp", "8"}, 1, "cannot read missing.bmp");
  ExpectFailure({"convert", "in.bmp", "no/out.bmp", "8"}, 3, "cannot write no/out.bmp");
  // expected.bmp exists after the loop, so -n keeps it, exits 0 and reports it on stderr.
  const Outcome kept = Run({"convert", "-n", "in.bmp", "expected.bmp", "4"});
  EXPECT_EQ(kept.exitCode, 0);
  EXPECT_NE(kept.err.find("exists; not replaced"), std::string::npos) << kept.err;
}

TEST_F(Cli, ScaleFailuresHaveTheirOwnExitCodes) {
  struct Case {
    Args args;
    int exitCode;
    std::string message;
  };
  // Input problems give 1 and output problems 3; a scale too large to make is a usage error, 2.
  const Case cases[] = {
      {{"scale", "in.bmp", "out.bmp", "P", "1000000"}, 2, "too large"},
      {{"scale", "missing.bmp", "out.bmp", "P", "50"}, 1, "cannot read missing.bmp: No such file"},
      {{"scale", "in.bmp", "out/x.bmp", "P", "50"}, 3, "cannot write out/x.bmp: directory out"},
  };
  for (const Case& c : cases) ExpectFailure(c.args, c.exitCode, c.message);
}

TEST_F(Cli, DoubleDashEndsTheOptions) {
  // -in.bmp is a copy of in.bmp whose name would otherwise read as an option.
  Put("-in.bmp", test::ReadFileBytes(dir_.File("in.bmp")));
  for (const Args& args :
       {Args{"mark", "--", "-in.bmp", "-out.bmp"}, Args{"--", "mark", "-in.bmp", "-out.bmp"}}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.exitCode, 0) << Joined(args) << "\n" << o.err;
    EXPECT_TRUE(test::FileExists(dir_.File("-out.bmp"))) << Joined(args);
    ASSERT_EQ(unlink(dir_.File("-out.bmp").c_str()), 0);
  }
}

// A pipe is a file that cannot be rewound: whatever a file gives, whole, cut
// short or not a picture at all, the same bytes through standard input give
// the same status, message and picture, and standard output gets the bytes
// a file would.
TEST_F(Cli, PipesGiveWhatFilesGive) {
  // eight is a 5 x 3 picture at 8 bits with 256 distinct entries, its data starting at 54 + 1024 =
  // 1078, so cutting it at 300 bytes ends it inside the table.
  BmpFields indexed;
  indexed.biWidth = 5;
  indexed.biHeight = 3;
  indexed.biBitCount = 8;
  std::vector<ColorQuad> table(256);
  for (int k = 0; k < 256; ++k) table[k] = {std::uint8_t(k), std::uint8_t(255 - k), 7, 0};
  Bytes pixels(test::StoredRowBytes(5, 8) * 3);
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(k * 37);
  const Bytes eight = test::BuildBmp(indexed, {}, table, pixels);
  const Bytes whole = test::ReadFileBytes(dir_.File("in.bmp"));
  BmpFields rle;
  rle.biCompression = 1;
  rle.biBitCount = 8;
  Bytes os2 = {'B', 'M'};  // the 12-byte header of a 1 x 1 picture, shorter than 54 bytes
  for (const std::uint32_t v : {0u, 0u, 26u, 12u}) test::Put32(os2, v);
  for (const std::uint32_t v : {1u, 1u, 1u, 24u}) test::Put16(os2, v);
  os2.resize(os2.size() + 4, 0x40);
  // The inputs: in.bmp whole, cut inside the pixels (100 bytes) and inside the headers (30), the
  // 8-bit picture whole and cut, nothing at all, 70 bytes of 'x', an RLE8 file and the short OS/2
  // file.
  const std::vector<Bytes> inputs = {
      whole, Bytes(whole.begin(), whole.begin() + 100), Bytes(whole.begin(), whole.begin() + 30),
      eight, Bytes(eight.begin(), eight.begin() + 300), {}, Bytes(70, 'x'),
      test::BuildBmp(rle, {}, {}, Bytes(8, 0)), os2};
  // Each input goes through mark, scale at 150 percent, info and info --json, once from case.bmp
  // and once from standard input.
  const std::vector<Args> runs = {{"mark"}, {"scale", "P", "150"}, {"info"}, {"info", "--json"}};
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    Put("case.bmp", inputs[k]);
    for (const Args& run : runs) {
      const bool info = run[0] == "info";
      Args fromFile = {run[0], "case.bmp"}, fromPipe = {run[0], "-"};
      // The picture jobs also need OUT: a file for the file run, standard output for the piped
      // one.
      if (!info) fromFile.push_back("file-out.bmp"), fromPipe.push_back("-");
      for (std::size_t w = 1; w < run.size(); ++w) fromFile.push_back(run[w]), fromPipe.push_back(run[w]);
      Streams pipe;
      pipe.input = &inputs[k];
      const Outcome file = Run(fromFile), piped = Run(fromPipe, pipe);
      const std::string context = "input " + std::to_string(k) + ": " + Joined(fromPipe);
      EXPECT_EQ(piped.exitCode, file.exitCode) << context << "\n" << piped.err;
      std::string message = file.err;
      // Only the first mention of the file name is replaced, by the name the piped run must use.
      if (message.find("case.bmp") != std::string::npos)
        message.replace(message.find("case.bmp"), 8, "standard input");
      EXPECT_EQ(piped.err, message) << context;
      // For info both runs print to stdout; for a picture job the piped stdout must equal the file
      // the file run wrote.
      EXPECT_EQ(piped.out, info ? file.out : Text("file-out.bmp")) << context;
      // unlink is not checked, as a failing run leaves no file.
      unlink(dir_.File("file-out.bmp").c_str());
    }
  }
}

TEST_F(Cli, ManyFilesGoIntoADirectoryUnderTheirOwnNames) {
  ASSERT_EQ(mkdir(dir_.File("src").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir_.File("dst").c_str(), 0700), 0);
  const Bytes picture = test::ReadFileBytes(dir_.File("in.bmp"));
  const Names good = {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"};
  for (const std::string& name : good) Put("src/" + name, picture);
  Put("src/text.bmp", Bytes(60, 'x'));
  ASSERT_EQ(Run({"mark", "in.bmp", "marked.bmp"}).exitCode, 0);
  const std::string marked = Text("marked.bmp");

  // One line per failing file, the others done; the status is the worst.
  Args args = {"mark", "-j", "3"};
  for (const std::string& name : good) args.push_back("src/" + name);
  // The two failing inputs go in after a.bmp, between good ones, so a failure must not stop the
  // rest.
  args.insert(args.begin() + 4, {"src/missing.bmp", "src/text.bmp"});
  args.push_back("dst");
  Outcome o = Run(args);
  // The status is 1, the worst of the two read failures, and dst must hold exactly the five good
  // names.
  EXPECT_EQ(o.exitCode, 1) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2) << o.err;
  EXPECT_NE(o.err.find("quendral: cannot read src/missing.bmp: No such file"), std::string::npos);
  EXPECT_NE(o.err.find("quendral: src/text.bmp: not a BMP file"), std::string::npos);
  Names written;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.File("dst")))
    written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, good);
  for (const std::string& name : good) EXPECT_EQ(Text("dst/" + name), marked) << name;

  // Two operands whose last is a directory make a batch of one, like cp.
  Put("dst/a.bmp", Bytes{'o', 'l', 'd'});
  // dst/a.bmp and dst/b.bmp both exist now, the first batch having written b.bmp, so -n reports
  // both and changes neither; the trailing slash still names the directory.
  o = Run({"mark", "-n", "src/a.bmp", "src/b.bmp", "dst/"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // The files run at once, so their lines come in either order.
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2) << o.err;
  EXPECT_NE(o.err.find("quendral: dst/a.bmp exists; not replaced\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("quendral: dst/b.bmp exists; not replaced\n"), std::string::npos) << o.err;
  EXPECT_EQ(Text("dst/a.bmp"), "old");
  // Without -n the same kind of run replaces the file.
  EXPECT_EQ(Run({"mark", "src/a.bmp", "dst"}).exitCode, 0);
  EXPECT_EQ(Text("dst/a.bmp"), marked);

  // A directory that is not there fails before any picture is read.
  ExpectFailure({"mark", "src/a.bmp", "src/missing.bmp", "nowhere"}, 3,
                "cannot write into nowhere: No such file or directory");
  // Here and in the case above the status is 3, not 1, though src/missing.bmp cannot be read: DIR
  // is checked before any input.
  ExpectFailure({"mark", "src/a.bmp", "src/b.bmp", "in.bmp"}, 3,
                "cannot write into in.bmp: Not a directory");
}

// Two inputs of a batch whose outputs are one file under two names: the
// first wins whole, the second is reported and changes nothing.
TEST_F(Cli, TwoInputsOfABatchNeverWriteOneFile) {
  ASSERT_EQ(mkdir(dir_.File("a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir_.File("b").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir_.File("dst").c_str(), 0700), 0);
  Put("b/y.bmp", test::ReadFileBytes(dir_.File("in.bmp")));
  BitmapImage other;
  // other is a 3 x 2 picture, unlike in.bmp, so a write of a/x.bmp through the link would change
  // dst/y.bmp's bytes.
  ASSERT_TRUE(other.Resize(3, 2));
  ASSERT_TRUE(other.Save(dir_.File("a/x.bmp").c_str()));
  // winner.bmp holds the marked b/y.bmp, which is what dst/y.bmp must hold.
  ASSERT_EQ(Run({"mark", "b/y.bmp", "winner.bmp"}).exitCode, 0);
  // dst/x.bmp links to y.bmp in dst itself: dangling until the batch writes dst/y.bmp, then naming
  // the same file.
  ASSERT_EQ(symlink("y.bmp", dir_.File("dst/x.bmp").c_str()), 0);
  for (const Args& options : {Args{}, Args{"-n"}}) {
    // With one job the order holds, so b/y.bmp is written first and a/x.bmp is the one refused.
    Args args = {"mark", "-j", "1"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"b/y.bmp", "a/x.bmp", "dst"});
    const Outcome o = Run(args);
    EXPECT_EQ(o.exitCode, 3) << Joined(args) << "\n" << o.err;
    EXPECT_EQ(o.err, "quendral: cannot write dst/x.bmp: it is the file already written as "
                     "dst/y.bmp from b/y.bmp\n") << Joined(args);
    EXPECT_EQ(Text("dst/y.bmp"), Text("winner.bmp")) << Joined(args);
    EXPECT_EQ(test::ScratchDir::EntriesOf(dir_.File("dst")), (Names{"x.bmp", "y.bmp"}));
    // Removing dst/y.bmp leaves the link dangling again for the -n run.
    ASSERT_EQ(unlink(dir_.File("dst/y.bmp").c_str()), 0);
  }
}

TEST_F(Cli, NoClobberLeavesAnExistingOutputAlone) {
  Put("old.bmp", Bytes{'o', 'l', 'd'});
  // With -n an existing OUT is kept and reported on stderr, and the status is 0.
  for (const Args& args : {Args{"mark", "-n", "in.bmp", "old.bmp"},
                           Args{"scale", "--no-clobber", "in.bmp", "old.bmp", "P", "50"}}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.exitCode, 0) << Joined(args) << "\n" << o.err;
    EXPECT_EQ(o.err, "quendral: old.bmp exists; not replaced\n") << Joined(args);
    EXPECT_EQ(Text("old.bmp"), "old") << Joined(args);
  }
  // As with cp -n, IN is opened all the same: a mistyped name is an error.
  for (const Args& args : {Args{"mark", "-n", "missing.bmp", "old.bmp"},
                           Args{"convert", "-n", "missing.bmp", "old.bmp", "8"},
                           Args{"scale", "-n", "missing.bmp", "old.bmp", "P", "5"}}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.exitCode, 1) << Joined(args);
    EXPECT_EQ(o.err, "quendral: cannot read missing.bmp: No such file or directory\n");
    EXPECT_EQ(Text("old.bmp"), "old") << Joined(args);
  }
  // -n with an OUT that is not there writes it as usual.
  EXPECT_EQ(Run({"mark", "-n", "in.bmp", "new.bmp"}).exitCode, 0);
  EXPECT_TRUE(test::FileExists(dir_.File("new.bmp")));
}

// A header's claim costs no memory until its bytes arrive: 54-byte files
// that claim the widest rows and the largest pictures go through every job
// from a file and from a pipe in a few megabytes, written white with a
// warning that the rows were missing.
TEST_F(Cli, ClaimsOfHugePicturesCostNoMemory) {
  // A header alone, 54 bytes, claims rows of 2^28 one-bit pixels (32 MiB each), of 2^27 - 1 pixels
  // at 16 bits (about 256 MiB each), or 16384 x 16384 at 24 bits (768 MiB), against a peak of 8
  // MiB.
  const struct {
    const char* name;
    int width, height, depth;
  } claims[] = {{"wide1.bmp", 1 << 28, 1, 1}, {"wide16.bmp", (1 << 27) - 1, 1, 16},
                {"large24.bmp", 16384, 16384, 24}};
#if defined(__SANITIZE_ADDRESS__)
  // GCC defines __SANITIZE_ADDRESS__ under the address sanitizer and Clang answers __has_feature;
  // a sanitized build's own memory would also count in the peak, so the peak check is skipped
  // there.
  bool sanitized = true;
#elif defined(__has_feature)
  bool sanitized = __has_feature(address_sanitizer);
#else
  bool sanitized = false;
#endif
  // An emulator's own memory counts in the peak, and writing every claimed
  // pixel through it takes minutes: there only the small cases run.
  if (std::string(QUENDRAL_PROGRAM_LAUNCHER).size() > 0) sanitized = true;
  for (const auto& claim : claims) {
    BmpFields fields;
    fields.biWidth = claim.width;
    fields.biHeight = claim.height;
    fields.biBitCount = static_cast<std::uint16_t>(claim.depth);
    // HeaderBytes gives the headers only, so every row is missing.
    const Bytes bytes = test::HeaderBytes(fields);
    Put(claim.name, bytes);
    // Scaling to 1 percent always runs; the jobs that write every claimed pixel run only without a
    // sanitizer or emulator.
    std::vector<Args> runs = {{"scale", claim.name, "-", "P", "1"}};
    // Writing every claimed pixel takes a while under a sanitizer.
    if (!sanitized) {
      runs.push_back({"mark", claim.name, "-"});
      runs.push_back({"scale", claim.name, "-", "P", "100"});
      runs.push_back({"convert", claim.name, "-", "8"});
    }
    // args is a copy per job, and the file run comes before the piped one because the piped run
    // replaces IN with "-".
    for (Args args : runs) {
      for (const bool piped : {false, true}) {
        Streams streams;
        // Output goes to /dev/null, so the claimed pictures are written but not kept.
        streams.outputPath = "/dev/null";
        if (piped) {
          streams.input = &bytes;
          args[1] = "-";
        }
        const Outcome o = Run(args, streams);
        const std::string name = piped ? "standard input" : claim.name;
        EXPECT_EQ(o.exitCode, 0) << Joined(args) << ": " << o.err;
        // The warning names IN as given, or standard input; 16-bit pictures go on with the last
        // pixel read, the others with white.
        EXPECT_EQ(o.err, "quendral: warning: " + name + " ends after 0 of " +
                             std::to_string(claim.height) + " rows; the rest " +
                             (claim.depth == 16 ? "repeats the last pixel read\n" : "is white\n"))
            << Joined(args);
        if (!sanitized) {
          // 8 * 1024 kilobytes is 8 MiB.
          EXPECT_LE(o.peakKb, 8 * 1024) << Joined(args);
        }
      }
    }
  }
}

// A complete picture gives no warning, whatever rows a job needs of it (a
// rescale to one row reads only the bottom ones).
TEST_F(Cli, ACompletePictureGivesNoWarning) {
  BmpFields fields;
  fields.biWidth = 1000;
  fields.biHeight = 150;
  // tall.bmp is 1000 x 150 at 24 bits with every stored byte 9.
  Put("tall.bmp", test::BuildBmp(fields, {}, {}, Bytes(test::StoredRowBytes(1000, 24) * 150, 9)));
  // Each job reads a different share of the rows, and none may warn.
  for (const Args& args : {Args{"scale", "tall.bmp", "o.bmp", "H", "1"},
                           Args{"scale", "tall.bmp", "o.bmp", "P", "50"},
                           Args{"convert", "--size", "30x7", "--dither", "fs", "tall.bmp", "o.bmp", "1"},
                           Args{"mark", "tall.bmp", "o.bmp"}}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.exitCode, 0) << Joined(args);
    EXPECT_EQ(o.err, "") << Joined(args);
  }
}

// Palette files in every form give the same colours; a bad one is a usage
// error naming the file and line, found before IN is opened.
TEST_F(Cli, PaletteFilesAreReadInEveryFormAndRefusedByLine) {
  // hex.txt holds black with '#' and a name after it, then white without '#'; two.gpl uses the
  // .gpl layout with header, name, columns and a comment; grey1.bmp is a BMP whose table serves as
  // the palette.
  Put("hex.txt", Bytes{'#', '0', '0', '0', '0', '0', '0', ' ', 'k', '\n', 'f', 'f', 'f', 'f', 'f', 'f', '\n'});
  const std::string gimp = "GIMP Palette\nName: two\nColumns: 2\n# a comment\n  0   0   0\tblack\n255 255 255\n";
  Put("two.gpl", Bytes(gimp.begin(), gimp.end()));
  ASSERT_EQ(Run({"convert", "--grey", "in.bmp", "grey1.bmp", "1"}).exitCode, 0);  // black, white
  // ref.bmp is the same grey convert made again; every palette form must give its bytes.
  ASSERT_EQ(Run({"convert", "--grey", "in.bmp", "ref.bmp", "1"}).exitCode, 0);
  for (const char* palette : {"hex.txt", "two.gpl", "grey1.bmp"}) {
    const Outcome o = Run({"convert", "--palette", palette, "in.bmp", "p.bmp", "1"});
    EXPECT_EQ(o.exitCode, 0) << palette << ": " << o.err;
    EXPECT_EQ(Text("p.bmp"), Text("ref.bmp")) << palette;
  }
  const std::string many = [] {
    std::string text;
    for (int k = 0; k < 257; ++k) text += std::to_string(k % 256) + " 0 0\n";
    return text;
  }();
  Put("many.txt", Bytes(many.begin(), many.end()));
  // bad.txt's second line has a word where a number belongs.
  Put("bad.txt", Bytes{'#', '1', '2', '3', '4', '5', '6', '\n', '1', '2', ' ', 'x', '\n'});
  struct Case {
    Args args;
    std::string message;
  } const cases[] = {
      {{"convert", "--palette", "bad.txt", "missing.bmp", "o.bmp", "8"}, "bad.txt:2: not a colour: '12 x'"},
      {{"convert", "--palette", "many.txt", "in.bmp", "o.bmp", "8"}, "many.txt:257: more than 256 colours"},
      {{"convert", "--palette", "hex.txt", "--grey", "in.bmp", "o.bmp", "8"}, "exclude each other"},
      {{"convert", "--palette", "two.gpl", "in.bmp", "o.bmp", "1"}, ""},
      {{"convert", "--palette", "nothing.txt", "in.bmp", "o.bmp", "8"}, "nothing.txt: No such file"},
      {{"convert", "--dither", "floyd", "in.bmp", "o.bmp", "8"}, "unknown --dither 'floyd'"},
      {{"convert", "--size", "0x5", "in.bmp", "o.bmp", "8"}, "--size must be WxH"},
      {{"mark", "--size", "5x5", "in.bmp", "o.bmp"}, "apply to convert only"},
  };
  // An empty message means success, since find of "" always matches and only the status counts;
  // every other case is a usage error found before IN is opened, as missing.bmp in the first case
  // shows.
  for (const Case& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.exitCode, c.message.empty() ? 0 : 2) << Joined(c.args) << ": " << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << Joined(c.args) << ": " << o.err;
  }
}

// A non-blocking input that is empty for a moment is waited for, not taken
// for the end of the picture.
TEST_F(Cli, APausingNonBlockingInputIsReadWhole) {
  // whole.bmp is the reference, converted straight from the file.
  ASSERT_EQ(Run({"convert", "in.bmp", "whole.bmp", "24"}).exitCode, 0);
  const Bytes input = test::ReadFileBytes(dir_.File("in.bmp"));
  Streams streams;
  streams.input = &input;
  streams.nonBlockingInput = true;
  // The feed stops for 0.2 s after 99 of in.bmp's 198 bytes, while the non-blocking read finds
  // nothing.
  streams.pauseAt = input.size() / 2;
  const Outcome o = Run({"convert", "-", "paused.bmp", "24"}, streams);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(Text("paused.bmp"), Text("whole.bmp"));
}

// Whatever goes to standard output, a failed write is an error (status 3)
// that says why, never a success.
TEST_F(Cli, AFailedWriteToStandardOutputIsReported) {
  // /dev/full opens for writing but fails every write with ENOSPC.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Streams full;
  full.outputPath = "/dev/full";
  // Help and version count too; scaling in.bmp by 3000 percent gives 240 x 180, rows of 720 bytes,
  // 129,600 bytes in all.
  for (const Args& args :
       {Args{"info", "in.bmp"}, Args{"info", "--json", "in.bmp"}, Args{"--help"}, Args{"--version"},
        Args{"mark", "in.bmp", "-"}, Args{"scale", "in.bmp", "-", "P", "50"},
        // rows written on a thread of their own, past the stream's buffer
        Args{"scale", "-j", "2", "in.bmp", "-", "P", "3000"}})
    ExpectFailure(args, 3, "cannot write standard output: No space left on device", full);
}

// A link at OUT is written through: what must be writable is the directory
// of the file it names, not the link's.
TEST_F(Cli, ALinkInAReadOnlyDirectoryIsWrittenThrough) {
  Streams streams;
  if (geteuid() == 0) streams.userId = 65534;  // root may write anywhere; nobody may not
  // The scratch directory is opened to others so that user 65534 can reach ro and rw.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir_.File("rw").c_str(), 0777), 0);
  // chmod again because mkdir's mode is narrowed by the umask.
  ASSERT_EQ(chmod(dir_.File("rw").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(dir_.File("ro").c_str(), 0755), 0);
  Put("rw/target.bmp", Bytes{'o', 'l', 'd'});
  // Made writable by anyone, whatever mode WriteFileBytes gave it.
  ASSERT_EQ(chmod(dir_.File("rw/target.bmp").c_str(), 0666), 0);
  ASSERT_EQ(symlink("../rw/target.bmp", dir_.File("ro/link.bmp").c_str()), 0);
  // ro is made read-only only after the link is in it.
  ASSERT_EQ(chmod(dir_.File("ro").c_str(), 0555), 0);
  const Outcome o = Run({"mark", "in.bmp", "ro/link.bmp"}, streams);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  BitmapImage written;
  EXPECT_TRUE(written.Load(dir_.File("rw/target.bmp").c_str()));
  struct stat record {};
  // The link must still be a link afterwards, not replaced by a regular file.
  EXPECT_TRUE(lstat(dir_.File("ro/link.bmp").c_str(), &record) == 0 && S_ISLNK(record.st_mode));
  EXPECT_EQ(chmod(dir_.File("ro").c_str(), 0755), 0);  // so that the scratch directory goes
}

// Returns true only when the whole value went in one write.
bool WriteSetting(const char* path, const std::string& value) {
  const int fd = open(path, O_WRONLY);
  const bool written = fd >= 0 && write(fd, value.data(), value.size()) == ssize_t(value.size());
  if (fd >= 0) close(fd);
  return written;
}

// A link that another user planted in a shared sticky directory is not
// followed where the system protects such links: the save is refused, as
// cp's would be, and the file the link names is untouched.
TEST_F(Cli, ALinkPlantedInASharedDirectoryIsNotFollowed) {
  // A Linux setting that protects links in sticky, world-writable directories; only root can plant
  // a link as another user and change the setting.
  const char* setting = "/proc/sys/fs/protected_symlinks";
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant a link as another user";
  // The setting reads as text such as "1\n"; only its first character is checked, and the setting
  // is turned on when it is off.
  const std::string was = access(setting, R_OK) == 0 ? ReadText(setting) : "";
  if (was.empty() || (was[0] != '1' && !WriteSetting(setting, "1")))
    GTEST_SKIP() << "cannot turn on " << setting;
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir_.File("shared").c_str(), 0777), 0);
  // 01777 makes a sticky directory anyone can write in.
  ASSERT_EQ(chmod(dir_.File("shared").c_str(), 01777), 0);
  Put("private.txt", Bytes{'t', 'e', 'x', 't'});
  const pid_t pid = fork();
  // The child becomes user 65534 and plants shared/out.bmp as a link to private.txt.
  if (pid == 0) {
    const bool planted = setgid(65534) == 0 && setuid(65534) == 0 &&
                         symlink(dir_.File("private.txt").c_str(), dir_.File("shared/out.bmp").c_str()) == 0;
    _exit(planted ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the link could not be planted";
  // Run as root, the program is the one that would follow another user's link.
  const Outcome o = Run({"mark", "in.bmp", "shared/out.bmp"});
  // The setting is restored right after the run, before any check can fail.
  if (was[0] != '1') WriteSetting(setting, was);
  EXPECT_EQ(o.exitCode, 3) << o.err;
  EXPECT_EQ(o.err, "quendral: cannot write shared/out.bmp: Permission denied\n");
  EXPECT_EQ(Text("private.txt"), "text");
}

TEST_F(Cli, InfoJsonHoldsTheFieldsAndTheSummary) {
  // 19778 is 0x4D42, 'B' and 'M' read little-endian; 198 is in.bmp's size worked out above, and
  // biSizeImage is left at 0.
  const Outcome o = Run({"info", "--json", "in.bmp"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  for (const char* pair :
       {"{\n", "\"bfType\": 19778,", "\"bfSize\": 198,", "\"bfOffBits\": 54,", "\"biSize\": 40,",
        "\"biWidth\": 8,", "\"biHeight\": 6,", "\"biPlanes\": 1,", "\"biBitCount\": 24,",
        "\"biCompression\": 0,", "\"biSizeImage\": 0,", "\"biXPelsPerMeter\": 2835,",
        "\"biClrImportant\": 0,", "\"compressionName\": \"none\",", "\"colourTableEntries\": 0,",
        "\"isBmp\": true,", "\"headersComplete\": true\n}\n"})
    EXPECT_NE(o.out.find(pair), std::string::npos) << "lacks " << pair << " in\n" << o.out;
  // Three bytes end inside the headers: the JSON says so and the status is 1.
  Put("short.bmp", Bytes{'B', 'M', 1});
  const Outcome cut = Run({"info", "--json", "short.bmp"});
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_NE(cut.out.find("\"headersComplete\": false"), std::string::npos) << cut.out;
}

}  // namespace
}  // namespace quendral
