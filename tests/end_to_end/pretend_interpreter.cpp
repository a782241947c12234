// An interpreter for the end-to-end runs that copies nothing and ends with the
// status that KESTRION_TEST_STATUS names (0 when it is not set), so that a run
// can meet a copy that fails, or one that claims success and leaves no file.
#include <cstdlib>

int main() {
  const char* status = std::getenv("KESTRION_TEST_STATUS");
  return status ? std::atoi(status) : 0;
}
