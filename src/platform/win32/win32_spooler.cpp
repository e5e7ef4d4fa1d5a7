/*
 * Passes print jobs to winspool, turning the opaque printer handle back into a HANDLE for each
 * call and the Windows results into bool or a job number. A job runs from open_printer through
 * start_doc, its pages and writes, and end_doc to close_printer. Opening a printer and starting,
 * writing or ending a document note the Windows error text on failure; the other calls report only
 * false.
 */
#include "platform/win32/win32_spooler.h"

#include <windows.h>
#include <winspool.h>

#include "platform/win32/win32_host.h"

namespace velnor::platform::win32 {
namespace {

HANDLE to_handle(PrinterHandle printer) { return reinterpret_cast<HANDLE>(printer); }

// winspool takes its strings as non-const pointers but does not write through them.
char* text(const char* value) { return const_cast<char*>(value); }

}  // namespace

bool Win32Spooler::open_printer(const char* name, PrinterHandle* handle) {
  // Windows takes a null name as the local print server, which is no printer to send a document
  // to.
  if (name == nullptr) return false;
  HANDLE opened = nullptr;
  if (::OpenPrinterA(text(name), &opened, nullptr) == 0 || opened == nullptr) {
    note_last_error("OpenPrinterA", name);
    return false;
  }
  *handle = reinterpret_cast<PrinterHandle>(opened);
  return true;
}

bool Win32Spooler::close_printer(PrinterHandle printer) {
  return ::ClosePrinter(to_handle(printer)) != 0;
}

std::uint32_t Win32Spooler::start_doc(PrinterHandle printer, const DocInfo& doc) {
  DOC_INFO_1A info;
  info.pDocName = text(doc.doc_name);
  info.pOutputFile = text(doc.output_file);
  info.pDatatype = text(doc.data_type);
  // Level 1 tells winspool that the pointer leads to a DOC_INFO_1A; the result is the job number,
  // 0 on failure.
  const DWORD job = ::StartDocPrinterA(to_handle(printer), 1, reinterpret_cast<LPBYTE>(&info));
  if (job == 0) note_last_error("StartDocPrinterA", doc.doc_name);
  return job;
}

bool Win32Spooler::start_page(PrinterHandle printer) {
  return ::StartPagePrinter(to_handle(printer)) != 0;
}

bool Win32Spooler::write(PrinterHandle printer, const void* data, std::uint32_t count,
                         std::uint32_t* written) {
  DWORD done = 0;
  const BOOL ok = ::WritePrinter(to_handle(printer), const_cast<void*>(data), count, &done);
  // The error is read before another Windows call can replace it; the count goes out on failure
  // too.
  if (ok == 0) note_last_error("WritePrinter", nullptr);
  *written = done;
  return ok != 0;
}

bool Win32Spooler::end_page(PrinterHandle printer) {
  return ::EndPagePrinter(to_handle(printer)) != 0;
}

bool Win32Spooler::end_doc(PrinterHandle printer) {
  const bool ended = ::EndDocPrinter(to_handle(printer)) != 0;
  if (!ended) note_last_error("EndDocPrinter", nullptr);
  return ended;
}

bool Win32Spooler::abort_doc(PrinterHandle printer) {
  return ::AbortPrinter(to_handle(printer)) != 0;
}

}  // namespace velnor::platform::win32
