#include "system/posix/posix_dos_services.h"

#include "system/posix/posix_host_primitives.h"

namespace kestrion {

PosixDosServices::PosixDosServices(const PosixHostSetup& setup)
    : HostedDosServices(std::make_unique<PosixHostPrimitives>(setup)) {}

std::unique_ptr<DosServices> MakePosixDosServices(int argc, char** argv, char** envp,
                                                  BuiltInInterpreter built_in) {
  PosixHostSetup setup;
  setup.built_in_interpreter = std::move(built_in);
  for (int i = 1; i < argc; ++i) setup.arguments.emplace_back(argv[i]);
  for (char** entry = envp; entry && *entry; ++entry) setup.environment.emplace_back(*entry);
  return MakePosixDosServices(std::move(setup));
}

std::unique_ptr<DosServices> MakePosixDosServices(PosixHostSetup setup) {
  return std::make_unique<PosixDosServices>(setup);
}

}  // namespace kestrion
