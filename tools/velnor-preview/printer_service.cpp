/*
 * Puts a queue between a network listener, which fills it with jobs, and a printer thread, which
 * empties it into the store. A bind that succeeds comes before start.
 */
#include "printer_service.h"

#include <cstdlib>

namespace velnor::virtual_printer {

PrinterService::PrinterService(const ListenerLimits& listener_limits,
                               const StoreLimits& store_limits, PrinterOptions printer_options)
    : store_(store_limits),
      listener_(queue_, listener_limits,
                [this](std::string message) { store_.add_event(std::move(message)); }),
      printer_(queue_, store_, std::move(printer_options)) {
  // The listener may be waiting with accepting switched off; this makes it look at the queue
  // again.
  queue_.set_taken([this] { listener_.wake(); });
}

PrinterService::~PrinterService() { stop(); }

bool PrinterService::bind(const ListenAddress& address, std::string* error) {
  return printer_.create(error) && listener_.bind(address, error);
}

void PrinterService::start() {
  printer_.start();
  listener_.start();
  started_ = true;
}

// The listener goes first, so open jobs are finished before the queue closes and the printer is
// joined.
void PrinterService::stop() {
  if (!started_) return;
  started_ = false;
  listener_.stop();
  queue_.close();
  printer_.join();
}

int PrinterService::port() const {
  const std::string bound = address();
  return std::atoi(bound.substr(bound.rfind(':') + 1).c_str());
}

}  // namespace velnor::virtual_printer
