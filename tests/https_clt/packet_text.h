// Reading a parsed packet's spans back as texts.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

#include "http_parse.h"

namespace https_test {

inline std::string Span(const HttpPacket *packet, HttpSpan span)
{
  return std::string(packet->pcHead + span.llOffset, static_cast<size_t>(span.llLen));
}

// "name=value" for every header, in order.
inline std::vector<std::string> Headers(const HttpPacket *packet)
{
  std::vector<std::string> out;
  for (const HttpHeaderField *f = packet->pstHeaderHead; f != nullptr; f = f->pstNext) {
    out.push_back(std::string(packet->pcHead + f->llNameOffset, f->llNameLen) + "=" +
                  std::string(packet->pcHead + f->llValueOffset, f->llValueLen));
  }
  return out;
}

// A receive buffer holding the text, with the parse state of one connection.
struct Receive {
  explicit Receive(const std::string &text, int64_t offset = 0)
      : buffer(text.begin(), text.end()), offset(offset), fill(static_cast<int64_t>(text.size()))
  {
    buffer.resize(buffer.size() + 1);
  }
  ~Receive()
  {
    LibStrHTTP_DestructPacket(packet);
  }
  int32_t Read(const char *method = "GET")
  {
    return HTTP_ReadHeader(buffer.data(), static_cast<int64_t>(buffer.size()), &offset, &fill,
                           &packet, method);
  }
  std::vector<char> buffer;
  int64_t offset;
  int64_t fill;
  HttpPacket *packet = nullptr;
};

// What python3 prints running the script with the input on its standard input.
inline std::string Python(const std::string &script, const std::string &input)
{
  char scriptPath[] = "/tmp/https_clt_py_XXXXXX";
  char inputPath[] = "/tmp/https_clt_in_XXXXXX";
  const int scriptFd = mkstemp(scriptPath);
  const int inputFd = mkstemp(inputPath);
  if (scriptFd < 0 || inputFd < 0 ||
      write(scriptFd, script.data(), script.size()) != static_cast<ssize_t>(script.size()) ||
      write(inputFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    return "cannot write the python input";
  }
  close(scriptFd);
  close(inputFd);
  const std::string out =
      corvane_test::Shell(std::string("python3 ") + scriptPath + " < " + inputPath);
  unlink(scriptPath);
  unlink(inputPath);
  return out;
}

}  // namespace https_test
