#include "support/posix_test_services.h"

#include "system/posix/posix_dos_services.h"

namespace kestrion::testing {

std::unique_ptr<DosServices> MakeTestServices(std::vector<std::string> environment,
                                              std::vector<std::string> arguments) {
  PosixHostSetup setup;
  setup.environment = std::move(environment);
  setup.arguments = std::move(arguments);
  setup.terminal_path = "/nonexistent/terminal";
  return MakePosixDosServices(std::move(setup));
}

}  // namespace kestrion::testing
