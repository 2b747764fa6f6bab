// The command line of the example programs: "--name value" options, each with its range
// and default, a usage built from them, and one refusal line that names the argument.
#pragma once

#include <string>
#include <vector>

namespace example {

class Options {
 public:
  enum Result { kGo, kHelp, kRefused };

  Options(const char *program, const char *summary);
  // Each option writes its value where it points; what it holds before Parse is the
  // default shown in the usage.
  void Int(const char *name, const char *help, int min, int max, int *value);
  void Real(const char *name, const char *help, float min, float max, float *value);
  void Text(const char *name, const char *help, std::string *value);
  void Choice(const char *name, const char *help, std::vector<std::string> choices,
              std::string *value);
  // An option that takes no value: given, it sets *value.
  void Flag(const char *name, const char *help, bool *value);
  // The option must be given.
  void Require(const char *name);

  // kHelp: the usage went to stdout; kRefused: the reason went to stderr.
  Result Parse(int argc, char **argv);
  bool Given(const char *name) const;
  // "<program>: <reason>" and where to find the options, on stderr; gives kRefused.
  Result Refuse(const std::string &reason) const;
  void PrintUsage() const;

 private:
  enum Kind { kInt, kReal, kText, kChoice, kFlag };
  struct Option {
    std::string name;
    std::string help;
    Kind kind;
    void *value;
    double min;
    double max;
    std::vector<std::string> choices;
    bool required;
    bool given;
  };
  Option *Find(const std::string &name);
  const Option *Find(const std::string &name) const;
  bool Take(Option *o, const char *text, std::string *reason) const;
  std::string Describe(const Option &o) const;

  std::string program_;
  std::string summary_;
  std::vector<Option> options_;
};

}  // namespace example
