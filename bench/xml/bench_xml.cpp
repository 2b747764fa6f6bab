// XML parse speed on a generated configuration-style document of about 4 MB (compare with
// xmllint --noout on the same text: CORVANE_BENCH_XML_OUT=<file> writes it), one element
// with 1k, 10k and 100k attributes (attributes per second: the duplicate check must not
// make it quadratic), and 10 000 small transforms, each with its 15 MiB reservation, with
// the peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qbc_xml.h"

namespace {

// Each of the 20000 devices takes about 200 bytes and mixes attributes, an entity, an empty
// element and a CDATA section, so the parser's different paths all get work. The bitrate varies
// with i: 600 gives 4200 % 4096 = 104.
std::string Document()
{
  std::string text = "<?xml version=\"1.0\"?>\n<devices>\n";
  for (int i = 0; i < 20000; i++) {
    const std::string n = std::to_string(i);
    text += "  <device id=\"" + n +
            "\" kind=\"camera\" enabled=\"true\">\n    <name>Camera &amp; mic " + n +
            "</name>\n    <resolution width=\"1920\" height=\"1080\"/>\n    <bitrate>" +
            std::to_string(i * 7 % 4096) +
            "</bitrate>\n    <note><![CDATA[<raw> & text]]></note>\n" + "  </device>\n";
  }
  return text + "</devices>\n";
}

const std::string &TheDocument()
{
  // Built on the first call and kept until the program ends, so the benchmarks share one text and
  // the optional file is written once. If the file can't be opened, the run goes on without it.
  static const std::string text = [] {
    std::string made = Document();
    if (const char *out = std::getenv("CORVANE_BENCH_XML_OUT")) {
      if (FILE *file = std::fopen(out, "w")) {
        std::fwrite(made.data(), 1, made.size(), file);
        std::fclose(file);
      }
    }
    return made;
  }();
  return text;
}

// Takes the parser as a pointer so that both variants run through the same loop. Freeing the tree
// lies inside the loop and is part of the measured time.
void Parse(benchmark::State &state, uint32_t (*parse)(const char *, XmlNode **))
{
  const std::string &text = TheDocument();
  for (auto _ : state) {
    XmlNode *doc = nullptr;
    if (parse(text.c_str(), &doc) != QBC_XML_OK) {
      state.SkipWithError("parse failed");
      break;
    }
    QBC_XML_FreeNode(doc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ParseHeap(benchmark::State &state)
{
  Parse(state, QBC_XML_Parse);
}

void BM_ParseSession(benchmark::State &state)
{
  Parse(state, QBC_XML_ParseEx);
}

void BM_ParseManyAttributes(benchmark::State &state)
{
  const int64_t count = state.range(0);
  std::string text = "<e";
  for (int64_t i = 0; i < count; i++) {
    // All names differ, so a duplicate check finds no early match. Comparing every pair would take
    // about 5 billion comparisons for 100000 attributes.
    text += " attr" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  }
  text += "/>";
  for (auto _ : state) {
    XmlNode *doc = nullptr;
    if (QBC_XML_Parse(text.c_str(), &doc) != QBC_XML_OK) {
      state.SkipWithError("parse failed");
      break;
    }
    QBC_XML_FreeNode(doc);
  }
  // With linear work this rate stays about level from 1000 to 100000 attributes; with quadratic
  // work it would fall roughly tenfold at each step.
  state.counters["attributes_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate);
}

void BM_Transform10000Small(benchmark::State &state)
{
  XmlNode *doc = nullptr;
  // Parsed once outside the loop, so the time covers the transforms and the release of their text.
  // One iteration is 10000 transforms, and the reported time is for all of them.
  QBC_XML_Parse("<cfg><server port=\"8080\">host</server><tls on=\"1\"/></cfg>", &doc);
  for (auto _ : state) {
    for (int i = 0; i < 10000; i++) {
      char *text = nullptr;
      QBC_XML_Transform(doc, &text);
      benchmark::DoNotOptimize(text);
      QBC_XML_FreeMem(text);
    }
  }
  QBC_XML_FreeNode(doc);
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB. It is the peak of the whole process, so benchmarks run earlier
  // in the same process count too; run this one alone for its own figure.
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(BM_ParseHeap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSession)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseManyAttributes)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transform10000Small)->Unit(benchmark::kMillisecond);
