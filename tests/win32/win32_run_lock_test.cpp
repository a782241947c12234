// The lock that keeps a second run off the configuration file while one run
// works on it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "shared/handle_bytes.h"
#include "support/win32_fixture.h"

namespace kestrion::testing {
namespace {

const std::string kConfiguration = "C:\\BBS\\LOGO\r\nC:\\BBS\\SETS\\\r\n7\r\n";

class Win32RunLockTest : public Win32Fixture {
 protected:
  struct Attempt {
    FileHandle handle = -1;
    DosStatus status;
    bool still_named = false;
    long long waited_ms = 0;
  };

  // Opens the file for reading through the back end and asks for the run's lock.
  Attempt OpenAndLock(DosServices& services, const std::string& relative) {
    Attempt attempt;
    EXPECT_FALSE(services.Open(PathOf(relative), AccessMode::kRead, attempt.handle).failed);
    auto start = std::chrono::steady_clock::now();
    attempt.still_named = true;
    attempt.status = services.LockForRun(attempt.handle, PathOf(relative), attempt.still_named);
    attempt.waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    return attempt;
  }

  void Rename(const std::string& from, const std::string& to) {
    ASSERT_TRUE(MoveFileExW(std::filesystem::path(PathOf(from)).c_str(),
                            std::filesystem::path(PathOf(to)).c_str(), 0))
        << from << " " << GetLastError();
  }

  static std::string Interpreter() {
    const char* comspec = std::getenv("COMSPEC");
    return comspec ? comspec : "";
  }
};

TEST_F(Win32RunLockTest, ASecondRunWaitsForTheLockThenFails) {
  disk.WriteFile("KESTRN.CFG", kConfiguration);
  Attempt first = OpenAndLock(*dos, "KESTRN.CFG");
  EXPECT_FALSE(first.status.failed);
  EXPECT_TRUE(first.still_named);
  EXPECT_LT(first.waited_ms, kLockWaitMs) << "a free lock is taken at once";
  EXPECT_FALSE(dos->Close(first.handle).failed) << "the lock outlives the handle";

  std::unique_ptr<DosServices> second = MakeServices();
  Attempt waiting = OpenAndLock(*second, "KESTRN.CFG");
  EXPECT_TRUE(waiting.status.failed);
  EXPECT_EQ(waiting.status.code, 0x21);
  EXPECT_EQ(second->GetExtendedError(), 0x21);
  // In words, as on POSIX (the test's wait is under a second).
  EXPECT_EQ(second->DescribeLastFailure(),
            PathOf("KESTRN.CFG") + ": another run held its lock for 0 seconds");
  EXPECT_FALSE(second->TakeCriticalError().ran);
  EXPECT_FALSE(waiting.still_named);
  EXPECT_GE(waiting.waited_ms, kLockWaitMs);
  EXPECT_LT(waiting.waited_ms, kLockWaitMs + 5000);

  // The locked file stays readable: to the run that waited, and to any program.
  EXPECT_EQ(ReadAllBytes(*second, waiting.handle), kConfiguration);
  EXPECT_FALSE(second
                   ->Execute(Interpreter(),
                             "/C type " + PathOf("KESTRN.CFG") + " > " + PathOf("TYPED.TXT"))
                   .failed);
  EXPECT_EQ(disk.ReadFile("TYPED.TXT"), kConfiguration);

  // Once the first run has ended, its lock is free.
  dos.reset();
  bool still_named = false;
  EXPECT_FALSE(second->LockForRun(waiting.handle, PathOf("KESTRN.CFG"), still_named).failed);
  EXPECT_TRUE(still_named);
}

TEST_F(Win32RunLockTest, AWaitingRunTakesTheLockWhenTheFirstRunEnds) {
  disk.WriteFile("KESTRN.CFG", kConfiguration);
  Attempt first = OpenAndLock(*dos, "KESTRN.CFG");
  ASSERT_FALSE(first.status.failed);
  std::unique_ptr<DosServices> second = MakeServices(L"kestrn.exe", 20000);
  std::thread first_run([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    dos.reset();
  });
  Attempt waiting = OpenAndLock(*second, "KESTRN.CFG");
  first_run.join();
  EXPECT_FALSE(waiting.status.failed);
  EXPECT_TRUE(waiting.still_named);
  EXPECT_GE(waiting.waited_ms, 400);
  EXPECT_LT(waiting.waited_ms, 10000);
}

TEST_F(Win32RunLockTest, ALockedFileThatThePathNoLongerNamesIsGivenUp) {
  struct Case {
    std::string what;
    bool new_file;  // a new file under the name, or nothing there
  } cases[] = {{"replaced", true}, {"renamed away", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    disk.WriteFile("KESTRN.CFG", kConfiguration);
    std::unique_ptr<DosServices> first = MakeServices();
    std::unique_ptr<DosServices> second = MakeServices();
    Attempt held = OpenAndLock(*first, "KESTRN.CFG");
    ASSERT_FALSE(held.status.failed);
    FileHandle waiting = -1;
    ASSERT_FALSE(second->Open(PathOf("KESTRN.CFG"), AccessMode::kRead, waiting).failed);
    // The first run puts its file aside while both hold it open, and ends.
    Rename("KESTRN.CFG", "KESTRN.OLD");
    if (c.new_file) disk.WriteFile("KESTRN.CFG", "new");
    first.reset();

    bool still_named = true;
    EXPECT_FALSE(second->LockForRun(waiting, PathOf("KESTRN.CFG"), still_named).failed);
    EXPECT_FALSE(still_named);
    EXPECT_EQ(ReadAllBytes(*second, waiting), kConfiguration) << "the handle still reads it";
    // The lock was given up: another run takes it at once.
    std::unique_ptr<DosServices> third = MakeServices(L"kestrn.exe", 0);
    Attempt old = OpenAndLock(*third, "KESTRN.OLD");
    EXPECT_FALSE(old.status.failed);
    EXPECT_TRUE(old.still_named);
    EXPECT_FALSE(second->Close(waiting).failed);
    third.reset();
    ASSERT_TRUE(DeleteFileW(std::filesystem::path(PathOf("KESTRN.OLD")).c_str()));
  }
}

}  // namespace
}  // namespace kestrion::testing
