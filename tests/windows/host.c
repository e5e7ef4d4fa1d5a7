/*
 * A Windows host program as an application would write one: it loads velnor.dll by name with
 * LoadLibraryA, looks its functions up with GetProcAddress (__stdcall on x86) and calls them.
 * Functions the DLL does not export are skipped, so the program runs on any build of the API.
 *
 *   velnor_host print PRINTER EXPECTED   prints a label on PRINTER; writes the bytes the printer
 *                                        must receive to EXPECTED
 *   velnor_host no-device PRINTER SPOOL203 SPOOL300
 *                                        TrueType text while no device printer is installed, at
 *                                        203 and 300 dpi; writes both spool files and prints the
 *                                        text's extent on a memory device context
 *   velnor_host truetype PRINTER SPOOL   installs "VELNOR M-4200" with PRINTER's driver and port,
 *                                        then TrueType text through GDI on it; writes the spool
 *                                        file to SPOOL (one process: under wine an added printer
 *                                        on a CUPS port is deleted when the next process starts)
 *   velnor_host serial PRINTER           SetPCComPort on a spooler handle
 *   velnor_host lock PRINTER             a second process of this program holds the spool
 *                                        directory mid-label: this one waits for it only up to
 *                                        VELNOR_SPOOL_WAIT_MS, and gets it at once when the holder
 *                                        is killed
 *   velnor_host hold PRINTER FLAG        starts a label, creates FLAG, then waits to be killed
 *
 * Exit status: 0 passed, 1 failed, 77 skipped (the function under test is not exported).
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <winspool.h>

#define SKIPPED 77

typedef int(WINAPI* NoArgs)(void);
typedef void(WINAPI* NoResult)(void);
typedef int(WINAPI* TextArg)(const char*);
typedef int(WINAPI* IntArg)(int);
typedef int(WINAPI* CharArg)(char);
typedef int(WINAPI* TwoUnsigned)(unsigned, unsigned);
typedef int(WINAPI* UnsignedInt)(unsigned, int);
typedef int(WINAPI* RawBytes)(const void*, int, int);
typedef int(WINAPI* TrueTypeText)(int, int, int, int, const char*, int, int, unsigned, unsigned,
                                  unsigned, const char*, const char*);

static HMODULE library;
static int failures;

/* Any function pointer, cast to its real type at the call site (void (*)(void) is the type
   that converts to every other function pointer type without a warning). */
typedef void (*AnyFunction)(void);

static AnyFunction find(const char* name) { return (AnyFunction)GetProcAddress(library, name); }

static AnyFunction need(const char* name) {
  AnyFunction function = find(name);
  if (function == NULL) {
    fprintf(stderr, "velnor.dll does not export %s\n", name);
    ExitProcess(1);
  }
  return function;
}

static void expect(const char* call, int result, int wanted) {
  printf("%-28s %6d\n", call, result);
  if (result != wanted) {
    fprintf(stderr, "%s returned %d, expected %d\n", call, result, wanted);
    ++failures;
  }
}

/* The expected bytes of the label, in call order. */
static char expected[4096];
static size_t expected_length;

static void add(const void* bytes, size_t count) {
  memcpy(expected + expected_length, bytes, count);
  expected_length += count;
}

static void add_text(const char* text) { add(text, strlen(text)); }

static size_t read_whole(const char* path, char* buffer, size_t size) {
  FILE* in = fopen(path, "rb");
  size_t count = 0;
  if (in == NULL) return (size_t)-1;
  count = fread(buffer, 1, size, in);
  fclose(in);
  return count;
}

static int write_whole(const char* path, const void* bytes, size_t count) {
  FILE* out = fopen(path, "wb");
  int ok = out != NULL && fwrite(bytes, 1, count, out) == count;
  if (out != NULL && fclose(out) != 0) ok = 0;
  return ok;
}

static const char* spool_path(void) {
  static char path[MAX_PATH + 16];
  GetCurrentDirectoryA(MAX_PATH, path);
  strcat(path, "\\velnortemp.prn");
  return path;
}

static int print_label(const char* printer, const char* expected_path) {
  TextArg open_port = (TextArg)need("OpenPort");
  NoResult close_port = (NoResult)need("ClosePort");
  NoArgs clear_buffer = (NoArgs)need("VLN_ClearBuffer");
  NoArgs write_printer = (NoArgs)need("VLN_WritePrinter");
  TwoUnsigned label_height = (TwoUnsigned)find("VLN_SetLabelHeight");
  IntArg darkness = (IntArg)find("VLN_SetDarkness");
  CharArg direction = (CharArg)find("VLN_SetDirection");
  RawBytes pulse = (RawBytes)find("Pulse");
  TwoUnsigned print = (TwoUnsigned)find("VLN_PrintLabel");
  static char spooled[sizeof expected];
  size_t spooled_length;

  /* An unknown printer: boxes 3 and 2 (which return at once without a display), -2992. */
  expect("OpenPort(unknown)", open_port("velnor no such printer"), -2992);
  close_port();

  expect("OpenPort", open_port(printer), 0);
  expect("VLN_ClearBuffer", clear_buffer(), 0);
  add_text("N\r\n");
  if (label_height != NULL) {
    expect("VLN_SetLabelHeight", label_height(400, 24), 0);
    add_text("Q400,24\r\n");
  }
  if (darkness != NULL) {
    expect("VLN_SetDarkness", darkness(10), 0);
    add_text("H10\r\n");
  }
  if (direction != NULL) {
    expect("VLN_SetDirection", direction('T'), 0);
    add_text("ZT\r\n");
  }
  if (pulse != NULL) {
    /* Every byte value once: the spooler must pass them unchanged. */
    unsigned char all[256];
    int i;
    for (i = 0; i < 256; ++i) all[i] = (unsigned char)i;
    expect("Pulse", pulse(all, 256, 0), 0);
    add(all, sizeof all);
  }
  if (print != NULL) {
    add_text("W1,1\r\n");
    expect("VLN_PrintLabel", print(1, 1), 0);
  } else {
    expect("VLN_WritePrinter", write_printer(), 0);
  }

  /* The spool file stays on disk after the submission and holds what was sent. */
  spooled_length = read_whole(spool_path(), spooled, sizeof spooled);
  if (spooled_length != expected_length || memcmp(spooled, expected, expected_length) != 0) {
    fprintf(stderr, "the spool file holds %d bytes that differ from the %d expected\n",
            (int)spooled_length, (int)expected_length);
    ++failures;
  }
  close_port();
  if (GetFileAttributesA(spool_path()) != INVALID_FILE_ATTRIBUTES) {
    fprintf(stderr, "ClosePort left the spool file on disk\n");
    ++failures;
  }
  if (!write_whole(expected_path, expected, expected_length)) {
    fprintf(stderr, "cannot write %s\n", expected_path);
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}

/* Adds "VELNOR M-4200" with the driver and port of printer, as an installer would. */
static int add_device_printer(const char* printer) {
  HANDLE handle = NULL;
  DWORD needed = 0;
  static BYTE buffer[16384];
  PRINTER_INFO_2A* info = (PRINTER_INFO_2A*)buffer;
  PRINTER_INFO_2A added;
  if (!OpenPrinterA((char*)printer, &handle, NULL)) return 0;
  if (!GetPrinterA(handle, 2, buffer, sizeof buffer, &needed)) {
    ClosePrinter(handle);
    return 0;
  }
  ClosePrinter(handle);
  memset(&added, 0, sizeof added);
  added.pPrinterName = (char*)"VELNOR M-4200";
  added.pPortName = info->pPortName;
  added.pDriverName = info->pDriverName;
  added.pPrintProcessor = (char*)"WinPrint";
  added.pDatatype = (char*)"RAW";
  added.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  handle = AddPrinterA(NULL, 2, (BYTE*)&added);
  if (handle == NULL) {
    fprintf(stderr, "AddPrinterA failed: %lu\n", GetLastError());
    return 0;
  }
  printf("added \"VELNOR M-4200\" on port %s with driver %s\n", info->pPortName, info->pDriverName);
  ClosePrinter(handle);
  return 1;
}

static TrueTypeText find_truetype(void) {
  TrueTypeText draw = (TrueTypeText)find("VLN_DrawTextTrueTypeW");
  if (draw == NULL) printf("VLN_DrawTextTrueTypeW is not exported: skipped\n");
  return draw;
}

/* One TrueType line on printer; its spool file is copied to spool_copy. */
static void truetype_line(const char* printer, const char* spool_copy, const char* face,
                          const char* text) {
  TextArg open_port = (TextArg)need("OpenPort");
  NoResult close_port = (NoResult)need("ClosePort");
  NoArgs clear_buffer = (NoArgs)need("VLN_ClearBuffer");
  NoArgs last_error = (NoArgs)need("GetErrState");
  TrueTypeText draw = (TrueTypeText)need("VLN_DrawTextTrueTypeW");
  static char spooled[1 << 20];
  size_t spooled_length;
  expect("OpenPort", open_port(printer), 0);
  expect("VLN_ClearBuffer", clear_buffer(), 0);
  expect("VLN_DrawTextTrueTypeW", draw(10, 20, -40, 0, face, 1, 400, 0, 0, 0, "TT1", text), 0);
  expect("GetErrState", last_error(), 0);
  spooled_length = read_whole(spool_path(), spooled, sizeof spooled);
  close_port();
  if (spooled_length == (size_t)-1 || !write_whole(spool_copy, spooled, spooled_length)) {
    fprintf(stderr, "cannot copy the spool file\n");
    ++failures;
  }
}

/* With no device printer installed the text is drawn on the library's stand-in device, at 203
   dpi and with VELNOR_TEXT_DPI=300 at 300 dpi; prints the extent of the text on a memory
   device context of its own, as the stand-in at 203 dpi measures it. */
static int truetype_without_device(const char* printer, const char* spool_203,
                                   const char* spool_300) {
  static const char face[] = "DejaVu Sans";
  static const char text[] = "Hello";
  HDC memory;
  HFONT font;
  HGDIOBJ previous;
  SIZE extent;
  if (find_truetype() == NULL) return SKIPPED;
  truetype_line(printer, spool_203, face, text);
  SetEnvironmentVariableA("VELNOR_TEXT_DPI", "300");
  truetype_line(printer, spool_300, face, text);
  SetEnvironmentVariableA("VELNOR_TEXT_DPI", NULL);

  memory = CreateCompatibleDC(NULL);
  font = CreateFontA(-40, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                     CLIP_CHARACTER_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
  previous = SelectObject(memory, font);
  if (memory == NULL || font == NULL ||
      !GetTextExtentPoint32A(memory, text, (int)strlen(text), &extent)) {
    fprintf(stderr, "cannot measure the text\n");
    return 1;
  }
  printf("extent %ld %ld\n", extent.cx, extent.cy);
  SelectObject(memory, previous);
  DeleteObject(font);
  DeleteDC(memory);
  return failures == 0 ? 0 : 1;
}

static int truetype(const char* printer, const char* spool_copy) {
  if (find_truetype() == NULL) return SKIPPED;
  if (!add_device_printer(printer)) {
    fprintf(stderr, "cannot install the device printer\n");
    return 1;
  }
  truetype_line(printer, spool_copy, "DejaVu Sans", "Hello");
  return failures == 0 ? 0 : 1;
}

static int serial(const char* printer) {
  TextArg open_port = (TextArg)need("OpenPort");
  NoResult close_port = (NoResult)need("ClosePort");
  UnsignedInt set_com_port = (UnsignedInt)find("SetPCComPort");
  if (set_com_port == NULL) {
    printf("SetPCComPort is not exported: skipped\n");
    return SKIPPED;
  }
  expect("OpenPort", open_port(printer), 0);
  expect("SetPCComPort", set_com_port(9600, 0), -3100);
  close_port();
  return failures == 0 ? 0 : 1;
}

static int hold(const char* printer, const char* flag) {
  TextArg open_port = (TextArg)need("OpenPort");
  NoArgs clear_buffer = (NoArgs)need("VLN_ClearBuffer");
  HANDLE file;
  if (open_port(printer) != 0 || clear_buffer() != 0) return 1;
  file = CreateFileA(flag, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(file);
  Sleep(60000);
  return 1;
}

static int lock(const char* printer) {
  TextArg open_port = (TextArg)need("OpenPort");
  NoResult close_port = (NoResult)need("ClosePort");
  NoArgs clear_buffer = (NoArgs)need("VLN_ClearBuffer");
  const char* flag = "holder.flag";
  char self[MAX_PATH];
  char command[3 * MAX_PATH];
  STARTUPINFOA startup;
  PROCESS_INFORMATION holder;
  DWORD start;
  DWORD waited;
  int tries;
  DeleteFileA(flag);
  GetModuleFileNameA(NULL, self, sizeof self);
  snprintf(command, sizeof command, "\"%s\" hold \"%s\" %s", self, printer, flag);
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &holder)) {
    fprintf(stderr, "CreateProcessA failed: %lu\n", GetLastError());
    return 1;
  }
  for (tries = 0; tries < 400 && GetFileAttributesA(flag) == INVALID_FILE_ATTRIBUTES; ++tries) {
    Sleep(50);
  }
  SetEnvironmentVariableA("VELNOR_SPOOL_WAIT_MS", "300");
  expect("OpenPort", open_port(printer), 0);
  start = GetTickCount();
  expect("VLN_ClearBuffer (held)", clear_buffer(), -2899);
  waited = GetTickCount() - start;
  printf("waited %lu ms for the holder\n", (unsigned long)waited);
  if (waited < 290 || waited > 5000) {
    fprintf(stderr, "the wait was not bounded by 300 ms\n");
    ++failures;
  }
  /* A holder that dies mid-label releases the directory. */
  TerminateProcess(holder.hProcess, 9);
  WaitForSingleObject(holder.hProcess, INFINITE);
  CloseHandle(holder.hProcess);
  CloseHandle(holder.hThread);
  SetEnvironmentVariableA("VELNOR_SPOOL_WAIT_MS", "5000");
  expect("VLN_ClearBuffer (released)", clear_buffer(), 0);
  close_port();
  DeleteFileA(flag);
  return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: velnor_host print|no-device|truetype|serial|lock PRINTER [FILE]\n");
    return 2;
  }
  library = LoadLibraryA("velnor.dll");
  if (library == NULL) {
    fprintf(stderr, "LoadLibraryA(velnor.dll) failed: %lu\n", GetLastError());
    return 1;
  }
  if (strcmp(argv[1], "print") == 0 && argc == 4) return print_label(argv[2], argv[3]);
  if (strcmp(argv[1], "no-device") == 0 && argc == 5) {
    return truetype_without_device(argv[2], argv[3], argv[4]);
  }
  if (strcmp(argv[1], "truetype") == 0 && argc == 4) return truetype(argv[2], argv[3]);
  if (strcmp(argv[1], "serial") == 0) return serial(argv[2]);
  if (strcmp(argv[1], "lock") == 0) return lock(argv[2]);
  if (strcmp(argv[1], "hold") == 0 && argc == 4) return hold(argv[2], argv[3]);
  fprintf(stderr, "unknown mode %s\n", argv[1]);
  return 2;
}
