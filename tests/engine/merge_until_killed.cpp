// Runs one merge (or, given --repair for TRANSIT, one repair of the
// histories; given --undo, an undo of the last change) and kills itself with SIGKILL at its k-th file operation, as a
// power cut or `kill -9` would stop it: no destructor, no cleanup.
//   merge_until_killed ROOT TRANSIT K
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "faulty_file_system.h"
#include "varnick/engine.h"
#include "varnick/history_repair.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: merge_until_killed ROOT TRANSIT K\n";
    return 64;
  }
  const varnick::Locations where{argv[1]};
  auto fs = varnick::testing::FaultyFileSystem::StopAt(std::atoi(argv[3]));
  fs.OnStop([] { std::raise(SIGKILL); });
  if (std::string_view(argv[2]) == "--undo") {
    return varnick::UndoLastMerge(varnick::EngineContext{where, fs}).outcome == varnick::UndoOutcome::Completed ? 0 : 2;
  }
  if (std::string_view(argv[2]) == "--repair") {
    const varnick::RepairResult result = varnick::RepairHistory(varnick::EngineContext{where, fs}, {});
    return result.outcome == varnick::RepairOutcome::Done ? 0 : 2;
  }
  const varnick::UpdateResult result =
      varnick::RunUpdate(varnick::EngineContext{where, fs}, argv[2], varnick::DeriveDateStamp(argv[2]), nullptr);
  std::cout << result.Message() << '\n';
  return result.ok() ? 0 : 2;
}
