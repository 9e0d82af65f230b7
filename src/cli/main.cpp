// vellamond-cli: the engine from the command line, for people and scripts.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

constexpr char kUsage[] =
    "usage: vellamond-cli tables FILE [--password PW]\n"
    "       vellamond-cli schema FILE TABLE [--password PW]\n"
    "       vellamond-cli dump FILE TABLE [--password PW]\n"
    "       vellamond-cli append SRC_FILE SRC_TABLE DST_FILE DST_TABLE [--src-password PW] [--dst-password PW]\n"
    "       vellamond-cli check FILE [--password PW]\n";

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
};

Arguments parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            if (i + 1 >= argc) throw cli::UsageError("the option " + arg + " needs a value");
            a.options[arg] = argv[++i];
        } else {
            a.positional.push_back(arg);
        }
    }
    return a;
}

std::string option(const Arguments& a, const std::string& name, const std::vector<std::string>& allowed) {
    for (const auto& [key, value] : a.options) {
        bool known = false;
        for (const auto& k : allowed) known = known || key == k;
        if (!known) throw cli::UsageError("unknown option " + key);
    }
    auto it = a.options.find(name);
    return it == a.options.end() ? std::string() : it->second;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Arguments a = parse(argc, argv);
        if (a.positional.empty()) throw cli::UsageError("no command given");
        const std::string& cmd = a.positional[0];
        auto need = [&](std::size_t n) {
            if (a.positional.size() != n + 1) throw cli::UsageError("wrong number of arguments for " + cmd);
        };
        if (cmd == "tables") {
            need(1);
            return cli::listTables(a.positional[1], option(a, "--password", {"--password"}), std::cout);
        }
        if (cmd == "schema") {
            need(2);
            return cli::printSchema(a.positional[1], a.positional[2], option(a, "--password", {"--password"}), std::cout);
        }
        if (cmd == "dump") {
            need(2);
            return cli::dumpTable(a.positional[1], a.positional[2], option(a, "--password", {"--password"}), std::cout);
        }
        if (cmd == "append") {
            need(4);
            const std::vector<std::string> allowed = {"--src-password", "--dst-password"};
            return cli::appendRows(a.positional[1], a.positional[2], a.positional[3], a.positional[4],
                                   option(a, "--src-password", allowed), option(a, "--dst-password", allowed), std::cout,
                                   std::cerr, ::isatty(STDERR_FILENO) ? &std::cerr : nullptr);
        }
        if (cmd == "check") {
            need(1);
            return cli::checkDatabase(a.positional[1], option(a, "--password", {"--password"}), std::cout);
        }
        throw cli::UsageError("unknown command " + cmd);
    } catch (const cli::UsageError& e) {
        std::cerr << "vellamond-cli: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vellamond-cli: " << e.what() << "\n";
        return 1;
    }
}
