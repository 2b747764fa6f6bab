/*
 * Turns a command line into typed variables. Each declaring method stores one record in options_
 * with an untyped pointer to the caller's variable, and the record's kind tells Take which type to
 * cast that pointer back to. Parse looks for a help request first, then walks the arguments, has
 * Take check and store each value, and last looks for required options not given. Declare first,
 * then Require, then Parse; the variables must outlive all of these calls.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace example {

namespace {

// Ten significant digits print any 32-bit int in full, such as 2147483647, and drop trailing
// zeros, so 60.0 reads "60".
std::string Number(double v)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%.10g", v);
  return text;
}

std::string Quoted(const char *text)
{
  return std::string("'") + text + "'";
}

}  // namespace

Options::Options(const char *program, const char *summary) : program_(program), summary_(summary) {}

void Options::Int(const char *name, const char *help, int min, int max, int *value)
{
  // The bounds are kept as double, which holds every 32-bit int exactly, so int and float options
  // can share the same two fields.
  options_.push_back({name, help, kInt, value, double(min), double(max), {}, false, false});
}

void Options::Real(const char *name, const char *help, float min, float max, float *value)
{
  options_.push_back({name, help, kReal, value, min, max, {}, false, false});
}

void Options::Text(const char *name, const char *help, std::string *value)
{
  options_.push_back({name, help, kText, value, 0, 0, {}, false, false});
}

void Options::Choice(const char *name, const char *help, std::vector<std::string> choices,
                     std::string *value)
{
  options_.push_back({name, help, kChoice, value, 0, 0, std::move(choices), false, false});
}

void Options::Flag(const char *name, const char *help, bool *value)
{
  options_.push_back({name, help, kFlag, value, 0, 0, {}, false, false});
}

// The option must already be declared, because Find sees only what options_ holds by now.
void Options::Require(const char *name)
{
  Find(name)->required = true;
}

// Matches the whole name, so "--width=640" does not find "--width". The pointer leads into
// options_ and holds only until another option is declared.
Options::Option *Options::Find(const std::string &name)
{
  for (Option &o : options_) {
    if (o.name == name) {
      return &o;
    }
  }
  return nullptr;
}

const Options::Option *Options::Find(const std::string &name) const
{
  // The cast is sound because the other Find only reads; it lets both share one search.
  return const_cast<Options *>(this)->Find(name);
}

// True once Parse has met the name, whatever value came with it; false for a name never declared.
// It tells a typed default from an untouched one.
bool Options::Given(const char *name) const
{
  const Option *o = Find(name);
  return o != nullptr && o->given;
}

// One value into its option; false with the reason when it is not one the option takes.
bool Options::Take(Option *o, const char *text, std::string *reason) const
{
  const std::string range = Number(o->min) + ".." + Number(o->max);
  char *end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  switch (o->kind) {
    case kInt: {
      const long v = std::strtol(text, &end, 10);
      // end == text catches input without digits, including an empty string; *end catches a tail,
      // as in "12x".
      if (end == text || *end != '\0') {
        *reason = o->name + ": " + Quoted(text) + " is not a whole number";
        return false;
      }
      // The bounds came in as int, so a value that passes fits the cast to int below.
      if (errno == ERANGE || v < o->min || v > o->max) {
        *reason = o->name + ": " + text + " is out of its range " + range;
        return false;
      }
      *static_cast<int *>(o->value) = static_cast<int>(v);
      return true;
    }
    case kReal: {
      const double v = std::strtod(text, &end);
      // strtod also reads "nan" and "inf". A NaN would slip through the range test, since both of
      // its comparisons are false. "1e999" overflows to infinity and is refused here too.
      if (end == text || *end != '\0' || !std::isfinite(v)) {
        *reason = o->name + ": " + Quoted(text) + " is not a number";
        return false;
      }
      if (v < o->min || v > o->max) {
        *reason = o->name + ": " + text + " is out of its range " + range;
        return false;
      }
      *static_cast<float *>(o->value) = static_cast<float>(v);
      return true;
    }
    case kChoice:
      for (const std::string &c : o->choices) {
        if (c == text) {
          *static_cast<std::string *>(o->value) = text;
          return true;
        }
      }
      *reason = o->name + ": " + Quoted(text) + " is not one of " + Describe(*o);
      return false;
    // Parse handles flags itself and does not send them here.
    case kFlag:
      break;
    case kText:
      if (*text == '\0') {
        *reason = o->name + ": an empty name";
        return false;
      }
      *static_cast<std::string *>(o->value) = text;
      return true;
  }
  return false;
}

Options::Result Options::Parse(int argc, char **argv)
{
  // Help is looked for in a pass of its own, so it wins over any error and the usage still shows
  // the defaults, before a value has overwritten them. It counts even in the place of a value.
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return kHelp;
    }
  }
  for (int i = 1; i < argc; i++) {
    Option *o = Find(argv[i]);
    if (o == nullptr) {
      // rfind with position 0 can match only at the start, so this asks whether the argument
      // begins with "--".
      return Refuse(std::string(argv[i]).rfind("--", 0) == 0
                        ? std::string("unknown option ") + argv[i]
                        : std::string("unexpected argument ") + Quoted(argv[i]));
    }
    if (o->given) {
      return Refuse(o->name + " is given twice");
    }
    o->given = true;
    if (o->kind == kFlag) {
      *static_cast<bool *>(o->value) = true;
      continue;
    }
    if (i + 1 >= argc) {
      return Refuse(o->name + " needs a value");
    }
    std::string reason;
    // ++i consumes the value, so the loop goes on at the next name. The value is taken as it
    // stands, even if it looks like an option. Values stored before a refusal stay in their
    // variables.
    if (!Take(o, argv[++i], &reason)) {
      return Refuse(reason);
    }
  }
  // Checked after the walk, so options may come in any order; the first one missing in declaration
  // order is named.
  for (const Option &o : options_) {
    if (o.required && !o.given) {
      return Refuse("missing " + o.name);
    }
  }
  return kGo;
}

Options::Result Options::Refuse(const std::string &reason) const
{
  std::fprintf(stderr, "%s: %s\n(%s --help lists the options)\n", program_.c_str(), reason.c_str(),
               program_.c_str());
  return kRefused;
}

// What an option takes and what it holds before it is given.
std::string Options::Describe(const Option &o) const
{
  switch (o.kind) {
    case kInt:
    case kReal:
      return Number(o.min) + ".." + Number(o.max);
    case kChoice: {
      std::string all;
      for (const std::string &c : o.choices) {
        // The separator goes before each choice but the first: "66|77|100".
        all += (all.empty() ? "" : "|") + c;
      }
      return all;
    }
    case kFlag:
      return "no value";
    case kText:
      break;
  }
  return "a file name";
}

void Options::PrintUsage() const
{
  std::printf("usage: %s [option value]...\n%s\n\n", program_.c_str(), summary_.c_str());
  for (const Option &o : options_) {
    std::string fallback;
    if (o.required) {
      fallback = "required";
    } else if (o.kind == kInt) {
      // A default outside the range means the option's work is not done unless it is given.
      const int v = *static_cast<const int *>(o.value);
      fallback = v < o.min || v > o.max ? "default none" : "default " + std::to_string(v);
    } else if (o.kind == kFlag) {
      fallback = "default off";
    } else if (o.kind == kReal) {
      fallback = "default " + Number(*static_cast<const float *>(o.value));
    } else {
      // Text and choice options both point to a std::string, so one cast serves the two.
      const std::string &text = *static_cast<const std::string *>(o.value);
      fallback = text.empty() ? "default none" : "default " + text;
    }
    std::printf("  %-14s %s\n  %-14s (%s; %s)\n", o.name.c_str(), o.help.c_str(), "",
                Describe(o).c_str(), fallback.c_str());
  }
}

}  // namespace example
