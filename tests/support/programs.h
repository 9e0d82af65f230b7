// Running other programs from tests: vellamond-cli itself and the
// independent readers its output is compared with.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct Output {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program without a shell, its input empty, and collects both
// streams; a program that cannot be started gives status -1 and says why
// in `err`.
Output run(const std::vector<std::string>& args);

// Runs the vellamond-cli of this build with `args`.
Output cli(std::vector<std::string> args);

// The same, with `password` after `option` ("--password", "--src-password",
// ...) when there is one.
Output cliWithPassword(std::vector<std::string> args, const std::string& option, const std::string& password);

bool onPath(const std::string& program);

}  // namespace testsupport
