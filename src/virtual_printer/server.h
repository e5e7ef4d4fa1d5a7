// The whole virtual printer as a program runs it: the printer on raw TCP and, when asked, its
// page, with every bound set from one set of options.
#ifndef VELNOR_VIRTUAL_PRINTER_SERVER_H_
#define VELNOR_VIRTUAL_PRINTER_SERVER_H_

#include <memory>
#include <string>
#include <vector>

#include "http_server.h"
#include "printer_service.h"
#include "studio_routes.h"

namespace velnor::virtual_printer {

struct ServeOptions {
  std::string listen = "127.0.0.1:9100";  // "off": no raw TCP port (the studio alone)
  std::string http = "127.0.0.1:8631";    // "off": no page
  std::string out_dir;
  PrinterOptions printer;  // its out_dir is out_dir
  ListenerLimits listener;
  StoreLimits store;
  HttpLimits http_limits;
  StudioOptions studio;  // its dpi, width and limits are the printer's
};

// Where a server binds when the text names only a port.
inline constexpr char kDefaultHost[] = "127.0.0.1";

class Server {
 public:
  explicit Server(ServeOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds both addresses and starts; false with a message when it cannot.
  bool start(std::string* error);
  std::string printer_address() const;
  // Empty without a page.
  std::string page_address() const;
  // Stops within moments whatever the clients do; the jobs accepted but not printed.
  std::vector<UnprintedJob> stop();
  LabelStore& store() { return service_->store(); }
  const OutDirectory& out() const { return service_->out(); }

 private:
  ServeOptions options_;
  std::unique_ptr<PrinterService> service_;
  std::unique_ptr<HttpServer> page_;
};

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_SERVER_H_
