// Drives random sequences of the C API on the fake platform, in a directory of the fuzzer's own:
// extreme numbers, long and odd texts, null pointers (every pointer argument of the API takes
// one), injected platform failures, and ChangeCopies on fuzzed print files. Aborts when
//  - a successful submission did not hand the spooler exactly the spool file's bytes,
//  - a patched print file is not the reference patch, or a failed patch touched the file,
//  - anything (file, printer, document, allocation, GDI object) is left open after ClosePort.
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fake_platform.h"
#include "velnor.h"

namespace {

using velnor::testing::Document;
using velnor::testing::FakePlatform;
using velnor::testing::FakeSpooler;

void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "api_fuzzer: %s\n", what);
    std::abort();
  }
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The fuzzer's input, read front to back; zeros once it is used up.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return used_ >= size_; }
  std::uint8_t byte() { return used_ < size_ ? data_[used_++] : 0; }
  std::uint32_t raw32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byte();
    return value;
  }
  // Mostly the values at the edges of the checks, sometimes any 32 bits.
  int number() {
    static const int kEdges[] = {0,     1,    -1,   2,       3,       4,          5,     8,
                                 9,     24,   25,   40,      95,      96,         97,    99,
                                 100,   2710, 2711, 9999,    10240,   10241,      65535, 65536,
                                 32767, -2,   -100, INT_MAX, INT_MIN, INT_MAX - 1};
    const std::uint8_t pick = byte();
    if (pick < 200) return kEdges[pick % (sizeof kEdges / sizeof kEdges[0])];
    return static_cast<int>(raw32());
  }
  unsigned unsigned_number() { return static_cast<unsigned>(number()); }
  char character() {
    static const char kChars[] = "NRLCBA*Z1ab\0\xFF";
    const std::uint8_t pick = byte();
    return pick < 128 ? kChars[pick % (sizeof kChars - 1)] : static_cast<char>(byte());
  }
  // A text from the input, or a long run of one byte; null now and then.
  const char* text(std::string& storage) {
    const std::uint8_t pick = byte();
    if (pick == 0) return nullptr;
    if (pick >= 240) {
      static const std::size_t kLengths[] = {15, 16, 17, 95, 96, 97, 98, 2710, 2711, 10240, 10300};
      storage.assign(kLengths[pick % (sizeof kLengths / sizeof kLengths[0])],
                     static_cast<char>(byte() | 1));
      return storage.c_str();
    }
    storage.clear();
    const std::size_t length = pick % 40;
    for (std::size_t i = 0; i < length && !empty(); ++i) {
      const char c = static_cast<char>(byte());
      if (c != '\0') storage.push_back(c);
    }
    return storage.c_str();
  }
  std::string bytes(std::size_t most) {
    std::string out;
    const std::size_t length = byte() % (most + 1);
    for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<char>(byte()));
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// ChangeCopies as the header describes it, on the file's content: the new content, or the
// failure code (with the content then unchanged).
int reference_patch(const std::string& before, int copies, std::string* after) {
  if (before.compare(0, 4, "#BD#") != 0 || before.size() < 4) return VLN_E_PRINT_FILE_NO_BD_TAG;
  if (before.size() < 8 || before.compare(4, 4, "#CP#") != 0) return VLN_E_PRINT_FILE_NO_CP_TAG;
  std::size_t digits = 8;
  while (digits < before.size() && before[digits] >= '0' && before[digits] <= '9') ++digits;
  *after = before.substr(0, 8) + std::to_string(copies) + before.substr(digits);
  return 0;
}

// A fuzzed print file: mostly with the two tags, so that the patch itself is reached.
std::string print_file_content(Input& in) {
  const std::uint8_t shape = in.byte();
  std::string head;
  if (shape % 4 != 0) head = "#BD##CP#";
  if (shape % 8 == 1) head = "#BD##CP";
  if (shape % 8 == 5) head = "#BD#";
  std::string digits(in.byte() % 12, '7');
  std::string rest = in.bytes(64);
  if (shape >= 250) rest.append(25000, 'x');  // across the copy's buffer
  return head + digits + rest;
}

class Session {
 public:
  explicit Session(const std::string& dir) : dir_(dir), scope_(fake_.platform()) {
    fake_.files().set_current_directory(dir_);
    fake_.text().add_device("VELNOR M-4200");
  }

  // One operation a step: the input's next byte, modulo the table's size, picks it.
  using Operation = void (*)(Session& session, Input& in);
  // One of a group of calls, picked in the same way.
  using Choice = void (*)(Input& in);

  void step(Input& in) {
    kOperations[in.byte() % (sizeof kOperations / sizeof kOperations[0])](*this, in);
  }

  // Closes everything and checks that nothing stays open.
  void finish() {
    fake_.faults().clear();
    ClosePort();
    check(fake_.files().open_handles() == 0, "a file is left open");
    // A printer whose closing was refused stays open: the spooler kept it, not the library.
    bool close_refused = false;
    for (const std::string& call : fake_.faults().log()) {
      close_refused |= call == "close_printer!";
    }
    check(close_refused || fake_.spooler().open_printers() == 0, "a printer is left open");
    check(fake_.spooler().documents_in_progress() == 0, "a document is left started");
    check(fake_.memory().live_blocks() == 0, "an allocation is left");
    check(fake_.text().live_objects() == 0, "a GDI object is left");
  }

 private:
  static const Operation kOperations[44];

  // After a print call: a success handed over exactly the spool file, as one more document.
  void submitted(int result) {
    const std::vector<Document>& documents = fake_.spooler().documents();
    if (result == 0) {
      check(documents.size() == documents_seen_ + 1, "a success submitted no document");
      check(documents.back().bytes == read_all(dir_ + "/velnortemp.prn"),
            "the printer did not get the spool file's bytes");
      check(documents.back().state == Document::State::kEnded, "a success left a document open");
    }
    documents_seen_ = documents.size();
  }

  void change_copies(Input& in) {
    const std::string path = dir_ + "/label.prn";
    const std::string before = print_file_content(in);
    write_all(path, before);
    const int copies = in.number();
    const int result = ChangeCopies(path.c_str(), copies);
    const std::string now = read_all(path);
    std::string patched;
    const int expected = reference_patch(before, copies, &patched);
    if (result == 0) {
      check(expected == 0 && now == patched, "the patched file is not the reference patch");
    } else {
      check(now == before, "a failed patch changed the print file");
      if (!faults_armed_ && result != VLN_E_TRANSPORT_NOT_OPEN) {
        check(result == expected, "ChangeCopies returned another code than the reference");
      }
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      const bool temporary = name.size() > 6 && name.compare(0, 6, "PrnTmp") == 0;
      // A temporary stays only when removing it was the injected failure.
      if (temporary && !faults_armed_) check(false, "a temporary was left behind");
      if (temporary) std::filesystem::remove(entry.path());
    }
  }

  std::string dir_;
  FakePlatform fake_;
  velnor::platform::ScopedPlatform scope_;
  std::size_t documents_seen_ = 0;
  bool faults_armed_ = false;
};

// The operations, in the order the corpus was made with.
const Session::Operation Session::kOperations[44] = {
    // 0
    [](Session&, Input& in) {
      std::string a;
      OpenPort(in.byte() < 16 ? in.text(a) : FakeSpooler::kPrinterName);
    },
    // 1
    [](Session&, Input&) { ClosePort(); },
    // 2
    [](Session&, Input& in) {
      std::string a;
      VLN_OpenPrinter(in.byte() < 32 ? in.text(a) : FakeSpooler::kPrinterName);
    },
    // 3
    [](Session&, Input&) { VLN_ClosePrinter(); },
    // 4
    [](Session&, Input&) { VLN_ClearBuffer(); },
    // 5
    [](Session& session, Input&) { session.submitted(VLN_WritePrinter()); },
    // 6
    [](Session& session, Input& in) {
      session.submitted(VLN_PrintLabel(in.unsigned_number(), in.unsigned_number()));
    },
    // 7
    [](Session&, Input& in) { VLN_PrintLabelAuto(in.unsigned_number(), in.unsigned_number()); },
    // 8
    [](Session&, Input& in) {
      const std::string data = in.bytes(255);
      const int length = in.byte() < 200 ? static_cast<int>(data.size()) : in.number();
      // The length may exceed the data only where the call refuses it before reading.
      const bool readable = length <= static_cast<int>(data.size()) || length > 10240;
      if (readable) Pulse(in.byte() < 8 ? nullptr : data.data(), length, in.number());
    },
    // 9
    [](Session& session, Input& in) {
      const std::uint8_t which = in.byte();
      const std::string path = which < 64    ? session.dir_ + "/send.bin"
                               : which < 128 ? session.dir_ + "/velnortemp.prn"
                               : which < 160 ? session.dir_ + "/missing"
                                             : std::string();
      write_all(session.dir_ + "/send.bin", in.bytes(200));
      OurSendFile(path.empty() ? nullptr : path.c_str(), in.number());
    },
    // 10
    [](Session&, Input& in) { SetPCComPort(in.unsigned_number(), in.number()); },
    // 11
    [](Session&, Input& in) {
      std::string a;
      VLN_DrawText(in.number(), in.number(), in.number(), in.character(), in.number(), in.number(),
                   in.character(), in.text(a));
    },
    // 12
    [](Session&, Input& in) {
      std::string a, b;
      VLN_DrawBarcode(in.number(), in.number(), in.number(), in.text(a), in.number(), in.number(),
                      in.number(), in.character(), in.text(b));
    },
    // 13
    [](Session&, Input& in) {
      std::string a;
      VLN_DrawBar2D_Pdf417(in.number(), in.number(), in.number(), in.number(), in.number(),
                           in.number(), in.number(), in.number(), in.number(), in.number(),
                           in.number(), in.number(), in.text(a));
    },
    // 14
    [](Session&, Input& in) {
      VLN_DrawLineXor(in.number(), in.number(), in.number(), in.number());
    },
    // 15
    [](Session&, Input& in) { VLN_DrawLineOr(in.number(), in.number(), in.number(), in.number()); },
    // 16
    [](Session&, Input& in) {
      VLN_DrawDiagonal(in.number(), in.number(), in.number(), in.number(), in.number());
    },
    // 17
    [](Session&, Input& in) {
      VLN_DrawWhiteLine(in.number(), in.number(), in.number(), in.number());
    },
    // 18
    [](Session&, Input& in) {
      VLN_DrawRectangle(in.number(), in.number(), in.number(), in.number(), in.number());
    },
    // 19
    [](Session&, Input& in) {
      // The call reads width * height bytes when the product is positive.
      const int width = static_cast<std::int8_t>(in.byte());
      const int height = static_cast<std::int8_t>(in.byte()) * (in.byte() < 16 ? 300 : 1);
      const long long count = static_cast<long long>(width) * height;
      std::vector<char> data(count > 0 ? static_cast<std::size_t>(count) : 1, 'b');
      VLN_DrawBinGraphics(in.number(), in.number(), width, height,
                          in.byte() < 8 ? nullptr : data.data());
    },
    // 20
    [](Session&, Input& in) { VLN_SetLabelHeight(in.unsigned_number(), in.unsigned_number()); },
    // 21
    [](Session&, Input& in) { VLN_SetLabelWidth(in.number()); },
    // 22
    [](Session&, Input& in) { VLN_SetCoordinateOrigin(in.number(), in.number()); },
    // 23
    [](Session&, Input& in) { VLN_SetPrintSpeed(in.number()); },
    // 24
    [](Session&, Input& in) { VLN_SetDarkness(in.number()); },
    // 25
    [](Session&, Input& in) { VLN_SetDirection(in.character()); },
    // 26
    [](Session&, Input& in) { VLN_SetPrinterState(in.character()); },
    // 27
    [](Session&, Input& in) {
      static const Choice kChoices[] = {
          [](Input&) { VLN_EnableFlASH(); },
          [](Input&) { VLN_DisableFLASH(); },
          [](Input& in) { VLN_EnableBackFeed(in.number()); },
          [](Input&) { VLN_DisableBackFeed(); },
          [](Input&) { VLN_EnableErrorReport(); },
          [](Input&) { VLN_DisableErrorReport(); },
          [](Input& in) { VLN_CutPage(in.unsigned_number()); },
          [](Input& in) { VLN_CutPageTmp(in.unsigned_number()); },
      };
      kChoices[in.byte() % (sizeof kChoices / sizeof kChoices[0])](in);
    },
    // 28
    [](Session&, Input& in) {
      static const Choice kChoices[] = {
          [](Input&) { VLN_PrintConfigunation(); },
          [](Input&) { VLN_Download(); },
          [](Input&) { VLN_Reset(); },
          [](Input&) { VLN_FeedBack(); },
          [](Input&) { VLN_SoftFontList(); },
          [](Input& in) { VLN_SoftFontDel(in.character()); },
          [](Input&) { VLN_GetInfo(); },
      };
      kChoices[in.byte() % (sizeof kChoices / sizeof kChoices[0])](in);
    },
    // 29
    [](Session&, Input& in) {
      std::string a;
      VLN_FormDownload(in.text(a));
    },
    // 30
    [](Session&, Input&) { VLN_FormEnd(); },
    // 31
    [](Session&, Input&) { VLN_FormList(); },
    // 32
    [](Session&, Input& in) {
      std::string a;
      VLN_FormDel(in.text(a));
    },
    // 33
    [](Session&, Input& in) {
      std::string a;
      VLN_ExecForm(in.text(a));
    },
    // 34
    [](Session&, Input& in) {
      std::string a, b;
      VLN_DefineCounter(in.number(), in.number(), in.character(), in.text(a), in.text(b));
    },
    // 35
    [](Session&, Input& in) {
      std::string a;
      VLN_DefineVariable(in.unsigned_number(), in.unsigned_number(), in.character(), in.text(a));
    },
    // 36
    [](Session&, Input& in) {
      std::string a;
      VLN_DrawPcxGraphics(in.number(), in.number(), in.text(a));
    },
    // 37
    [](Session&, Input&) { VLN_PcxGraphicsList(); },
    // 38
    [](Session&, Input& in) {
      std::string a;
      VLN_PcxGraphicsDel(in.text(a));
    },
    // 39
    [](Session& session, Input& in) {
      std::string a;
      const std::string path = session.dir_ + "/graphic.pcx";
      write_all(path, in.bytes(255));
      if (in.byte() % 2 == 0) {
        VLN_PcxGraphicsDownload(in.text(a), in.byte() < 16 ? nullptr : path.c_str());
      } else {
        VLN_PrintPCX(in.number(), in.number(), in.byte() < 16 ? nullptr : path.c_str());
      }
    },
    // 40
    [](Session& session, Input& in) {
      std::string a, b, c;
      // Small extents keep the bitmaps small; the checks on sizes still see the edges.
      session.fake_.text().set_extent(in.byte() % 100, in.byte() % 60);
      VLN_DrawTextTrueTypeW(in.number(), in.number(), in.number(), in.number(), in.text(a),
                            in.number(), in.number(), in.unsigned_number(), in.unsigned_number(),
                            in.unsigned_number(), in.text(b), in.text(c));
    },
    // 41
    [](Session& session, Input& in) { session.change_copies(in); },
    // 42
    [](Session& session, Input& in) {
      // One platform call from now fails; the rest of the input runs on with it armed.
      session.fake_.faults().fail_nth(in.byte() % 24 + 1);
      session.faults_armed_ = true;
    },
    // 43
    [](Session&, Input&) { GetErrState(); },
};

// The fuzzer's directory, removed when the process exits (kept in a plain array, which no
// destructor takes away before the exit handler runs).
char fuzz_dir[] = "/tmp/velnor-fuzz-XXXXXX";

void make_fuzz_directory() {
  check(::mkdtemp(fuzz_dir) != nullptr, "no directory for the fuzzer");
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(fuzz_dir, ignored);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool made = (make_fuzz_directory(), true);
  static_cast<void>(made);
  const std::string dir = fuzz_dir;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::filesystem::remove_all(entry.path());
  }
  Input in(data, size);
  {
    Session session(dir);
    for (int steps = 0; steps < 64 && !in.empty(); ++steps) session.step(in);
    session.finish();
  }
  return 0;
}
