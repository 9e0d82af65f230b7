// vellamond-cli: the engine from the command line, for people and scripts.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/passwords.h"
#include "jet/storage/memory_budget.h"

namespace {

// The text printed for --help, and after the message of every usage error, which main reports with
// exit status 2.
constexpr char kUsage[] =
    "usage: vellamond-cli tables FILE [PASSWORD]\n"
    "       vellamond-cli schema FILE TABLE [PASSWORD]\n"
    "       vellamond-cli dump FILE TABLE [PASSWORD]\n"
    "       vellamond-cli append SRC_FILE SRC_TABLE DST_FILE DST_TABLE [SRC_PASSWORD] [DST_PASSWORD] "
    "[--new-ids] [--memory MB]\n"
    "                 [--by-name] [--rejects FILE [--force]] [--dry-run] [--atomic] [--no-undo]\n"
    "       vellamond-cli undo FILE [PASSWORD]\n"
    "       vellamond-cli check FILE [PASSWORD]\n"
    "       vellamond-cli create FILE [PASSWORD]\n"
    "       vellamond-cli copy-table SRC_FILE SRC_TABLE DST_FILE [DST_TABLE] [SRC_PASSWORD] [DST_PASSWORD]\n"
    "                 [--memory MB]\n"
    "       vellamond-cli export FILE TABLE [PASSWORD] [--format csv|jsonl] [--output PATH]\n"
    "       vellamond-cli import FILE TABLE DATA [PASSWORD] [--format csv|jsonl] [--by-name] [--create]\n"
    "                 [--new-ids] [--memory MB] [--rejects FILE [--force]] [--dry-run] [--atomic] [--no-undo]\n"
    "       vellamond-cli --help\n"
    "       vellamond-cli --version\n"
    "\n"
    "PASSWORD is --password-file PATH, the first line of a file, or --password PW. Other users of the\n"
    "machine can read a password given as --password PW while the command runs. SRC_PASSWORD and\n"
    "DST_PASSWORD are the same with --src- or --dst- in front. When a file needs a password that was not\n"
    "given and standard input is a terminal, it is asked for without showing what is typed.\n"
    "\n"
    "create makes an empty database: Access 2000-2003 for FILE.mdb, Access 2007 and later for FILE.accdb.\n"
    "copy-table makes DST_TABLE (the source's name if left out) in DST_FILE with the design of SRC_TABLE,\n"
    "then appends every row with its auto-number values.\n"
    "--by-name matches fields by name, as Access compares names, instead of by position; the fields only\n"
    "one table has are listed first, and a target field left out gets its default.\n"
    "export writes the rows of TABLE to standard output or --output PATH as CSV (the default: a header\n"
    "row of field names, then one line a row, dates in ISO 8601, binary data in hex, null as an empty\n"
    "field; complex fields are left out) or as the JSON lines dump prints.\n"
    "import appends the rows of DATA, a CSV or JSON-lines file (by its suffix unless --format says), to\n"
    "TABLE as append does, each value read by the rules of a value given to its field. CSV columns go\n"
    "by position, or by name with --by-name; JSON lines always go by name, and a line of a rejects file\n"
    "is read from its values. DATA is read in full first: a line that cannot be read stops the import,\n"
    "named, before any row goes in. --create makes TABLE first, with a type for each column chosen\n"
    "from its values.\n"
    "--rejects keeps each refused row in FILE as one JSON line: its number, the field the refusal is\n"
    "about, the reason and the source row's values as dump prints them; FILE is made only when a row is\n"
    "refused, and one already there is replaced only with --force.\n"
    "--dry-run runs the whole append and prints what it would print, then stores nothing.\n"
    "--atomic stores every row or, when one is refused, none.\n"
    "--no-undo keeps no undo record of the run, and leaves the one before as it was.\n"
    "undo takes back the last append or import to FILE, byte for byte, as long as nothing changed FILE\n"
    "since; it refuses, changing nothing, when something did. Each append or import that stores rows\n"
    "keeps what undo needs in FILE.vellamond-undo beside FILE, in place of the one before; --dry-run, a\n"
    "refused --atomic run and a run that stored nothing leave it as it was, and undo removes it.\n"
    "--memory sets the megabytes the writer may keep of changed pages before it puts them into the file\n"
    "ahead of a save (64 unless VELLAMOND_MEMORY_MB says otherwise).\n"
    "\n"
    "Exit status: 0 when all went well (every row stored; for check, a sound database), 1 when some rows\n"
    "were refused, the work failed partway or check found problems, 2 when nothing was done: a wrong\n"
    "command line, or a file, table or password file that cannot be opened, or a job refused up front.\n";

// Help is asked for in place of a command, so that a password or a table
// called "-h" is still taken as one.
bool asksForHelp(int argc, char** argv) {
    // With no arguments there is nothing to ask for help with; runCommand then reports "no command
    // given".
    if (argc < 2) return false;
    const std::string first = argv[1];
    return first == "--help" || first == "-h";
}

// The command line split up. Positional arguments keep their order, and the command's name is the
// first of them. An option given twice keeps its last value, because parse assigns into the map,
// and a flag given twice counts once.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::set<std::string> flags;
};

// Options that stand alone; every other option takes a value.
const std::set<std::string> kFlags = {"--new-ids", "--by-name", "--force", "--dry-run",
                                      "--atomic",  "--no-undo", "--create"};
// A writer's memory can be raised to what a 64-bit machine may give it, and
// lowered to a megabyte.
constexpr unsigned long kMostMegabytes = 1ul << 20;

// Each argument is a flag when it is in kFlags. Otherwise, when it starts with "--" and is longer
// than that, it is an option that takes the next argument as its value, even one that starts with
// "--". Anything else is positional, including "--" and "-x". For example, "dump a.mdb T
// --password --x" gives --password the value "--x". Unknown options are stored here; onlyOptions
// refuses them once the command is known.
Arguments parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (kFlags.count(arg)) {
            a.flags.insert(arg);
        } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            // An option at the very end has no value to take, so this is a usage error (exit 2),
            // not a silent flag.
            if (i + 1 >= argc) throw cli::UsageError("the option " + arg + " needs a value");
            a.options[arg] = argv[++i];
        } else {
            a.positional.push_back(arg);
        }
    }
    return a;
}

// The value of the option `name`; empty when it was not given.
std::string value(const Arguments& a, const std::string& name) {
    // An option given with an empty value reads the same as one that was not given; callers test
    // for empty.
    auto it = a.options.find(name);
    return it == a.options.end() ? std::string() : it->second;
}

// The options of one file's password: "--password" and "--password-file"
// after `prefix` ("", "src-" or "dst-").
std::vector<std::string> passwordOptions(const std::string& prefix) {
    // For example, prefix "src-" gives "--src-password" and "--src-password-file". password()
    // relies on the text option coming first and the file option second.
    return {"--" + prefix + "password", "--" + prefix + "password-file"};
}

// The password for `databaseFile` from the options with `prefix`, or asked
// for on the terminal.
std::string password(const Arguments& a, const std::string& prefix, const std::string& databaseFile) {
    // Both options are looked up here only to fill PasswordGiven. resolvePassword then prefers the
    // text, then the file, then the terminal prompt, which terminalPrompt leaves out when standard
    // input is not a terminal.
    const std::vector<std::string> names = passwordOptions(prefix);
    cli::PasswordGiven given;
    if (auto it = a.options.find(names[0]); it != a.options.end()) given.text = it->second;
    if (auto it = a.options.find(names[1]); it != a.options.end()) given.file = it->second;
    // Giving both would leave one of them silently ignored, so it is refused before any file is
    // read or prompt shown.
    if (given.text && given.file) throw cli::UsageError("give " + names[0] + " or " + names[1] + ", not both");
    return cli::resolvePassword(databaseFile, given, cli::terminalPrompt());
}

// Refuses every option the command does not take.
void onlyOptions(const Arguments& a, std::vector<std::string> allowed, const std::vector<std::string>& prefixes) {
    // `allowed` is taken by value, so the password options added here go into this call's copy
    // only. append and copy-table pass "src-" and "dst-" only, so a plain --password is an unknown
    // option to them.
    for (const std::string& prefix : prefixes)
        for (const std::string& name : passwordOptions(prefix)) allowed.push_back(name);
    auto known = [&](const std::string& key) {
        return std::find(allowed.begin(), allowed.end(), key) != allowed.end();
    };
    // Both valued options and flags are checked, so, for example, --force given to tables is
    // refused as unknown.
    for (const auto& [key, given] : a.options)
        if (!known(key)) throw cli::UsageError("unknown option " + key);
    for (const std::string& flag : a.flags)
        if (!known(flag)) throw cli::UsageError("unknown option " + flag);
}

// --memory, when given, becomes the writer's budget.
void applyMemoryOption(const Arguments& a) {
    // --memory given with an empty value counts as not given and leaves the default budget.
    const std::string given = value(a, "--memory");
    if (given.empty()) return;
    std::size_t end = 0;
    unsigned long megabytes = 0;
    try {
        // std::stoul throws on text with no leading number and on values too large for unsigned
        // long. Setting end to 0 in the handler turns both cases into the usage error below.
        megabytes = std::stoul(given, &end);
    } catch (const std::exception&) {
        end = 0;
    }
    // `end` short of the text's size means trailing characters: "64MB" stops at 2 of 4. Zero and
    // anything above kMostMegabytes are refused as well.
    if (end != given.size() || megabytes == 0 || megabytes > kMostMegabytes)
        throw cli::UsageError("--memory takes a whole number of megabytes from 1 to " + std::to_string(kMostMegabytes));
    // Megabytes become bytes by a shift of 20; for example, 64 becomes 67,108,864. This runs while
    // the job is being built, before the command opens any database.
    jet::MemoryBudget::setDefaultLimit(static_cast<std::size_t>(megabytes) << 20);
}

// The options of append and import: what to do with the rows.
const std::vector<std::string> kRowOptions = {"--new-ids", "--by-name", "--memory", "--rejects",
                                              "--force",   "--dry-run", "--atomic", "--no-undo"};

// Reads kRowOptions into `job`.
void readRowOptions(const Arguments& a, cli::AppendJob& job) {
    applyMemoryOption(a);
    // --force only says whether the rejects file may be replaced, so without --rejects it is
    // refused instead of being ignored.
    if (a.flags.count("--force") && value(a, "--rejects").empty())
        throw cli::UsageError("--force replaces the file of --rejects, which was not given");
    job.newIds = a.flags.count("--new-ids") > 0;
    job.byName = a.flags.count("--by-name") > 0;
    job.rejectsFile = value(a, "--rejects");
    job.replaceRejects = a.flags.count("--force") > 0;
    job.dryRun = a.flags.count("--dry-run") > 0;
    job.atomic = a.flags.count("--atomic") > 0;
    // Undo is recorded unless --no-undo turns it off, the reverse of the other flags.
    job.recordUndo = a.flags.count("--no-undo") == 0;
}

// The job of append: both tables, and what to do with the rows.
cli::AppendJob appendJob(const Arguments& a) {
    // Positions are 1 source file, 2 source table, 3 target file and 4 target table; runCommand
    // has already checked the count. Options are checked and read before the passwords are
    // resolved, so a bad option is reported before any password prompt.
    onlyOptions(a, kRowOptions, {"src-", "dst-"});
    cli::AppendJob job;
    readRowOptions(a, job);
    // The source password is resolved, and asked for when needed, before the target's.
    job.source = {a.positional[1], a.positional[2], password(a, "src-", a.positional[1])};
    job.target = {a.positional[3], a.positional[4], password(a, "dst-", a.positional[3])};
    return job;
}

// The job of copy-table: the target table is named as the source unless
// given.
cli::AppendJob copyJob(const Arguments& a) {
    // copy-table takes only --memory and the two password pairs, so row options such as --rejects
    // are refused here.
    onlyOptions(a, {"--memory"}, {"src-", "dst-"});
    applyMemoryOption(a);
    cli::AppendJob job;
    job.source = {a.positional[1], a.positional[2], password(a, "src-", a.positional[1])};
    // Five positional arguments mean DST_TABLE was given. With four, the source table's name is
    // used: "copy-table a.mdb Orders b.accdb" makes Orders in b.accdb.
    job.target = {a.positional[3], a.positional.size() == 5 ? a.positional[4] : a.positional[2],
                  password(a, "dst-", a.positional[3])};
    return job;
}

// --format, or the data file's suffix when there is one to go by.
cli::DataFormat dataFormat(const Arguments& a, const std::string& dataFile) {
    const std::string given = value(a, "--format");
    // Export passes an empty data file, so without --format it writes CSV. Import goes by its data
    // file's suffix.
    if (given.empty()) return dataFile.empty() ? cli::DataFormat::Csv : cli::formatForDataFile(dataFile);
    if (given == "csv") return cli::DataFormat::Csv;
    if (given == "jsonl") return cli::DataFormat::JsonLines;
    // The comparison is exact, so "CSV" or "JSONL" in capitals is refused too.
    throw cli::UsageError("--format takes csv or jsonl");
}

cli::ExportJob exportJob(const Arguments& a) {
    onlyOptions(a, {"--format", "--output"}, {""});
    // Export takes only --format, --output and the plain password pair; an empty --output stays
    // empty in the job.
    return {.table = {a.positional[1], a.positional[2], password(a, "", a.positional[1])},
            .format = dataFormat(a, ""),
            .output = value(a, "--output")};
}

// The job of import: append's, with the data file for its source. JSON
// lines name every value, so they always go by name.
cli::ImportJob importJob(const Arguments& a) {
    // Import takes every row option of append, plus --format and --create, and only the plain
    // password pair, since it opens a single database.
    std::vector<std::string> allowed = kRowOptions;
    allowed.insert(allowed.end(), {"--format", "--create"});
    onlyOptions(a, allowed, {""});
    cli::ImportJob job;
    readRowOptions(a, job.rows);
    // --dry-run stores nothing, but --create would make the table, so the pair is refused as a
    // usage error.
    if (a.flags.count("--create") && a.flags.count("--dry-run"))
        throw cli::UsageError("--dry-run stores nothing, and --create would make a table: give one of them");
    // Positions are 1 database file, 2 table and 3 data file; the data file also decides the
    // format when --format is absent.
    job.dataFile = a.positional[3];
    job.format = dataFormat(a, job.dataFile);
    job.create = a.flags.count("--create") > 0;
    job.rows.target = {a.positional[1], a.positional[2], password(a, "", a.positional[1])};
    // JSON lines are always matched by name, whether or not --by-name was given; CSV keeps what
    // the flag said.
    job.rows.byName = job.rows.byName || job.format == cli::DataFormat::JsonLines;
    return job;
}

// The command's result is returned as the process's exit status. For the commands checked by
// `need`, the count of positional arguments is checked before any option or password is looked at.
int runCommand(const Arguments& a) {
    if (a.positional.empty()) throw cli::UsageError("no command given");
    const std::string& cmd = a.positional[0];
    auto need = [&](std::size_t n) {
        // `need(n)` counts the arguments after the command's name, so `need(4)` wants five
        // positional arguments in all.
        if (a.positional.size() != n + 1) throw cli::UsageError("wrong number of arguments for " + cmd);
    };
    // Progress goes to standard error only when that is a terminal; when standard error is
    // redirected, the commands get null and write no progress.
    std::ostream* progress = ::isatty(STDERR_FILENO) ? &std::cerr : nullptr;
    if (cmd == "append") {
        need(4);
        return cli::appendRows(appendJob(a), std::cout, std::cerr, progress);
    }
    if (cmd == "copy-table") {
        // copy-table takes three or four arguments after its name, since DST_TABLE may be left
        // out.
        if (a.positional.size() != 4 && a.positional.size() != 5)
            throw cli::UsageError("wrong number of arguments for " + cmd);
        return cli::copyTable(copyJob(a), std::cout, std::cerr, progress);
    }
    if (cmd == "export") {
        need(2);
        // export gets no progress stream.
        return cli::exportTable(exportJob(a), std::cout, std::cerr);
    }
    if (cmd == "import") {
        need(3);
        return cli::importRows(importJob(a), std::cout, std::cerr, progress);
    }
    // The rest take one file and its password, and a table for some.
    static const std::map<std::string, std::size_t> kArguments = {{"tables", 1}, {"schema", 2}, {"dump", 2},
                                                                  {"create", 1}, {"check", 1},  {"undo", 1}};
    const auto known = kArguments.find(cmd);
    if (known == kArguments.end()) throw cli::UsageError("unknown command " + cmd);
    need(known->second);
    // These commands take only --password and --password-file; any row option or flag is refused.
    onlyOptions(a, {}, {""});
    const std::string& file = a.positional[1];
    if (cmd == "tables") return cli::listTables(file, password(a, "", file), std::cout);
    if (cmd == "schema") return cli::printSchema(file, a.positional[2], password(a, "", file), std::cout);
    if (cmd == "dump") return cli::dumpTable(file, a.positional[2], password(a, "", file), std::cout);
    if (cmd == "create") return cli::createDatabase(file, password(a, "", file), std::cout);
    if (cmd == "undo") return cli::undoLastRun(file, password(a, "", file), std::cout);
    // Only "check" can reach here, since every other name in kArguments has returned above.
    return cli::checkDatabase(file, password(a, "", file), std::cout);
}

}  // namespace

// Like help, the version is asked for in place of a command.
bool asksForVersion(int argc, char** argv) { return argc == 2 && std::string(argv[1]) == "--version"; }

int main(int argc, char** argv) {
    jet::keepFreedMemoryForReuse();
    // Help and version are looked at before parse, because parse would take "--help" alone as an
    // option missing its value.
    if (asksForHelp(argc, argv)) {
        std::cout << kUsage;
        return 0;
    }
    if (asksForVersion(argc, argv)) {
        std::cout << "vellamond-cli " << VELLAMOND_VERSION << '\n';
        return 0;
    }
    // The handlers for UsageError and NothingDone come before the one for std::exception, so each
    // keeps status 2; a usage error also repeats the usage text. Any other exception means the
    // work failed partway, status 1.
    try {
        return runCommand(parse(argc, argv));
    } catch (const cli::UsageError& e) {
        std::cerr << "vellamond-cli: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const cli::NothingDone& e) {
        std::cerr << "vellamond-cli: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vellamond-cli: " << e.what() << "\n";
        return 1;
    }
}
