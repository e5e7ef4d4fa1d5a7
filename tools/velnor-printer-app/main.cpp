// velnor-printer-app: an IPP Everywhere printer application for the label printers.
#include "printer_app/app.h"

int main(int argc, char* argv[]) { return velnor::printer_app::run(argc, argv); }
