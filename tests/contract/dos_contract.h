// One table of service cases that every DosServices back end must answer alike:
// the simulated DOS, the POSIX back end and the Windows back end. Each case
// makes a small disk, makes one call or a short sequence of calls, and states
// the outcome and the whole disk afterwards. Each test program gives a host
// (MakeContractHost) that makes the disk, reads it back and plays the part of
// other programs working on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/dos_services.h"

namespace kestrion::contract {

enum class EntryKind { kFile, kDirectory, kProgram, kLink, kFifo };

// One entry of a disk. Paths are below the disk's root, with "/" between names,
// in capitals and 8.3, the only names the simulated DOS keeps.
struct Entry {
  std::string path;
  EntryKind kind = EntryKind::kFile;
  std::string bytes;            // a file's contents; a link's target, relative to its directory
  std::uint8_t attributes = 0;  // read-only, hidden and system, as DOS numbers them

  bool operator==(const Entry&) const = default;
};

Entry File(std::string path, std::string bytes, std::uint8_t attributes = 0);
Entry Directory(std::string path);
// A file that the host starts as a program; its bytes are the host's own.
Entry Program(std::string path);
Entry Link(std::string path, std::string target);
Entry Fifo(std::string path);

// A whole disk, in the order of its paths.
using Disk = std::vector<Entry>;

// A back end on a fresh, empty disk of its own.
class ContractHost {
 public:
  virtual ~ContractHost() = default;

  virtual DosServices& Dos() = 0;
  // The path that names the entry in calls to the back end.
  virtual std::string PathOf(std::string_view relative) = 0;

  // Why this host cannot make an entry of the kind; empty when it can.
  virtual std::string CannotMake(EntryKind kind) = 0;
  virtual void Make(const Entry& entry) = 0;
  // Why the back end is known to answer the case otherwise, until it is put
  // right; empty when it answers as DOS does.
  virtual std::string Diverges(std::string_view case_name) = 0;
  // Everything on the disk (a program as a file, with its bytes).
  virtual Disk Read() = 0;

  // What another program does meanwhile, not through the back end: removes a
  // file, puts a new file under a name in one step, makes a file read-only.
  virtual void RemoveElsewhere(std::string_view relative) = 0;
  virtual void ReplaceElsewhere(std::string_view relative, std::string_view bytes) = 0;
  virtual void MakeReadOnlyElsewhere(std::string_view relative) = 0;
  // Another run takes the run's lock on the file and holds it to the case's end.
  virtual void LockElsewhere(std::string_view relative) = 0;
};

// Defined by each test program for its own back end.
std::unique_ptr<ContractHost> MakeContractHost();

// What a case's calls gave: whether the last one failed and with which code,
// and whatever else the case looks at (names listed, bytes read, counts).
struct Result {
  bool failed = false;
  DosErrorCode code = 0;
  std::vector<std::string> values;

  bool operator==(const Result&) const = default;
};

struct ServiceCase {
  ServiceCase(std::string name, Disk before, std::function<Result(ContractHost&)> call,
              Result expected, std::optional<Disk> after = std::nullopt)
      : name(std::move(name)),
        before(std::move(before)),
        call(std::move(call)),
        expected(std::move(expected)),
        after(std::move(after)) {}

  std::string name;
  Disk before;
  std::function<Result(ContractHost&)> call;
  Result expected;
  std::optional<Disk> after;  // none: the disk as it was before
};

std::vector<ServiceCase> ServiceCases();

std::string Describe(const Entry& entry);
std::string Describe(const Disk& disk);
std::string Describe(const Result& result);
void PrintTo(const ServiceCase& service_case, std::ostream* out);

}  // namespace kestrion::contract
