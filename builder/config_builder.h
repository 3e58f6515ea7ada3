// brontcfg's main line: the parameters and questions, the TAG files, then the
// builds of QUICKCFG.DAT, MSGCFG.DAT, FILECFG.DAT with the FILES.BBS lists,
// the users files and LIMITS.CTL, in that order.
#ifndef BRONT_BUILDER_CONFIG_BUILDER_H_
#define BRONT_BUILDER_CONFIG_BUILDER_H_

#include <string>
#include <vector>

namespace bront {

class Console;

// `args` are the parameters after the program name: the STATUS.DAT directory,
// the Hudson message base directory, and switches (NOFILES anywhere in the
// third, in any case, leaves the FILES.BBS lists alone). Returns the exit
// code; the run's own stops end it through ProgramExit.
int RunConfigBuilder(const std::vector<std::string>& args, Console& console);

}  // namespace bront

#endif  // BRONT_BUILDER_CONFIG_BUILDER_H_
