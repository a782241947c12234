// The service cases: what DOS answers, and what the disk holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "contract/dos_contract.h"
#include "shared/handle_bytes.h"

namespace kestrion::contract {
namespace {

constexpr std::uint8_t kReadOnly = dos_attribute::kReadOnly;
constexpr std::uint8_t kHidden = dos_attribute::kHidden;
constexpr std::uint8_t kSystem = dos_attribute::kSystem;

Result Ok(std::vector<std::string> values = {}) { return {false, 0, std::move(values)}; }
Result Fails(DosErrorCode code, std::vector<std::string> values = {}) {
  return {true, code, std::move(values)};
}
Result Outcome(DosStatus status, std::vector<std::string> values = {}) {
  return {status.failed, status.failed ? status.code : DosErrorCode{0}, std::move(values)};
}

std::string Hex(DosStatus status) {
  if (!status.failed) return "ok";
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", status.code);
  return text;
}

// A case of one call, whose status is the result.
std::function<Result(ContractHost&)> One(std::function<DosStatus(ContractHost&)> call) {
  return [call](ContractHost& host) { return Outcome(call(host)); };
}

FileHandle MustOpen(ContractHost& host, std::string_view relative, AccessMode mode) {
  FileHandle handle = -1;
  DosStatus status = host.Dos().Open(host.PathOf(relative), mode, handle);
  EXPECT_FALSE(status.failed) << "open " << relative << ": " << Hex(status);
  return handle;
}

std::string ReadRest(DosServices& dos, FileHandle handle) {
  return testing::ReadAllBytes(dos, handle);
}

DosStatus WriteBytes(DosServices& dos, FileHandle handle, std::string_view bytes,
                     std::size_t& count) {
  return dos.Write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                   count);
}

// Writes the bytes in one request and gives the count written, or the failure.
std::string Written(DosServices& dos, FileHandle handle, std::string_view bytes) {
  std::size_t count = 99;
  DosStatus status = WriteBytes(dos, handle, bytes, count);
  return status.failed ? Hex(status) : std::to_string(count);
}

// Every name a listing gives, sorted (directory order is the host's), and the
// code it ended with.
Result Listing(ContractHost& host, std::string_view pattern, bool by_whole_names = false) {
  std::vector<std::string> names;
  FindArea area;
  DosStatus status = by_whole_names ? host.Dos().FindFirstNamed(host.PathOf(pattern), area)
                                    : host.Dos().FindFirst(host.PathOf(pattern), area);
  while (!status.failed) {
    names.push_back(area.found_name);
    status = host.Dos().FindNext(area);
  }
  std::sort(names.begin(), names.end());
  return Outcome(status, names);
}

// A replacement of the file at the path, written with the bytes.
FileHandle Replacement(ContractHost& host, std::string_view relative, std::string_view bytes) {
  FileHandle handle = -1;
  DosStatus status = host.Dos().CreateReplacement(host.PathOf(relative), handle);
  EXPECT_FALSE(status.failed) << "replacement of " << relative << ": " << Hex(status);
  EXPECT_EQ(Written(host.Dos(), handle, bytes), std::to_string(bytes.size()));
  return handle;
}

std::vector<ServiceCase> OpenAndCreate() {
  auto open = [](std::string relative, AccessMode mode) {
    return One([relative, mode](ContractHost& host) {
      FileHandle handle = -1;
      return host.Dos().Open(host.PathOf(relative), mode, handle);
    });
  };
  auto create = [](std::string relative) {
    return One([relative](ContractHost& host) {
      FileHandle handle = -1;
      return host.Dos().Create(host.PathOf(relative), handle);
    });
  };
  const AccessMode read = AccessMode::kRead;
  const AccessMode write = AccessMode::kWrite;
  return {
      {"OpenMissingFile", {Directory("SUB")}, open("SUB/A.TXT", read), Fails(0x02)},
      {"OpenInMissingDirectory", {}, open("NODIR/A.TXT", read), Fails(0x03)},
      {"OpenDirectory", {Directory("SUB")}, open("SUB", read), Fails(0x05)},
      {"OpenReadOnlyFileForWriting", {File("RO.TXT", "keep", kReadOnly)}, open("RO.TXT", write),
       Fails(0x05)},
      {"OpenFifo", {Fifo("PIPE.TXT")}, open("PIPE.TXT", read), Fails(0x05)},
      {"CreateOverReadOnlyFile", {File("RO.TXT", "keep", kReadOnly)}, create("RO.TXT"),
       Fails(0x05)},
      {"CreateOverDirectory", {Directory("SUB")}, create("SUB"), Fails(0x05)},
      {"CreateInMissingDirectory", {}, create("NODIR/A.TXT"), Fails(0x03)},
  };
}

std::vector<ServiceCase> ReadAndWrite() {
  return {
      {"ReadFromTheStartAndFromAnOffset",
       {File("A.TXT", "0123456789", kReadOnly)},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         FileHandle handle = MustOpen(host, "A.TXT", AccessMode::kRead);
         std::string whole = ReadRest(dos, handle);
         DosStatus seek = dos.SeekFromStart(handle, 6);
         std::string rest = ReadRest(dos, handle);
         DosStatus back = dos.SeekFromStart(handle, 0);
         std::string again = ReadRest(dos, handle);
         return Outcome(dos.Close(handle), {whole, Hex(seek), rest, Hex(back), again});
       },
       Ok({"0123456789", "ok", "6789", "ok", "0123456789"})},
      {"WriteOverwritesWithoutCutting",
       {File("A.TXT", "0123456789")},
       [](ContractHost& host) {
         FileHandle handle = MustOpen(host, "A.TXT", AccessMode::kWrite);
         std::string count = Written(host.Dos(), handle, "ab");
         return Outcome(host.Dos().Close(handle), {count});
       },
       Ok({"2"}),
       Disk{File("A.TXT", "ab23456789")}},
      {"ZeroByteWriteCutsAtThePosition",
       {File("A.TXT", "0123456789")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         FileHandle handle = MustOpen(host, "A.TXT", AccessMode::kWrite);
         DosStatus seek = dos.SeekFromStart(handle, 4);
         std::string cut = Written(dos, handle, "");
         std::string more = Written(dos, handle, "ab");
         std::string cut_at_end = Written(dos, handle, "");
         return Outcome(dos.Close(handle), {Hex(seek), cut, more, cut_at_end});
       },
       Ok({"ok", "0", "2", "0"}),
       Disk{File("A.TXT", "0123ab")}},
      {"ZeroByteWriteAtTheStartEmptiesTheFile",
       {File("A.TXT", "0123456789")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         FileHandle handle = MustOpen(host, "A.TXT", AccessMode::kWrite);
         std::string count = Written(dos, handle, "ab");
         DosStatus seek = dos.SeekFromStart(handle, 0);
         std::string cut = Written(dos, handle, "");
         return Outcome(dos.Close(handle), {count, Hex(seek), cut});
       },
       Ok({"2", "ok", "0"}),
       Disk{File("A.TXT", "")}},
      {"TheLowestFreeHandleComesBack",
       {File("A.TXT", "a")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         FileHandle first = MustOpen(host, "A.TXT", AccessMode::kRead);
         FileHandle second = MustOpen(host, "A.TXT", AccessMode::kRead);
         DosStatus closed = dos.Close(first);
         FileHandle third = MustOpen(host, "A.TXT", AccessMode::kRead);
         dos.Close(second);
         dos.Close(third);
         return Outcome(closed, {second != first ? "another for the second" : "the same twice",
                                 third == first ? "the first's again" : "another for the third"});
       },
       Ok({"another for the second", "the first's again"})},
      {"CloseTwice",
       {File("A.TXT", "a")},
       [](ContractHost& host) {
         FileHandle handle = MustOpen(host, "A.TXT", AccessMode::kRead);
         DosStatus first = host.Dos().Close(handle);
         return Outcome(host.Dos().Close(handle), {Hex(first)});
       },
       Fails(0x06, {"ok"})},
      {"CreateMakesANewFile",
       {},
       [](ContractHost& host) {
         FileHandle handle = -1;
         DosStatus created = host.Dos().Create(host.PathOf("NEW.TXT"), handle);
         std::string count = Written(host.Dos(), handle, "fresh");
         return Outcome(host.Dos().Close(handle), {Hex(created), count});
       },
       Ok({"ok", "5"}),
       Disk{File("NEW.TXT", "fresh")}},
      {"CreateEmptiesAnExistingFile",
       {File("OLD.TXT", "a long old content")},
       [](ContractHost& host) {
         FileHandle handle = -1;
         DosStatus created = host.Dos().Create(host.PathOf("OLD.TXT"), handle);
         return Outcome(host.Dos().Close(handle), {Hex(created)});
       },
       Ok({"ok"}),
       Disk{File("OLD.TXT", "")}},
      {"WriteThroughAHandleOpenForReading",
       {File("IN.TXT", "abc")},
       [](ContractHost& host) {
         FileHandle handle = MustOpen(host, "IN.TXT", AccessMode::kRead);
         std::size_t count = 0;
         return Outcome(WriteBytes(host.Dos(), handle, "x", count));
       },
       Fails(0x05)},
      {"UnknownHandles",
       {},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         std::uint8_t byte = 0;
         std::size_t count = 0;
         std::uint16_t info = 0;
         // The standard handles are never the program's to use here.
         return Outcome(dos.Close(99), {Hex(dos.Read(99, &byte, 1, count)),
                                        Hex(dos.Write(99, &byte, 1, count)),
                                        Hex(dos.SeekFromStart(99, 0)),
                                        Hex(dos.GetDeviceInformation(99, info)),
                                        Hex(dos.SetRawMode(99)), Hex(dos.Read(1, &byte, 1, count)),
                                        Hex(dos.Write(1, &byte, 1, count)), Hex(dos.Close(0))});
       },
       Fails(0x06, {"06h", "06h", "06h", "06h", "06h", "06h", "06h", "06h"})},
  };
}

std::vector<ServiceCase> Deletion() {
  auto remove = [](std::string relative) {
    return One([relative](ContractHost& host) { return host.Dos().Delete(host.PathOf(relative)); });
  };
  return {
      {"DeleteAnOrdinaryFile", {File("A.TXT", "a"), File("B.TXT", "b")}, remove("A.TXT"), Ok(),
       Disk{File("B.TXT", "b")}},
      {"DeleteMissingFile", {File("B.TXT", "b")}, remove("A.TXT"), Fails(0x02)},
      {"DeleteInMissingDirectory", {}, remove("NODIR/A.TXT"), Fails(0x03)},
      {"DeleteReadOnlyFile", {File("RO.TXT", "keep", kReadOnly)}, remove("RO.TXT"), Fails(0x05)},
      {"DeleteHiddenFile", {File("HID.TXT", "keep", kHidden)}, remove("HID.TXT"), Fails(0x05)},
      {"DeleteSystemFile", {File("SYS.TXT", "keep", kSystem)}, remove("SYS.TXT"), Fails(0x05)},
      {"DeleteDirectory", {Directory("SUB")}, remove("SUB"), Fails(0x05)},
      {"DeleteLink", {File("A.TXT", "a"), Link("L.TXT", "A.TXT")}, remove("L.TXT"), Fails(0x05)},
      {"DeleteDevice", {}, One([](ContractHost& host) { return host.Dos().Delete("NUL"); }),
       Fails(0x05)},
  };
}

std::vector<ServiceCase> Listings() {
  auto list = [](std::string pattern) {
    return [pattern](ContractHost& host) { return Listing(host, pattern); };
  };
  auto named = [](std::string pattern) {
    return [pattern](ContractHost& host) { return Listing(host, pattern, true); };
  };
  // What a base takes by whole names is, for a short name, what DOS lists.
  const Disk bases = {File("LOGO", "l"),         File("LOGO.ANS", "a"),
                      File("LOGO.X", "x"),       File("LOGO2.ANS", "2"),
                      File("LOG.ANS", "log"),    File("LOGO.HID", "h", kHidden),
                      Directory("LOGO.DIR"),     File("LOGO.RO", "r", kReadOnly)};
  const Disk sets = {File("2", "2"),           File("2.ANS", "2 ans"),  File("2.ASC", "2 asc"),
                     File("20.ANS", "20 ans"), File("12.ANS", "12 ans"), File("2A.ANS", "2a ans"),
                     File("LOGO.ANS", "logo")};
  return {
      {"ListingOfASet", sets, list("2.*"), Fails(0x12, {"2", "2.ANS", "2.ASC"})},
      {"ListingOfABaseByName", bases, named("logo.*"),
       Fails(0x12, {"LOGO", "LOGO.ANS", "LOGO.RO", "LOGO.X"})},
      {"ListingOfOneFileByName", bases, named("Logo.Ans"), Fails(0x12, {"LOGO.ANS"})},
      {"ListingByNameWithNoMatch", bases, named("LOGOS.*"), Fails(0x12)},
      {"ListingByNameInAMissingDirectory", bases, named("NODIR/LOGO.*"), Fails(0x03)},
      {"ListingOfOneExtension", sets, list("*.ANS"),
       Fails(0x12, {"12.ANS", "2.ANS", "20.ANS", "2A.ANS", "LOGO.ANS"})},
      {"ListingWithAQuestionMark", sets, list("2?.ANS"), Fails(0x12, {"2.ANS", "20.ANS", "2A.ANS"})},
      {"ListingOfOneName", sets, list("2"), Fails(0x12, {"2"})},
      {"ListingOfOrdinaryFilesOnly",
       {File("2.ANS", "a"), File("2.HID", "h", kHidden), File("2.SYS", "s", kSystem),
        Directory("2.DIR"), File("2.RO", "r", kReadOnly)},
       list("2.*"), Fails(0x12, {"2.ANS", "2.RO"})},
      {"ListingOfTheWholeDirectory", sets, list(""),
       Fails(0x12, {"12.ANS", "2", "2.ANS", "2.ASC", "20.ANS", "2A.ANS", "LOGO.ANS"})},
      {"ListingWithALowerCasePattern", sets, list("logo.a*"), Fails(0x12, {"LOGO.ANS"})},
      {"ListingWithALongTemplate", {File("LONGNAME.TXT", "l"), File("LONGNAME.T", "t")},
       list("LONGNAMEXYZ.TXTX"), Fails(0x12, {"LONGNAME.TXT"})},
      {"ListingOfAnEmptyDirectoryWhole", {Directory("EMPTY")}, list("EMPTY/"), Fails(0x12)},
      {"ListingBelowAWildcard", {Directory("NODE"), File("NODE/A.TXT", "a")}, list("NO*/*.*"),
       Fails(0x03)},
      {"AFailedListingStaysEnded",
       {File("A.TXT", "a")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         FindArea missing;
         DosStatus first = dos.FindFirst(host.PathOf("NODIR/*.*"), missing);
         DosStatus next_of_missing = dos.FindNext(missing);
         FindArea none;
         DosStatus nothing = dos.FindFirst(host.PathOf("*.ANS"), none);
         FindArea never_begun;
         DosStatus never = dos.FindNext(never_begun);
         return Outcome(dos.FindNext(none),
                        {Hex(first), "\"" + missing.found_name + "\"", Hex(next_of_missing),
                         Hex(nothing), "\"" + none.found_name + "\"", Hex(never)});
       },
       Fails(0x12, {"03h", "\"\"", "12h", "12h", "\"\"", "12h"})},
      {"TwoListingsSideBySide",
       {File("A.1", "a"), File("B.1", "b"), File("C.2", "c")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         FindArea ones;
         FindArea twos;
         DosStatus first_one = dos.FindFirst(host.PathOf("*.1"), ones);
         std::vector<std::string> names = {ones.found_name};
         DosStatus first_two = dos.FindFirst(host.PathOf("*.2"), twos);
         std::string two = twos.found_name;
         DosStatus next_one = dos.FindNext(ones);
         names.push_back(ones.found_name);
         std::sort(names.begin(), names.end());
         DosStatus last_one = dos.FindNext(ones);
         return Outcome(dos.FindNext(twos), {Hex(first_one), Hex(first_two), two, Hex(next_one),
                                             names[0], names[1], Hex(last_one)});
       },
       Fails(0x12, {"ok", "ok", "C.2", "ok", "A.1", "B.1", "12h"})},
      {"ListingWithNoMatch", {File("A.TXT", "a")}, list("*.ANS"), Fails(0x12)},
      {"ListingOfAnEmptyDirectory", {Directory("EMPTY")}, list("EMPTY/*.*"), Fails(0x12)},
      {"ListingOfAMissingDirectory", {}, list("NODIR/*.*"), Fails(0x03)},
      {"ListingBelowAFile", {File("FILE", "f")}, list("FILE/*.*"), Fails(0x03)},
      // The removal of an installed screen: each name deleted as the listing
      // gives it, while another program removes one still to come.
      {"ListingGoesOnPastDeletions",
       {File("A.TXT", "a"), File("B.TXT", "b"), File("C.TXT", "c"), File("D.TXT", "d"),
        File("E.TXT", "e")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         std::vector<std::string> order;
         FindArea area;
         for (DosStatus status = dos.FindFirst(host.PathOf("*.TXT"), area); !status.failed;
              status = dos.FindNext(area)) {
           order.push_back(area.found_name);
         }
         if (order.size() != 5) return Outcome(DosStatus::Success(), {"not five names at first"});
         std::vector<std::string> given;
         std::vector<std::string> refused;
         DosStatus status = dos.FindFirst(host.PathOf("*.TXT"), area);
         bool first = true;
         while (!status.failed) {
           given.push_back(area.found_name);
           if (DosStatus deleted = dos.Delete(host.PathOf(area.found_name)); deleted.failed) {
             refused.push_back(area.found_name);
           }
           if (first) host.RemoveElsewhere(order[1]);
           first = false;
           status = dos.FindNext(area);
         }
         bool removed_given = std::count(given.begin(), given.end(), order[1]) > 0;
         return Outcome(status, {std::to_string(given.size()) + " given",
                                 removed_given ? "the removed one given" : "the removed one skipped",
                                 std::to_string(refused.size()) + " refused"});
       },
       Fails(0x12, {"4 given", "the removed one skipped", "0 refused"}), Disk{}},
  };
}

std::vector<ServiceCase> Replacement() {
  auto replace = [](std::string relative) {
    return One([relative](ContractHost& host) {
      FileHandle handle = -1;
      return host.Dos().CreateReplacement(relative == "NUL" ? relative : host.PathOf(relative),
                                          handle);
    });
  };
  return {
      {"ReplacementCommitted",
       {File("K.CFG", "old"), File("OTHER.CFG", "other")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         FileHandle handle = Replacement(host, "K.CFG", "new");
         // Until the commit the old file is as it was.
         FileHandle old = MustOpen(host, "K.CFG", AccessMode::kRead);
         std::string before = ReadRest(dos, old);
         dos.Close(old);
         DosStatus committed = dos.CommitReplacement(handle);
         return Outcome(dos.Close(handle), {before, Hex(committed)});
       },
       Fails(0x06, {"old", "ok"}), Disk{File("K.CFG", "new"), File("OTHER.CFG", "other")}},
      {"ReplacementOfNoFileYet",
       {},
       [](ContractHost& host) {
         return Outcome(host.Dos().CommitReplacement(Replacement(host, "NEW.CFG", "new")));
       },
       Ok(), Disk{File("NEW.CFG", "new")}},
      {"ReplacementDiscarded",
       {File("K.CFG", "old")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         FileHandle handle = Replacement(host, "K.CFG", "new");
         DosStatus discarded = dos.DiscardReplacement(handle);
         return Outcome(dos.CommitReplacement(handle), {Hex(discarded)});
       },
       Fails(0x06, {"ok"})},
      {"CommitOrDiscardOfAnOrdinaryHandle",
       {File("K.CFG", "old")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         FileHandle handle = MustOpen(host, "K.CFG", AccessMode::kRead);
         DosStatus committed = dos.CommitReplacement(handle);
         DosStatus discarded = dos.DiscardReplacement(handle);
         DosStatus unknown = dos.CommitReplacement(99);
         // The handle stays as it was.
         std::string bytes = ReadRest(dos, handle);
         dos.Close(handle);
         return Outcome(dos.DiscardReplacement(99),
                        {Hex(committed), Hex(discarded), Hex(unknown), bytes});
       },
       Fails(0x06, {"06h", "06h", "06h", "old"})},
      {"ReplacementOfAReadOnlyFile", {File("RO.CFG", "old", kReadOnly)}, replace("RO.CFG"),
       Fails(0x05)},
      {"ReplacementOfADirectory", {Directory("SUB")}, replace("SUB"), Fails(0x05)},
      {"ReplacementOfADevice", {}, replace("NUL"), Fails(0x05)},
      {"ReplacementInAMissingDirectory", {}, replace("NODIR/A.CFG"), Fails(0x03)},
      {"ReplacementOfAWildcard", {File("A.CFG", "a")}, replace("*.CFG"), Fails(0x03)},
      {"ACommitThatFailsKeepsTheOldFile",
       {File("K.CFG", "old")},
       [](ContractHost& host) {
         FileHandle handle = Replacement(host, "K.CFG", "new");
         host.MakeReadOnlyElsewhere("K.CFG");
         return Outcome(host.Dos().CommitReplacement(handle));
       },
       Fails(0x05), Disk{File("K.CFG", "old", kReadOnly)}},
      {"ACommitOverAFileReplacedSinceTheLock",
       {File("K.CFG", "old")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         FileHandle input = MustOpen(host, "K.CFG", AccessMode::kRead);
         bool still_named = false;
         DosStatus locked = dos.LockForRun(input, host.PathOf("K.CFG"), still_named);
         host.ReplaceElsewhere("K.CFG", "theirs");
         FileHandle handle = Replacement(host, "K.CFG", "ours");
         return Outcome(dos.CommitReplacement(handle),
                        {Hex(locked), still_named ? "still named" : "not named"});
       },
       Fails(0x20, {"ok", "still named"}), Disk{File("K.CFG", "theirs")}},
  };
}

std::vector<ServiceCase> RunLock() {
  // Opens the file and asks for the lock; the result says whether the name
  // still led to the file locked.
  auto lock = [](std::function<void(ContractHost&)> meanwhile) {
    return [meanwhile](ContractHost& host) {
      FileHandle handle = MustOpen(host, "K.CFG", AccessMode::kRead);
      meanwhile(host);
      bool still_named = true;
      DosStatus status = host.Dos().LockForRun(handle, host.PathOf("K.CFG"), still_named);
      return Outcome(status, {still_named ? "still named" : "not named"});
    };
  };
  // The same, tried once.
  auto try_lock = [](std::function<void(ContractHost&)> meanwhile) {
    return [meanwhile](ContractHost& host) {
      FileHandle handle = MustOpen(host, "K.CFG", AccessMode::kRead);
      meanwhile(host);
      bool still_named = true;
      DosStatus status = host.Dos().TryLockForRun(handle, host.PathOf("K.CFG"), still_named);
      return Outcome(status, {still_named ? "still named" : "not named"});
    };
  };
  return {
      {"TheLockIsTaken", {File("K.CFG", "cfg")}, lock([](ContractHost&) {}), Ok({"still named"})},
      {"TheLockTriedOnceIsTaken", {File("K.CFG", "cfg")}, try_lock([](ContractHost&) {}),
       Ok({"still named"})},
      {"TheLockTriedOnceIsHeldByAnotherRun", {File("K.CFG", "cfg")},
       try_lock([](ContractHost& host) { host.LockElsewhere("K.CFG"); }),
       Fails(0x21, {"not named"})},
      {"TheNameIsReplacedBeforeTheLockIsTriedOnce", {File("K.CFG", "cfg")},
       try_lock([](ContractHost& host) { host.ReplaceElsewhere("K.CFG", "new"); }),
       Ok({"not named"}), Disk{File("K.CFG", "new")}},
      {"TheLockIsHeldByAnotherRun", {File("K.CFG", "cfg")},
       lock([](ContractHost& host) { host.LockElsewhere("K.CFG"); }), Fails(0x21, {"not named"})},
      {"TheNameIsReplacedWhileWaiting", {File("K.CFG", "cfg")},
       lock([](ContractHost& host) { host.ReplaceElsewhere("K.CFG", "new"); }), Ok({"not named"}),
       Disk{File("K.CFG", "new")}},
      {"TheLockOfADevice", {},
       [](ContractHost& host) {
         FileHandle handle = -1;
         DosStatus opened = host.Dos().Open("NUL", AccessMode::kRead, handle);
         bool still_named = true;
         DosStatus status = host.Dos().LockForRun(handle, "NUL", still_named);
         return Outcome(status, {Hex(opened), still_named ? "still named" : "not named"});
       },
       Fails(0x01, {"ok", "not named"})},
      {"TheLockOfAnUnknownHandle", {},
       [](ContractHost& host) {
         bool still_named = true;
         DosStatus status = host.Dos().LockForRun(99, host.PathOf("K.CFG"), still_named);
         return Outcome(status, {still_named ? "still named" : "not named"});
       },
       Fails(0x06, {"not named"})},
  };
}

std::vector<ServiceCase> SettingAside() {
  auto set_aside = [](std::string relative) {
    return One([relative](ContractHost& host) {
      std::string aside;
      return host.Dos().SetAside(host.PathOf(relative), aside);
    });
  };
  return {
      {"SetAsideAndPutBack",
       {File("NOW.ANS", "old"), File("NOW.TXT", "other")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         std::string aside;
         DosStatus set = dos.SetAside(host.PathOf("NOW.ANS"), aside);
         // Under a name of its own that no listing shows.
         Result listed = Listing(host, "*.*");
         std::string kept = "not kept";
         for (const Entry& entry : host.Read()) {
           if (entry.bytes == "old" && entry.path != "NOW.ANS") kept = "kept under another name";
         }
         DosStatus back = dos.PutBack(aside, host.PathOf("NOW.ANS"));
         std::vector<std::string> values = {Hex(set), kept};
         values.insert(values.end(), listed.values.begin(), listed.values.end());
         return Outcome(back, values);
       },
       Ok({"ok", "kept under another name", "NOW.TXT"})},
      {"SetAsideThenRemoved",
       {File("NOW.ANS", "old ans"), File("NOW.TXT", "old txt"), File("KEEP.TXT", "keep"),
        Directory("SUB"), File("SUB/NOW.ANS", "elsewhere")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         std::string ans;
         std::string txt;
         DosStatus first = dos.SetAside(host.PathOf("NOW.ANS"), ans);
         DosStatus second = dos.SetAside(host.PathOf("NOW.TXT"), txt);
         return Outcome(dos.RemoveSetAside(host.PathOf("")), {Hex(first), Hex(second)});
       },
       Ok({"ok", "ok"}), Disk{File("KEEP.TXT", "keep"), Directory("SUB"),
                              File("SUB/NOW.ANS", "elsewhere")}},
      {"PutBackOntoATakenName",
       {File("NOW.ANS", "old")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         std::string aside;
         DosStatus set = dos.SetAside(host.PathOf("NOW.ANS"), aside);
         FileHandle handle = -1;
         dos.Create(host.PathOf("NOW.ANS"), handle);
         std::string count = Written(dos, handle, "new");
         dos.Close(handle);
         DosStatus back = dos.PutBack(aside, host.PathOf("NOW.ANS"));
         return Outcome(dos.RemoveSetAside(host.PathOf("")), {Hex(set), count, Hex(back)});
       },
       Ok({"ok", "3", "05h"}), Disk{File("NOW.ANS", "new")}},
      {"SetAsideAMissingFile", {}, set_aside("NOW.ANS"), Fails(0x02)},
      {"SetAsideAReadOnlyFile", {File("NOW.ANS", "old", kReadOnly)}, set_aside("NOW.ANS"),
       Fails(0x05)},
      {"SetAsideAHiddenFile", {File("NOW.ANS", "old", kHidden)}, set_aside("NOW.ANS"),
       Fails(0x05)},
      {"SetAsideADirectory", {Directory("NOW.ANS")}, set_aside("NOW.ANS"), Fails(0x05)},
  };
}

std::vector<ServiceCase> IdentityAndPrograms() {
  auto check = [](std::string relative) {
    return One([relative](ContractHost& host) {
      return host.Dos().CheckProgram(relative == "NUL" ? relative : host.PathOf(relative));
    });
  };
  return {
      {"OneFileOneIdentity",
       {File("A.TXT", "same"), File("B.TXT", "same")},
       [](ContractHost& host) {
         DosServices& dos = host.Dos();
         std::string a;
         std::string b;
         DosStatus of_a = dos.GetIdentity(host.PathOf("A.TXT"), a);
         DosStatus of_b = dos.GetIdentity(host.PathOf("B.TXT"), b);
         FindArea area;
         DosStatus listed = dos.FindFirst(host.PathOf("A.*"), area);
         std::string missing;
         return Outcome(dos.GetIdentity(host.PathOf("C.TXT"), missing),
                        {Hex(of_a), Hex(of_b), Hex(listed),
                         a.empty() ? "empty" : "given",
                         a == area.found_identity ? "as the listing's" : "not the listing's",
                         a == b ? "same for two files" : "another for another file"});
       },
       Fails(0x02, {"ok", "ok", "ok", "given", "as the listing's", "another for another file"})},
      {"IdentityThroughALink",
       {File("A.TXT", "a"), Link("L.TXT", "A.TXT")},
       [](ContractHost& host) {
         std::string file;
         std::string link;
         DosStatus of_file = host.Dos().GetIdentity(host.PathOf("A.TXT"), file);
         DosStatus of_link = host.Dos().GetIdentity(host.PathOf("L.TXT"), link);
         return Outcome(of_link, {Hex(of_file), file == link ? "the same" : "another"});
       },
       Ok({"ok", "the same"})},
      {"CheckAProgram", {Program("PROG.COM")}, check("PROG.COM"), Ok()},
      {"CheckAMissingProgram", {}, check("PROG.COM"), Fails(0x02)},
      {"CheckAProgramInAMissingDirectory", {}, check("NODIR/PROG.COM"), Fails(0x03)},
      {"CheckADirectory", {Directory("PROG.COM")}, check("PROG.COM"), Fails(0x05)},
      {"CheckADevice", {}, check("NUL"), Fails(0x05)},
  };
}

}  // namespace

std::vector<ServiceCase> ServiceCases() {
  std::vector<ServiceCase> cases;
  for (auto group : {OpenAndCreate, ReadAndWrite, Deletion, Listings, Replacement, RunLock,
                     SettingAside, IdentityAndPrograms}) {
    for (ServiceCase& service_case : group()) cases.push_back(std::move(service_case));
  }
  return cases;
}

}  // namespace kestrion::contract
