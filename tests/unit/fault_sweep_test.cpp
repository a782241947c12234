// The fault sweep: a few whole runs, each replayed once for every counted
// service call and every way that call can fail. A failure that is raised is
// checked against invariants, so that a harmless reordering of the program's
// calls does not break the sweep: the exit code of the phase in force, the
// console a prefix of the clean run's (no further than the call) followed by
// exactly the handler's message, the disks as the clean run had them at some
// call up to this one (less the new configuration file that was being
// written: the old one is never touched before it is replaced whole), and no
// handle left open. The number in the message is the one a table here gives
// for the code the call failed with, or 6 when one is held back; a few calls
// have a number of their own (a copy that did not happen is 75, memory for a
// channel's record is 7). Failures the program does not raise
// have exact outcomes, by a named table of effects: the run goes on as had the
// service answered normally, or, for "no file matches" from a listing, as had
// the listing simply ended there. Each call's role comes from the place the
// program names for it, by a table of places; a call named no place fails the
// sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "run/channels/channel_places.h"
#include "run/program.h"
#include "run/rotation/rotation_places.h"
#include "shared/console_texts.h"
#include "support/disk_snapshot.h"
#include "support/example_disks.h"
#include "support/simulated_dos.h"
#include "run/text/text.h"

namespace kestrion {
namespace {

using testing::kMissingLine;

std::string GeneralMessage(ErrorNumber number) { return testing::GeneralMessage(NumberText(number)); }

// --- The runs swept.

struct Scenario {
  std::string name;
  std::function<void(SimulatedDos&)> setup;  // disks, environment, command tail
  std::string config_path;
  bool number_out_of_range = false;  // the advance holds back error 6
};

void StartRun(SimulatedDos& dos) {
  dos.InstallCommandInterpreter();
  dos.SetCommandTail(" KESTRN.CFG");
}

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Deep enough that every configuration line spans several 128-byte blocks; the
// first line's CR is the last byte of the second block and its LF the first of
// the third.
const std::string kDeep = "C:\\" + Repeat("BOARD\\", 41);

std::vector<Scenario> Scenarios() {
  return {
      {"typical run",
       [](SimulatedDos& dos) {
         StartRun(dos);
         AddTypicalRunDisk(dos);
         // An earlier set installed, so that the removal has files to delete.
         dos.AddFile("C:\\SHOW\\NOW.ANS", "2 ans");
         dos.AddFile("C:\\SHOW\\NOW.ASC", "2 asc");
       },
       "C:\\KESTRN.CFG"},
      {"worked example of an installation",
       [](SimulatedDos& dos) {
         StartRun(dos);
         AddWorkedExampleDisk(dos, "C:\\X\\LOGO");
       },
       "C:\\KESTRN.CFG"},
      {"three long lines",
       [](SimulatedDos& dos) {
         StartRun(dos);
         dos.AddFile(kDeep + "SETS\\2.ANS", "2 ans");
         dos.AddFile(kDeep + "SETS\\2.ASC", "2 asc");
         dos.AddFile(kDeep + "SETS\\3.ANS", "3 ans");
         dos.AddFile(kDeep + "SCREEN.ANS", "1 ans");
         dos.AddFile("C:\\KESTRN.CFG",
                     kDeep + "SCREEN\r\n" + kDeep + "SETS\r\n" + std::string(300, '0') + "2\r\n");
       },
       "C:\\KESTRN.CFG"},
      {"a target named like a set",
       [](SimulatedDos& dos) {
         StartRun(dos);
         // Installed files named as sets are looked for among the sets' files.
         dos.AddFile("C:\\S\\1.A", "1 a");
         dos.AddFile("C:\\S\\1.B", "1 b");
         dos.AddFile("C:\\S\\2.A", "2 a");
         dos.AddFile("C:\\T\\7.A", "old a");
         dos.AddFile("C:\\T\\7.C", "old c");
         dos.AddFile("C:\\KESTRN.CFG", "C:\\T\\7\r\nC:\\S\r\n1\r\n");
       },
       "C:\\KESTRN.CFG"},
      {"number 40000",
       [](SimulatedDos& dos) {
         StartRun(dos);
         dos.AddFile("C:\\S\\40000.A", "40000 a");
         dos.AddFile("C:\\S\\40000.B", "40000 b");
         dos.AddFile("C:\\S\\1.A", "1 a");
         dos.AddFile("C:\\T.A", "old a");
         dos.AddFile("C:\\T.X", "old x");
         dos.AddFile("C:\\KESTRN.CFG", "C:\\T\r\nC:\\S\r\n40000\r\n");
       },
       "C:\\KESTRN.CFG", true},
  };
}

// --- The clean run, with the state each call found.

struct CallRecord {
  DosCall call;
  std::string console_before;
  DiskSnapshot disk_before;
  ProgramPlace place{};  // the place the program named for the call
};

// Each call of the run that the program named no place for, described.
std::vector<std::string> UnnamedCalls(const SimulatedDos& dos) {
  std::vector<std::string> unnamed;
  for (std::size_t i = 0; i < dos.Calls().size(); ++i) {
    if (!dos.CallPlaces()[i]) {
      unnamed.push_back("call " + std::to_string(i + 1) + " (" + dos.Calls()[i].Describe() +
                        ") has no place");
    }
  }
  return unnamed;
}

struct CleanRun {
  ExitCode exit_code = 0;
  std::string console;
  std::string display;
  DiskSnapshot disk;
  std::string config_bytes;
  std::vector<CallRecord> calls;
  std::vector<std::string> deletions;
  std::vector<ExecutedCommand> executions;
  std::vector<std::string> unnamed_calls;
};

CleanRun RunClean(const Scenario& scenario, int dos_major) {
  SimulatedDos dos;
  scenario.setup(dos);
  dos.SetVersion(dos_major, 0);
  CleanRun clean;
  dos.SetCallObserver([&clean](SimulatedDos& observed, const DosCall& call) {
    clean.calls.push_back({call, observed.ConsoleOutput(), SnapshotDisk(observed)});
  });
  clean.exit_code = RunKestrion(dos);
  clean.console = dos.ConsoleOutput();
  clean.display = dos.DisplayOutput();
  clean.disk = SnapshotDisk(dos);
  clean.config_bytes = dos.FileBytes(scenario.config_path).value_or("");
  for (const DosCall& call : dos.Calls()) {
    // A file set aside is gone once the run removes the set-aside files.
    if (call.service == DosService::kSetAside) clean.deletions.push_back(call.subject);
  }
  clean.executions = dos.Executions();
  clean.unnamed_calls = UnnamedCalls(dos);
  for (std::size_t i = 0; i < clean.calls.size(); ++i) {
    clean.calls[i].place = dos.CallPlaces()[i].value_or(ProgramPlace{});
  }
  return clean;
}

// --- What each call is for, by the place the program named for it.

enum class Phase { kNone, kMissingConfig, kGeneral };

// What "no file matches" does to a listing; any other failure of one is raised.
enum class Effect {
  kRaises,              // its failure is raised and handled by the phase in force
  kIgnored,             // its failure is not looked at: the run goes on as before
  kEndsSetListing,      // the set ends early: later members are not copied, and a
                        // set left without members keeps the installed screen
  kEndsRemovalListing,  // the listing of the installed files ends early: later ones stay
  kEndsAdvanceTest,     // the next set counts as missing: the number written is 1
  kEndsDeletionSearch,  // a deletion's own search after its one name: nothing changes
  kEndsSetsListing,     // fewer files of the sets to keep from the installed screen:
                        // none of them is one, so nothing changes
  kLeavesSetAside,      // the old screen's set-aside files stay; the run completes
  kOpensForRewrite,     // "file not found" makes it create the file instead
  kChecksCopy,          // "file not found" means the copy did not happen: 75
  kProbesTarget,        // "file not found" means the copy target is free: nothing changes
};

struct CallRole {
  Phase phase = Phase::kGeneral;
  Effect effect = Effect::kRaises;
  std::size_t listing_element = 0;  // which name of its listing the call would give, from 1
  bool number_held_back = false;    // error 6 is pending when the call is made
  bool claims_record = false;       // memory for a channel or the source list, not for a text
};

// The places whose calls do something other than raise their failure in the
// general phase. A call at any other place raises; a memory claim there is one
// for a text.
struct PlaceRole {
  ProgramPlace place;
  Effect effect = Effect::kRaises;
  bool opens_configuration = false;  // the configuration's first open, up to its first read:
                                     // a failure there is a missing configuration
  bool claims_record = false;
};
constexpr PlaceRole kPlaceRoles[] = {
    // The console's record, claimed before anything is shown.
    {channel_place::kOpenChannel, Effect::kRaises, false, true},
    // The configuration's open: its record, the open, whether it is a device,
    // the first read, and a device's raw mode. The sweep's runs never reopen it.
    // The configuration put in place after a killed run, before it is opened.
    {rotation_place::kRestoreConfigFile, Effect::kRaises, true},
    {channel_place::kClaimInputFileRecord, Effect::kRaises, true, true},
    {channel_place::kOpenChannelFile, Effect::kRaises, true},
    {channel_place::kInputDeviceInformation, Effect::kIgnored, true},
    {channel_place::kOpenChannelFirstRead, Effect::kRaises, true},
    {channel_place::kSetRawMode, Effect::kIgnored, true},
    {channel_place::kEndOfDeviceInput, Effect::kIgnored},
    // The rewrite's open, which gives back quietly the handle that showed the file writable.
    {channel_place::kClaimOutputFileRecord, Effect::kRaises, false, true},
    {channel_place::kOpenFileForOutput, Effect::kOpensForRewrite},
    {channel_place::kOutputDeviceInformation, Effect::kIgnored},
    {channel_place::kCloseQuietly, Effect::kIgnored},
    // The rotation: the source list, the listings, the probe of a free target,
    // the check of a copy, and what the set-aside screen becomes.
    {rotation_place::kClaimSourceList, Effect::kRaises, false, true},
    {rotation_place::kListSetMembers, Effect::kEndsSetListing},
    {rotation_place::kListInstalledFiles, Effect::kEndsRemovalListing},
    {rotation_place::kListEverySet, Effect::kEndsSetsListing},
    {rotation_place::kTestNextSet, Effect::kEndsAdvanceTest},
    {rotation_place::kContinueSetAsideSearch, Effect::kEndsDeletionSearch},
    {rotation_place::kProbeTarget, Effect::kProbesTarget},
    {rotation_place::kProbeDeviceInformation, Effect::kIgnored},
    {rotation_place::kOpenCopyTarget, Effect::kChecksCopy},
    {rotation_place::kRemoveSetAside, Effect::kLeavesSetAside},
    {rotation_place::kPutBackSetAside, Effect::kIgnored},
    {rotation_place::kDeleteCopyQuietly, Effect::kIgnored},
};

const PlaceRole* RoleOfPlace(ProgramPlace place) {
  for (const PlaceRole& row : kPlaceRoles) {
    if (row.place == place) return &row;
  }
  return nullptr;
}

bool IsListing(Effect effect) {
  return effect == Effect::kEndsSetListing || effect == Effect::kEndsRemovalListing ||
         effect == Effect::kEndsSetsListing || effect == Effect::kEndsAdvanceTest;
}

std::size_t SizeAsked(const DosCall& call) {
  return std::stoul(call.subject.substr(call.subject.find(' ') + 1));
}

// Each call's role, by its place. A call before anything is shown is
// untrapped. A listing's calls are counted by their place, from its FindFirst.
// With the number out of range, error 6 is pending from the advance's first
// call on.
std::vector<CallRole> RolesOfCalls(const CleanRun& clean, bool number_out_of_range) {
  const std::vector<CallRecord>& calls = clean.calls;
  std::vector<CallRole> roles(calls.size());
  std::map<std::uint32_t, std::size_t> listing_elements;  // by place
  std::map<std::uint32_t, std::size_t> listings_begun;    // by place
  bool advance_begun = false;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const DosCall& call = calls[i].call;
    CallRole& role = roles[i];
    const PlaceRole* row = RoleOfPlace(calls[i].place);
    bool text_claim = call.service == DosService::kClaimTextMemory &&
                      (row == nullptr || !row->claims_record);
    if (row != nullptr && !text_claim) {
      role.effect = row->effect;
      role.claims_record = row->claims_record;
    }
    bool opens_configuration = row != nullptr && row->opens_configuration;
    role.phase = calls[i].console_before.empty() ? Phase::kNone
                 : opens_configuration           ? Phase::kMissingConfig
                                                 : Phase::kGeneral;
    auto place_number = static_cast<std::uint32_t>(calls[i].place);
    if (IsListing(role.effect)) {
      if (call.service == DosService::kFindFirst) {
        listing_elements[place_number] = 1;
        ++listings_begun[place_number];
      } else {
        EXPECT_EQ(call.service, DosService::kFindNext) << call.Describe() << " in a listing";
        EXPECT_NE(listing_elements[place_number], 0u) << call.Describe() << " before its FindFirst";
        ++listing_elements[place_number];
      }
      role.listing_element = listing_elements[place_number];
    }
    advance_begun = advance_begun || calls[i].place == rotation_place::kAdvanceScreenNumber;
    role.number_held_back = number_out_of_range && advance_begun;
  }
  // The set is listed and the next one tested once each; the installed files
  // at most once (a set without members leaves them alone).
  auto begun = [&listings_begun](ProgramPlace place) {
    return listings_begun[static_cast<std::uint32_t>(place)];
  };
  EXPECT_EQ(begun(rotation_place::kListSetMembers), 1u);
  EXPECT_EQ(begun(rotation_place::kTestNextSet), 1u);
  EXPECT_LE(begun(rotation_place::kListInstalledFiles), 1u);
  EXPECT_TRUE(advance_begun);
  return roles;
}

// --- The ways a call can fail.

struct FailureWay {
  std::string label;
  DosFault fault;
  int dos_major = 5;
  bool copy_fails = false;  // Execute succeeds, but the copy command itself fails
};

struct CodePair {
  DosErrorCode extended;
  DosErrorCode dos2;
};

// The codes each service can plausibly report, as DOS 3 extended codes and as
// the service's own DOS 2 code.
std::vector<CodePair> FittingCodes(DosService service) {
  switch (service) {
    case DosService::kOpen:
      return {{0x02, 0x02}, {0x03, 0x03}, {0x04, 0x04}, {0x05, 0x05},
              {0x20, 0x05}, {0x15, 0x15}, {0x07, 0x07}};
    case DosService::kCreate:
      return {{0x03, 0x03}, {0x04, 0x04}, {0x05, 0x05}};
    case DosService::kGetDeviceInformation:
    case DosService::kSetRawMode:
      return {{0x01, 0x01}, {0x06, 0x06}};
    case DosService::kSeekFromStart:
      return {{0x06, 0x06}, {0x19, 0x19}};
    case DosService::kRead:
      return {{0x05, 0x05}, {0x17, 0x17}, {0x1E, 0x1E}, {0x21, 0x05}};
    case DosService::kWrite:
      return {{0x05, 0x05}, {0x13, 0x13}, {0x1D, 0x1D}, {0x07, 0x07}};
    case DosService::kClose:
      return {{0x06, 0x06}, {0x1F, 0x1F}};
    case DosService::kFindFirst:
      return {{0x03, 0x03}, {0x0F, 0x0F}, {0x12, 0x12}};
    case DosService::kFindNext:
      return {{0x12, 0x12}, {0x1F, 0x1F}};
    case DosService::kDelete:
      return {{0x02, 0x02}, {0x05, 0x05}, {0x13, 0x13}, {0x20, 0x05}};
    case DosService::kExecute:
      return {{0x02, 0x02}, {0x03, 0x03}, {0x08, 0x08}, {0x0A, 0x0A}, {0x0B, 0x0B}};
    case DosService::kLockForRun:
      return {{0x21, 0x21}, {0x06, 0x06}};
    case DosService::kLockNameForRun:
      return {{0x21, 0x21}, {0x05, 0x05}};
    case DosService::kCreateReplacement:
      return {{0x03, 0x03}, {0x04, 0x04}, {0x05, 0x05}};
    case DosService::kCommitReplacement:
      return {{0x05, 0x05}, {0x13, 0x13}, {0x1D, 0x1D}};
    case DosService::kDiscardReplacement:
      return {{0x06, 0x06}};
    case DosService::kRestoreReplacement:
      return {{0x05, 0x05}, {0x13, 0x13}, {0x21, 0x21}};
    case DosService::kGetIdentity:
      return {{0x02, 0x02}, {0x03, 0x03}, {0x15, 0x15}};
    case DosService::kCheckProgram:
      return {{0x02, 0x02}, {0x03, 0x03}, {0x05, 0x05}, {0x0B, 0x0B}};
    case DosService::kSetAside:
      return {{0x02, 0x02}, {0x03, 0x03}, {0x05, 0x05}, {0x13, 0x13}, {0x20, 0x05}};
    case DosService::kPutBack:
      return {{0x05, 0x05}, {0x13, 0x13}};
    case DosService::kRemoveSetAside:
      return {{0x03, 0x03}, {0x05, 0x05}, {0x13, 0x13}, {0x1F, 0x1F}};
    case DosService::kClaimTextMemory:
      return {};
  }
  return {};
}

std::string Hex(unsigned code) {
  const char* digits = "0123456789ABCDEF";
  return std::string{digits[(code >> 4) & 0xF], digits[code & 0xF]} + "h";
}

std::vector<FailureWay> WaysToFail(const DosCall& call) {
  std::vector<FailureWay> ways;
  if (call.service == DosService::kClaimTextMemory) {
    ways.push_back({"no memory", DosFault::NoMemory()});
    ways.push_back({"no room", DosFault::NoRoom()});
    return ways;
  }
  for (CodePair codes : FittingCodes(call.service)) {
    DosFault fault = DosFault::Error(codes.extended, codes.dos2);
    ways.push_back({"DOS 3 code " + Hex(codes.extended), fault, 5});
    ways.push_back({"DOS 2 code " + Hex(codes.dos2), fault, 2});
  }
  for (std::uint8_t code : {critical_code::kWriteProtected, critical_code::kDriveNotReady,
                            critical_code::kGeneralFailure}) {
    ways.push_back({"critical " + std::to_string(code), DosFault::Critical(code)});
  }
  if (call.service == DosService::kWrite) {
    // Nothing, about half, and all but the last byte of the request are stored.
    std::size_t size = SizeAsked(call);
    std::vector<std::size_t> stored;
    for (std::size_t written : {std::size_t{0}, size / 2, size - 1}) {
      if (written < size && std::find(stored.begin(), stored.end(), written) == stored.end()) {
        stored.push_back(written);
        ways.push_back(
            {"short write of " + std::to_string(written), DosFault::ShortWrite(written)});
      }
    }
  }
  if (call.service == DosService::kExecute) {
    ways.push_back({"copy command fails", {}, 5, true});
  }
  return ways;
}

// The number each code stands for, as DOS 3 reports it (the extended code) and
// as DOS 2 does (the service's own code, where everything from 13h up is one
// number), for every code that WaysToFail gives. Written out rather than taken
// from the program's own error table, so that a wrong row there shows here.
struct CodeNumber {
  DosErrorCode code;
  ErrorNumber on_dos3;
  ErrorNumber on_dos2;
};
constexpr CodeNumber kCodeNumbers[] = {
    {0x01, 75, 75},  {0x02, 53, 53}, {0x03, 76, 76}, {0x04, 67, 67},  {0x05, 75, 75},
    {0x06, 51, 51},  {0x07, 241, 241}, {0x08, 7, 7}, {0x0A, 241, 241}, {0x0B, 51, 51},
    {0x0F, 68, 68},  {0x12, 53, 53}, {0x13, 70, 70}, {0x15, 71, 70},  {0x17, 72, 70},
    {0x19, 72, 70},  {0x1D, 72, 70}, {0x1E, 72, 70}, {0x1F, 57, 70},  {0x20, 70, 70},
    {0x21, 70, 70},
};

// The number for the critical-error call-out's code, whatever the version.
struct CriticalNumber {
  std::uint8_t code;
  ErrorNumber number;
};
constexpr CriticalNumber kCriticalNumbers[] = {
    {critical_code::kWriteProtected, 70},
    {critical_code::kDriveNotReady, 71},
    {critical_code::kGeneralFailure, 57},
};

ErrorNumber NumberOfCode(DosErrorCode code, bool dos3) {
  for (const CodeNumber& row : kCodeNumbers) {
    if (row.code == code) return dos3 ? row.on_dos3 : row.on_dos2;
  }
  ADD_FAILURE() << "no expected number for code " << code;
  return 0;
}

ErrorNumber NumberOfCritical(std::uint8_t code) {
  for (const CriticalNumber& row : kCriticalNumbers) {
    if (row.code == code) return row.number;
  }
  ADD_FAILURE() << "no expected number for critical code " << int(code);
  return 0;
}

// The number the failure stands for, by the role of the call where it has one
// of its own: a short write of the configuration file is a full disk (61), and
// memory refused for a channel or a list is 7 whatever the answer, while only
// a text can find no room to be recorded (14). A copy that did not happen is 75.
ErrorNumber NumberFor(const FailureWay& way, bool claims_record = false) {
  if (way.copy_fails) return 75;
  bool dos3 = way.dos_major >= 3;
  switch (way.fault.kind) {
    case DosFault::Kind::kDosError:
      return NumberOfCode(dos3 ? way.fault.extended_code : way.fault.dos2_code, dos3);
    case DosFault::Kind::kCritical:
      return NumberOfCritical(way.fault.critical_code);
    case DosFault::Kind::kShortWrite:
      return 61;
    case DosFault::Kind::kNoMemory:
      return 7;
    case DosFault::Kind::kNoRoom:
      return claims_record ? 7 : 14;
  }
  return 0;
}

// --- What a failing run must give.

struct Outcome {
  ExitCode exit_code = 0;
  std::string console;  // exact; or, for a raised failure, the handler's message it ends with
  std::string display;  // exact, or a pattern when display_is_pattern
  bool display_is_pattern = false;
  DiskSnapshot disk;    // exact, unless raised
  bool raised = false;
  std::size_t call_index = 0;  // the failing call, from 0
};

// The disks after a run that went on past an ignored failure: the clean run's
// deletions and copies, less those the shortened listing or failed copy left
// out, and the configuration file as it would then be written.
DiskSnapshot DisksAfter(const Scenario& scenario, const std::vector<std::string>& deletions,
                        const std::vector<ExecutedCommand>& copies, const std::string& config,
                        bool set_aside_removed = true) {
  SimulatedDos dos;
  scenario.setup(dos);
  // Set aside in their slots, so that the copies take new ones, then removed.
  std::vector<std::string> directories;
  for (const std::string& path : deletions) {
    std::string aside;
    EXPECT_FALSE(dos.SetAside(path, aside).failed) << path;
    directories.emplace_back(path.substr(0, path.rfind('\\') + 1));
  }
  for (const ExecutedCommand& copy : copies) dos.RunBuiltInInterpreter(copy.tail);
  for (const std::string& directory : directories) {
    if (set_aside_removed) {
      EXPECT_FALSE(dos.RemoveSetAside(directory).failed) << directory;
    }
  }
  dos.AddFile(scenario.config_path, config);
  return SnapshotDisk(dos);
}

std::string WithNumberOne(const std::string& config) {
  std::size_t second_line_end = config.find("\r\n", config.find("\r\n") + 2);
  return config.substr(0, second_line_end + 2) + "1\r\n";
}

template <typename T>
std::vector<T> FirstOf(const std::vector<T>& all, std::size_t count) {
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size()))};
}

// Whether the clean run copied onto the path: its copies are checked by
// opening their targets.
bool IsCopyTarget(const CleanRun& clean, const std::string& path) {
  for (const CallRecord& record : clean.calls) {
    if (record.call.service == DosService::kOpen &&
        record.place == rotation_place::kOpenCopyTarget && record.call.subject == path) {
      return true;
    }
  }
  return false;
}

std::size_t ExecutionsBefore(const CleanRun& clean, std::size_t index) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < index; ++i)
    count += clean.calls[i].call.service == DosService::kExecute;
  return count;
}

Outcome Expect(const Scenario& scenario, const CleanRun& clean, std::size_t index,
               const CallRole& role, const FailureWay& way) {
  Outcome outcome{clean.exit_code, clean.console, clean.display, false, {}};
  std::vector<std::string> deletions = clean.deletions;
  std::vector<ExecutedCommand> copies = clean.executions;
  std::string config = clean.config_bytes;

  Effect effect = role.effect;
  bool no_file = !way.copy_fails && NumberFor(way) == 53;
  ErrorNumber shown = role.number_held_back ? 6 : NumberFor(way, role.claims_record);
  if (way.copy_fails) {
    // The copy is checked: the run stops at the copy that did not happen.
    effect = Effect::kRaises;
    shown = 75;
  } else if (effect == Effect::kChecksCopy) {
    effect = Effect::kRaises;
    if (no_file) shown = 75;
  } else if (effect == Effect::kOpensForRewrite || effect == Effect::kProbesTarget) {
    effect = no_file ? Effect::kIgnored : Effect::kRaises;
  } else if (effect != Effect::kRaises && effect != Effect::kIgnored &&
             effect != Effect::kLeavesSetAside && !no_file) {
    effect = Effect::kRaises;
  }
  switch (effect) {
    case Effect::kRaises:
    case Effect::kChecksCopy:
    case Effect::kOpensForRewrite:
    case Effect::kProbesTarget:
      break;
    case Effect::kIgnored:
    case Effect::kEndsDeletionSearch:
    case Effect::kEndsSetsListing:
      outcome.disk = DisksAfter(scenario, deletions, copies, config);
      return outcome;
    case Effect::kEndsSetListing:
      if (role.listing_element == 1) deletions.clear();
      outcome.disk =
          DisksAfter(scenario, deletions, FirstOf(copies, role.listing_element - 1), config);
      return outcome;
    case Effect::kEndsRemovalListing:
      // An installed file left out of the listing that a copy would land on is
      // taken for one the copy cannot replace: nothing is deleted.
      if (std::any_of(deletions.begin() + static_cast<std::ptrdiff_t>(
                                              std::min(role.listing_element - 1, deletions.size())),
                      deletions.end(),
                      [&](const std::string& path) { return IsCopyTarget(clean, path); })) {
        shown = 75;
        break;
      }
      outcome.disk =
          DisksAfter(scenario, FirstOf(deletions, role.listing_element - 1), copies, config);
      return outcome;
    case Effect::kLeavesSetAside:
      outcome.disk = DisksAfter(scenario, deletions, copies, config, false);
      return outcome;
    case Effect::kEndsAdvanceTest:
      outcome.disk = DisksAfter(scenario, deletions, copies, WithNumberOne(config));
      return outcome;
  }

  // The failure is raised: the run ends at once, by the phase in force.
  outcome.raised = true;
  outcome.call_index = index;
  outcome.console.clear();
  outcome.display.clear();
  if (role.phase == Phase::kNone || shown >= 241) {
    outcome.exit_code = 0;
    outcome.display = "Error" + NumberText(shown) + " at pgm-ctr: [1-9][0-9]*";
    outcome.display_is_pattern = true;
  } else if (role.phase == Phase::kMissingConfig) {
    outcome.exit_code = 2;
    outcome.console += kMissingLine;
  } else {
    outcome.exit_code = 1;
    outcome.console += GeneralMessage(shown);
  }
  return outcome;
}

// A snapshot less the new configuration file that was being written.
DiskSnapshot WithoutReplacements(const DiskSnapshot& disk) {
  DiskSnapshot kept;
  for (const DiskEntry& entry : disk) {
    if (!entry.path.ends_with(".$$$")) kept.push_back(entry);
  }
  return kept;
}

struct FailingRun {
  ExitCode exit_code = 0;
  std::string console;
  std::string display;
  DiskSnapshot disk;
  std::size_t open_handles = 0;
  std::vector<std::string> unnamed_calls;
};

// The run again, with the call failing the given way. A failing copy command is
// the nth execution (from 1), whose interpreter copies nothing.
FailingRun RunFailing(const Scenario& scenario, std::size_t call_number, const FailureWay& way,
                      std::size_t nth_execution) {
  SimulatedDos dos;
  scenario.setup(dos);
  dos.SetVersion(way.dos_major, 0);
  std::size_t executions = 0;
  if (way.copy_fails) {
    dos.SetInterpreter(
        [&executions, nth_execution](SimulatedDos& running, const ExecutedCommand& command) {
          if (++executions != nth_execution) {
            running.RunBuiltInInterpreter(command.tail);
          } else {
            running.SetChildReturnCode(1);
          }
        });
  } else {
    dos.PlanFault(call_number, way.fault);
  }
  FailingRun run;
  run.exit_code = RunKestrion(dos);
  run.console = dos.ConsoleOutput();
  run.display = dos.DisplayOutput();
  run.disk = SnapshotDisk(dos);
  run.open_handles = dos.OpenHandleCount();
  run.unnamed_calls = UnnamedCalls(dos);
  return run;
}

// Every mismatch, described; empty when the run ended as it must.
std::vector<std::string> Compare(const Outcome& expected, const FailingRun& actual,
                                 const CleanRun& clean) {
  std::vector<std::string> problems;
  if (actual.exit_code != expected.exit_code) {
    problems.push_back("exit code " + std::to_string(actual.exit_code) + ", expected " +
                       std::to_string(expected.exit_code));
  }
  if (expected.raised) {
    // The clean console up to somewhere no later than the call, then the message.
    const std::string& message = expected.console;
    std::size_t limit = clean.calls[expected.call_index].console_before.size();
    bool fits = actual.console.ends_with(message) &&
                actual.console.size() - message.size() <= limit &&
                clean.console.starts_with(
                    std::string_view(actual.console).substr(0, actual.console.size() - message.size()));
    if (!fits) {
      problems.push_back("console \"" + actual.console + "\", expected a clean prefix and \"" +
                         message + "\"");
    }
    // The disks as at some call up to this one.
    bool earlier = false;
    for (std::size_t j = 0; j <= expected.call_index && !earlier; ++j) {
      earlier = WithoutReplacements(clean.calls[j].disk_before) == actual.disk;
    }
    if (!earlier) {
      problems.push_back("disk as at no call up to this one; against the state before it: " +
                         DescribeDifference(
                             WithoutReplacements(clean.calls[expected.call_index].disk_before),
                             actual.disk));
    }
  } else if (actual.console != expected.console) {
    problems.push_back("console \"" + actual.console + "\", expected \"" + expected.console + "\"");
  }
  bool display_fits = expected.display_is_pattern
                          ? std::regex_match(actual.display, std::regex(expected.display))
                          : actual.display == expected.display;
  if (!display_fits) {
    problems.push_back("display \"" + actual.display + "\", expected \"" + expected.display + "\"");
  }
  if (std::string difference = DescribeDifference(expected.disk, actual.disk);
      !expected.raised && !difference.empty()) {
    problems.push_back("disk: " + difference);
  }
  if (actual.open_handles != 0) {
    problems.push_back(std::to_string(actual.open_handles) + " handles left open");
  }
  problems.insert(problems.end(), actual.unnamed_calls.begin(), actual.unnamed_calls.end());
  return problems;
}

TEST(FaultSweep, EveryCallFailingEveryWayEndsAsItsPhaseSays) {
  std::size_t triples = 0;
  std::size_t mismatches = 0;
  for (const Scenario& scenario : Scenarios()) {
    SCOPED_TRACE(scenario.name);
    CleanRun clean = RunClean(scenario, 5);
    ASSERT_EQ(clean.exit_code, 0);
    ASSERT_EQ(clean.display, "");
    // DOS 2 ends as DOS 5 does; it rewrites the configuration in place, so
    // its DOS 2 codes are swept over its own calls.
    CleanRun clean_dos2 = RunClean(scenario, 2);
    ASSERT_EQ(clean_dos2.console, clean.console);
    ASSERT_EQ(clean_dos2.disk, clean.disk);
    // The model of ignored failures reproduces the clean run when nothing is left out.
    ASSERT_EQ(DescribeDifference(clean.disk, DisksAfter(scenario, clean.deletions, clean.executions,
                                                        clean.config_bytes)),
              "");

    for (const CleanRun* run : {&clean, &clean_dos2}) {
      int major = run == &clean ? 5 : 2;
      // Every call is named a place, so that none slips through unswept.
      ASSERT_EQ(run->unnamed_calls, std::vector<std::string>{});
      std::vector<CallRole> roles = RolesOfCalls(*run, scenario.number_out_of_range);
      for (std::size_t i = 0; i < run->calls.size(); ++i) {
        const DosCall& call = run->calls[i].call;
        for (const FailureWay& way : WaysToFail(call)) {
          if ((way.dos_major == 2) != (major == 2)) continue;
          ++triples;
          Outcome expected = Expect(scenario, *run, i, roles[i], way);
          FailingRun actual = RunFailing(scenario, i + 1, way, ExecutionsBefore(*run, i) + 1);
          for (const std::string& problem : Compare(expected, actual, *run)) {
            if (++mismatches <= 40) {
              ADD_FAILURE() << scenario.name << ", call " << i + 1 << " (" << call.Describe()
                            << "), " << way.label << ": " << problem;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
  std::cout << "[ sweep    ] " << triples << " (run, call, failure) triples checked\n";
  ::testing::Test::RecordProperty("triples", static_cast<int>(triples));
}

}  // namespace
}  // namespace kestrion
