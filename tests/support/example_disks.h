// The disks of the two examples every suite on the simulated DOS runs: the
// typical run and the worked example of an installation.
#pragma once

#include <string>
#include <string_view>

#include "support/simulated_dos.h"

namespace kestrion {

// C:\SHOW\SETS holds 3.ANS, 3.ASC and 4.ANS; C:\KESTRN.CFG names set 3 and
// C:\SHOW\NOW as the target.
inline void AddTypicalRunDisk(SimulatedDos& dos) {
  dos.AddFile("C:\\SHOW\\SETS\\3.ANS", "3 ans");
  dos.AddFile("C:\\SHOW\\SETS\\3.ASC", "3 asc");
  dos.AddFile("C:\\SHOW\\SETS\\4.ANS", "4 ans");
  dos.AddFile("C:\\KESTRN.CFG", "C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\r\n3\r\n");
}

// C:\SETS holds, in this order, 2.ANS, 20.ANS, 2.ASC, the hidden 2.BAK and 2;
// C:\X holds LOGO.ANS, LOGO.TXT and LOGO from an earlier run, and LOGO2.ANS.
// C:\KESTRN.CFG names set 2 and the target base as given.
inline void AddWorkedExampleDisk(SimulatedDos& dos, std::string_view target_base) {
  dos.AddFile("C:\\SETS\\2.ANS", "2 ans");
  dos.AddFile("C:\\SETS\\20.ANS", "20");
  dos.AddFile("C:\\SETS\\2.ASC", "2 asc");
  dos.AddFile("C:\\SETS\\2.BAK", "bak", 0x02);
  dos.AddFile("C:\\SETS\\2", "2");
  dos.AddFile("C:\\X\\LOGO.ANS", "old ans");
  dos.AddFile("C:\\X\\LOGO.TXT", "old txt");
  dos.AddFile("C:\\X\\LOGO", "old");
  dos.AddFile("C:\\X\\LOGO2.ANS", "keep");
  dos.AddFile("C:\\KESTRN.CFG", std::string(target_base) + "\r\nC:\\SETS\\\r\n2\r\n");
}

}  // namespace kestrion
