#include "run/check_plan.h"

#include <initializer_list>
#include <string>

#include "run/console_texts.h"
#include "run/program_places.h"
#include "run/rotation/interpreter_call.h"
#include "run/run_diagnostics.h"

namespace kestrion {
namespace {

constexpr std::size_t kNoName = static_cast<std::size_t>(-1);

// One line of the plan, made of the pieces one after another; the pieces from
// named to the last but after_name are a DOS name, which a host that writes
// diagnostics shows with its host path, and the line's bytes as a diagnostic's.
// A line wider than the host's console goes on in lines of their own,
// indented, each broken at its last blank that fits where it has one.
void PrintPlanLine(RunState& run, const HostConventions& conventions,
                   std::initializer_list<std::string_view> pieces, std::size_t named = kNoName,
                   std::size_t after_name = 0) {
  std::string line;
  std::size_t name_begins = 0;
  std::size_t index = 0;
  for (std::string_view piece : pieces) {
    if (index++ == named) name_begins = line.size();
    line += piece;
    if constexpr (kWritesDiagnostics) {
      if (index == pieces.size() - after_name && named != kNoName) {
        std::string name = line.substr(name_begins);
        line.resize(name_begins);
        line += DescribeName(run.dos, name);
      }
    }
  }
  if constexpr (kWritesDiagnostics) line = ShownDiagnostic(line, conventions.plan_high_bytes);
  constexpr std::string_view kGoesOn = "    ";
  const std::size_t width = conventions.plan_columns;
  std::string_view rest = line;
  std::string_view indent;
  while (width > kGoesOn.size() && indent.size() + rest.size() > width) {
    std::size_t room = width - indent.size();
    std::size_t cut = rest.rfind(' ', room);
    if (cut == std::string_view::npos || cut <= rest.find_first_not_of(' ')) cut = room;
    PrintLine(run, {indent, rest.substr(0, cut)});
    rest = TrimLeadingBlanks(rest.substr(cut));
    indent = kGoesOn;
  }
  if (indent.empty() || !rest.empty()) PrintLine(run, {indent, rest});
}

}  // namespace

void ShowCheckPlan(RunState& run, const HostConventions& conventions,
                   std::string_view installed_number, const ConfigLines& lines,
                   const InstallationPlan& plan) {
  constexpr ProgramPlace kPlace = program_place::kShowCheckPlan;
  PrintPlanLine(run, conventions,
                {console_text::kPlanSet, installed_number, console_text::kPlanSetIn,
                 lines.screen_directory, plan.copies.empty() ? console_text::kPlanNoFile : ""},
                3, 1);
  for (std::string_view name : plan.installed_names) {
    PrintPlanLine(run, conventions, {console_text::kPlanDelete, plan.target_directory, name}, 1);
  }
  if (!plan.copies.empty()) {
    PrintPlanLine(run, conventions,
                  {console_text::kPlanCopyBy, InterpreterPath(run, kPlace), ":"}, 1, 1);
  }
  for (const CopyStep& copy : plan.copies) {
    PrintPlanLine(run, conventions, {console_text::kPlanCommand, copy.command});
  }
  PrintPlanLine(run, conventions, {console_text::kPlanNextSet, lines.screen_number});
  PrintLine(run, {console_text::kPlanChecked});
}

}  // namespace kestrion
